// pcap records of Ethernet frames and of UDP datagrams in IPv4.
#include "sim/profinet/core/pcap_ethernet.h"

#include <array>

#include "common/core/byte_io.h"

namespace pnsim {

std::uint16_t InternetChecksum(bb::ByteSpan data, std::uint32_t sum)
{
    for (std::size_t i = 0; i + 1 < data.size(); i += 2)
        sum += std::uint32_t(data[i] << 8 | data[i + 1]);
    if (data.size() & 1)
        sum += std::uint32_t(data.back() << 8);
    while (sum >> 16)
        sum = (sum & 0xFFFF) + (sum >> 16);
    return std::uint16_t(~sum);
}

PcapEthernet::PcapEthernet()
{
    std::array<std::uint8_t, 24> h{};
    bb::ByteWriter w(h);
    w.u32le(0xA1B2C3D4);
    w.u16le(2);
    w.u16le(4);
    w.u32le(0);
    w.u32le(0);
    w.u32le(65535);
    w.u32le(1);  // Ethernet
    m_bytes.assign(h.begin(), h.end());
}

void PcapEthernet::addFrame(bb::ByteSpan frame, std::uint64_t micros)
{
    std::array<std::uint8_t, 16> h{};
    bb::ByteWriter w(h);
    w.u32le(std::uint32_t(micros / 1000000));
    w.u32le(std::uint32_t(micros % 1000000));
    w.u32le(std::uint32_t(frame.size()));
    w.u32le(std::uint32_t(frame.size()));
    m_bytes.insert(m_bytes.end(), h.begin(), h.end());
    m_bytes.insert(m_bytes.end(), frame.begin(), frame.end());
    ++m_records;
}

void PcapEthernet::addUdp(const holvast::Mac& srcMac, const holvast::Mac& dstMac, std::uint32_t srcIp,
                          std::uint32_t dstIp, std::uint16_t srcPort, std::uint16_t dstPort, bb::ByteSpan payload,
                          std::uint64_t micros)
{
    bb::Bytes f(14 + 20 + 8 + payload.size());
    bb::ByteWriter w(f);
    w.bytes(dstMac);
    w.bytes(srcMac);
    w.u16be(0x0800);
    const std::size_t ip = w.size();
    w.u8(0x45);
    w.u8(0);
    w.u16be(std::uint16_t(20 + 8 + payload.size()));
    w.u16be(m_ipId++);
    w.u16be(0x4000);  // don't fragment
    w.u8(64);
    w.u8(17);
    w.u16be(0);
    w.u32be(srcIp);
    w.u32be(dstIp);
    w.patchU16be(ip + 10, InternetChecksum({f.data() + ip, 20}));
    const std::size_t udp = w.size();
    const std::uint16_t udpLength = std::uint16_t(8 + payload.size());
    w.u16be(srcPort);
    w.u16be(dstPort);
    w.u16be(udpLength);
    w.u16be(0);
    w.bytes(payload);
    // Pseudo header: addresses, protocol, UDP length.
    std::uint32_t sum = (srcIp >> 16) + (srcIp & 0xFFFF) + (dstIp >> 16) + (dstIp & 0xFFFF) + 17 + udpLength;
    std::uint16_t c = InternetChecksum({f.data() + udp, udpLength}, sum);
    w.patchU16be(udp + 6, c == 0 ? 0xFFFF : c);
    if (f.size() < 60)
        f.resize(60, 0);
    addFrame(f, micros);
}

}  // namespace pnsim
