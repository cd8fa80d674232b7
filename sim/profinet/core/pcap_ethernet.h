// A pcap capture with Ethernet link type 1: raw PROFINET frames as they are, UDP
// datagrams wrapped in Ethernet, IPv4 and UDP headers with their checksums, as a
// capture on the wire would show them. The bytes are collected in memory; the
// caller writes them to its file.
#pragma once

#include <cstdint>

#include "common/core/bytes.h"
#include "profinet/core/pn_frame.h"

namespace pnsim {

class PcapEthernet {
public:
    PcapEthernet();

    void addFrame(bb::ByteSpan frame, std::uint64_t micros);
    void addUdp(const holvast::Mac& srcMac, const holvast::Mac& dstMac, std::uint32_t srcIp, std::uint32_t dstIp,
                std::uint16_t srcPort, std::uint16_t dstPort, bb::ByteSpan payload, std::uint64_t micros);

    const bb::Bytes& bytes() const { return m_bytes; }
    std::size_t records() const { return m_records; }

private:
    bb::Bytes m_bytes;
    std::size_t m_records = 0;
    std::uint16_t m_ipId = 1;
};

// The 16-bit ones' complement sum of IPv4 and UDP.
std::uint16_t InternetChecksum(bb::ByteSpan data, std::uint32_t sum = 0);

}  // namespace pnsim
