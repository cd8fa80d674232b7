#include "profibus/io/tolvik_session.h"

#include <algorithm>

#include "common/core/xstrings.h"
#include "common/io/engine_driver.h"
#include "common/qt/qt_bytes.h"
#include "profibus/core/dp_error_names.h"
#include "profibus/core/dpv1_services.h"
#include "profibus/core/diagnosis_words.h"
#include "profibus/core/gsd_parser.h"
#include "profibus/core/gsd_station.h"
#include "profibus/core/serial_timing.h"
#include "profibus/io/driver_thread.h"
#include "profibus/io/gsd_file.h"
#include "profibus/io/serial_link.h"
#include "profibus/io/simulated_link.h"

namespace tolvik {

namespace {

QString hexPairs(bb::ByteSpan bytes)
{
    QString s;
    for (std::uint8_t b : bytes)
        s += QStringLiteral("%1 ").arg(b, 2, 16, QChar('0')).toUpper();
    return s;
}

std::optional<long long> integer(const QString& text)
{
    bool ok = false;
    const long long v = text.trimmed().toLongLong(&ok);
    return ok ? std::optional<long long>(v) : std::nullopt;
}

}  // namespace

TolvikSession::TolvikSession(QObject* parent)
    : QObject(parent),
      m_factory(&TolvikSession::MakeLink),
      m_scheduleDriver(std::make_unique<bb::EngineDriver>(bb::EngineDriver::Hooks{
          .nextDeadline = [this] { return m_schedule.nextDeadline(); },
          .onTime = [this](bb::Millis now) { m_schedule.onTime(now); },
          .drain = [this] { actOnSchedule(); },
      }))
{
}

TolvikSession::~TolvikSession() = default;

std::unique_ptr<DriverLink> TolvikSession::MakeLink(const BusSettings& settings)
{
    if (settings.backend == kBackendSimulated) {
        bool ok = false;
        const int address = QString::fromStdString(settings.slaveId).trimmed().toInt(&ok);
        // The simulated gateway answers at the address the master asks for.
        const std::uint8_t at = ok && address >= 0 && address <= 126 ? std::uint8_t(address) : 1;
        return std::make_unique<SimulatedLink>(SampleSlaveSettings(at));
    }
    // An unknown rate gives a link that does not open: DPInit says DP_CONVERTER_FAILED.
    return std::make_unique<SerialLink>(ParseBaudRate(settings.baudrate).value_or(0));
}

std::optional<int> TolvikSession::slaveAddress() const
{
    bool ok = false;
    const int a = QString::fromStdString(m_settings.slaveId).trimmed().toInt(&ok);
    return ok ? std::optional<int>(a) : std::nullopt;
}

// ---- the GSD file ---------------------------------------------------------------

bool TolvikSession::SetFileName(const QString& name, QString* error)
{
    if (name.isEmpty()) {
        m_device = {};
        return true;
    }
    const GsdFileText file = ReadGsdFile(name);
    if (!file.ok()) {
        *error = file.error;
        return false;
    }
    const GsdRead read = ReadGsd(std::string_view(file.text.constData(), std::size_t(file.text.size())));
    m_device = read.device;
    m_modules.clear();
    for (const GsdModule& m : m_device.modules)
        m_modules << QString::fromLatin1(m.name.data(), qsizetype(m.name.size()));
    emit modulesRead(m_modules);
    if (!read.ok()) {
        *error = QString::fromLatin1(read.error.data(), qsizetype(read.error.size()));
        return false;
    }
    return Config(error);
}

namespace {

// A name as typed (UTF-8) in the file's characters (ISO 8859-1).
std::string Latin1(const std::string& typed)
{
    return QString::fromStdString(typed).toLatin1().toStdString();
}

QString FromLatin1(const std::string& bytes)
{
    return QString::fromLatin1(bytes.data(), qsizetype(bytes.size()));
}

}  // namespace

bool TolvikSession::Config(QString* error)
{
    std::vector<std::string> slotModules{Latin1(m_settings.modulName)};
    for (const std::string& m : m_settings.moreModules)
        slotModules.push_back(Latin1(m));
    GsdParameterValues values;
    for (const std::string& assignment : m_settings.parameters) {
        std::string why;
        if (!SetGsdParameter(m_device, Latin1(assignment), values, &why)) {
            *error = FromLatin1(why);
            return false;
        }
    }
    const GsdStation station = ComposeStation(m_device, slotModules, values);
    m_record.setConfiguration(station.cfg);
    m_record.setUserPrm(station.userPrm);
    m_io = dp::CalculateConfig(m_record.configuration());
    if (!station.ok()) {
        *error = FromLatin1(station.error);
        return false;
    }
    return true;
}

// ---- the master -------------------------------------------------------------------

void TolvikSession::initError(const QString& why)
{
    emit showStateWindow();
    say("ERROR");
    say("-----");
    say(" Program initialization failed");
    say(" Please complete settings and restart program.");
    if (!why.isEmpty())
        say(" " + why);
}

bool TolvikSession::startUp()
{
    say("  init: Load Settings from Registry");
    say("  init: apply Settings");
    QString error;
    if (!SetFileName(QString::fromStdString(m_settings.gsdFile), &error)) {
        initError(error);
        return false;
    }
    if (m_settings.backend == kBackendSerial) {
        const std::string unsupported =
            BaudRateNotSupported(m_device, ParseBaudRate(m_settings.baudrate).value_or(0));
        if (!unsupported.empty())
            say(" " + QString::fromStdString(unsupported));
    }
    say("  init: open slave");
    InitPB();
    OpenSlave();
    return true;
}

void TolvikSession::InitPB()
{
    say("Initializing...!");
    const std::string parameters = m_settings.port + kParameterTail;
    m_driverStarted = false;
    m_schedule.stopLineWatch();
    m_driver.reset();
    m_driver = std::make_unique<DriverThread>([this, s = m_settings] { return m_factory(s); });
    connect(m_driver.get(), &DriverThread::jobFinished, this, &TolvikSession::onJobFinished);
    connect(m_driver.get(), &DriverThread::dpv1ResultWaiting, this, &TolvikSession::onDpv1ResultWaiting);
    connect(m_driver.get(), &DriverThread::unknownNotice, this, &TolvikSession::onUnknownNotice);
    connect(m_driver.get(), &DriverThread::linkLost, this, &TolvikSession::onLinkLost);
    m_startError.clear();
    std::uint8_t code = DpCode(m_driver->DPInit("fdlrs", parameters));
    if (code != DP_NO_ERROR) {
        m_startError = QString::fromStdString(DpErrorName(code));
        say(m_startError);
        const QString why = code == DP_CONVERTER_FAILED ? m_driver->linkOpenError() : QString();
        if (!why.isEmpty()) {
            say(" " + why);
            m_startError += ": " + why;
        }
        emit showStateWindow();
        return;
    }
    code = DpCode(m_driver->registerNotices());
    if (code != DP_NO_ERROR) {
        say(QString::fromStdString(DpErrorName(code)));
        return;
    }
    code = DpCode(m_driver->DPEnableCommThread(1));
    if (code != DP_NO_ERROR) {
        say(QString::fromStdString(DpErrorName(code)));
        return;
    }
    m_driverStarted = true;
    m_badSaid = 0;
    m_scheduleDriver->call([&](bb::Millis now) { m_schedule.startLineWatch(now); });
    say("Init OK!");
}

void TolvikSession::OpenSlave()
{
    const std::optional<int> address = slaveAddress();
    if (!address) {
        say("Unvalid DP slave address!");
        return;
    }
    m_record.acyclicFlag = 1;
    m_record.acyclicParam1 = 244;
    m_record.acyclicParam2 = 0;
    m_record.acyclicParam3 = 1000;
    m_record.stationStatus = dp::prm::kLockReq | dp::prm::kWdOn;
    m_record.wdFact1 = 16;
    m_record.wdFact2 = 16;
    m_record.minTsdr = 55;
    // Without an Ident_Number in the file the driver takes the slave's own.
    m_record.identNumber = m_device.ident.value_or(0);
    m_record.groupIdent = 0;
    say("Command = open");
    m_exchangeSeen = false;
    m_exchangeLost = false;
    const std::uint32_t r = m_driver ? m_driver->DPOpenSlave(std::uint32_t(*address), m_record, 0) : DP_NOT_OPEN;
    if (DpCode(r) != DP_INCOMPLETE)
        say("Unable to open slave");
}

std::uint32_t TolvikSession::CloseSlave()
{
    const std::optional<int> address = slaveAddress();
    if (!address) {
        say("Unvalid DP slave address!");
        return DP_ILL_ADDRESS;
    }
    say("Command = close");
    const std::uint32_t r = m_driver ? m_driver->DPCloseSlave(std::uint32_t(*address) & 0xFF) : DP_NOT_OPEN;
    if (DpCode(r) != DP_INCOMPLETE)
        say("Unable to close slave" + QString::number(*address));
    return r;
}

void TolvikSession::stopAfterClose(std::uint32_t queued, AfterClose then)
{
    m_afterClose = then;
    if (DpCode(queued) == DP_INCOMPLETE) {
        m_scheduleDriver->call([&](bb::Millis now) { m_schedule.beginCloseWait(queued >> 16, now); });
        return;
    }
    closeEnded();
}

void TolvikSession::closeEnded()
{
    const AfterClose then = std::exchange(m_afterClose, AfterClose::Nothing);
    if (then == AfterClose::Nothing)
        return;
    if (then == AfterClose::ProgramEnd)
        watchLine();  // the last count, before the driver goes
    const std::uint8_t code = m_driver ? DpCode(m_driver->DPExit()) : std::uint8_t(DP_NO_ERROR);
    m_driverStarted = false;
    m_scheduleDriver->call([&](bb::Millis) { m_schedule.stopLineWatch(); });
    if (then == AfterClose::ModuleChange) {
        emit moduleChoiceReady();
        return;
    }
    m_driver.reset();
    emit programEnded(code == DP_NO_ERROR ? QString() : QString::fromStdString(DpErrorName(code)));
}

void TolvikSession::beginModuleChange()
{
    setPolling(false);
    const std::optional<int> address = slaveAddress();
    say("CHANGE MODULE");
    say("  module: Close Slave");
    say("  module: select module");
    if (!m_driver) {
        stopAfterClose(DP_NOT_OPEN, AfterClose::ModuleChange);
        return;
    }
    // The address's low 8 bits, as at every close; no number closes nothing.
    const std::uint32_t r =
        address ? m_driver->DPCloseSlave(std::uint32_t(*address) & 0xFF) : std::uint32_t(DP_ILL_ADDRESS);
    if (DpCode(r) != DP_INCOMPLETE)
        say("Unable to close slave" + (address ? QString::number(*address) : QString()));
    stopAfterClose(r, AfterClose::ModuleChange);
}

bool TolvikSession::finishModuleChange(bool accepted)
{
    if (m_afterClose == AfterClose::ModuleChange) {
        // Chosen before the close ended: the old driver stops now, before the new one.
        m_schedule.cancelCloseWait();
        closeEnded();
    }
    say(accepted ? "  module: store new module in registry" : "  module: open slave with last configuration");
    QString error;
    if (!SetFileName(QString::fromStdString(m_settings.gsdFile), &error)) {
        emit showStateWindow();
        say("  ERROR: select new module");
        say(" " + error);
        return false;
    }
    InitPB();
    OpenSlave();
    return true;
}

void TolvikSession::endProgram()
{
    setPolling(false);
    m_scheduleDriver->call([&](bb::Millis) { m_schedule.cancelStopConn(); });
    stopAfterClose(m_driver ? CloseSlave() : std::uint32_t(DP_NOT_OPEN), AfterClose::ProgramEnd);
}

void TolvikSession::onLinkLost(const QString& reason)
{
    setPolling(false);
    const QString text = QStringLiteral("Port %1 lost: %2").arg(QString::fromStdString(m_settings.port), reason);
    say(text);
    emit portLost(text);
}

void TolvikSession::setPolling(bool on)
{
    if (on == m_schedule.polling())
        return;
    m_scheduleDriver->call([&](bb::Millis now) {
        if (on)
            m_schedule.startPolling(now);
        else
            m_schedule.stopPolling();
    });
    emit pollingChanged(on);
}

void TolvikSession::onJobFinished(quint32 jobId)
{
    say("Got message:");
    say(QStringLiteral("Async operation finished!  lParam = %1 wParam = 1").arg(jobId));
    GetAnswer();
}

void TolvikSession::onDpv1ResultWaiting()
{
    say("Got message:");
    say("DPE result pending! ");
    DPEGetAnswer();
}

void TolvikSession::onUnknownNotice()
{
    say("Got message:");
    say("Unknown message! ");
}

void TolvikSession::GetAnswer()
{
    TDPAsyncResult r;
    const std::uint8_t code = m_driver ? DpCode(m_driver->DPGetAsyncResult(r)) : std::uint8_t(DP_NOT_OPEN);
    if (code != DP_NO_ERROR) {
        say(QString::fromStdString(DpErrorName(code)));
        say(QString());
        return;
    }
    say(QStringLiteral("Got async result! ID = %1").arg(r.jobId));
    const std::uint8_t result = DpCode(r.result);
    if (r.jobType == TDPAsyncResult::kJobOpen) {
        if (result == DP_NO_ERROR) {
            say("Open: OK!");
            setPolling(true);
        } else {
            say("Open: Error! " + QString::fromStdString(DpErrorName(result)));
            sayRefusal(r);
        }
        emit openEnded(result == DP_NO_ERROR);
    } else if (r.jobType == TDPAsyncResult::kJobClose) {
        if (result == DP_NO_ERROR) {
            say("Close: OK!");
            setPolling(false);
        } else {
            say("Close: Error! " + QString::fromStdString(DpErrorName(result)));
        }
    }
    say(QString());
    if (r.jobType == TDPAsyncResult::kJobClose) {
        // Narrated: a module change or the program end waiting for it goes on.
        m_scheduleDriver->call([&](bb::Millis) { m_schedule.onCloseResult(r.jobId); });
    }
}

// Why a slave refused the open, as its last diagnosis says it (a wrong ident, a
// parameter or configuration fault).
void TolvikSession::sayRefusal(const TDPAsyncResult& r)
{
    const std::optional<TDPSlave> rec = DecodeTDPSlave(r.jobData);
    if (!rec || !rec->slaveAnswers)
        return;
    QByteArray diagnosis = bb::toQByteArray(rec->diag);
    diagnosis += bb::toQByteArray(rec->extDiagBytes());
    say(" " + diagnosisWords(diagnosis).join(QStringLiteral("; ")));
}

void TolvikSession::ReadSlave()
{
    const std::optional<int> address = slaveAddress();
    if (!address) {
        say("Unvalid DP slave address!");
        return;
    }
    TDPSlave rec;
    if (!m_driver || DpCode(m_driver->DPReadSlaveData(std::uint32_t(*address), rec, 1)) != DP_NO_ERROR) {
        say("Unable to read slave data");
        return;
    }
    const bb::ByteSpan in = rec.inputBytes();
    emit diagnosisShown(QStringLiteral("Slave %1: %2 Byte In, %3 Byte Out").arg(*address).arg(m_io.inputs).arg(m_io.outputs),
                        hexPairs(rec.diag), hexPairs(rec.extDiagBytes()));
    QByteArray diagnosis = bb::toQByteArray(rec.diag);
    diagnosis += bb::toQByteArray(rec.extDiagBytes());
    emit diagnosisInWords(diagnosisWords(diagnosis));
    noteNewDiagnosis(rec);
    noteExchange(*address, rec);
    bool changed = false;
    for (std::size_t i = 0; i < in.size(); ++i) {
        m_in[i] = in[i];
        if (m_inPrev[i] != in[i]) {
            m_inPrev[i] = in[i];
            changed = true;
        }
    }
    if (changed)
        emit inputReceived(inputImage());
}

void TolvikSession::noteExchange(int address, const TDPSlave& rec)
{
    if (rec.dataExchange && !m_exchangeSeen) {
        m_exchangeSeen = true;
        emit dataExchangeReached();
        return;
    }
    if (!m_exchangeSeen || bool(rec.dataExchange) != m_exchangeLost)
        return;
    m_exchangeLost = !rec.dataExchange;
    if (m_exchangeLost)
        say(rec.slaveAnswers ? QStringLiteral("Slave %1 left data exchange").arg(address)
                             : QStringLiteral("Slave %1 stopped answering").arg(address));
    else
        say(QStringLiteral("Slave %1 is back in data exchange").arg(address));
}

void TolvikSession::watchLine()
{
    if (!m_driver || !m_driverStarted)
        return;
    const int bad = m_driver->badTelegrams();
    if (bad <= m_badSaid)
        return;
    say(QStringLiteral("%1 bad telegrams received (%2 in all)").arg(bad - m_badSaid).arg(bad));
    m_badSaid = bad;
}

void TolvikSession::noteNewDiagnosis(const TDPSlave& rec)
{
    if (!rec.newDiag)
        return;
    QByteArray d = bb::toQByteArray(rec.diag);
    d += bb::toQByteArray(rec.extDiagBytes());
    emit newDiagnosis(d);
}

QStringList TolvikSession::diagnosisWords(const QByteArray& diagnosis) const
{
    DiagnosisContext context{&m_device, {Latin1(m_settings.modulName)}};
    for (const std::string& m : m_settings.moreModules)
        context.slotModules.push_back(Latin1(m));
    QStringList words;
    for (const std::string& w : DiagnosisWords(bb::byteSpan(diagnosis), context))
        words << FromLatin1(w);
    return words;
}

QByteArray TolvikSession::inputImage() const
{
    const int n = std::clamp(m_io.inputs, 0, kMaxInputShown);
    return QByteArray(reinterpret_cast<const char*>(m_in.data()), n);
}

QByteArray TolvikSession::outputImage() const
{
    const int n = std::clamp(m_io.outputs, 0, int(m_out.size()));
    return QByteArray(reinterpret_cast<const char*>(m_out.data()), n);
}

QString TolvikSession::dataLengthText(qsizetype byteCount) const
{
    return sendAllowed(byteCount) ? QStringLiteral("data length ok")
                                  : QStringLiteral("wrong data length (%1<>%2)").arg(byteCount).arg(m_io.outputs);
}

TolvikSession::SendResult TolvikSession::send(const QByteArray& bytes)
{
    // A shorter line has no bytes for the rest of the outputs.
    if (!sendAllowed(bytes.size()))
        return SendResult::WrongLength;
    if (outputImage() == bytes)
        return SendResult::Unchanged;
    const std::optional<int> address = slaveAddress();
    if (!address) {
        say("Unvalid DP slave address!");
        return SendResult::Failed;
    }
    TDPSlave rec;
    bool ok = m_driver && DpCode(m_driver->DPReadSlaveData(std::uint32_t(*address), rec, 1)) == DP_NO_ERROR;
    if (ok) {
        noteNewDiagnosis(rec);  // this read cleared the flag: the poll will not see it
        std::copy(bytes.begin(), bytes.end(), rec.outputs.begin());
        ok = DpCode(m_driver->DPWriteSlaveData(std::uint32_t(*address), rec)) == DP_NO_ERROR;
    }
    if (!ok) {
        say("Unable to write slave data");
        return SendResult::Failed;
    }
    // Only now: a line that was not written is written when sent again.
    std::copy(bytes.begin(), bytes.end(), m_out.begin());
    return SendResult::Written;
}

// ---- DPV1 -----------------------------------------------------------------------------

bool TolvikSession::StartConn()
{
    say("Creating DPE connection...");
    std::uint32_t reference = 0;
    const bool created = m_driver && DpCode(m_driver->DPECreateConnection(reference)) == DP_NO_ERROR;
    if (!created) {
        say("Unable to create new DPE connection!");
    } else {
        m_dpeRef = reference;
        say(QStringLiteral("New DPE connection created! Connection reference: %1").arg(reference));
    }
    say("DPE Initiate Slave:");
    const std::optional<int> address = slaveAddress();
    if (!address) {
        // The connection just made would be left behind with no way to end it.
        if (created)
            m_driver->DPEDestroyConnection(reference);
        emit message(QStringLiteral("'%1' is not a valid integer value").arg(QString::fromStdString(m_settings.slaveId)));
        return false;
    }
    const TDPERequest request = MakeInitiateRequest(m_dpeRef, std::uint32_t(*address));
    say("Sending DPE initiate request...");
    const bool sent = sendDpeRequest(request);
    if (!sent) {
        say(QStringLiteral("Unable to send initiate request! Ref: %1").arg(m_dpeRef));
    } else {
        say("DPE initiate request ok!");
        emit dpv1ConnectionChanged(true);
    }
    m_closed = false;
    return sent;
}

std::optional<TolvikSession::RecordAddress> TolvikSession::recordAddress(const QString& slotText,
                                                                        const QString& indexText)
{
    say(QStringLiteral("Using DPE connection reference %1").arg(m_dpeRef));
    const std::optional<long long> slot = integer(slotText);
    if (!slot) {
        say("Unvalid slot!");
        return std::nullopt;
    }
    say(QStringLiteral("Using DPE slot %1").arg(*slot));
    const std::optional<long long> index = integer(indexText);
    if (!index) {
        say("Unvalid index!");
        return std::nullopt;
    }
    say(QStringLiteral("Using DPE index %1").arg(*index));
    return RecordAddress{*slot, *index};
}

bool TolvikSession::ReadRecord(const QString& slotText, const QString& indexText, const QString& lengthText)
{
    say("DPE Read Data:");
    const std::optional<RecordAddress> at = recordAddress(slotText, indexText);
    if (!at)
        return false;
    const std::optional<long long> length = integer(lengthText);
    if (!length) {
        say("Unvalid length!");
        return false;
    }
    say(QStringLiteral("DPE telegram length: %1").arg(*length));
    TDPERequest request;
    const DpeCheck check = MakeReadRequest(m_dpeRef, at->slot, at->index, *length, request);
    if (check != DpeCheck::Ok) {
        say(QString::fromStdString(DpeCheckText(check)));
        return false;
    }
    say("Sending DPE read data request...");
    const bool sent = sendDpeRequest(request);
    if (!sent)
        say(QStringLiteral("Unvalid to send read data request! Ref: %1").arg(m_dpeRef));
    else
        say("DPE read data request ok!");
    return sent;
}

void TolvikSession::Transfer(const QString& slotText, const QString& indexText)
{
    say("DPE Data Transport:");
    const std::optional<RecordAddress> at = recordAddress(slotText, indexText);
    if (!at)
        return;
    say(QStringLiteral("DPE Telegram Length: %1").arg(m_dpv1Out.size()));
    TDPERequest request;
    const DpeCheck check = MakeTransportRequest(m_dpeRef, at->slot, at->index, bb::byteSpan(m_dpv1Out), request);
    if (check != DpeCheck::Ok) {
        say(QString::fromStdString(DpeCheckText(check)));
        return;
    }
    say("Sending DPE transport data request...");
    if (!sendDpeRequest(request))
        say(QStringLiteral("Unable to send DPE transport data request! Ref: %1").arg(m_dpeRef));
    else
        say("DPE data transport ok!");
}

bool TolvikSession::sendDpeRequest(const TDPERequest& request)
{
    return m_driver && DpCode(m_driver->DPESendRequest(request)) == DP_NO_ERROR;
}

void TolvikSession::StopConn()
{
    if (m_schedule.stopConnWaiting())
        return;  // one StopConn at a time
    say("DPE Abort Slave:");
    say(QStringLiteral("Using DPE connection reference %1").arg(m_dpeRef));
    const TDPERequest request = MakeAbortRequest(m_dpeRef);
    say("Sending DPE abort request...");
    if (!sendDpeRequest(request)) {
        say(QStringLiteral("Unable to send abort request! Ref: %1").arg(m_dpeRef));
    } else {
        say("DPE abort request ok!");
        emit dpv1ConnectionChanged(false);
    }
    // The connection is destroyed once the Closed indication came, or when it does
    // not come in time; the window keeps working meanwhile.
    m_closingRef = m_dpeRef;
    m_scheduleDriver->call([&](bb::Millis now) { m_schedule.beginStopConn(m_closed, now); });
}

void TolvikSession::DPEDestroyConnectionStart()
{
    say("DPE Destroy Connection:");
    if (!m_driver || DpCode(m_driver->DPEDestroyConnection(m_closingRef)) != DP_NO_ERROR)
        say(QStringLiteral("Unable to destroy DPE connection! Ref: %1").arg(m_closingRef));
    else
        say(QStringLiteral("DPE connection has been destroyed! Ref: %1").arg(m_closingRef));
    emit stopConnFinished();
}

void TolvikSession::DPEGetAnswer()
{
    TDPEResult r;
    if (!m_driver || DpCode(m_driver->DPEReadResult(r)) != DP_NO_ERROR) {
        say("Error reading DPE result!");
        return;
    }
    for (const std::string& line : DpeResultLines(r))
        say(QString::fromStdString(line));
    const std::uint32_t type = r.type & 0xFF;
    if (type == kDpeClosedInd)
        m_closed = true;
    if (type == kDpeReadPos)
        emit dpv1In(QString::fromStdString(DpeReadDataLine(r)));
    emit dpeResult(type);
    if (type == kDpeClosedInd) {
        m_scheduleDriver->call([&](bb::Millis) { m_schedule.onClosedIndication(); });
    }
}

void TolvikSession::actOnSchedule()
{
    while (const std::optional<MasterEvent> e = m_schedule.takeEvent()) {
        switch (e->kind) {
        case MasterEvent::Kind::Poll:
            ReadSlave();
            break;
        case MasterEvent::Kind::WatchLine:
            watchLine();
            break;
        case MasterEvent::Kind::DestroyConnection:
            DPEDestroyConnectionStart();
            break;
        case MasterEvent::Kind::CloseEnded:
            closeEnded();
            break;
        }
    }
}

}  // namespace tolvik
