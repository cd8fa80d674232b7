// The converter settings dialog of the tools on the RS-CAN-PC-Adapter: the port of
// the adapter (the ports that exist now are offered, COMn on Windows, device paths on
// Linux; a device path may be typed, and a stored port that is not among them stays
// as typed) and the bit-rate box, hidden because the line always runs at 38400 (its
// value is only stored). It only fills and reads ConverterSettings; the window loads,
// stores and opens. Each tool gives its own names and texts (ConverterDialogLook).
#pragma once

#include <QDialog>
#include <QStringList>

#include <functional>

#include "canlink/core/converter_settings.h"

class QComboBox;
class QLabel;
class QPushButton;

namespace canlink {

struct ConverterDialogLook {
    const char* objectName;
    const char* title;
    const char* portBoxName;
    const char* baudrateBoxName;
    const char* baudrateLabel;
    const char* cancelText;
    // Each label above its box (Murvane's dialog) rather than the port label beside it.
    bool labelsAbove = false;
    // A title bar without system buttons (Brisel's dialog).
    bool titleOnly = false;
};

class ConverterDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kMaxComNumber = 32;

    explicit ConverterDialog(const ConverterDialogLook& look, QWidget* parent = nullptr);

    void setSettings(const ConverterSettings& s);
    ConverterSettings settings() const;

    // The ports offered; tests set a list instead of the platform's.
    void setPortSource(std::function<QStringList()> source) { m_ports = std::move(source); }
    // FormActivate of the dialog: refills the port box, keeping the current text.
    void refillPorts();

    QComboBox* portBox = nullptr;
    QComboBox* baudrateBox = nullptr;
    QLabel* baudrateLabel = nullptr;
    QPushButton* okButton = nullptr;
    QPushButton* cancelButton = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::function<QStringList()> m_ports;
};

}  // namespace canlink
