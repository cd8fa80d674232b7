// SettingsDialog (the form "PN_Settings"), the "EtherNet/IP settings" dialog: device address, own address,
// RPI, connection points, configuration point and data sizes, and optionally the
// device's EDS: choosing one of its connections fills the points, sizes and RPI,
// and an RPI outside that connection's range is refused in words (OK stays). It
// only fills and reads a GristelSettings; the store is gristel_settings_store.h's.
#pragma once

#include <QDialog>

#include <optional>

#include "ethernetip/core/eds_file.h"
#include "ethernetip/core/eds_settings.h"
#include "ethernetip/core/settings.h"

class QComboBox;
class QLineEdit;
class QPushButton;

namespace gristel {

class EdsPanel;

class SettingsDialog : public QDialog {
    Q_OBJECT
public:
    explicit SettingsDialog(QWidget* parent = nullptr);

    // The own addresses into the own-address box, the first selected; false when none was found.
    bool fillOwnAddresses(const QStringList& addresses);

    GristelSettings settings() const;
    void setSettings(const GristelSettings& s);
    QString ownAddress() const;
    void setOwnAddress(const QString& address);
    // The range corrections of the size and point fields, written back into them;
    // false when a field is no number.
    bool correctFields();

    // The EDS's identity, and its chosen connection as Gristel's, when there are.
    std::optional<EdsIdentity> edsIdentity() const;
    std::optional<EdsConnectionShape> edsConnection() const;
    // The RPI refused in words (shown under the EDS) when the chosen connection's
    // range does not hold it; empty otherwise.
    std::optional<QString> rpiFault() const;

    QLineEdit* deviceAddressEdit;
    QComboBox* ownAddressBox;
    QComboBox* rpiBox;
    QLineEdit* otPointEdit;
    QLineEdit* toPointEdit;
    QLineEdit* otSizeEdit;
    QLineEdit* toSizeEdit;
    QLineEdit* configPointEdit;
    EdsPanel* edsPanel;
    QPushButton* okButton;

signals:
    void okClicked();

private:
    void setFields(const GristelSettings& s);
    void showRpiRange();
};

}  // namespace gristel
