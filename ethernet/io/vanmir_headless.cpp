#include "ethernet/io/vanmir_headless.h"

#include "common/headless/headless.h"
#include "ethernet/core/transfer_rules.h"
#include "ethernet/io/host_port.h"
#include "ethernet/io/send_record.h"
#include "ethernet/io/vanmir_session.h"

#include <QCommandLineParser>

namespace vanmir {

namespace {

bool readTransport(const QCommandLineParser& p, EthernetSettings& s, QString* error)
{
    const int roles = int(p.isSet("tcp-client")) + int(p.isSet("tcp-server")) + int(p.isSet("udp"));
    if (roles != 1) {
        *error = "choose one of --tcp-client, --tcp-server, --udp";
        return false;
    }
    if (p.isSet("tcp-client")) {
        s.TransportProtocol = kProtocolTcp;
        s.Functionality = kRoleClient;
        if (!SplitHostPort(p.value("tcp-client"), &s.Remote_IP, &s.Remote_Port)) {
            *error = "--tcp-client needs HOST:PORT";
            return false;
        }
        return true;
    }
    if (p.isSet("tcp-server")) {
        s.TransportProtocol = kProtocolTcp;
        s.Functionality = kRoleServer;
        s.Locale_Port = p.value("tcp-server").toStdString();
        return true;
    }
    s.TransportProtocol = kProtocolUdp;
    s.Functionality.clear();
    s.Locale_Port = p.value("udp").toStdString();
    if (!p.isSet("remote") || !SplitHostPort(p.value("remote"), &s.Remote_IP, &s.Remote_Port)) {
        *error = "--udp needs --remote HOST:PORT";
        return false;
    }
    return true;
}

}  // namespace

VanmirHeadless::VanmirHeadless() = default;
VanmirHeadless::~VanmirHeadless() = default;

QString VanmirHeadless::description() const
{
    return QStringLiteral("Vanmir, raw TCP/UDP exchange, without a window");
}

void VanmirHeadless::addOptions(QCommandLineParser& parser)
{
    parser.addOption({"tcp-client", "Connect to HOST:PORT.", "HOST:PORT"});
    parser.addOption({"tcp-server", "Serve up to 16 clients on PORT.", "PORT"});
    parser.addOption({"udp", "Bind UDP LOCALPORT (needs --remote).", "LOCALPORT"});
    parser.addOption({"remote", "Where UDP datagrams go.", "HOST:PORT"});
    parser.addOption({"connect-timeout", "Bound of the TCP connect in ms.", "MS"});
}

bool VanmirHeadless::readOptions(const QCommandLineParser& parser, QString* error)
{
    if (parser.isSet("connect-timeout")) {
        // A timer interval: below 1 ms or past an int of milliseconds the connect
        // would be given up at once or never.
        bool ok = false;
        const int ms = parser.value("connect-timeout").toInt(&ok);
        if (!ok || ms < 1 || ms > bb::kMaxWaitMs) {
            *error = QStringLiteral("--connect-timeout needs a number of milliseconds from 1 to %1").arg(bb::kMaxWaitMs);
            return false;
        }
        m_connectTimeoutMs = ms;
    }
    return readTransport(parser, m_settings, error);
}

bb::UserDataRule VanmirHeadless::userDataRule() const
{
    bb::UserDataRule rule;
    rule.sendAllowed = [](int) { return true; };  // Send stays enabled whatever the code
    return rule;
}

std::optional<int> VanmirHeadless::open(bb::HeadlessRunner& runner)
{
    m_session = std::make_unique<VanmirSession>();
    VanmirSession& session = *m_session;
    if (m_connectTimeoutMs)
        session.setConnectTimeoutMs(*m_connectTimeoutMs);
    QObject::connect(&session, &VanmirSession::received, [](const QByteArray& c) { bb::HeadlessPrinter::in(c); });
    QObject::connect(&session, &VanmirSession::logLine, [](const QString& l) { bb::HeadlessPrinter::state(l); });
    QObject::connect(&session, &VanmirSession::errorRaised, [](const QString& e) { bb::HeadlessPrinter::error(e); });

    // Start. A TCP client's outcome comes later from the event loop: the sends wait
    // for it, and a connection that fails ends the run as one refused here would.
    QObject::connect(&session, &VanmirSession::startFinished, [this, &runner](bool ok) {
        if (m_startAnswered)
            return;
        m_startAnswered = true;
        m_started = ok;
        if (!m_startPending)
            return;
        if (ok)
            runner.holdSends(false);
        else
            runner.finish(bb::kExitTransport);
    });
    session.start(m_settings);
    if (!m_startAnswered) {
        m_startPending = true;
        runner.holdSends(true);
        return std::nullopt;
    }
    if (!m_started)
        return bb::kExitTransport;
    return std::nullopt;
}

void VanmirHeadless::send(const QByteArray& bytes)
{
    bool tooLong = false;
    const QByteArray record = SendRecord(bytes, &tooLong);
    if (tooLong)
        bb::HeadlessPrinter::error(kSendTooLongMessage);
    m_session->send(record, QString::fromStdString(m_settings.Remote_IP), QString::fromStdString(m_settings.Remote_Port));
    bb::HeadlessPrinter::out(record);
}

void VanmirHeadless::close()
{
    if (m_started)
        m_session->stop();
    m_session.reset();
}

}  // namespace vanmir
