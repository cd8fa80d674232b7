#include "serial/io/sarvik_headless.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include "common/headless/headless.h"
#include "common/qt/qt_bytes.h"
#include "serial/io/sarvik_session.h"
#include "serial/io/user_data_echo.h"

namespace sarvik {

int RunHeadless(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription("Sarvik without a window");
    parser.addHelpOption();
    bb::addHeadlessOptions(parser);
    parser.addOption({"port", "Serial port: a device path (/dev/ttyUSB0, /dev/pts/5) or COMn.", "NAME"});
    parser.addOption({"baud", "Baud rate (default 9600).", "N", "9600"});
    parser.addOption({"databits", "Data bits, 7 or 8 (default 8).", "N", "8"});
    parser.addOption({"stopbits", "Stop bits, 1 or 2 (default 1).", "N", "1"});
    parser.addOption({"parity", "none, even, odd, mark or space (default none).", "P", "none"});
    parser.addOption({"delay-index", "Receive delay 0..5 in 50 ms ticks (default 1).", "D", "1"});
    parser.process(app);

    bb::HeadlessOptions options;
    QString error;
    if (!bb::readHeadlessOptions(parser, options, &error)) {
        bb::HeadlessPrinter::error(error);
        return bb::kExitUsage;
    }
    bool ok = false;
    const int delay = parser.value("delay-index").toInt(&ok);
    if (!ok || delay < 0 || delay > 5) {
        bb::HeadlessPrinter::error(QStringLiteral("--delay-index needs a number from 0 to 5"));
        return bb::kExitUsage;
    }
    const QString parity = parser.value("parity").toLower();
    if (!QStringList{"none", "even", "odd", "mark", "space"}.contains(parity)) {
        bb::HeadlessPrinter::error(QStringLiteral("--parity is none, even, odd, mark or space"));
        return bb::kExitUsage;
    }
    if (!parser.isSet("port")) {
        bb::HeadlessPrinter::error(QStringLiteral("--port is needed"));
        return bb::kExitUsage;
    }

    SarvikSession session;
    const PortTexts texts{parser.value("port").toStdString(), parser.value("baud").toStdString(),
                          parser.value("stopbits").toStdString(), parser.value("databits").toStdString(),
                          parity.toStdString()};
    error = session.applySettings(texts);
    if (error.isEmpty() && !session.portOpen())
        error = QStringLiteral("Port not open");  // "offline"
    if (!error.isEmpty()) {
        bb::HeadlessPrinter::error(error);
        return bb::kExitTransport;
    }
    session.setDelayIndex(delay);

    bb::UserDataRule rule;
    rule.echoCut = kEchoCut;
    rule.message = ErrorEcho;

    bb::HeadlessRunner runner(options, rule, [&session](const QByteArray& bytes) {
        bb::HeadlessPrinter::out(bytes);
        session.write(bytes);
    });
    QObject::connect(&session, &SarvikSession::telegramReceived,
                     [](const Telegram& t) { bb::HeadlessPrinter::in(bb::toQByteArray(t.bytes)); });
    QObject::connect(&session, &SarvikSession::lineError, [] { bb::HeadlessPrinter::error(QStringLiteral("Line Error")); });
    QObject::connect(&session, &SarvikSession::portLost, &runner, [&runner](const QString& reason) {
        bb::HeadlessPrinter::error(reason);
        runner.finish(bb::kExitTransport);
    });
    session.startTimer();
    const int status = runner.run();
    session.flushReceived();
    // Let queued output reach the line before the port closes.
    session.transmitNow();
    session.closePort();
    return status;
}

}  // namespace sarvik
