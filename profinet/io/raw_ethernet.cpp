// Raw Ethernet over libpcap.
#include "profinet/io/raw_ethernet.h"

#include <pcap/pcap.h>

#include <algorithm>
#include <cstring>

#ifdef __linux__
#include <net/if.h>
#include <netinet/in.h>
#include <netpacket/packet.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace holvast {

namespace {

constexpr int kSnapLength = int(FrameBatch::kSnapLength);
constexpr int kDriverBuffer = 1000000;
constexpr std::size_t kMaxFrame = 1514;  // without the frame check sequence
// PROFINET frames, tagged or not: nothing else reaches the controller.
constexpr const char* kFilter = "ether proto 0x8892 or (vlan and ether proto 0x8892)";

std::uint32_t Ipv4Of(const sockaddr* a)
{
    if (!a || a->sa_family != AF_INET)
        return 0;
    return ntohl(reinterpret_cast<const sockaddr_in*>(a)->sin_addr.s_addr);
}

#ifdef __linux__
std::optional<Mac> MacOf(const std::string& name)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0)
        return std::nullopt;
    ifreq ifr{};
    std::strncpy(ifr.ifr_name, name.c_str(), IFNAMSIZ - 1);
    const bool ok = ::ioctl(fd, SIOCGIFHWADDR, &ifr) == 0;
    ::close(fd);
    if (!ok)
        return std::nullopt;
    Mac mac;
    std::memcpy(mac.data(), ifr.ifr_hwaddr.sa_data, mac.size());
    return mac;
}
#endif

}  // namespace

void FrameBatch::clear()
{
    m_frames.clear();
    m_used = 0;
}

void FrameBatch::add(bb::ByteSpan frame)
{
    const std::size_t n = std::min(frame.size(), FrameBatch::kSnapLength);
    if (m_used + n > m_bytes.size())
        return;
    std::copy_n(frame.begin(), n, m_bytes.begin() + std::ptrdiff_t(m_used));
    m_frames.emplace_back(m_used, n);
    m_used += n;
}

RawEthernet::~RawEthernet()
{
    close();
}

std::vector<PcapAdapter> RawEthernet::listAdapters(std::string* error)
{
    std::vector<PcapAdapter> out;
    char err[PCAP_ERRBUF_SIZE] = {};
    pcap_if_t* all = nullptr;
    if (pcap_findalldevs(&all, err) != 0) {
        if (error)
            *error = err;
        return out;
    }
    for (pcap_if_t* d = all; d; d = d->next) {
        if (d->flags & PCAP_IF_LOOPBACK)
            continue;
        PcapAdapter a;
        a.name = d->name;
        bool ethernet = false;
        for (pcap_addr_t* addr = d->addresses; addr; addr = addr->next) {
            if (!addr->addr)
                continue;
            if (addr->addr->sa_family == AF_INET && a.ip == 0) {
                a.ip = Ipv4Of(addr->addr);
                a.mask = Ipv4Of(addr->netmask);
                a.broadcast = Ipv4Of(addr->broadaddr);
            }
#ifdef __linux__
            if (addr->addr->sa_family == AF_PACKET) {
                const auto* ll = reinterpret_cast<const sockaddr_ll*>(addr->addr);
                if (ll->sll_halen == 6) {
                    std::memcpy(a.mac.data(), ll->sll_addr, 6);
                    ethernet = true;
                }
            }
#else
            ethernet = true;
#endif
        }
#ifdef __linux__
        // An interface without addresses (down, or not yet configured) still has its MAC.
        if (!ethernet) {
            if (const auto mac = MacOf(a.name); mac && *mac != Mac{}) {
                a.mac = *mac;
                ethernet = true;
            }
        }
#endif
        if (!ethernet)
            continue;  // "any", netfilter queues, bus monitors
        a.description = d->description && *d->description ? d->description : d->name;
        out.push_back(std::move(a));
    }
    pcap_freealldevs(all);
    return out;
}

std::string GrantCommand(const std::string& program)
{
    return "sudo setcap cap_net_raw+ep " + program;
}

std::optional<std::string> RawEthernet::open(const std::string& name, const std::string& program)
{
    close();
    const std::string cannot = "Cannot Open Adapter \"" + name + "\"";
    char err[PCAP_ERRBUF_SIZE] = {};
    pcap_t* p = pcap_create(name.c_str(), err);
    if (!p)
        return cannot + ": " + err;
    pcap_set_snaplen(p, kSnapLength);
    pcap_set_immediate_mode(p, 1);
    pcap_set_buffer_size(p, kDriverBuffer);
    pcap_set_timeout(p, 1);
    const int rc = pcap_activate(p);
    if (rc < 0) {
        std::string why = pcap_geterr(p);
        pcap_close(p);
        if (rc == PCAP_ERROR_PERM_DENIED)
            return cannot + "\nRaw Ethernet access needs the capability CAP_NET_RAW. Grant it once with\n  " +
                   GrantCommand(program) + "\nand start the program again (never run the window as root).";
        if (rc == PCAP_ERROR_NO_SUCH_DEVICE)
            why = "no such adapter";
        return cannot + ": " + why;
    }
    if (pcap_datalink(p) != DLT_EN10MB) {
        pcap_close(p);
        return cannot + ": not an Ethernet adapter";
    }
    // Collecting must never wait for frames; the descriptor says when they are there.
    if (pcap_setnonblock(p, 1, err) != 0 || pcap_get_selectable_fd(p) < 0) {
        pcap_close(p);
        return cannot + ": the adapter cannot be watched without blocking";
    }
    pcap_setdirection(p, PCAP_D_IN);
    bpf_program filter{};
    if (pcap_compile(p, &filter, kFilter, 1, PCAP_NETMASK_UNKNOWN) == 0) {
        pcap_setfilter(p, &filter);  // without it the engine ignores other frames itself
        pcap_freecode(&filter);
    }
    Mac mac{};
#ifdef __linux__
    if (const auto m = MacOf(name))
        mac = *m;
#endif
    m_handle = p;
    m_name = name;
    m_ownMac = mac;
    return std::nullopt;
}

void RawEthernet::close()
{
    if (m_handle)
        pcap_close(m_handle);
    m_handle = nullptr;
    m_name.clear();
}

bool RawEthernet::isOpen() const
{
    return m_handle != nullptr;
}

std::string RawEthernet::adapterName() const
{
    return m_name;
}

Mac RawEthernet::ownMac() const
{
    return m_ownMac;
}

int RawEthernet::selectableDescriptor() const
{
    return m_handle ? pcap_get_selectable_fd(m_handle) : -1;
}

std::uint64_t RawEthernet::framesSent() const
{
    return m_framesSent;
}

bool RawEthernet::sendEthernetFrame(bb::ByteSpan frame)
{
    if (frame.size() < 14 || frame.size() > kMaxFrame)
        return false;
    if (!m_handle)
        return false;
    const std::size_t n = std::max(frame.size(), kMinFrameSize);
    std::copy(frame.begin(), frame.end(), m_sendBuffer.begin());
    std::fill(m_sendBuffer.begin() + std::ptrdiff_t(frame.size()), m_sendBuffer.begin() + std::ptrdiff_t(n), 0);
    std::copy(m_ownMac.begin(), m_ownMac.end(), m_sendBuffer.begin() + 6);
    const bool ok = pcap_sendpacket(m_handle, m_sendBuffer.data(), int(n)) == 0;
    if (ok)
        ++m_framesSent;
    return ok;
}

void RawEthernet::collect(FrameBatch& batch)
{
    if (!m_handle)
        return;
    pcap_pkthdr* header = nullptr;
    const u_char* data = nullptr;
    // Bounded by the arena: what does not fit waits in the driver, and the
    // descriptor stays readable for it.
    while (batch.hasRoom() && pcap_next_ex(m_handle, &header, &data) == 1) {
        // Only the captured bytes exist; the wire length says nothing about them.
        batch.add({data, std::min<std::size_t>(header->caplen, FrameBatch::kSnapLength)});
    }
}

}  // namespace holvast
