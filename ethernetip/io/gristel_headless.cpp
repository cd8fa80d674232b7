// The window-less run of Gristel on top of GristelSession and the common runner.
#include "ethernetip/io/gristel_headless.h"

#include <QCommandLineParser>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <limits>

#include "ethernetip/core/encap_requests.h"
#include "ethernetip/core/send_rule.h"
#include "ethernetip/io/gristel_session.h"

namespace gristel {

namespace {

// Runs `command` and then the event loop until the session emits `finished` (or,
// when it finished at once, not at all). The run's steps follow each other at the
// top of the program: waiting here runs the event loop inside no handler.
template <typename Signal, typename Command>
void runStep(GristelSession& session, Signal finished, Command command)
{
    QEventLoop loop;
    bool done = false;
    const auto c = QObject::connect(&session, finished, &loop, [&] {
        done = true;
        loop.quit();
    });
    command();
    if (!done && session.busy())
        loop.exec();
    QObject::disconnect(c);
}

}  // namespace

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
    session.applySettings();
    QObject::connect(&session, &GristelSession::stateLine, [](const QString& l) { bb::HeadlessPrinter::state(l); });
    QObject::connect(&session, &GristelSession::message, [](const QString& m) { bb::HeadlessPrinter::error(m); });
    QObject::connect(&session, &GristelSession::errorRaised, [](const QString& m) { bb::HeadlessPrinter::error(m); });
    QObject::connect(&session, &GristelSession::inputTelegram, [](const QByteArray& b) { bb::HeadlessPrinter::in(b); });

    bool scanOk = false;
    QObject::connect(&session, &GristelSession::scanFinished, [&scanOk](bool ok) { scanOk = ok; });
    runStep(session, &GristelSession::scanFinished, [&] { session.scanDevice(); });
    if (!scanOk)
        return bb::kExitTransport;
    if (m_scanOnly)
        return bb::kExitOk;

    bool removed = false;
    const auto watchRemoval = QObject::connect(&session, &GristelSession::connectionRemoved, [&removed] { removed = true; });
    runStep(session, &GristelSession::connectionStartFinished, [&] { session.startIo(); });
    // Outputs can be sent once input frames arrive; the watchdog gives up after six
    // RPIs without any, and the bound below after six RPIs or --for whatever arrives.
    if (session.ioState() == IoConnection::kAwaitingInput) {
        QEventLoop wait;
        QObject::connect(&session, &GristelSession::ioStateChanged, &wait, [&wait](IoConnection::State s) {
            if (s != IoConnection::kAwaitingInput)
                wait.quit();
        });
        const double watchdogMs = double(IoConnection::kWatchdogLimit + 1) * RpiFromIndex(m_settings.intervalIndex);
        const double boundMs = std::min(std::max(watchdogMs, m_forSeconds * 1000.0), double(std::numeric_limits<int>::max()));
        QTimer bound;
        bound.setSingleShot(true);
        QObject::connect(&bound, &QTimer::timeout, &wait, &QEventLoop::quit);
        bound.start(int(boundMs));
        wait.exec();
    }
    QObject::disconnect(watchRemoval);
    if (session.ioState() != IoConnection::kReceiving) {
        bb::HeadlessPrinter::error(QStringLiteral("no input frames: class 1 connection not established"));
        // The watchdog's end has said "removed" already; any other end says it once here.
        if (!removed)
            session.stopIo();
        return bb::kExitTransport;
    }
    return std::nullopt;
}

void GristelHeadless::send(const QByteArray& bytes)
{
    // The window's rule: Send only for exactly the O->T size.
    const std::size_t length = std::size_t(bytes.size());
    if (!SendAllowed(0, length, m_session->otSize())) {
        bb::HeadlessPrinter::error(QString::fromStdString(DataLengthText(0, length, m_session->otSize())));
        m_runner->finish(bb::kExitLineRejected);
        return;
    }
    if (m_session->sendOutput(bytes))
        bb::HeadlessPrinter::out(bytes);
}

void GristelHeadless::close()
{
    if (!m_session)
        return;
    GristelSession& session = *m_session;
    if (session.ioState() != IoConnection::kIdle)
        session.stopIo();
    runStep(session, &GristelSession::shutdownFinished, [&] { session.shutdown(); });
    m_session.reset();
    m_runner = nullptr;
}

}  // namespace gristel
