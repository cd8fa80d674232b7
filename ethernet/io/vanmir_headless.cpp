#include "ethernet/io/vanmir_headless.h"

#include "common/headless/headless.h"
#include "ethernet/core/transfer_rules.h"
#include "ethernet/io/host_port.h"
#include "ethernet/io/send_record.h"
#include "ethernet/io/vanmir_session.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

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

int RunHeadless(int argc, char** argv)
{
    QCommandLineParser parser;
    parser.setApplicationDescription("Vanmir, raw TCP/UDP exchange, without a window");
    parser.addHelpOption();
    bb::addHeadlessOptions(parser);
    parser.addOption({"tcp-client", "Connect to HOST:PORT.", "HOST:PORT"});
    parser.addOption({"tcp-server", "Serve up to 16 clients on PORT.", "PORT"});
    parser.addOption({"udp", "Bind UDP LOCALPORT (needs --remote).", "LOCALPORT"});
    parser.addOption({"remote", "Where UDP datagrams go.", "HOST:PORT"});
    parser.addOption({"connect-timeout", "Bound of the TCP connect in ms.", "MS"});
    QStringList args;
    for (int i = 0; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    parser.process(args);

    bb::HeadlessOptions options;
    EthernetSettings settings;
    QString error;
    if (!bb::readHeadlessOptions(parser, options, &error) || !readTransport(parser, settings, &error)) {
        bb::HeadlessPrinter::error(error);
        return bb::kExitUsage;
    }

    VanmirSession session;
    if (parser.isSet("connect-timeout"))
        session.setConnectTimeoutMs(parser.value("connect-timeout").toInt());
    QObject::connect(&session, &VanmirSession::received, [](const QByteArray& c) { bb::HeadlessPrinter::in(c); });
    QObject::connect(&session, &VanmirSession::logLine, [](const QString& l) { bb::HeadlessPrinter::state(l); });
    QObject::connect(&session, &VanmirSession::errorRaised, [](const QString& e) { bb::HeadlessPrinter::error(e); });

    // Start; the TCP client's outcome comes from the event loop.
    bool started = false;
    bool finishedStart = false;
    QEventLoop startLoop;
    QObject::connect(&session, &VanmirSession::startFinished, &startLoop, [&](bool ok) {
        started = ok;
        finishedStart = true;
        startLoop.quit();
    });
    session.start(settings);
    if (!finishedStart)
        startLoop.exec();
    if (!started)
        return bb::kExitTransport;

    const QString remoteIp = QString::fromStdString(settings.Remote_IP);
    const QString remotePort = QString::fromStdString(settings.Remote_Port);
    bb::UserDataRule rule;
    rule.sendAllowed = [](int) { return true; };  // Send stays enabled whatever the code
    bb::HeadlessRunner runner(options, rule, [&](const QByteArray& bytes) {
        bool tooLong = false;
        const QByteArray record = SendRecord(bytes, &tooLong);
        if (tooLong)
            bb::HeadlessPrinter::error(kSendTooLongMessage);
        session.send(record, remoteIp, remotePort);
        bb::HeadlessPrinter::out(record);
    });
    const int status = runner.run();
    session.stop();
    return status;
}

}  // namespace vanmir
