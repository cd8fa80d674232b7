// TFB_RS_CAN, "Feldbus CAN mit RS232": the port of the RS-CAN-PC-Adapter and the
// (hidden, never applied) bit-rate box. It only fills and reads ConverterSettings;
// the window loads, stores and opens. Each showing offers the ports that exist now
// (COMn on Windows, device paths on Linux); a stored port that is not among them
// stays selectable as typed.
#pragma once

#include <QDialog>
#include <QStringList>

#include <functional>

#include "canopen/core/converter_settings.h"

class QComboBox;
class QLabel;
class QPushButton;

namespace brisel {

class TFB_RS_CAN : public QDialog {
    Q_OBJECT
public:
    explicit TFB_RS_CAN(QWidget* parent = nullptr);

    void setSettings(const ConverterSettings& s);
    ConverterSettings settings() const;

    // The ports offered; tests set a list instead of the platform's.
    void setPortSource(std::function<QStringList()> source) { m_ports = std::move(source); }
    // FormActivate: refills the port box, keeping the current text.
    void refillPorts();

    QComboBox* CAN_RS_Port = nullptr;
    QComboBox* CANBaudrate = nullptr;
    QLabel* BaudLabel = nullptr;
    QPushButton* OkBtn = nullptr;
    QPushButton* CancelBtn = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::function<QStringList()> m_ports;
};

}  // namespace brisel
