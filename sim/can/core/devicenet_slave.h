// A simulated DeviceNet slave on the simulator's bus: a Group 2 only server with the
// Predefined Master/Slave Connection Set.
//
// - Group 2 only unconnected explicit requests (0x400 + MAC*8 + 6): Allocate and
//   Release of the explicit and the polled connection (choice bits 0x01 and 0x02);
//   the answer goes out as group 2 message 3. Allocating what is already allocated
//   answers "already in requested mode/state", a second master "object state conflict".
// - Explicit requests on the allocated connection (message 4): Get_Attribute_Single
//   and Set_Attribute_Single of the Connection object (class 5, instances 1 and 2:
//   state, instance type, produced and consumed connection size, expected packet
//   rate, which alone is settable), the DeviceNet object's MAC ID and the Identity
//   object's vendor ID and product name. An answer longer than 8 bytes is sent in
//   explicit fragments, each one after the master's acknowledgement of the last.
// - Polled I/O (message 5 in, group 1 message 15 out) once the poll connection is
//   established (its expected packet rate set): configurable produced and consumed
//   sizes, fragmented above 8 bytes both ways (the I/O fragment protocol has no
//   acknowledgements). Outputs are echoed into the inputs unless turned off. A poll
//   command of length 0 means "master idle": answered, the outputs are kept.
// - Modes: answering, silent (answers nothing), answering Allocate and Release only.
// - Duplicate MAC ID check messages (message 7) when the host asks for one.
//
// Not modelled: connection inactivity watchdogs, bit-strobe, change of state, the
// unconnected message manager of a Group 2 client, and bus-off.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "sim/can/core/can_bus.h"

namespace cansim {

struct DeviceNetSlaveOptions {
    std::uint8_t macId = 5;
    std::uint8_t producedSize = 8;   // input bytes the slave sends in a poll response (0..250)
    std::uint8_t consumedSize = 8;   // output bytes it takes from a poll command (0..250)
    bool echoOutputs = true;         // inputs follow the outputs
    // Answer a Get_Attribute_Single that carries bytes after the attribute ID with
    // "Too much data", as a strict device does.
    bool strictRequestLength = false;
    std::uint16_t vendorId = 0x04D2;
    std::uint32_t serialNumber = 0x00C0FFEE;
};

enum class DeviceNetSlaveMode : std::uint8_t { Answering, Silent, AllocateOnly };

struct DeviceNetSlaveStats {
    std::uint64_t polls = 0;          // complete poll commands taken
    std::uint64_t idlePolls = 0;      // of these, of length 0
    std::uint64_t badPolls = 0;       // wrong length or fragments out of order: dropped
    std::uint64_t explicitRequests = 0;
    std::uint64_t errorResponses = 0;
};

class DeviceNetSlave : public CanStation {
public:
    static constexpr std::size_t kMaxData = 250;
    static constexpr std::uint8_t kNoMaster = 0xFF;

    explicit DeviceNetSlave(DeviceNetSlaveOptions options);

    void onFrame(CanBus& bus, const TCANMessage& msg, Millis now) override;

    void setMode(DeviceNetSlaveMode mode) { m_mode = mode; }
    DeviceNetSlaveMode mode() const { return m_mode; }
    // Puts a Duplicate MAC ID check request on the bus.
    void sendDuplicateMacCheck(CanBus& bus, Millis now);
    // The gateway's other side sets the inputs (when outputs are not echoed).
    void setInputs(std::span<const std::uint8_t> bytes);

    std::uint8_t macId() const { return m_options.macId; }
    bool explicitAllocated() const { return m_allocated & kExplicit; }
    bool pollAllocated() const { return m_allocated & kPoll; }
    bool pollEstablished() const { return m_pollEstablished; }
    std::uint16_t expectedPacketRate(std::uint8_t instance) const { return m_epr[instance == 2 ? 1 : 0]; }
    std::span<const std::uint8_t> outputs() const { return {m_outputs.data(), m_options.consumedSize}; }
    std::span<const std::uint8_t> inputs() const { return {m_inputs.data(), m_options.producedSize}; }
    const DeviceNetSlaveStats& stats() const { return m_stats; }

private:
    static constexpr std::uint8_t kExplicit = 0x01;
    static constexpr std::uint8_t kPoll = 0x02;

    std::uint16_t id(std::uint8_t messageId) const;
    void onUnconnected(CanBus& bus, const TCANMessage& msg, Millis now);
    void onExplicit(CanBus& bus, const TCANMessage& msg, Millis now);
    void onPoll(CanBus& bus, const TCANMessage& msg, Millis now);
    void pollComplete(CanBus& bus, std::span<const std::uint8_t> data, Millis now);
    void sendPollResponse(CanBus& bus, Millis now);
    void answer(CanBus& bus, std::uint8_t header, std::span<const std::uint8_t> body, Millis now);
    void error(CanBus& bus, std::uint8_t header, std::uint8_t general, Millis now);
    void sendNextFragment(CanBus& bus, Millis now);
    std::optional<std::vector<std::uint8_t>> attribute(std::uint8_t cls, std::uint8_t instance,
                                                       std::uint8_t attr, std::uint8_t& general) const;

    DeviceNetSlaveOptions m_options;
    DeviceNetSlaveMode m_mode = DeviceNetSlaveMode::Answering;
    std::uint8_t m_allocated = 0;
    std::uint8_t m_master = kNoMaster;
    bool m_pollEstablished = false;
    std::array<std::uint16_t, 2> m_epr{};
    std::array<std::uint8_t, kMaxData> m_outputs{};
    std::array<std::uint8_t, kMaxData> m_inputs{};
    // A fragmented poll command being gathered.
    std::array<std::uint8_t, kMaxData> m_assembly{};
    std::size_t m_assembled = 0;
    bool m_assembling = false;
    std::uint8_t m_nextFragment = 0;
    // A fragmented explicit answer waiting for acknowledgements.
    std::vector<std::uint8_t> m_answer;
    std::uint8_t m_answerHeader = 0;
    std::size_t m_answerSent = 0;
    std::uint8_t m_answerFragment = 0;
    DeviceNetSlaveStats m_stats;
};

}  // namespace cansim
