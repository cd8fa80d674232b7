// A simulated CANopen slave (CiA 301 with a CiA 401-like I/O image) on the
// simulator's bus.
//
// - NMT: boot-up message (0x700 + id, 00) at power-on and after a reset, then
//   pre-operational; start, stop, enter pre-operational, reset node and reset
//   communication, addressed to the node or to all (node-ID 0).
// - Heartbeat producer at 0x700 + id with the NMT state, period from 0x1017 (0: off).
// - SDO upload and download on 0x600 + id / 0x580 + id with the real abort codes:
//   expedited for values of up to four bytes, segmented (size indicated, toggle
//   checked) for longer ones: the device name 0x1008 (20 characters), the software
//   version 0x100A and a 100-byte DOMAIN at 0x2200. No block transfer.
// - RPDO1 (0x200 + id) writes the outputs 0x6200:01..08; the inputs 0x6000:01..08
//   follow the outputs (a gateway wired in loopback) unless set from outside, and
//   TPDO1 (0x180 + id, the eight inputs) goes out on a change, on entering
//   operational, and every tpdoIntervalMs while operational when that is set.
//   PDOs only flow while operational; SDO is served in pre-operational and
//   operational, not in stopped.
//
// Object 0x2100:00 stands for an application fault: any access is aborted with
// "General error" (0800 0000), so a tool's error path can be tried.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "sim/can/core/can_bus.h"

namespace cansim {

enum class NmtState : std::uint8_t {
    Initialising = 0x00,
    Stopped = 0x04,
    Operational = 0x05,
    PreOperational = 0x7F,
};

// One object of a dictionary given from outside (an EDS): its value's bytes, the most
// it holds, and whether a client may write it.
struct ObjectSpec {
    std::uint16_t index = 0;
    std::uint8_t sub = 0;
    std::size_t size = 0;       // bytes; for a variable one the most it holds
    bool writable = false;
    bool variable = false;      // a string or a DOMAIN: a write sets its length
    std::vector<std::uint8_t> value;
};

struct CanopenNodeOptions {
    std::uint8_t nodeId = 1;
    std::uint16_t heartbeatMs = 1000;  // 0x1017 after power-on and reset
    std::uint32_t tpdoIntervalMs = 0;  // TPDO1 event timer while operational; 0: on change only
    bool sdoToggleFault = false;       // upload segments carry the wrong toggle bit (a faulty server)
    // The dictionary to serve instead of the built-in one (empty: the built-in one). The
    // objects the node's own behaviour uses (1017 heartbeat time, 6000 inputs, 6200
    // outputs) come from the built-in one where it lacks them.
    std::vector<ObjectSpec> dictionary;
};

// SDO abort codes the node gives (CiA 301).
namespace abort_code {
constexpr std::uint32_t kToggle = 0x05030000;
constexpr std::uint32_t kCommandSpecifier = 0x05040001;
constexpr std::uint32_t kUnsupportedAccess = 0x06010000;
constexpr std::uint32_t kReadOnly = 0x06010002;
constexpr std::uint32_t kNoObject = 0x06020000;
constexpr std::uint32_t kLengthTooHigh = 0x06070012;
constexpr std::uint32_t kLengthTooLow = 0x06070013;
constexpr std::uint32_t kNoSubIndex = 0x06090011;
constexpr std::uint32_t kGeneralError = 0x08000000;
}  // namespace abort_code

class CanopenNode : public CanStation {
public:
    explicit CanopenNode(CanopenNodeOptions options);

    void powerOn(CanBus& bus, Millis now) override;
    void onFrame(CanBus& bus, const TCANMessage& msg, Millis now) override;
    void onTime(CanBus& bus, Millis now) override;
    std::optional<Millis> nextDeadline() const override;

    std::uint8_t nodeId() const { return m_options.nodeId; }
    NmtState state() const { return m_state; }
    // An object's value (its first four bytes, little-endian, as a number); empty when
    // it does not exist.
    std::optional<std::uint32_t> value(std::uint16_t index, std::uint8_t sub) const;
    // An object's bytes; empty when it does not exist.
    std::optional<std::vector<std::uint8_t>> bytes(std::uint16_t index, std::uint8_t sub) const;
    // The gateway's other side changes an input (0x6000:sub, 1..8); TPDO1 follows.
    void setInput(CanBus& bus, std::uint8_t sub, std::uint8_t value, Millis now);

private:
    enum class Access : std::uint8_t { ReadOnly, ReadWrite, Fault };
    struct Entry {
        std::uint16_t index;
        std::uint8_t sub;
        std::size_t size;  // bytes; for a variable one (a string, a DOMAIN) the most it holds
        Access access;
        std::vector<std::uint8_t> data;
        bool variable = false;  // a write sets its length (1..size)
        std::vector<std::uint8_t> initial;  // the value a reset of the application restores
        std::uint32_t number() const;
        void setNumber(std::uint32_t v);
    };
    // The segmented transfer under way (one at a time, as one SDO server serves one client).
    struct Segmented {
        bool upload = true;
        std::uint16_t index = 0;
        std::uint8_t sub = 0;
        std::vector<std::uint8_t> data;  // upload: the value; download: what came so far
        std::size_t offset = 0;          // upload: bytes sent so far
        std::uint32_t size = 0;          // download: the size indicated
        bool toggle = false;
    };

    void serveDictionary(const std::vector<ObjectSpec>& objects);
    void boot(CanBus& bus, Millis now, bool resetApplication);
    void onNmt(CanBus& bus, const TCANMessage& msg, Millis now);
    void onSdo(CanBus& bus, const TCANMessage& msg, Millis now);
    void onRpdo(CanBus& bus, const TCANMessage& msg, Millis now);
    void enter(CanBus& bus, NmtState s, Millis now);
    void sendAbort(CanBus& bus, const TCANMessage& request, std::uint32_t code, Millis now);
    void sendAbort(CanBus& bus, std::uint16_t index, std::uint8_t sub, std::uint32_t code, Millis now);
    void onInitiateUpload(CanBus& bus, const TCANMessage& msg, Entry& e, Millis now);
    void onInitiateDownload(CanBus& bus, const TCANMessage& msg, Entry& e, Millis now);
    void onUploadSegment(CanBus& bus, const TCANMessage& msg, Millis now);
    void onDownloadSegment(CanBus& bus, const TCANMessage& msg, Millis now);
    // The segment's toggle is the one due; otherwise the transfer is aborted.
    bool toggleDue(CanBus& bus, const TCANMessage& msg, Millis now);
    void sendSdo(CanBus& bus, std::array<std::uint8_t, 8> data, Millis now);
    void written(CanBus& bus, const Entry& e, Millis now);
    void sendTpdo(CanBus& bus, Millis now);
    void restartHeartbeat(Millis now);
    Entry* find(std::uint16_t index, std::uint8_t sub);
    const Entry* find(std::uint16_t index, std::uint8_t sub) const;
    bool hasIndex(std::uint16_t index) const;
    std::array<std::uint8_t, 8> inputs() const;

    CanopenNodeOptions m_options;
    NmtState m_state = NmtState::Initialising;
    std::vector<Entry> m_od;
    std::optional<Segmented> m_segmented;
    std::optional<Millis> m_nextHeartbeat;
    std::optional<Millis> m_nextTpdo;
    std::array<std::uint8_t, 8> m_lastTpdo{};
};

}  // namespace cansim
