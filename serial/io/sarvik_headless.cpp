#include "serial/io/sarvik_headless.h"

#include <QCommandLineParser>
#include <QStringList>

#include "common/headless/headless.h"
#include "common/qt/qt_bytes.h"
#include "serial/io/sarvik_session.h"
#include "serial/io/user_data_echo.h"

namespace sarvik {

SarvikHeadless::SarvikHeadless() = default;
SarvikHeadless::~SarvikHeadless() = default;

QString SarvikHeadless::description() const
{
    return QStringLiteral("Sarvik without a window");
}

void SarvikHeadless::addOptions(QCommandLineParser& parser)
{
    parser.addOption({"port", "Serial port: a device path (/dev/ttyUSB0, /dev/pts/5) or COMn.", "NAME"});
    parser.addOption({"baud", "Baud rate (default 9600).", "N", "9600"});
    parser.addOption({"databits", "Data bits, 7 or 8 (default 8).", "N", "8"});
    parser.addOption({"stopbits", "Stop bits, 1 or 2 (default 1).", "N", "1"});
    parser.addOption({"parity", "none, even, odd, mark or space (default none).", "P", "none"});
    parser.addOption({"delay-index", "Receive delay 0..5 in 50 ms ticks (default 1).", "D", "1"});
}

bool SarvikHeadless::readOptions(const QCommandLineParser& parser, QString* error)
{
    bool ok = false;
    m_delayIndex = parser.value("delay-index").toInt(&ok);
    if (!ok || m_delayIndex < 0 || m_delayIndex > 5) {
        *error = QStringLiteral("--delay-index needs a number from 0 to 5");
        return false;
    }
    const QString parity = parser.value("parity").toLower();
    if (!QStringList{"none", "even", "odd", "mark", "space"}.contains(parity)) {
        *error = QStringLiteral("--parity is none, even, odd, mark or space");
        return false;
    }
    if (!parser.isSet("port")) {
        *error = QStringLiteral("--port is needed");
        return false;
    }
    // The texts the options page would hold; the session checks them as it does there.
    m_texts = PortTexts{parser.value("port").toStdString(), parser.value("baud").toStdString(),
                        parser.value("stopbits").toStdString(), parser.value("databits").toStdString(),
                        parity.toStdString()};
    // On a command line a number the port cannot take is the caller's mistake, told
    // as such before any port opens (the page's own texts would say "Error setting
    // Port Options" after opening it).
    if (!ParseLineParameters(m_texts)) {
        *error = QStringLiteral("--baud needs a number above 0, --databits 5 to 8, --stopbits 1 or 2");
        return false;
    }
    return true;
}

bb::UserDataRule SarvikHeadless::userDataRule() const
{
    bb::UserDataRule rule;
    rule.echoCut = kEchoCut;
    rule.message = ErrorEcho;
    return rule;
}

std::optional<int> SarvikHeadless::open(bb::HeadlessRunner& runner)
{
    m_session = std::make_unique<SarvikSession>();
    SarvikSession& session = *m_session;
    QString error = session.applySettings(m_texts);
    if (error.isEmpty() && !session.portOpen())
        error = QStringLiteral("Port not open");  // "offline"
    if (!error.isEmpty()) {
        bb::HeadlessPrinter::error(error);
        return bb::kExitTransport;
    }
    m_opened = true;
    session.setDelayIndex(m_delayIndex);

    QObject::connect(&session, &SarvikSession::telegramReceived,
                     [](const Telegram& t) { bb::HeadlessPrinter::in(bb::toQByteArray(t.bytes)); });
    QObject::connect(&session, &SarvikSession::lineError, [] { bb::HeadlessPrinter::error(QStringLiteral("Line Error")); });
    QObject::connect(&session, &SarvikSession::portLost, &runner, [&runner](const QString& reason) {
        bb::HeadlessPrinter::error(reason);
        runner.finish(bb::kExitTransport);
    });
    session.startTimer();
    return std::nullopt;
}

void SarvikHeadless::send(const QByteArray& bytes)
{
    bb::HeadlessPrinter::out(bytes);
    m_session->write(bytes);
}

void SarvikHeadless::close()
{
    if (m_opened) {
        // Bytes that came in the last silence time still print as a telegram.
        m_session->flushReceived();
        // Let queued output reach the line before the port closes.
        m_session->transmitNow();
        m_session->closePort();
        m_opened = false;
    }
    m_session.reset();
}

}  // namespace sarvik
