// The window-less run of Holvast on top of HolvastSession and the common runner.
#include "profinet/io/holvast_headless.h"

#include <QCommandLineParser>
#include <QFile>

#include <algorithm>
#include <cstdio>

#include "common/core/ipv4_text.h"
#include "profinet/core/dcp_frames.h"
#include "profinet/io/holvast_session.h"

namespace holvast {

namespace {

// The station's name is the device's own bytes, up to the first zero: anything but
// printable ASCII (a line break, a terminal's escape sequence), the field separator
// ';' and the backslash itself are written as \xhh, so the line keeps its fields
// and the terminal obeys nothing a device sends.
QByteArray EscapedStationName(const DeviceRow& row)
{
    QByteArray out;
    for (const std::uint8_t b : row.nameOfStation) {
        if (b == 0)
            break;
        if (b < 0x20 || b > 0x7E || b == ';' || b == '\\') {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02x", unsigned(b));
            out += hex;
        } else {
            out += char(b);
        }
    }
    return out;
}

}  // namespace

QByteArray DcpLine(const DeviceRow& row)
{
    char ids[16];
    std::snprintf(ids, sizeof ids, "%04X;%04X", unsigned(row.vendorId), unsigned(row.deviceId));
    return "dcp;" + QByteArray::fromStdString(MacText(row.mac)) + ';' + EscapedStationName(row) + ';' +
           QByteArray::fromStdString(bb::LongToIp(row.ip)) + ';' + ids;
}

HolvastHeadless::HolvastHeadless() = default;
HolvastHeadless::~HolvastHeadless() = default;

QString HolvastHeadless::description() const
{
    return QStringLiteral(
        "Holvast, the PROFINET IO controller (headless)\n"
        "Exit status: 0 done; 2 a --send line of another length than --out; 3 the adapter could not be opened, no "
        "station answered the scan (also with --scan-only), a Set failed, or no cyclic exchange came within --for; "
        "64 a fault in the command line.");
}

void HolvastHeadless::addOptions(QCommandLineParser& parser)
{
    const ControllerSettings d;
    parser.addOption({"adapter", "Network adapter facing the device (eth0).", "IFACE"});
    parser.addOption({"scan-only", "Scan (and Set/Signal) only; start no application relation."});
    parser.addOption({"name", "Station name of the device to connect.", "STATION", QString::fromStdString(d.stationName)});
    parser.addOption({"ip", "Address the device must have for Start (as the window's Device-IP-Address).", "A.B.C.D"});
    parser.addOption({"in", "Input data length 1..512.", "N", QString::number(d.inputLength)});
    parser.addOption({"out", "Output data length 1..512.", "N", QString::number(d.outputLength)});
    parser.addOption({"module-idents",
                      "Module/submodule ident numbers of slots 1 and 2 in hex "
                      "(default: derived from the data lengths).",
                      "INMOD/INSUB,OUTMOD/OUTSUB"});
    parser.addOption({"gsdml", "The device's GSDML file: connect its access point and the modules given.", "FILE"});
    parser.addOption({"dap", "With --gsdml: the access point's ID (default: the file's first).", "ID"});
    parser.addOption({"module", "With --gsdml: the module with ID in slot SLOT (once per slot).", "SLOT=ID"});
    parser.addOption({"read-im0", "Read the device's I&M0 once the relation runs and print an im0; line."});
    parser.addOption({"set-name", "Set the station name of the device found.", "NAME"});
    parser.addOption({"set-ip", "Set address, mask and gateway of the device found.", "A.B.C.D/MASK/GW"});
    parser.addOption({"signal", "Let the device found flash its LED."});
    // For the tests against holvast-sim: the waits that only pace a person cut short.
    QCommandLineOption shortWaits("short-waits", "Cut the scan's, the Sets' and Start's waits short.");
    shortWaits.setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOption(shortWaits);
}

bool HolvastHeadless::readOptions(const QCommandLineParser& parser, QString* error)
{
    if (!parser.isSet("adapter")) {
        *error = QStringLiteral("--adapter is required");
        return false;
    }
    m_adapter = parser.value("adapter");
    ControllerSettings s;
    s.stationName = parser.value("name").toStdString();
    if (s.stationName.size() > kMaxStationName) {
        *error = QStringLiteral("--name is longer than 240 characters");
        return false;
    }
    // As the scan dialog's Data Size fields: a size below 1 is raised to 1, one
    // above 512 lowered to 512, and the run says so.
    m_notes.clear();
    auto dataSize = [&](const QString& option, std::uint16_t& size) {
        bool ok = false;
        const qulonglong asked = parser.value(option).trimmed().toULongLong(&ok);
        if (!ok)
            return false;
        size = std::uint16_t(std::clamp<qulonglong>(asked, 1, kMaxDataLength));
        if (size != asked)
            m_notes << QStringLiteral("--%1 %2 %3 to %4: data sizes are 1..512")
                           .arg(option)
                           .arg(asked)
                           .arg(asked < 1 ? "raised" : "lowered")
                           .arg(size);
        return true;
    };
    if (!dataSize("in", s.inputLength) || !dataSize("out", s.outputLength)) {
        *error = QStringLiteral("--in and --out take a number of bytes 1..512");
        return false;
    }
    if (parser.isSet("module-idents")) {
        const auto m = ParseModuleIdents(parser.value("module-idents").toStdString());
        if (!m) {
            *error = QStringLiteral("--module-idents takes INMOD/INSUB,OUTMOD/OUTSUB in hexadecimal");
            return false;
        }
        s.moduleIdents.typed = true;
        s.moduleIdents.idents = *m;
    }
    if (!readGsdml(parser, s, error))
        return false;
    m_readIm0 = parser.isSet("read-im0");
    if (parser.isSet("set-name")) {
        m_setName = parser.value("set-name");
        if (m_setName->size() > qsizetype(kMaxStationName)) {
            *error = QStringLiteral("--set-name is longer than 240 characters");
            return false;
        }
    }
    if (parser.isSet("set-ip")) {
        const QStringList parts = parser.value("set-ip").split(u'/');
        std::array<std::uint32_t, 3> v{};
        bool ok = parts.size() == 3;
        for (int i = 0; ok && i < 3; ++i) {
            const auto a = bb::ParseIpv4(parts[i].toStdString());
            ok = a.has_value();
            if (ok)
                v[std::size_t(i)] = *a;
        }
        if (!ok) {
            *error = QStringLiteral("--set-ip takes A.B.C.D/MASK/GW");
            return false;
        }
        m_setIp = v;
    }
    if (parser.isSet("ip")) {
        m_ip = bb::ParseIpv4(parser.value("ip").toStdString());
        if (!m_ip) {
            *error = QStringLiteral("--ip takes A.B.C.D");
            return false;
        }
    }
    m_signal = parser.isSet("signal");
    m_scanOnly = parser.isSet("scan-only");
    m_timing = parser.isSet("short-waits") ? ControllerTiming::shortWaits() : ControllerTiming{};
    if (parser.isSet("for")) {
        m_arWaitMs = int(parser.value("for").toDouble() * 1000);
        m_forGiven = true;
    }
    m_settings = s;
    return true;
}

// --gsdml, --dap and --module: the relation of the file's access point and modules.
bool HolvastHeadless::readGsdml(const QCommandLineParser& parser, ControllerSettings& s, QString* error)
{
    if (!parser.isSet("gsdml")) {
        if (parser.isSet("dap") || parser.isSet("module")) {
            *error = QStringLiteral("--dap and --module need --gsdml");
            return false;
        }
        return true;
    }
    if (parser.isSet("module-idents")) {
        *error = QStringLiteral("--module-idents and --gsdml exclude each other");
        return false;
    }
    const QString path = parser.value("gsdml");
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("%1 cannot be read").arg(path);
        return false;
    }
    const QByteArray text = file.readAll();
    auto g = ReadGsdml(std::string_view(text.constData(), std::size_t(text.size())));
    if (const auto* e = std::get_if<GsdmlError>(&g)) {
        *error = path + QStringLiteral(": ") + QString::fromStdString(e->text());
        return false;
    }
    std::vector<ModuleChoice> modules;
    for (const QString& m : parser.values("module")) {
        const auto choice = ParseModuleChoice(m.toStdString());
        if (!choice) {
            *error = QStringLiteral("--module takes SLOT=ID (slot 1 and up, the module's ID in the file)");
            return false;
        }
        modules.push_back(*choice);
    }
    auto layout = LayoutFromGsdml(std::get<Gsdml>(g), parser.value("dap").toStdString(), modules);
    if (const auto* why = std::get_if<std::string>(&layout)) {
        *error = path + QStringLiteral(": ") + QString::fromStdString(*why);
        return false;
    }
    s.layout = std::make_shared<const ArLayout>(std::move(std::get<ArLayout>(layout)));
    if (parser.isSet("in") || parser.isSet("out"))
        m_notes << QStringLiteral("--in and --out are not used with --gsdml: the modules give the data lengths (%1 in, %2 out)")
                       .arg(s.layout->inputLength)
                       .arg(s.layout->outputLength);
    return true;
}

std::optional<int> HolvastHeadless::open(bb::HeadlessRunner& runner)
{
    m_runner = &runner;
    m_session = std::make_unique<HolvastSession>();
    HolvastSession& session = *m_session;
    for (const QString& note : m_notes)
        bb::HeadlessPrinter::state(note);
    connectSession();

    if (const auto error = session.openAdapter(m_adapter)) {
        for (const QString& l : error->split(u'\n'))
            bb::HeadlessPrinter::error(l);
        return bb::kExitTransport;
    }
    session.setSettings(m_settings);
    // No dialog: the station with the wanted name is chosen, every Set asked for is
    // sent, a refused address ends the run, and nothing waits for a person.
    CommissioningOptions o;
    o.choice = StationChoice::NamedThenDevice;
    o.narrate = false;
    o.setNeedsDeviceId = false;
    o.stopAtRefusedAddress = true;
    session.setCommissioningOptions(o);
    session.setWanted(QString::fromStdString(m_settings.stationName), QString());
    session.setTiming(CommissioningTiming::withoutDialog(m_timing));

    // The runner evaluates the --send lines only once cyclic exchange runs.
    m_steps = std::make_unique<bb::StepSequencer>(runner, [this](const QByteArray& bytes) { sendLine(bytes); });
    addSteps();
    runner.holdSends(true);
    m_steps->start();
    return std::nullopt;
}

void HolvastHeadless::connectSession()
{
    HolvastSession& session = *m_session;
    QObject::connect(&session, &HolvastSession::stateLine, [](const QString& l) { bb::HeadlessPrinter::state(l); });
    QObject::connect(&session, &HolvastSession::message, [](const QString& m) { bb::HeadlessPrinter::error(m); });
    QObject::connect(&session, &HolvastSession::inputTelegram, [](const QByteArray& b) { bb::HeadlessPrinter::in(b); });
    QObject::connect(&session, &HolvastSession::scanDone, &session, [this](int devices, int row) { scanDone(devices, row); });
    QObject::connect(&session, &HolvastSession::setEnded, &session, [this](bool ok) {
        // The refusal's own message said which Set failed.
        if (ok)
            m_steps->stepDone();
        else
            endRun(bb::kExitTransport);
    });
    QObject::connect(&session, &HolvastSession::dcpDone, &session, [this](int request, int, int setResult) {
        if (request != int(DcpRequest::Signal) || !std::exchange(m_awaitingSignal, false))
            return;
        if (setResult != 0)
            bb::HeadlessPrinter::error(QStringLiteral("Signal not confirmed"));
        m_steps->stepDone();
    });
    // Cyclic exchange: the relation runs and the device's first input frame came.
    QObject::connect(&session, &HolvastSession::firstInput, &session, [this] {
        if (!std::exchange(m_awaitingInput, false))
            return;
        m_steps->stepDone();
        m_runner->holdSends(false);
    });
    QObject::connect(&session, &HolvastSession::im0Read, &session, [this](bool ok, const QString& text) {
        if (!std::exchange(m_awaitingIm0, false))
            return;
        if (ok)
            bb::HeadlessPrinter::line(text.toUtf8());
        else
            bb::HeadlessPrinter::error(text);
        m_steps->stepDone();
    });
    QObject::connect(&session, &HolvastSession::startEnded, &session, [this](bool running) {
        if (m_awaitingInput && !running)
            startFailed(QStringLiteral("no cyclic exchange: the application relation did not start"));
    });
    QObject::connect(&session, &HolvastSession::startTimedOut, &session, [this] {
        if (m_awaitingInput)
            startFailed(timeRanOut());
    });
}

// Scan; the Sets and Signal asked for; then (unless --scan-only) the address
// check and Start until the first input frame.
void HolvastHeadless::addSteps()
{
    m_steps->addStep([this] { return m_session->scan() == Commissioning::ScanStart::Begun; });
    if (m_setIp || m_setName)
        m_steps->addStep([this] { return setStation(); });
    if (m_signal)
        m_steps->addStep([this] { return signalStation(); });
    if (m_scanOnly) {
        m_steps->addStep([this] {
            endRun(bb::kExitOk);
            return false;
        });
        return;
    }
    m_steps->addStep([this] { return checkAddress(); });
    m_steps->addStep([this] { return startConnection(); });
    if (m_readIm0)
        m_steps->addStep([this] { return readIm0(); });
}

bool HolvastHeadless::readIm0()
{
    m_awaitingIm0 = m_session->readIm0();
    if (!m_awaitingIm0)
        bb::HeadlessPrinter::error(QStringLiteral("I&M0 not read: the relation does not run"));
    return m_awaitingIm0;
}

void HolvastHeadless::endRun(int status)
{
    m_steps->stop();
    m_runner->finish(status);
}

void HolvastHeadless::scanDone(int devices, int row)
{
    for (int i = 0; i < devices; ++i)
        bb::HeadlessPrinter::line(DcpLine(m_session->device(std::size_t(i))));
    m_selected = row;
    if (row < 0) {
        bb::HeadlessPrinter::state(QString::fromStdString(OperatorTexts{}.devNotFound));
        // Start may still find the device by name later; a scan alone has failed.
        if (m_setName || m_setIp || m_signal || m_scanOnly) {
            bb::HeadlessPrinter::error(QStringLiteral("no station answered the scan"));
            endRun(bb::kExitTransport);
            return;
        }
    }
    m_steps->stepDone();
}

bool HolvastHeadless::setStation()
{
    SetPlan plan;
    if (m_setIp)
        plan.address = SetPlan::Address{(*m_setIp)[0], (*m_setIp)[1], (*m_setIp)[2]};
    if (m_setName)
        plan.name = m_setName->toStdString();
    if (m_session->setStation(plan))
        return true;
    endRun(bb::kExitTransport);
    return false;
}

bool HolvastHeadless::signalStation()
{
    m_awaitingSignal = m_session->signal();
    return m_awaitingSignal;
}

// As the window enables Start only for the wanted address: the one set, else the one found.
bool HolvastHeadless::checkAddress()
{
    if (!m_ip || m_selected < 0)
        return false;
    const std::uint32_t has = m_setIp ? (*m_setIp)[0] : m_session->device(std::size_t(m_selected)).ip;
    if (has != *m_ip) {
        bb::HeadlessPrinter::error(
            QString::fromStdString("the device has the address " + bb::LongToIp(has) + ", not " + bb::LongToIp(*m_ip)));
        endRun(bb::kExitTransport);
    }
    return false;
}

bool HolvastHeadless::startConnection()
{
    m_awaitingInput = true;
    if (!m_session->startConnection(m_arWaitMs) && m_awaitingInput)
        startFailed(QStringLiteral("no cyclic exchange: the application relation did not start"));
    return m_awaitingInput;
}

void HolvastHeadless::startFailed(const QString& why)
{
    m_awaitingInput = false;
    bb::HeadlessPrinter::error(why);
    m_session->stopConnection();
    endRun(bb::kExitTransport);
}

// The wait for cyclic exchange ended while Start was still on its way (a device
// that is fine may just need longer): say how long Start takes before it connects.
QString HolvastHeadless::timeRanOut() const
{
    const int needMs = m_timing.startPauseMs + m_timing.nameAttemptPauseMs;
    // Connect, PrmEnd, ApplicationReady and the first input frame take well under a second.
    const int suggestS = (needMs + 999) / 1000 + 1;
    return QStringLiteral("no cyclic exchange: the time ran out after %1 s%2 while the application relation was "
                          "starting; Start needs about %3 s after the scan before it connects (give --for %4 or more)")
        .arg(m_arWaitMs / 1000.0)
        .arg(m_forGiven ? QStringLiteral(" (--for)") : QString())
        .arg(needMs / 1000.0)
        .arg(suggestS);
}

void HolvastHeadless::send(const QByteArray& bytes)
{
    m_steps->lineGiven(bytes);
}

void HolvastHeadless::sendLine(const QByteArray& bytes)
{
    // The window's rule: Send only with exactly OutputLength bytes.
    if (!m_session->sendAllowed(0, bytes.size())) {
        bb::HeadlessPrinter::error(m_session->dataLengthText(0, bytes.size()));
        endRun(bb::kExitLineRejected);
        return;
    }
    if (m_session->sendOutput(bytes))
        bb::HeadlessPrinter::out(bytes);
}

void HolvastHeadless::close()
{
    if (!m_session)
        return;
    if (m_session->connectionState() != 0 || m_session->starting() || m_session->autoRestart())
        m_session->stopConnection();
    m_steps.reset();
    m_session.reset();
    m_runner = nullptr;
}

}  // namespace holvast
