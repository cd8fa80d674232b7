// TFeldbus, Murvane's settings dialog "Feldbus": the port of the RS-CAN-PC-Adapter
// (only the ports that exist are offered; a device path may be typed) and the
// bit-rate box, which the main window hides (the line always runs at 38400). It only
// fills and reads FeldbusSettings; the master lives in the session, and storing is
// the window's.
#pragma once

#include <QDialog>

#include "devicenet/io/devicenet_settings.h"

class QComboBox;
class QLabel;
class QPlainTextEdit;
class QTabWidget;

namespace murvane {

class TFeldbus : public QDialog {
    Q_OBJECT
public:
    explicit TFeldbus(QWidget* parent = nullptr);

    void setSettings(const FeldbusSettings& s);
    FeldbusSettings settings() const;
    // FormActivate of the dialog: the port box lists the existing ports again.
    void refillPorts();

    QTabWidget* PageControl1 = nullptr;
    QComboBox* DeviceNetPort = nullptr;
    QComboBox* DeviceNetBaudrate = nullptr;
    QLabel* BaudrateLabel = nullptr;
    QPlainTextEdit* Memo1 = nullptr;  // the "Monitor" page

protected:
    void showEvent(QShowEvent* event) override;
};

}  // namespace murvane
