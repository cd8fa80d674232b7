#include "canopen/io/brisel_headless.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>

#include "canopen/core/eds_values.h"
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
    parser.addOption({"sdo-read", "SDO upload of INDEX:SUB (hexadecimal), e.g. 1018:01.", "INDEX:SUB"});
    parser.addOption({"sdo-write",
                      "SDO download, DATA as the Data field holds it, e.g. 2001:00:34 12; or =VALUE typed by the EDS, "
                      "e.g. 1017:00:=1000.",
                      "INDEX:SUB:DATA"});
    parser.addOption({"eds", "The node's EDS or DCF: SDO results show the object's name and value.", "FILE"});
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
    m_actions = std::move(plan.actions);
    return readEdsOption(parser, error) && encodeTypedWrites(error);
}

bool BriselHeadless::readEdsOption(const QCommandLineParser& parser, QString* error)
{
    if (!parser.isSet("eds"))
        return true;
    const QString path = parser.value("eds");
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("--eds: %1: %2").arg(path, file.errorString());
        return false;
    }
    const EdsRead read = readEds(file.readAll().toStdString());
    if (!read.file) {
        *error = QStringLiteral("--eds: %1: %2").arg(path, QString::fromStdString(read.error));
        return false;
    }
    m_eds = *read.file;
    return true;
}

bool BriselHeadless::encodeTypedWrites(QString* error)
{
    for (HeadlessAction& a : m_actions) {
        if (a.kind != HeadlessAction::SdoWrite || !a.typed)
            continue;
        if (!m_eds) {
            *error = QStringLiteral("--sdo-write INDEX:SUB:=VALUE needs --eds FILE");
            return false;
        }
        TypedWrite w = encodeTypedWrite(*m_eds, a.index, a.subIndex, a.data, m_node);
        if (!w) {
            *error = QStringLiteral("--sdo-write: ") + QString::fromStdString(w.error);
            return false;
        }
        a.bytes = std::move(w.bytes);
    }
    return true;
}

std::string BriselHeadless::valueField(const SdoResult& r) const
{
    const EdsEntry* entry = m_current ? m_eds->find(m_current->index, m_current->subIndex) : nullptr;
    if (!entry)
        return {};
    if (r.abort)
        return entry->name + " = (aborted)";
    if (m_current->kind == HeadlessAction::SdoRead)
        return describeValue(*entry, r.value);
    if (m_current->typed)
        return describeValue(*entry, m_current->bytes);
    const auto written = parseLongSdoData(m_current->data);
    return written ? describeValue(*entry, *written.value) : entry->name + " = (no value)";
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
        bb::HeadlessPrinter::line("sdo;" + q(r.dataText) + (r.abort ? ";abort" : ";ok") +
                                  (m_eds ? ";" + q(valueField(r)) : QByteArray()));
        if (r.abort)
            for (const std::string& line : sdoAbortInfo(r))
                bb::HeadlessPrinter::state(QString::fromStdString(line));
        // The answer ends the action that waits for it. The next action starts once
        // this frame is through (its "frame;rx" line comes after its route), so the
        // lines keep the order of the line.
        if (m_awaitingSdo) {
            m_awaitingSdo = false;
            QMetaObject::invokeMethod(m_session.get(), [this] { m_steps->stepDone(); }, Qt::QueuedConnection);
        }
    });
    QObject::connect(&s, &BriselSession::sdoTimedOut, [this](const SdoTransfer& t) {
        bb::HeadlessPrinter::error(QString::fromStdString(noSdoResponseText(t.node)));
        m_awaitingSdo = false;
        m_steps->stepDone();
    });
    QObject::connect(&s, &BriselSession::setOperationalDone, [this](bool) { m_steps->stepDone(); });
    QObject::connect(&s, &BriselSession::errorRaised, [](const QString& text) { bb::HeadlessPrinter::error(text); });
    QObject::connect(&s, &BriselSession::portLost, [this](const QString& reason) {
        bb::HeadlessPrinter::error(reason);
        m_runner->finish(bb::kExitTransport);
    });
    // The actions and the --send lines in the order given; the final wait starts
    // only when they are through.
    m_steps = std::make_unique<bb::StepSequencer>(runner, [this](const QByteArray& bytes) { sendLine(bytes); });
    for (const HeadlessAction& a : m_actions) {
        if (a.kind == HeadlessAction::Send)
            m_steps->addLine();
        else
            m_steps->addStep([this, a] { return startAction(a); });
    }
    m_steps->start();
    return std::nullopt;
}

bool BriselHeadless::startAction(const HeadlessAction& a)
{
    if (a.kind == HeadlessAction::NmtStart)
        return m_session->setOperational();
    m_current = a;
    if (a.kind == HeadlessAction::SdoRead)
        m_awaitingSdo = m_session->sdoRead(m_node, a.index, a.subIndex);
    else if (a.typed)
        m_awaitingSdo = m_session->sdoWriteBytes(m_node, a.index, a.subIndex, a.bytes);
    else
        m_awaitingSdo = m_session->sdoWrite(m_node, a.index, a.subIndex, QString::fromStdString(a.data));
    return m_awaitingSdo;
}

void BriselHeadless::send(const QByteArray& bytes)
{
    m_steps->lineGiven(bytes);
}

void BriselHeadless::sendLine(const QByteArray& bytes)
{
    if (!BriselSession::processDataFits(std::size_t(bytes.size()))) {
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
    if (m_steps)
        m_steps->stop();
    if (m_session) {
        // What was queued reaches the line before the port closes.
        m_session->link().port().transmitNow();
        m_session->link().disconnect();
        m_session->closePort();
    }
    m_session.reset();
    m_steps.reset();
    m_runner = nullptr;
}

}  // namespace brisel
