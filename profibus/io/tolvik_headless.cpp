#include "profibus/io/tolvik_headless.h"

#include <QCommandLineParser>

#include <array>

#include "common/core/xstrings.h"
#include "common/headless/headless.h"
#include "common/qt/qt_bytes.h"
#include "profibus/core/dpv1_services.h"
#include "profibus/core/gsd_parser.h"
#include "profibus/core/serial_timing.h"
#include "profibus/io/gsd_file.h"
#include "profibus/io/tolvik_session.h"

namespace tolvik {

TolvikHeadless::TolvikHeadless() = default;
TolvikHeadless::~TolvikHeadless() = default;

QString TolvikHeadless::description() const
{
    return QStringLiteral("Tolvik, the PROFIBUS-DP master for one slave, without a window");
}

void TolvikHeadless::addOptions(QCommandLineParser& parser)
{
    parser.addOption({"backend", "The bus: sim (a simulated slave in the program) or serial (an RS-485 adapter).", "NAME"});
    parser.addOption({"port", "Port of the RS-485 adapter (serial): a device path or COMn.", "PATH"});
    parser.addOption({"baud", "Baud rate of the bus (serial): 9600, 19200, 45450, 93750, 187500, 500000 or 1500000.", "N"});
    parser.addOption({"address", "Address of the slave, 0 to 126 (default 1).", "N"});
    parser.addOption({"gsd", "GSD file (default QZGW2079.GSD); a relative name is looked for in the working folder, then beside the program.", "FILE"});
    parser.addOption({"module", "Module of the GSD file (default: its first module); once per slot of a modular station, in slot order.", "NAME"});
    parser.addOption({"prm", "A parameter of the GSD file (ExtUserPrmData) by its quoted name or reference number, for Set_Prm (repeatable).", "NAME=VALUE"});
    parser.addOption({"dpv1-read", "Read a DPV1 data record once the slave exchanges data (repeatable).", "SLOT:INDEX:LEN"});
}

bool TolvikHeadless::readOptions(const QCommandLineParser& parser, QString* error)
{
    const QString backend = parser.value("backend");
    if (backend != kBackendSimulated && backend != kBackendSerial) {
        *error = QStringLiteral("--backend needs sim or serial");
        return false;
    }
    m_settings.backend = backend.toStdString();
    if (backend == kBackendSerial) {
        if (parser.value("port").trimmed().isEmpty()) {
            *error = QStringLiteral("--port is needed with --backend serial");
            return false;
        }
        m_settings.port = parser.value("port").toStdString();
        m_settings.baudrate = parser.isSet("baud") ? parser.value("baud").toStdString() : "19200";
        if (!ParseBaudRate(m_settings.baudrate)) {
            *error = QStringLiteral("--baud needs a PROFIBUS baud rate: 9600, 19200, 45450, 93750, 187500, 500000 or 1500000");
            return false;
        }
    } else {
        m_settings.port = "SIM";
    }
    if (parser.isSet("address")) {
        bool ok = false;
        const int a = parser.value("address").toInt(&ok);
        if (!ok || a < 0 || a > 126) {
            *error = QStringLiteral("--address needs a slave address from 0 to 126");
            return false;
        }
        m_settings.slaveId = std::to_string(a);
    }
    if (parser.isSet("gsd"))
        m_settings.gsdFile = parser.value("gsd").toStdString();
    m_moduleGiven = parser.isSet("module");
    const QStringList modules = parser.values("module");
    m_settings.modulName = modules.value(0).toStdString();
    m_settings.moreModules.clear();
    for (qsizetype i = 1; i < modules.size(); ++i)
        m_settings.moreModules.push_back(modules[i].toStdString());
    m_settings.parameters.clear();
    for (const QString& p : parser.values("prm"))
        m_settings.parameters.push_back(p.toStdString());
    for (const QString& r : parser.values("dpv1-read")) {
        const QStringList f = r.split(':');
        std::array<long long, 3> n{};
        bool numbers = f.size() == 3;
        for (int i = 0; numbers && i < 3; ++i)
            n[std::size_t(i)] = f[i].trimmed().toLongLong(&numbers);
        if (!numbers) {
            *error = QStringLiteral("--dpv1-read needs SLOT:INDEX:LEN");
            return false;
        }
        // The request's own limits, so a run never starts with a read that is refused later.
        TDPERequest request;
        const DpeCheck check = MakeReadRequest(0, n[0], n[1], n[2], request);
        if (check != DpeCheck::Ok) {
            *error = QStringLiteral("--dpv1-read %1: %2").arg(r, QString::fromStdString(DpeCheckText(check)));
            return false;
        }
        m_reads.append(Read{f[0], f[1], f[2]});
    }
    return true;
}

std::optional<int> TolvikHeadless::open(bb::HeadlessRunner& runner)
{
    m_runner = &runner;
    printDevice();
    m_session = std::make_unique<TolvikSession>();
    connectSessionEvents();
    m_session->setSettings(m_settings);
    if (!m_session->startUp())
        return bb::kExitTransport;  // the lines said why
    if (!m_session->driverStarted()) {
        const QString why = m_session->startError();
        bb::HeadlessPrinter::error(why.isEmpty() ? QStringLiteral("the driver did not start")
                                                 : QStringLiteral("the driver did not start: %1").arg(why));
        return bb::kExitTransport;
    }
    runner.setWindDown([this](std::function<void()> done) { windDown(std::move(done)); });
    m_steps = std::make_unique<bb::StepSequencer>(runner, [this](const QByteArray& bytes) { sendLine(bytes); });
    addDpv1Steps();
    m_steps->start();
    return std::nullopt;
}

// The first line: the device the GSD file describes and the modules in its slots
// (without --module the file's first one). A file that cannot be read gives no such
// line: the start-up says why.
void TolvikHeadless::printDevice()
{
    const GsdFileText file = ReadGsdFile(QString::fromStdString(m_settings.gsdFile));
    if (!file.ok())
        return;
    const GsdRead read = ReadGsd(std::string_view(file.text.constData(), std::size_t(file.text.size())));
    const GsdDevice& d = read.device;
    if (!m_moduleGiven && !d.modules.empty())  // the file's ISO 8859-1 name, as a typed one would come
        m_settings.modulName = QString::fromLatin1(d.modules.front().name).toStdString();
    QStringList modules{QString::fromStdString(m_settings.modulName)};
    for (const std::string& m : m_settings.moreModules)
        modules << QString::fromStdString(m);
    const QString ident = d.ident ? QStringLiteral("%1").arg(*d.ident, 4, 16, QChar('0')).toUpper() : QString();
    const QString line = QStringList{QStringLiteral("gsd"), QString::fromLatin1(d.vendor), QString::fromLatin1(d.model),
                                     ident, modules.join(',')}
                             .join(';');
    bb::HeadlessPrinter::line(line.toUtf8());
}

void TolvikHeadless::connectSessionEvents()
{
    TolvikSession& s = *m_session;
    QObject::connect(&s, &TolvikSession::stateLine, [](const QString& l) { bb::HeadlessPrinter::state(l); });
    QObject::connect(&s, &TolvikSession::inputReceived, [](const QByteArray& in) { bb::HeadlessPrinter::in(in); });
    QObject::connect(&s, &TolvikSession::newDiagnosis, [this](const QByteArray& d) {
        bb::HeadlessPrinter::line("diag;" + QByteArray::fromStdString(bb::BytesToHex(bb::byteSpan(d))));
        bb::HeadlessPrinter::line("diagtext;" + m_session->diagnosisWords(d).join(QStringLiteral("; ")).toUtf8());
    });
    QObject::connect(&s, &TolvikSession::message, [](const QString& t) { bb::HeadlessPrinter::error(t); });
    QObject::connect(&s, &TolvikSession::portLost, [this](const QString& t) {
        bb::HeadlessPrinter::error(t);
        m_runner->finish(bb::kExitTransport);
    });
    QObject::connect(&s, &TolvikSession::dataExchangeReached, [this] {
        m_exchange = true;
        if (m_dpv1Wait == Dpv1Wait::DataExchange)
            startConnection();
    });
    QObject::connect(&s, &TolvikSession::openEnded, [this](bool ok) {
        // No data exchange to wait for: the DPV1 steps end, the run's final wait follows.
        if (!ok && m_dpv1Wait == Dpv1Wait::DataExchange) {
            m_dpv1Wait = Dpv1Wait::Nothing;
            m_steps->stop();
            m_runner->holdLinger(false);
        }
    });
    QObject::connect(&s, &TolvikSession::dpeResult, [this](quint32) {
        if (m_dpv1Wait == Dpv1Wait::Result)
            dpv1StepDone();
    });
    QObject::connect(&s, &TolvikSession::stopConnFinished, [this] {
        if (m_dpv1Wait == Dpv1Wait::StopConn)
            dpv1StepDone();
    });
    QObject::connect(&s, &TolvikSession::programEnded, [this](const QString& error) {
        if (!error.isEmpty())
            bb::HeadlessPrinter::error(error);
        if (m_woundDown)
            std::exchange(m_woundDown, {})();
    });
}

// One connection for all reads: it is set up once the slave exchanges data, and
// aborted after the last read's answer.
void TolvikHeadless::addDpv1Steps()
{
    if (m_reads.isEmpty())
        return;
    m_steps->addStep([this] {
        if (m_exchange)
            return startConnection();
        m_dpv1Wait = Dpv1Wait::DataExchange;
        return true;
    });
    for (const Read& r : m_reads)
        m_steps->addStep([this, r] { return startRead(r); });
    m_steps->addStep([this] { return stopConnection(); });
}

bool TolvikHeadless::startConnection()
{
    m_dpv1Wait = Dpv1Wait::Result;  // the initiate's confirmation
    if (!m_session->StartConn()) {
        dpv1StepDone();
        return false;
    }
    return true;
}

bool TolvikHeadless::startRead(const Read& r)
{
    m_dpv1Wait = Dpv1Wait::Result;
    if (!m_session->ReadRecord(r.slot, r.index, r.length)) {
        m_dpv1Wait = Dpv1Wait::Nothing;
        return false;  // refused: the lines said why, and no answer comes
    }
    return true;
}

bool TolvikHeadless::stopConnection()
{
    // The connection is destroyed when the Closed indication comes, or when the
    // wait for it runs out.
    m_dpv1Wait = Dpv1Wait::StopConn;
    m_session->StopConn();
    return true;
}

void TolvikHeadless::dpv1StepDone()
{
    m_dpv1Wait = Dpv1Wait::Nothing;
    m_steps->stepDone();
}

void TolvikHeadless::send(const QByteArray& bytes)
{
    sendLine(bytes);
}

void TolvikHeadless::sendLine(const QByteArray& bytes)
{
    if (!m_session->sendAllowed(bytes.size())) {
        bb::HeadlessPrinter::error(m_session->dataLengthText(bytes.size()));
        m_runner->finish(bb::kExitLineRejected);
        return;
    }
    if (m_session->send(bytes) == TolvikSession::SendResult::Written)
        bb::HeadlessPrinter::out(bytes);
}

int TolvikHeadless::finalStatus(int runnerStatus)
{
    if (runnerStatus == bb::kExitOk && !m_exchange) {
        bb::HeadlessPrinter::error(QStringLiteral("the slave did not reach data exchange"));
        return bb::kExitTransport;
    }
    return runnerStatus;
}

// The run has ended: the slave is released and the driver stopped before the runner
// returns (the session's close wait bounds it).
void TolvikHeadless::windDown(std::function<void()> done)
{
    if (m_steps)
        m_steps->stop();
    m_dpv1Wait = Dpv1Wait::Nothing;
    m_woundDown = std::move(done);
    m_session->endProgram();  // programEnded calls `done`, at once when nothing is open
}

void TolvikHeadless::close()
{
    // A run refused in open() never wound down; it has nothing open that needs a wait.
    if (m_session)
        m_session->endProgram();
    m_steps.reset();
    m_session.reset();
    m_runner = nullptr;
}

}  // namespace tolvik
