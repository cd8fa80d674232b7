// RawEthernet is Holvast's access to the wire below IP: the adapter list (name,
// description, first IPv4 address), one open adapter in libpcap's immediate mode,
// its own MAC address, sending one frame and collecting what arrived.
//
// libpcap takes the place of the packet driver: it hands over whole frames, so there
// is no record walk and no length from a capture header that could index past what
// was captured. Only PROFINET frames (EtherType 0x8892, with or without an 802.1Q
// tag) coming in are kept; our own frames are not seen again.
//
// The handle never blocks: its selectable descriptor says when frames wait, and
// collect() takes them. One thread uses it.
//
// Not here: what the frames mean (the controller engine) and when they are
// collected (the session's notifier).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/core/bytes.h"
#include "profinet/core/pn_frame.h"

typedef struct pcap pcap_t;

namespace holvast {

struct PcapAdapter {
    std::string name;         // the system's name, what open() takes
    std::string description;  // what the adapter dialog shows
    std::uint32_t ip = 0;     // first IPv4 address, mask and broadcast; 0 when none
    std::uint32_t mask = 0;
    std::uint32_t broadcast = 0;
    Mac mac{};
};

// Frames collected in one go, kept in one arena that is reused time after
// time: no allocation once it has grown to its size.
class FrameBatch {
public:
    static constexpr std::size_t kCapacity = 32768;  // bytes per pass, as the driver delivered
    static constexpr std::size_t kSnapLength = 1600;

    void clear();
    // False when the arena has no room for a frame of the snap length.
    bool hasRoom() const { return m_used + kSnapLength <= kCapacity; }
    void add(bb::ByteSpan frame);
    std::size_t size() const { return m_frames.size(); }
    bb::ByteSpan frame(std::size_t i) const { return {m_bytes.data() + m_frames[i].first, m_frames[i].second}; }

private:
    std::vector<std::uint8_t> m_bytes = std::vector<std::uint8_t>(kCapacity);
    std::vector<std::pair<std::size_t, std::size_t>> m_frames;
    std::size_t m_used = 0;
};

class RawEthernet {
public:
    RawEthernet() = default;
    ~RawEthernet();
    RawEthernet(const RawEthernet&) = delete;
    RawEthernet& operator=(const RawEthernet&) = delete;

    // Every adapter that can carry Ethernet frames (no loopback, no pseudo devices),
    // in the library's order. Empty with *error when the list cannot be read.
    static std::vector<PcapAdapter> listAdapters(std::string* error);

    // Opens the adapter (closing an open one first). Empty on success, else the
    // texts to show: "Cannot Open Adapter "<name>"" and, when raw access was refused,
    // the command that grants it to `program`.
    std::optional<std::string> open(const std::string& name, const std::string& program);
    void close();
    bool isOpen() const;
    std::string adapterName() const;
    Mac ownMac() const;

    // Writes the own MAC into bytes 6-11, raises the length to 60 with zero bytes and
    // sends. A frame shorter than 14 bytes or longer than 1514 is not sent.
    bool sendEthernetFrame(bb::ByteSpan frame);
    // Appends every frame captured since the last call to `batch`, never waiting,
    // until nothing is pending or the batch is full.
    void collect(FrameBatch& batch);

    // Readable when frames wait; -1 while no adapter is open.
    int selectableDescriptor() const;
    std::uint64_t framesSent() const;

private:
    pcap_t* m_handle = nullptr;
    std::string m_name;
    Mac m_ownMac{};
    std::array<std::uint8_t, 1514> m_sendBuffer{};
    std::uint64_t m_framesSent = 0;
};

// The text a missing capability gives: the command, with the program's path.
std::string GrantCommand(const std::string& program);

}  // namespace holvast
