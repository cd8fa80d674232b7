#include "canopen/core/sdo_client.h"

#include <cstdio>

#include "canopen/core/sdo_requests.h"

namespace brisel {

namespace {

// Command specifiers of the server (bits 7..5 of byte 0).
constexpr std::uint8_t kScsInitiateUpload = 2;
constexpr std::uint8_t kScsInitiateDownload = 3;
constexpr std::uint8_t kAbortCommand = 0x80;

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
    m_state = transfer.direction == SdoTransfer::Direction::Upload ? State::AwaitInitiateUpload
                                                                   : State::AwaitInitiateDownload;
    m_answerDue.arm(now + m_responseTimeout);
    return true;
}

bool SdoClient::isAnswer(const canlink::TCANMessage& msg) const
{
    if (m_state == State::Idle || msg.ID != kSdoResponseBase + m_current.node || msg.Len < 4)
        return false;
    const std::uint16_t index = static_cast<std::uint16_t>(msg.Data[1] | (msg.Data[2] << 8));
    if (index != m_current.index || msg.Data[3] != m_current.subIndex)
        return false;
    if (msg.Data[0] == kAbortCommand)
        return true;
    const std::uint8_t expected = m_state == State::AwaitInitiateUpload ? kScsInitiateUpload : kScsInitiateDownload;
    return serverCommandSpecifier(msg.Data[0]) == expected;
}

bool SdoClient::onFrame(const canlink::TCANMessage& msg, Millis now)
{
    if (!isAnswer(msg))
        return false;
    m_events.push({SdoEvent::Kind::Answered, m_current, msg, decodeSdoResponse(msg)});
    finish(now);
    return true;
}

void SdoClient::onTime(Millis now)
{
    if (m_answerDue.due(now)) {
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
