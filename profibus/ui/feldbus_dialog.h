// TFeldbus, the bus settings dialog "Profibus DP": the adapter's port, the slave
// address, the GSD file and its module, the watchdog (stored and shown only), and
// the two choices of this driver: the back-end and the bus's baud rate. It only
// fills and reads a BusSettings; the window decides what a confirmation starts.
#pragma once

#include <QDialog>
#include <QStringList>

#include <functional>

#include "profibus/core/bus_settings.h"

class QComboBox;
class QLineEdit;
class QPushButton;

namespace tolvik {

class TFeldbus : public QDialog {
    Q_OBJECT
public:
    explicit TFeldbus(QWidget* parent = nullptr);

    void setSettings(const BusSettings& s);
    BusSettings settings() const;
    // The modules of the GSD file last read (the ModulName list); the typed text stays.
    void setModules(const QStringList& modules);
    // Rebuilds the port list from the ports that are there now.
    void refreshPorts();

    // How "Open File" asks for a file; a test replaces it. Empty: cancelled.
    std::function<QString()> pickGsdFile;

    QComboBox* ProfibusComPort = nullptr;
    QLineEdit* SlaveID = nullptr;
    QLineEdit* GSDFile = nullptr;
    QPushButton* OpenFile = nullptr;
    QComboBox* ModulName = nullptr;
    QLineEdit* Watchdog = nullptr;
    QComboBox* Backend = nullptr;
    QComboBox* Baudrate = nullptr;
    QPushButton* OkBtn = nullptr;
    QPushButton* CancelBtn = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
};

}  // namespace tolvik
