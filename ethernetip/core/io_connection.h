// State of the one class 1 I/O connection: IoState, the sequence counters, the
// watchdog and the output and input images. No socket and no timer: the owner calls
// tick() at every RPI and onDatagram() for every received datagram, and sends what
// tick() hands back.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "ethernetip/core/io_frames.h"

namespace gristel {

class IoConnection {
public:
    enum State : std::uint16_t { kIdle = 0, kAwaitingInput = 1, kReceiving = 2 };
    // Output frames in a row without an input frame that end the connection.
    static constexpr std::uint16_t kWatchdogLimit = 5;

    // Start: new connection serial, watchdog 0, EncapSequence 1, images zeroed.
    void prepare(std::uint32_t connectionSerial, std::uint16_t otSize, std::uint16_t ttSize);
    // Forward Open done: output frames go out from now on, carrying the O->T ID the
    // device named in its reply, or the originator's own when no reply named one.
    // When the reply named a T->O ID, only input frames of that connection are taken.
    void opened(std::optional<std::uint32_t> deviceOtId = std::nullopt,
                std::optional<std::uint32_t> deviceToId = std::nullopt);
    void stop() { m_state = kIdle; }

    struct Tick {
        ByteSpan frame;          // empty when no connection is open
        bool watchdogExpired = false;
    };
    // One RPI: builds the next output frame, counts it and the watchdog.
    Tick tick();

    struct Input {
        bool taken = true;          // false: another connection's frame, left alone
        bool connectedNow = false;  // first input frame with item count 2
        bool newData = false;       // CIP sequence count changed: show inputEntry()
    };
    Input onDatagram(ByteSpan datagram);

    // What Send does with the evaluated user data.
    void setOutput(ByteSpan bytes);

    State state() const { return m_state; }
    std::uint32_t connectionSerial() const { return m_serial; }
    std::uint32_t otConnectionId() const { return m_otId; }
    std::uint32_t encapSequence() const { return m_encapSequence; }
    std::uint16_t cipSequence() const { return m_cipSequence; }
    std::uint16_t watchdog() const { return m_watchdog; }
    std::uint16_t otSize() const { return m_otSize; }
    std::uint16_t ttSize() const { return m_ttSize; }
    ByteSpan outputData() const { return ByteSpan(m_output.data(), m_otSize); }
    // The first TtSize bytes of the input image: the content of a monitor entry.
    ByteSpan inputEntry() const { return ByteSpan(m_input.data(), m_ttSize); }

private:
    State m_state = kIdle;
    std::uint32_t m_serial = 0;
    std::uint32_t m_otId = 0;
    std::optional<std::uint32_t> m_toId;  // the T->O ID the device named
    std::uint32_t m_encapSequence = 1;
    std::uint16_t m_cipSequence = 0;
    std::uint16_t m_watchdog = 0;
    std::uint16_t m_lastInputSequence = 0;
    bool m_haveInput = false;  // an input frame with a sequence count arrived since Start
    std::uint16_t m_otSize = 8;
    std::uint16_t m_ttSize = 8;
    std::array<std::uint8_t, 512> m_output{};
    std::array<std::uint8_t, kMaxTtSize> m_input{};
    std::array<std::uint8_t, kMaxOutputFrame> m_frame{};
};

}  // namespace gristel
