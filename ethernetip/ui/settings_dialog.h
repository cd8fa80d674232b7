// TPN_Settings, the "EtherNet/IP settings" dialog: device address, own address,
// RPI, connection points, configuration point and data sizes. It only fills and
// reads a GristelSettings; the store is gristel_settings_store.h's.
#pragma once

#include <QDialog>

#include "ethernetip/core/settings.h"

class QComboBox;
class QLineEdit;
class QPushButton;

namespace gristel {

class TPN_Settings : public QDialog {
    Q_OBJECT
public:
    explicit TPN_Settings(QWidget* parent = nullptr);

    // The own addresses into ComboBox1, the first selected; false when none was found.
    bool fillOwnAddresses(const QStringList& addresses);

    GristelSettings settings() const;
    void setSettings(const GristelSettings& s);
    QString ownAddress() const;
    void setOwnAddress(const QString& address);
    // The range corrections of the size and point fields, written back into them;
    // false when a field is no number.
    bool correctFields();

    QLineEdit* DAddr;
    QComboBox* ComboBox1;
    QComboBox* ComboBox2;
    QLineEdit* Edit1;
    QLineEdit* Edit2;
    QLineEdit* Edit3;
    QLineEdit* Edit4;
    QLineEdit* EditConfig;
    QPushButton* Button1;

signals:
    void okClicked();
};

}  // namespace gristel
