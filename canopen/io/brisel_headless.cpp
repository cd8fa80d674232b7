#include "canopen/io/brisel_headless.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include "canopen/core/received_frames.h"
#include "canopen/core/sdo_client.h"
#include "canopen/core/sdo_requests.h"
#include "common/core/xstrings.h"
#include "common/qt/qt_bytes.h"
#include "canopen/io/brisel_session.h"
#include "common/io/serial_port.h"
#include "canlink/io/can_serial_link.h"

namespace brisel {

namespace {

constexpr std::size_t kEchoCut = 82;  // bytes the window's echo shows

QByteArray q(const std::string& s)
{
    return QByteArray::fromStdString(s);
}

QByteArray frameFields(const canlink::TCANMessage& m)
{
    return q(idText(m.ID)) + ';' + QByteArray::number(m.Len) + ';' + q(bb::BytesToHex(m.bytes()));
}

}  // namespace

BriselHeadless::BriselHeadless() = default;

BriselHeadless::~BriselHeadless() = default;

QString BriselHeadless::description() const
{
    return QStringLiteral("Brisel, the CANopen master, without a window");
}

void BriselHeadless::addOptions(QCommandLineParser& parser)
{
    parser.addOption({"port", "Port of the RS-CAN-PC-Adapter: a device path (/dev/pts/5) or COMn.", "PATH"});
    parser.addOption({"node", "Node-ID, hexadecimal 01..7F (default 01).", "HEX", "01"});
    parser.addOption({"nmt-start", "SetOperational: NMT Enter Pre-Operational, 1000 ms later NMT Start, to all nodes."});
    parser.addOption({"sdo-read", "Expedited SDO upload of INDEX:SUB (hexadecimal), e.g. 1018:01.", "INDEX:SUB"});
    parser.addOption({"sdo-write", "Expedited SDO download, DATA as the Data field holds it, e.g. 2001:00:34 12.",
                      "INDEX:SUB:DATA"});
    parser.addOption({"cob-id", "Identifier for --send lines, hexadecimal (default 200 + node).", "HEX"});
}

bool BriselHeadless::readOptions(const QCommandLineParser& parser, QString* error)
{
    if (!parser.isSet("port")) {
        *error = QStringLiteral("--port is needed");
        return false;
    }
    m_port = parser.value("port");
    const auto node = parseNodeId(parser.value("node").toStdString());
    if (!node) {
        *error = QStringLiteral("--node: ") + QString::fromStdString(node.error);
        return false;
    }
    m_node = *node.value;
    m_cobId = defaultCobId(m_node);
    if (parser.isSet("cob-id")) {
        const auto id = parseCobId(parser.value("cob-id").toStdString());
        if (!id) {
            *error = QStringLiteral("--cob-id: ") + QString::fromStdString(id.error);
            return false;
        }
        m_cobId = *id.value;
    }
    std::vector<std::string> args;
    for (const QString& a : QCoreApplication::arguments())
        args.push_back(a.toStdString());
    HeadlessPlan plan = ParseHeadlessActions(args);
    if (!plan.error.empty()) {
        *error = QString::fromStdString(plan.error);
        return false;
    }
    m_actions.assign(plan.actions.begin(), plan.actions.end());
    m_planSends = 0;
    for (const HeadlessAction& a : m_actions)
        if (a.kind == HeadlessAction::Send)
            ++m_planSends;
    m_lines.assign(std::size_t(m_planSends), std::nullopt);
    return true;
}

bb::UserDataRule BriselHeadless::userDataRule() const
{
    bb::UserDataRule rule;
    rule.echoCut = kEchoCut;
    return rule;
}

std::optional<int> BriselHeadless::open(bb::HeadlessRunner& runner)
{
    m_runner = &runner;
    m_session = std::make_unique<BriselSession>();
    BriselSession& s = *m_session;
    QString error;
    if (!s.openPort(m_port, &error)) {
        bb::HeadlessPrinter::error(error.isEmpty() ? QStringLiteral("Port not open") : error);
        return bb::kExitTransport;
    }
    QObject::connect(&s, &BriselSession::monitorFrame, [](const canlink::TCANMessage& m, bool sent) {
        bb::HeadlessPrinter::line("frame;" + QByteArray(sent ? "tx" : "rx") + ';' + bb::HeadlessPrinter::timeStamp() +
                                  ';' + frameFields(m));
    });
    QObject::connect(&s, &BriselSession::inputFrame, [](const canlink::TCANMessage& m) {
        bb::HeadlessPrinter::line("in;" + bb::HeadlessPrinter::timeStamp() + ';' + frameFields(m));
    });
    QObject::connect(&s, &BriselSession::sdoResponse, [this](const canlink::TCANMessage&, const SdoResult& r) {
        bb::HeadlessPrinter::line("sdo;" + q(r.dataText) + (r.abort ? ";abort" : ";ok"));
        if (r.abort)
            for (const std::string& line : sdoAbortInfo(r))
                bb::HeadlessPrinter::state(QString::fromStdString(line));
        // The answer ends the action that waits for it. The next action starts once
        // this frame is through (its "frame;rx" line comes after its route), so the
        // lines keep the order of the line.
        if (m_awaitingSdo) {
            m_awaitingSdo = false;
            QMetaObject::invokeMethod(m_session.get(), [this] { actionDone(); }, Qt::QueuedConnection);
        }
    });
    QObject::connect(&s, &BriselSession::sdoTimedOut, [this](const SdoTransfer& t) {
        bb::HeadlessPrinter::error(QString::fromStdString(noSdoResponseText(t.node)));
        m_awaitingSdo = false;
        actionDone();
    });
    QObject::connect(&s, &BriselSession::setOperationalDone, [this](bool) { actionDone(); });
    QObject::connect(&s, &BriselSession::errorRaised, [](const QString& text) { bb::HeadlessPrinter::error(text); });
    QObject::connect(&s, &BriselSession::portLost, [this](const QString& reason) {
        bb::HeadlessPrinter::error(reason);
        m_runner->finish(bb::kExitTransport);
    });
    // The final wait starts only when the actions are through.
    runner.holdLinger(true);
    runNext();
    return std::nullopt;
}

void BriselHeadless::runNext()
{
    while (!m_waiting && !m_actions.empty()) {
        const HeadlessAction a = m_actions.front();
        switch (a.kind) {
        case HeadlessAction::NmtStart:
            m_actions.pop_front();
            m_waiting = m_session->setOperational();
            break;
        case HeadlessAction::SdoRead:
        case HeadlessAction::SdoWrite: {
            m_actions.pop_front();
            const bool sent = a.kind == HeadlessAction::SdoRead
                                  ? m_session->sdoRead(m_node, a.index, a.subIndex)
                                  : m_session->sdoWrite(m_node, a.index, a.subIndex, QString::fromStdString(a.data));
            m_waiting = m_awaitingSdo = sent;
            break;
        }
        case HeadlessAction::Send:
            // The runner hands the line over once it has evaluated it; until then this waits.
            if (std::size_t(a.sendNumber) >= m_lines.size() || !m_lines[std::size_t(a.sendNumber)])
                return;
            m_actions.pop_front();
            sendLine(*m_lines[std::size_t(a.sendNumber)]);
            break;
        }
    }
    if (!m_waiting && m_actions.empty() && !m_planDone) {
        m_planDone = true;
        m_runner->holdLinger(false);
    }
}

void BriselHeadless::actionDone()
{
    m_waiting = false;
    runNext();
}

void BriselHeadless::send(const QByteArray& bytes)
{
    const int n = m_sendCalls++;
    if (n < m_planSends) {
        m_lines[std::size_t(n)] = bytes;
        runNext();
        return;
    }
    // A repeat (--every): after the actions, in the order the runner gives them.
    if (!m_planDone) {
        HeadlessAction a;
        a.sendNumber = static_cast<int>(m_lines.size());
        m_lines.push_back(bytes);
        m_actions.push_back(a);
        return;
    }
    sendLine(bytes);
}

void BriselHeadless::sendLine(const QByteArray& bytes)
{
    // The window sends 1 to 8 bytes only.
    if (bytes.isEmpty() || bytes.size() > canlink::kMaxCanData) {
        bb::HeadlessPrinter::error(QStringLiteral("wrong data length"));
        m_runner->finish(bb::kExitLineRejected);
        return;
    }
    const canlink::TCANMessage msg = canlink::makeMessage(m_cobId, bb::byteSpan(bytes));
    if (m_session->sendRaw(msg))
        bb::HeadlessPrinter::out(bytes);
}

void BriselHeadless::close()
{
    m_awaitingSdo = false;
    if (m_session) {
        // What was queued reaches the line before the port closes.
        m_session->link().port().transmitNow();
        m_session->link().disconnect();
        m_session->closePort();
    }
    m_session.reset();
    m_runner = nullptr;
}

}  // namespace brisel
