// One DeviceNet slave as the master keeps it (`TDeviceNetSlave`), and the list of
// registered slaves (`TDeviceNetSlaveList`). The application creates and owns the
// records; the master only holds pointers to those registered with it.
//
// The four data arrays hold 250 bytes; every length and offset that comes from a
// frame is cut there before it indexes one.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace murvane {

constexpr std::size_t kDataSize = 250;
using DataArray = std::array<std::uint8_t, kDataSize>;

// The values of `SlaveState`.
enum class DnSlaveState : std::uint8_t {
    Idle = 0,
    NotExisting = 1,
    Open = 2,
    PollPending = 5,
    CloseRequest = 6,
    Allocated = 7,
};

class TDeviceNetSlave {
public:
    std::uint8_t MACID = 0;
    DnSlaveState SlaveState = DnSlaveState::Idle;
    std::uint8_t ProducedSize = 0;  // input bytes of the poll connection
    std::uint8_t ConsumedSize = 0;  // output bytes of the poll connection
    DataArray OutputData{};
    DataArray SentOutput{};
    DataArray InputData{};
    DataArray PreviousInput{};
    std::int32_t TimeoutCount = 0;
    std::int32_t DupMacCount = 0;
    bool OpenRequest = false;
    bool PollEnabled = false;
    // Both sizes 0, state Idle, the four data arrays zeroed.
    void Clear();
    // Compares InputData with PreviousInput over ProducedSize bytes and keeps the new
    // input; true when a byte differed (the master then says InputChanged).
    bool UpdateInput();

    // The master's own bookkeeping for this slave (not part of the record's fields):
    // since when a poll command waits for its response, and the poll response being
    // reassembled from fragments, so that a lost fragment never mixes old and new input.
    struct PollTrack {
        std::optional<std::chrono::milliseconds> awaitedSince;
        DataArray assembly{};
        bool assembling = false;
        std::uint8_t nextFragment = 0;
    };
    PollTrack poll;
};

class TDeviceNetSlaveList {
public:
    std::size_t size() const { return m_slaves.size(); }
    bool empty() const { return m_slaves.empty(); }
    TDeviceNetSlave* at(std::size_t i) const { return i < m_slaves.size() ? m_slaves[i] : nullptr; }
    void add(TDeviceNetSlave& s) { m_slaves.push_back(&s); }
    bool remove(const TDeviceNetSlave& s);
    bool contains(const TDeviceNetSlave& s) const;
    // The first slave with that MAC ID, or none.
    TDeviceNetSlave* FindByMAC(std::uint8_t mac) const;

    // The rotating index: the slave serviced last. next() advances it.
    std::size_t next();
    std::size_t index() const { return m_index; }

private:
    std::vector<TDeviceNetSlave*> m_slaves;
    std::size_t m_index = 0;
};

}  // namespace murvane
