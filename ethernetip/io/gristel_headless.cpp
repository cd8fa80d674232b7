// The window-less run of Gristel on top of GristelSession and the common runner.
#include "ethernetip/io/gristel_headless.h"

#include <QCommandLineParser>
#include <QFile>

#include <algorithm>
#include <limits>
#include <utility>

#include "common/headless/step_sequencer.h"
#include "ethernetip/core/eds_connection.h"
#include "ethernetip/core/eds_file.h"
#include "ethernetip/core/encap_requests.h"
#include "ethernetip/io/gristel_session.h"

namespace gristel {

GristelHeadless::GristelHeadless() = default;
GristelHeadless::~GristelHeadless() = default;

QString GristelHeadless::description() const
{
    return QStringLiteral("Gristel, the EtherNet/IP scanner (headless)");
}

void GristelHeadless::addOptions(QCommandLineParser& parser)
{
    // The option defaults are the default settings.
    const GristelSettings d;
    auto text = [](const std::string& s) { return QString::fromStdString(s); };
    parser.addOption({"device", "Device IP address.", "IP"});
    parser.addOption({"own", "Own IP address (same /24 network as the device).", "IP"});
    parser.addOption({"rpi", "Requested packet interval: 100, 200, 500 or 1000 ms.", "MS",
                      QString::number(RpiFromIndex(d.intervalIndex))});
    parser.addOption({"ot-point", "O->T connection point.", "N", text(d.otPoint)});
    parser.addOption({"to-point", "T->O connection point.", "N", text(d.toPoint)});
    parser.addOption({"config-point", "Configuration point.", "N", text(d.configPoint)});
    parser.addOption({"ot-size", "O->T data size in bytes.", "N", text(d.otLen)});
    parser.addOption({"to-size", "T->O data size in bytes.", "N", text(d.toLen)});
    parser.addOption({"scan-only", "Scan the device only; open no I/O connection."});
    parser.addOption({"eds", "The device's EDS: the connection's points, sizes and RPI range, and the identity a scan "
                             "compares. Points and sizes given here still win.", "FILE"});
    parser.addOption({"connection", "N of the EDS's ConnectionN (default: its first exclusive owner).", "N"});
}

// The EDS connection's values into `s`, each where the command line gave none; the
// RPI refused in words when it lies outside the connection's range.
bool GristelHeadless::readEds(const QCommandLineParser& parser, GristelSettings& s, QString* error)
{
    const QString path = parser.value("eds");
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("--eds %1: %2").arg(path, file.errorString());
        return false;
    }
    const EdsReadResult eds = ReadEds(file.readAll().toStdString());
    if (!eds.file) {
        *error = QStringLiteral("--eds %1: %2").arg(path, QString::fromStdString(eds.error.describe()));
        return false;
    }
    const EdsConnection* connection = nullptr;
    if (parser.isSet("connection")) {
        bool ok = false;
        const int n = parser.value("connection").toInt(&ok);
        connection = ok ? eds.file->connection(n) : nullptr;
        if (!connection) {
            *error = QStringLiteral("--connection %1: the EDS has no Connection%1").arg(parser.value("connection"));
            return false;
        }
    } else if (!(connection = DefaultEdsConnection(*eds.file))) {
        *error = QStringLiteral("the EDS has no exclusive-owner connection: name one with --connection");
        return false;
    }
    const EdsShapeResult shape = ShapeFromEds(*connection);
    if (!shape.shape) {
        *error = QString::fromStdString(shape.fault);
        return false;
    }
    GristelSettings fromEds = s;
    FillFromEds(*shape.shape, fromEds);
    fromEds.edsFile = path.toStdString();
    auto keep = [&](const char* option, std::string GristelSettings::*field) {
        if (!parser.isSet(option))
            s.*field = fromEds.*field;
    };
    keep("ot-point", &GristelSettings::otPoint);
    keep("to-point", &GristelSettings::toPoint);
    keep("config-point", &GristelSettings::configPoint);
    keep("ot-size", &GristelSettings::otLen);
    keep("to-size", &GristelSettings::toLen);
    s.edsFile = fromEds.edsFile;
    s.edsConnection = fromEds.edsConnection;
    if (!parser.isSet("rpi"))
        s.intervalIndex = fromEds.intervalIndex;
    else if (const auto fault = RpiFault(RpiFromIndex(s.intervalIndex), *shape.shape)) {
        *error = QString::fromStdString(*fault);
        return false;
    }
    m_edsIdentity = eds.file->device;
    m_edsShape = shape.shape;
    return true;
}

bool GristelHeadless::readOptions(const QCommandLineParser& parser, QString* error)
{
    if (!parser.isSet("device") || !parser.isSet("own")) {
        *error = QStringLiteral("--device and --own are required");
        return false;
    }
    GristelSettings s;
    s.deviceAddress = parser.value("device").toStdString();
    const std::optional<int> rpiIndex = RpiIndexOf(parser.value("rpi").toInt());
    if (!rpiIndex) {
        *error = QStringLiteral("--rpi takes 100, 200, 500 or 1000");
        return false;
    }
    s.intervalIndex = *rpiIndex;
    s.otPoint = parser.value("ot-point").toStdString();
    s.toPoint = parser.value("to-point").toStdString();
    s.configPoint = parser.value("config-point").toStdString();
    s.otLen = parser.value("ot-size").toStdString();
    s.toLen = parser.value("to-size").toStdString();
    if (parser.isSet("connection") && !parser.isSet("eds")) {
        *error = QStringLiteral("--connection needs --eds");
        return false;
    }
    if (parser.isSet("eds") && !readEds(parser, s, error))
        return false;
    if (!CorrectSettings(s)) {
        *error = QStringLiteral("a point or size is not a number");
        return false;
    }
    m_settings = s;
    m_own = parser.value("own");
    m_scanOnly = parser.isSet("scan-only");
    // The common options were read first and without fault.
    if (parser.isSet("for"))
        m_forSeconds = parser.value("for").toDouble();
    return true;
}

bb::UserDataRule GristelHeadless::userDataRule() const
{
    bb::UserDataRule rule;
    rule.echoCut = kMaxOtSize;
    return rule;
}

std::optional<int> GristelHeadless::open(bb::HeadlessRunner& runner)
{
    m_runner = &runner;
    m_session = std::make_unique<GristelSession>();
    GristelSession& session = *m_session;
    SessionTiming timing;
    timing.closePauseMs = 0;
    session.setTiming(timing);
    session.setSettings(m_settings);
    session.setOwnAddress(m_own);
    session.setEds(m_edsIdentity, m_edsShape);
    session.applySettings();
    QObject::connect(&session, &GristelSession::stateLine, [](const QString& l) { bb::HeadlessPrinter::state(l); });
    QObject::connect(&session, &GristelSession::message, [](const QString& m) { bb::HeadlessPrinter::error(m); });
    QObject::connect(&session, &GristelSession::errorRaised, [](const QString& m) { bb::HeadlessPrinter::error(m); });
    QObject::connect(&session, &GristelSession::inputTelegram, [](const QByteArray& b) { bb::HeadlessPrinter::in(b); });
    QObject::connect(&session, &GristelSession::identityDiffers, [](const QString& t) { bb::HeadlessPrinter::state(t); });
    QObject::connect(&session, &GristelSession::scanFinished, &session, [this](bool ok) { scanEnded(ok); });
    QObject::connect(&session, &GristelSession::connectionStartFinished, &session, [this] { startEnded(); });
    QObject::connect(&session, &GristelSession::connectionRemoved, &session, [this] { m_removed = true; });
    QObject::connect(&session, &GristelSession::ioStateChanged, &session, [this](IoConnection::State s) {
        if (m_awaitingInput && s != IoConnection::kAwaitingInput)
            inputWaitEnded();
    });
    QObject::connect(&session, &GristelSession::shutdownFinished, &session, [this] {
        if (m_woundDown)
            std::exchange(m_woundDown, {})();
    });
    m_inputBound.setSingleShot(true);
    QObject::connect(&m_inputBound, &QTimer::timeout, &session, [this] {
        if (m_awaitingInput)
            inputWaitEnded();
    });

    // Scan, then Start until inputs arrive; the runner evaluates the lines only
    // then, and the end closes what the run opened.
    m_steps = std::make_unique<bb::StepSequencer>(runner, [this](const QByteArray& bytes) { sendLine(bytes); });
    m_steps->addStep([this] {
        m_session->scanDevice();
        return true;
    });
    m_steps->addStep([this] { return startConnection(); });
    runner.holdSends(true);
    runner.setWindDown([this](std::function<void()> done) { windDown(std::move(done)); });
    m_steps->start();
    return std::nullopt;
}

void GristelHeadless::endRun(int status)
{
    m_steps->stop();
    m_runner->finish(status);
}

void GristelHeadless::scanEnded(bool ok)
{
    if (!ok)
        endRun(bb::kExitTransport);
    else if (m_scanOnly)
        endRun(bb::kExitOk);
    else
        m_steps->stepDone();
}

bool GristelHeadless::startConnection()
{
    m_removed = false;
    m_starting = true;
    m_session->startIo();
    // A Start refused before it began says nothing more.
    if (m_starting && !m_session->busy())
        startEnded();
    return true;
}

void GristelHeadless::startEnded()
{
    if (!std::exchange(m_starting, false))
        return;
    if (m_session->ioState() != IoConnection::kAwaitingInput) {
        inputWaitEnded();
        return;
    }
    // Outputs can be sent once input frames arrive; the watchdog gives up after six
    // RPIs without any, and the bound after six RPIs or --for whatever arrives.
    m_awaitingInput = true;
    const double watchdogMs = double(IoConnection::kWatchdogLimit + 1) * RpiFromIndex(m_settings.intervalIndex);
    const double boundMs = std::min(std::max(watchdogMs, m_forSeconds * 1000.0), double(std::numeric_limits<int>::max()));
    m_inputBound.start(int(boundMs));
}

void GristelHeadless::inputWaitEnded()
{
    m_awaitingInput = false;
    m_inputBound.stop();
    if (m_session->ioState() != IoConnection::kReceiving) {
        bb::HeadlessPrinter::error(QStringLiteral("no input frames: class 1 connection not established"));
        // The watchdog's end has said "removed" already; any other end says it once here.
        if (!m_removed)
            m_session->stopIo();
        endRun(bb::kExitTransport);
        return;
    }
    m_steps->stepDone();
    m_runner->holdSends(false);
}

void GristelHeadless::send(const QByteArray& bytes)
{
    m_steps->lineGiven(bytes);
}

void GristelHeadless::sendLine(const QByteArray& bytes)
{
    // The window's rule: Send only for exactly the O->T size.
    const std::size_t length = std::size_t(bytes.size());
    if (!m_session->sendAllowed(0, length)) {
        bb::HeadlessPrinter::error(m_session->dataLengthText(0, length));
        endRun(bb::kExitLineRejected);
        return;
    }
    if (m_session->sendOutput(bytes))
        bb::HeadlessPrinter::out(bytes);
}

void GristelHeadless::windDown(std::function<void()> done)
{
    m_steps->stop();
    m_starting = false;
    m_awaitingInput = false;
    m_inputBound.stop();
    GristelSession& session = *m_session;
    m_woundDown = std::move(done);
    if (session.ioState() != IoConnection::kIdle)
        session.stopIo();
    session.shutdown();
    // An end with nothing to wait for has no shutdownFinished of its own to come.
    if (m_woundDown && !session.busy())
        std::exchange(m_woundDown, {})();
}

void GristelHeadless::close()
{
    m_inputBound.stop();
    m_steps.reset();
    m_session.reset();
    m_runner = nullptr;
}

}  // namespace gristel
