#include "canopen/core/sdo_client.h"

#include <algorithm>
#include <cstdio>
#include <span>

#include "canopen/core/sdo_requests.h"

namespace brisel {

namespace {

// Command specifiers of the server (bits 7..5 of byte 0) and the command's bits.
constexpr std::uint8_t kScsUploadSegment = 0;
constexpr std::uint8_t kScsDownloadSegment = 1;
constexpr std::uint8_t kScsInitiateUpload = 2;
constexpr std::uint8_t kScsInitiateDownload = 3;
constexpr std::uint8_t kAbortCommand = 0x80;
constexpr std::uint8_t kToggleBit = 0x10;      // segments
constexpr std::uint8_t kExpedited = 0x02;      // initiate upload answer: e
constexpr std::uint8_t kSizeIndicated = 0x01;  // initiate upload answer: s
constexpr std::uint8_t kNoMoreSegments = 0x01; // upload segment answer: c

std::uint8_t serverCommandSpecifier(std::uint8_t command)
{
    return static_cast<std::uint8_t>(command >> 5);
}

}  // namespace

SdoTransfer SdoReadTransfer(std::uint8_t node, std::uint16_t index, std::uint8_t subIndex)
{
    return {SdoTransfer::Direction::Upload, node, index, subIndex, SdoRead(node, index, subIndex)};
}

SdoTransfer SdoWriteTransfer(std::uint8_t node, std::uint16_t index, std::uint8_t subIndex,
                             const canlink::TCANMessage& request)
{
    return {SdoTransfer::Direction::Download, node, index, subIndex, request};
}

SdoTransfer SdoSegmentedWriteTransfer(std::uint8_t node, std::uint16_t index, std::uint8_t subIndex,
                                      std::vector<std::uint8_t> data)
{
    const auto size = static_cast<std::uint32_t>(data.size());
    return {SdoTransfer::Direction::Download, node, index, subIndex,
            SdoInitiateSegmentedDownload(node, index, subIndex, size), std::move(data)};
}

std::string noSdoResponseText(std::uint8_t node)
{
    char buf[40];
    std::snprintf(buf, sizeof buf, "No SDO response from node %02X", node);
    return buf;
}

std::vector<std::string> sdoTimeoutInfo(const SdoTransfer& transfer)
{
    SdoResult timedOut;
    timedOut.abort = true;
    timedOut.index = transfer.index;
    timedOut.subIndex = transfer.subIndex;
    timedOut.abortCode = kSdoTimeoutAbortCode;
    std::vector<std::string> lines = sdoAbortInfo(timedOut);
    lines.push_back(noSdoResponseText(transfer.node));
    return lines;
}

SdoClient::SdoClient(CanFrameSink& sink, Millis responseTimeout) : m_sink(sink), m_responseTimeout(responseTimeout) {}

bool SdoClient::submit(const SdoTransfer& transfer, Millis now)
{
    if (busy() || !m_queue.empty()) {
        m_queue.push_back(transfer);
        return true;
    }
    return start(transfer, now);
}

bool SdoClient::start(const SdoTransfer& transfer, Millis now)
{
    if (!m_sink.sendCan(transfer.request))
        return false;
    m_current = transfer;
    m_toggle = false;
    m_sizeIndicated.reset();
    m_value.clear();
    m_sent = 0;
    m_state = transfer.direction == SdoTransfer::Direction::Upload ? State::AwaitInitiateUpload
                                                                   : State::AwaitInitiateDownload;
    m_answerDue.arm(now + m_responseTimeout);
    return true;
}

bool SdoClient::onFrame(const canlink::TCANMessage& msg, Millis now)
{
    if (m_state == State::Idle || msg.ID != kSdoResponseBase + m_current.node)
        return false;
    if (m_state == State::AwaitInitiateUpload || m_state == State::AwaitInitiateDownload)
        return onInitiateAnswer(msg, now);
    return onSegmentAnswer(msg, now);
}

bool SdoClient::onInitiateAnswer(const canlink::TCANMessage& msg, Millis now)
{
    if (msg.Len < 4)
        return false;
    SdoResult answer = decodeSdoResponse(msg);
    if (answer.index != m_current.index || answer.subIndex != m_current.subIndex)
        return false;
    if (answer.abort) {
        answered(msg, std::move(answer), now);
        return true;
    }
    const std::uint8_t command = msg.Data[0];
    if (m_state == State::AwaitInitiateUpload) {
        if (serverCommandSpecifier(command) != kScsInitiateUpload)
            return false;
        if (command & kExpedited)
            answered(msg, std::move(answer), now);
        else
            beginUploadSegments(msg, now);
        return true;
    }
    if (serverCommandSpecifier(command) != kScsInitiateDownload)
        return false;
    if (m_current.data.empty())
        answered(msg, std::move(answer), now);
    else
        onDownloadSegmentConfirmed(msg, now);
    return true;
}

bool SdoClient::onSegmentAnswer(const canlink::TCANMessage& msg, Millis now)
{
    // A segment frame always carries eight bytes; a shorter one is not the server's.
    if (msg.Len != 8)
        return false;
    const std::uint8_t command = msg.Data[0];
    if (command == kAbortCommand) {
        SdoResult abort = decodeSdoResponse(msg);
        if (abort.index != m_current.index || abort.subIndex != m_current.subIndex)
            return false;
        answered(msg, std::move(abort), now);
        return true;
    }
    const bool upload = m_state == State::AwaitUploadSegment;
    if (serverCommandSpecifier(command) != (upload ? kScsUploadSegment : kScsDownloadSegment)) {
        abortTransfer(kSdoCommandAbortCode, msg, true, now);
        return true;
    }
    if (((command & kToggleBit) != 0) != m_toggle) {
        abortTransfer(kSdoToggleAbortCode, msg, true, now);
        return true;
    }
    if (upload)
        onUploadSegment(msg, now);
    else
        onDownloadSegmentConfirmed(msg, now);
    return true;
}

void SdoClient::beginUploadSegments(const canlink::TCANMessage& msg, Millis now)
{
    if (msg.Data[0] & kSizeIndicated) {
        const std::uint32_t size = static_cast<std::uint32_t>(msg.Data[4] | (msg.Data[5] << 8) | (msg.Data[6] << 16) |
                                                              (std::uint32_t(msg.Data[7]) << 24));
        if (size > kMaxSdoValue) {
            abortTransfer(kSdoOutOfMemoryAbortCode, msg, true, now);
            return;
        }
        m_sizeIndicated = size;
    }
    requestSegment(SdoUploadSegmentRequest(m_current.node, m_toggle), State::AwaitUploadSegment, now);
}

void SdoClient::onUploadSegment(const canlink::TCANMessage& msg, Millis now)
{
    const std::uint8_t command = msg.Data[0];
    const std::size_t unused = (command >> 1) & 0x07;  // bytes of the seven without data
    const bool last = (command & kNoMoreSegments) != 0;
    const std::size_t limit = m_sizeIndicated ? *m_sizeIndicated : kMaxSdoValue;
    if (m_value.size() + (7 - unused) > limit) {
        abortTransfer(m_sizeIndicated ? kSdoLengthAbortCode : kSdoOutOfMemoryAbortCode, msg, true, now);
        return;
    }
    m_value.insert(m_value.end(), msg.Data.begin() + 1, msg.Data.begin() + 8 - static_cast<std::ptrdiff_t>(unused));
    if (!last) {
        m_toggle = !m_toggle;
        requestSegment(SdoUploadSegmentRequest(m_current.node, m_toggle), State::AwaitUploadSegment, now);
        return;
    }
    // The server has ended the transfer: a short value is reported, not sent back.
    if (m_sizeIndicated && m_value.size() != *m_sizeIndicated) {
        abortTransfer(kSdoLengthAbortCode, msg, false, now);
        return;
    }
    answered(msg, segmentedUploadResult(m_current.index, m_current.subIndex, std::move(m_value)), now);
}

void SdoClient::onDownloadSegmentConfirmed(const canlink::TCANMessage& msg, Millis now)
{
    const std::vector<std::uint8_t>& data = m_current.data;
    if (m_state == State::AwaitDownloadSegment) {
        m_toggle = !m_toggle;
        if (m_sent == data.size()) {
            // The last segment confirmed: shown as an expedited write's confirmation is.
            SdoResult done = decodeSdoResponse(msg);
            done.index = m_current.index;
            done.subIndex = m_current.subIndex;
            answered(msg, std::move(done), now);
            return;
        }
    }
    const std::size_t n = std::min<std::size_t>(7, data.size() - m_sent);
    const bool last = m_sent + n == data.size();
    const canlink::TCANMessage segment =
        SdoDownloadSegment(m_current.node, m_toggle, std::span(data).subspan(m_sent, n), last);
    m_sent += n;
    requestSegment(segment, State::AwaitDownloadSegment, now);
}

void SdoClient::requestSegment(const canlink::TCANMessage& frame, State waitFor, Millis now)
{
    if (!m_sink.sendCan(frame)) {
        // The link said why; the server will time the transfer out on its side.
        m_events.push({SdoEvent::Kind::NotSent, m_current, {}, {}});
        finish(now);
        return;
    }
    m_state = waitFor;
    m_answerDue.arm(now + m_responseTimeout);
}

void SdoClient::answered(const canlink::TCANMessage& msg, SdoResult result, Millis now)
{
    result.readValue = m_current.direction == SdoTransfer::Direction::Upload && !result.abort;
    m_events.push({SdoEvent::Kind::Answered, m_current, msg, std::move(result)});
    finish(now);
}

void SdoClient::abortTransfer(std::uint32_t code, const canlink::TCANMessage& last, bool tellServer, Millis now)
{
    if (tellServer)
        m_sink.sendCan(SdoAbortRequest(m_current.node, m_current.index, m_current.subIndex, code));
    m_events.push({SdoEvent::Kind::Aborted, m_current, last, abortResult(m_current.index, m_current.subIndex, code)});
    finish(now);
}

void SdoClient::onTime(Millis now)
{
    if (m_answerDue.due(now)) {
        const bool segmentsFlowing = m_state == State::AwaitUploadSegment || m_state == State::AwaitDownloadSegment;
        if (segmentsFlowing)
            m_sink.sendCan(SdoAbortRequest(m_current.node, m_current.index, m_current.subIndex, kSdoTimeoutAbortCode));
        m_events.push({SdoEvent::Kind::TimedOut, m_current, {}, {}});
        finish(now);
    }
    if (m_nextStart.due(now)) {
        m_nextStart.clear();
        startNextQueued(now);
    }
}

void SdoClient::finish(Millis now)
{
    m_state = State::Idle;
    m_answerDue.clear();
    m_value.clear();
    if (!m_queue.empty())
        m_nextStart.arm(now);
}

void SdoClient::startNextQueued(Millis now)
{
    while (!m_queue.empty() && !busy()) {
        const SdoTransfer next = m_queue.front();
        m_queue.pop_front();
        if (!start(next, now))
            m_events.push({SdoEvent::Kind::NotSent, next, {}, {}});
    }
}

std::optional<Millis> SdoClient::nextDeadline() const
{
    return bb::Earliest({m_answerDue.at(), m_nextStart.at()});
}

void SdoClient::reset()
{
    m_state = State::Idle;
    m_queue.clear();
    m_answerDue.clear();
    m_nextStart.clear();
}

}  // namespace brisel
