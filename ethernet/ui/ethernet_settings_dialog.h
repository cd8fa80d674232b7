// TEthernet, the "Ethernet Settings" dialog: Vanmir's addressing fields, the own
// IP address, the ping of the remote host, and the "Log" page that the main window
// takes over as its "Info" tab. The fields are the live settings: the main window
// reads them whenever it starts a socket or sends a UDP datagram, also after the
// dialog was cancelled. The dialog only fills and reads an EthernetSettings; where
// the settings are kept is ethernet_settings_store.h.
#pragma once

#include "ethernet/core/ethernet_settings.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;

namespace bb {
class IcmpPinger;
struct PingResult;
}  // namespace bb

namespace vanmir {

class TEthernet : public QDialog {
    Q_OBJECT
public:
    static constexpr int kPingTimeoutMs = 1000;

    explicit TEthernet(QWidget* parent = nullptr);
    ~TEthernet() override;

    EthernetSettings settings() const;
    // Fills the fields; a list text that matches no item leaves that list empty.
    void setSettings(const EthernetSettings& s);

    // The log memo; the main window moves it onto its own page control.
    QPlainTextEdit* takeLogPage();

    QLineEdit* Remote_IP = nullptr;
    QLineEdit* Locale_Port = nullptr;
    QLineEdit* Remote_Port = nullptr;
    QComboBox* TransportProtocol = nullptr;
    QComboBox* Functionality = nullptr;
    QLabel* FunctionalityLabel = nullptr;
    QLabel* Label7 = nullptr;  // own IP address
    QLabel* Label8 = nullptr;  // ping result
    QPushButton* PingBtn = nullptr;
    QPushButton* OKBtn = nullptr;
    QPushButton* AbbruchBtn = nullptr;
    QPlainTextEdit* fErrors = nullptr;
    QTabWidget* PageControl1 = nullptr;

    // The first IPv4 address the PC's own host name resolves to, or empty.
    static QString ownIpAddress();
    // "Reply from: 127.0.0.1  time <2ms" / "No Reply from host 10.0.0.9".
    static QString pingText(const QString& remoteIp, const bb::PingResult& r);

signals:
    void pingDone(const QString& text);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void TransportProtocolChange();
    void PingBtnClick();

    bb::IcmpPinger* m_pinger;
    QString m_pingTarget;
};

}  // namespace vanmir
