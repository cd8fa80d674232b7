#include "devicenet/io/murvane_headless.h"

#include <QCommandLineParser>

#include "common/core/xstrings.h"
#include "common/headless/headless.h"
#include "devicenet/core/devicenet_network_lines.h"
#include "devicenet/io/murvane_session.h"

namespace murvane {

MurvaneHeadless::MurvaneHeadless() = default;
MurvaneHeadless::~MurvaneHeadless() = default;

QString MurvaneHeadless::description() const
{
    return QStringLiteral("Murvane, the DeviceNet master for one slave, without a window");
}

void MurvaneHeadless::addOptions(QCommandLineParser& parser)
{
    parser.addOption({"port", "Port of the RS-CAN-PC-Adapter: a device path (/dev/ttyUSB0, /dev/pts/5) or COMn.", "PATH"});
    parser.addOption({"mac", "MAC ID of the slave, 0 to 63.", "N"});
    parser.addOption({"log", "Write the state texts to DNLOG.TXT as well."});
}

bool MurvaneHeadless::readOptions(const QCommandLineParser& parser, QString* error)
{
    if (!parser.isSet("port") || parser.value("port").trimmed().isEmpty()) {
        *error = QStringLiteral("--port is needed");
        return false;
    }
    m_port = parser.value("port");
    bool ok = false;
    m_mac = parser.value("mac").toInt(&ok);
    if (!parser.isSet("mac") || !ok || m_mac < 0 || m_mac > 63) {
        *error = QStringLiteral("--mac needs a MAC ID from 0 to 63");
        return false;
    }
    m_log = parser.isSet("log");
    return true;
}

bb::UserDataRule MurvaneHeadless::userDataRule() const
{
    return {};  // only a line without error is handed over; the length is checked in send()
}

QByteArray MurvaneHeadless::frameLine(const NetworkLine& line, const QByteArray& time)
{
    QByteArray l = "frame;";
    l += line.sent ? "tx;" : "rx;";
    l += time + ';';
    l += QByteArray::number(line.id, 16).toUpper().rightJustified(3, '0') + ';';
    l += QByteArray::number(static_cast<qsizetype>(line.bytes.size())) + ';';
    l += QByteArray::fromStdString(bb::BytesToHex(line.bytes)) + ';';
    l += QByteArray::fromStdString(line.description);
    return l;
}

std::optional<int> MurvaneHeadless::open(bb::HeadlessRunner& runner)
{
    m_runner = &runner;
    m_session = std::make_unique<MurvaneSession>();
    MurvaneSession& s = *m_session;
    QObject::connect(&s, &MurvaneSession::stateText, [](const QString& t) { bb::HeadlessPrinter::state(t); });
    QObject::connect(&s, &MurvaneSession::networkLine, [](const NetworkLine& line) {
        bb::HeadlessPrinter::line(frameLine(line, QByteArray::fromStdString(bb::TimeStampText())));
    });
    QObject::connect(&s, &MurvaneSession::inputChanged, [](const QByteArray& input) { bb::HeadlessPrinter::in(input); });
    QObject::connect(&s, &MurvaneSession::slaveOpened, [this] { m_everOpen = true; });
    QObject::connect(&s, &MurvaneSession::message, [](const QString& t) { bb::HeadlessPrinter::error(t); });
    QObject::connect(&s, &MurvaneSession::errorRaised, [](const QString& t) { bb::HeadlessPrinter::error(t); });
    QObject::connect(&s, &MurvaneSession::linkErrors, [](quint64 reads, quint64 bytes) {
        bb::HeadlessPrinter::error(QStringLiteral("converter bytes dropped: %1 in %2 corrupted reads").arg(bytes).arg(reads));
    });
    QObject::connect(&s, &MurvaneSession::portLost, [&runner](const QString& reason) {
        bb::HeadlessPrinter::error(reason);
        runner.finish(bb::kExitTransport);
    });
    QObject::connect(&s, &MurvaneSession::logFileFailed, [this](const QString& t) {
        bb::HeadlessPrinter::error(t);
        m_logFailed = true;
    });
    if (m_log)
        s.setLogging(true);
    s.startDeviceNet(m_port);
    if (!s.portOpen())
        return bb::kExitTransport;  // the master said why ("Init Error: ...")
    s.openSlave(m_mac);
    return std::nullopt;
}

void MurvaneHeadless::send(const QByteArray& bytes)
{
    // Only lines that evaluate without error come here (userDataRule()).
    const OutputCheck check = m_session->checkOutput(true, static_cast<int>(bytes.size()));
    if (!check.allowed) {
        bb::HeadlessPrinter::error(check.text);
        m_runner->finish(bb::kExitLineRejected);
        return;
    }
    bb::HeadlessPrinter::out(bytes);
    m_session->setOutput(bytes);
}

int MurvaneHeadless::finalStatus(int runnerStatus)
{
    // The master says goodbye first: its last lines belong to the log this status speaks for.
    m_session->stop();
    if (runnerStatus == bb::kExitOk && !m_everOpen) {
        bb::HeadlessPrinter::error(QStringLiteral("the slave did not reach Open"));
        return bb::kExitTransport;
    }
    if (runnerStatus == bb::kExitOk && m_logFailed)
        return bb::kExitTransport;  // the log asked for is incomplete
    return runnerStatus;
}

void MurvaneHeadless::close()
{
    if (m_session)
        m_session->stop();
    m_session.reset();
    m_runner = nullptr;
}

}  // namespace murvane
