// BusSettingsDialog, the bus settings dialog "Profibus DP": the adapter's port, the slave
// address, the GSD file and its module, the watchdog (stored and shown only), and
// the two choices of this driver: the back-end and the bus's baud rate. Below them
// what the GSD file read last describes: the device, the modules of the further
// slots of a modular station (up to Max_Module) and the parameters by name with
// their values (the file's PrmText choices where it gives them). It only fills and
// reads a BusSettings; the window decides what a confirmation starts.
#pragma once

#include <QDialog>
#include <QStringList>

#include <functional>
#include <memory>

#include "profibus/core/bus_settings.h"
#include "profibus/core/gsd_device.h"

class QComboBox;
class QFileDialog;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace tolvik {

class BusSettingsDialog : public QDialog {
    Q_OBJECT
public:
    explicit BusSettingsDialog(QWidget* parent = nullptr);

    void setSettings(const BusSettings& s);
    BusSettings settings() const;
    // The modules of the GSD file last read (the ModulName list); the typed text stays.
    void setModules(const QStringList& modules);
    // The device of the GSD file last read: its name, slots and parameters; the
    // modules and values of the settings set last are shown in them.
    void setDevice(const GsdDevice& device);
    // Rebuilds the port list from the ports that are there now.
    void refreshPorts();

    // How "Open File" asks for a file; a test replaces it. Empty: cancelled.
    std::function<QString()> pickGsdFile;
    // The dialog "Open File" shows: titled "GSD Datei suchen", only existing GSD
    // files, starting in the user's documents folder (the home folder when there is
    // none).
    std::unique_ptr<QFileDialog> makeGsdFileDialog();

    QComboBox* ProfibusComPort = nullptr;
    QLineEdit* SlaveID = nullptr;
    QLineEdit* GSDFile = nullptr;
    QPushButton* OpenFile = nullptr;
    QComboBox* ModulName = nullptr;
    QLineEdit* Watchdog = nullptr;
    QComboBox* Backend = nullptr;
    QComboBox* Baudrate = nullptr;
    QLabel* GsdDeviceLabel = nullptr;       // "GsdDevice"
    QTableWidget* GsdSlots = nullptr;       // slots 2 and on: a module each
    QTableWidget* GsdParameters = nullptr;  // a parameter a row: name, value
    QPushButton* OkBtn = nullptr;
    QPushButton* CancelBtn = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void showSlots();
    void showParameters();

    GsdDevice m_device;
    QStringList m_modules;
    std::vector<std::string> m_moreModules;  // as set last
    std::vector<std::string> m_parameters;
};

}  // namespace tolvik
