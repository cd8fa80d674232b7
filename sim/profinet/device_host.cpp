// The simulated device on a network interface.
#include "sim/profinet/device_host.h"

#include <arpa/inet.h>
#include <linux/if_ether.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "common/core/ipv4_text.h"
#include "profinet/core/pn_frame.h"
#include "profinet/core/rpc_frames.h"

namespace pnsim {

namespace {

Millis Now()
{
    return std::chrono::duration_cast<Millis>(std::chrono::steady_clock::now().time_since_epoch());
}

std::uint64_t WallMicros()
{
    return std::uint64_t(
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count());
}

void Say(const std::string& line)
{
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

int BoundUdp(std::uint16_t port)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    const int yes = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    a.sin_port = htons(port);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

std::uint16_t EtherTypeOf(bb::ByteSpan f)
{
    return f.size() >= 14 ? std::uint16_t(f[12] << 8 | f[13]) : 0;
}

// What the capture keeps: the protocol itself and the traffic it rides on (IPv4
// and its address resolution); IPv6 chatter of the link is left out.
bool Captured(bb::ByteSpan f)
{
    const std::uint16_t t = EtherTypeOf(f);
    return t == holvast::kEtherTypeProfinet || t == holvast::kEtherTypeVlan || t == 0x0800 || t == 0x0806;
}

}  // namespace

DeviceHost::DeviceHost(HostOptions options) : m_options(std::move(options)) {}

DeviceHost::~DeviceHost()
{
    for (int fd : {m_packet, m_udpRpc, m_udpControl})
        if (fd >= 0)
            ::close(fd);
    if (m_captureFile)
        std::fclose(m_captureFile);
}

std::optional<std::string> DeviceHost::open()
{
    const std::string& ifname = m_options.interface;
    m_packet = ::socket(AF_PACKET, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, htons(ETH_P_ALL));
    if (m_packet < 0)
        return "no packet socket (needs CAP_NET_RAW): " + std::string(std::strerror(errno));
    ifreq ifr{};
    std::strncpy(ifr.ifr_name, ifname.c_str(), IFNAMSIZ - 1);
    if (::ioctl(m_packet, SIOCGIFINDEX, &ifr) != 0)
        return "no interface " + ifname;
    m_ifindex = ifr.ifr_ifindex;
    if (::ioctl(m_packet, SIOCGIFHWADDR, &ifr) != 0)
        return "no hardware address on " + ifname;
    std::memcpy(m_options.device.mac.data(), ifr.ifr_hwaddr.sa_data, 6);
    if (::ioctl(m_packet, SIOCGIFADDR, &ifr) == 0)
        m_ownIp = ntohl(reinterpret_cast<sockaddr_in*>(&ifr.ifr_addr)->sin_addr.s_addr);
    sockaddr_ll ll{};
    ll.sll_family = AF_PACKET;
    ll.sll_protocol = htons(ETH_P_ALL);
    ll.sll_ifindex = m_ifindex;
    if (::bind(m_packet, reinterpret_cast<sockaddr*>(&ll), sizeof ll) != 0)
        return "cannot bind to " + ifname + ": " + std::strerror(errno);

    m_udpRpc = BoundUdp(holvast::kRpcDevicePort);
    m_udpControl = BoundUdp(m_options.device.controlPort);
    if (m_udpRpc < 0 || m_udpControl < 0)
        return "UDP port 34964 or " + std::to_string(m_options.device.controlPort) + " is in use";

    if (!m_options.capture.empty()) {
        m_captureFile = std::fopen(m_options.capture.c_str(), "wb");
        if (!m_captureFile)
            return "cannot write " + m_options.capture;
    }
    if (m_options.device.ip == 0 && m_options.keepInterfaceIp && m_ownIp != 0) {
        m_options.device.ip = m_ownIp;
        m_options.device.mask = 0xFFFFFF00u;
        m_options.device.gateway = m_ownIp;
    }
    m_model = std::make_unique<DeviceModel>(*this, *this, m_options.device);
    m_model->setModuleDiff(m_options.moduleDiff);
    m_model->setConnectStatus(m_options.connectStatus);
    m_name = m_model->config().name;
    m_ip = m_model->config().ip;
    Say("ready;" + ifname + ";" + holvast::MacText(m_model->config().mac) + ";" + m_name + ";" + bb::LongToIp(m_ip));
    return std::nullopt;
}

bool DeviceHost::sendFrame(bb::ByteSpan frame)
{
    sockaddr_ll to{};
    to.sll_family = AF_PACKET;
    to.sll_ifindex = m_ifindex;
    to.sll_halen = 6;
    std::memcpy(to.sll_addr, frame.data(), 6);
    const bool ok = ::sendto(m_packet, frame.data(), frame.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to) ==
                    ssize_t(frame.size());
    // Our own raw frames as built (the socket's copy of a tagged frame may lack its tag).
    captureFrame(frame);
    return ok;
}

void DeviceHost::sendDatagram(bb::ByteSpan datagram, std::uint32_t dstIp, std::uint16_t dstPort, std::uint16_t srcPort)
{
    const int fd = srcPort == holvast::kRpcDevicePort ? m_udpRpc : m_udpControl;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(dstIp);
    to.sin_port = htons(dstPort);
    ::sendto(fd, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
}

void DeviceHost::captureFrame(bb::ByteSpan frame)
{
    if (m_captureFile && Captured(frame))
        m_pcap.addFrame(frame, WallMicros());
}

void DeviceHost::readPacket(Millis now)
{
    std::array<std::uint8_t, 2048> buf;
    for (int i = 0; i < 256; ++i) {
        sockaddr_ll from{};
        socklen_t len = sizeof from;
        const ssize_t n = ::recvfrom(m_packet, buf.data(), buf.size(), 0, reinterpret_cast<sockaddr*>(&from), &len);
        if (n <= 0)
            return;
        const bb::ByteSpan frame{buf.data(), std::size_t(n)};
        if (from.sll_pkttype == PACKET_OUTGOING) {
            // Our raw frames are captured as sent; UDP and ARP from our stack here.
            const std::uint16_t t = EtherTypeOf(frame);
            if (t != holvast::kEtherTypeProfinet && t != holvast::kEtherTypeVlan)
                captureFrame(frame);
            continue;
        }
        captureFrame(frame);
        m_model->onFrame(frame, now);
    }
}

void DeviceHost::readUdp(int fd, std::uint16_t port, Millis now)
{
    std::array<std::uint8_t, 4200> buf;
    for (int i = 0; i < 64; ++i) {
        sockaddr_in from{};
        socklen_t len = sizeof from;
        const ssize_t n = ::recvfrom(fd, buf.data(), buf.size(), 0, reinterpret_cast<sockaddr*>(&from), &len);
        if (n < 0)
            return;
        m_model->onDatagram({buf.data(), std::size_t(n)}, ntohl(from.sin_addr.s_addr), ntohs(from.sin_port), port, now);
    }
}

// A controller's Set IP moves the interface's address along.
void DeviceHost::applyAddress()
{
    const DeviceConfig& c = m_model->config();
    if (c.ip == 0 || c.ip == m_ownIp)
        return;
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0)
        return;
    ifreq ifr{};
    std::strncpy(ifr.ifr_name, m_options.interface.c_str(), IFNAMSIZ - 1);
    auto* a = reinterpret_cast<sockaddr_in*>(&ifr.ifr_addr);
    a->sin_family = AF_INET;
    a->sin_addr.s_addr = htonl(c.ip);
    bool ok = ::ioctl(fd, SIOCSIFADDR, &ifr) == 0;
    if (ok && c.mask != 0) {
        a->sin_addr.s_addr = htonl(c.mask);
        ok = ::ioctl(fd, SIOCSIFNETMASK, &ifr) == 0;
    }
    ::close(fd);
    if (ok)
        m_ownIp = c.ip;
    Say(std::string("interface;") + (ok ? "address;" : "address-refused;") + bb::LongToIp(c.ip));
}

// One line for each change the tests and the demo's operator look for.
void DeviceHost::report(Millis now)
{
    const DeviceConfig& c = m_model->config();
    if (c.name != m_name) {
        m_name = c.name;
        Say("dcp;name;" + m_name);
    }
    if (c.ip != m_ip) {
        m_ip = c.ip;
        Say("dcp;ip;" + bb::LongToIp(m_ip) + ";" + bb::LongToIp(c.mask) + ";" + bb::LongToIp(c.gateway));
        applyAddress();
    }
    if (m_model->signals() != m_signals) {
        m_signals = m_model->signals();
        Say("dcp;signal");
    }
    if (m_model->factoryResets() != m_resets) {
        m_resets = m_model->factoryResets();
        Say("dcp;factory-reset");
    }
    if (m_model->arRunning() != m_arRunning) {
        m_arRunning = m_model->arRunning();
        Say(m_arRunning ? "ar;running;" + std::to_string(m_model->sessionKey()) : "ar;ended");
        if (m_arRunning && !m_firstRun)
            m_firstRun = now;
    }
    if (m_model->alarmOpen() != m_alarmOpen) {
        m_alarmOpen = m_model->alarmOpen();
        Say(m_alarmOpen ? "alarm;raised" : "alarm;closed");
    }
    // The requested behaviour over time, counted from the first running AR.
    if (m_firstRun) {
        const double since = double((now - *m_firstRun).count()) / 1000.0;
        if (!m_alarmDone && m_options.alarmAfter >= 0 && since >= m_options.alarmAfter && m_model->arRunning()) {
            m_alarmDone = m_model->raiseAlarm(now);
            // Said now: the controller may close it before the next look.
            if (m_alarmDone) {
                m_alarmOpen = true;
                Say("alarm;raised");
            }
        }
        const bool silent = m_options.silentAfter >= 0 && since >= m_options.silentAfter &&
                            since < m_options.silentAfter + m_options.silentFor;
        if (silent != m_silent) {
            m_silent = silent;
            m_model->setSilent(silent);
            Say(silent ? "silent;on" : "silent;off");
        }
    }
}

void DeviceHost::run(const std::function<bool()>& stop)
{
    const Millis start = Now();
    while (!stop()) {
        Millis now = Now();
        if (m_options.runFor > 0 && double((now - start).count()) >= m_options.runFor * 1000)
            break;
        int timeout = 100;
        if (const auto d = m_model->nextDeadline())
            timeout = int(std::clamp<long long>((*d - now).count(), 0, 100));
        pollfd fds[3] = {{m_packet, POLLIN, 0}, {m_udpRpc, POLLIN, 0}, {m_udpControl, POLLIN, 0}};
        ::poll(fds, 3, timeout);
        now = Now();
        if (fds[0].revents & POLLIN)
            readPacket(now);
        if (fds[1].revents & POLLIN)
            readUdp(m_udpRpc, holvast::kRpcDevicePort, now);
        if (fds[2].revents & POLLIN)
            readUdp(m_udpControl, m_options.device.controlPort, now);
        if (const auto d = m_model->nextDeadline(); d && *d <= now)
            m_model->onTime(now);
        report(now);
        if (m_captureFile && m_pcap.bytes().size() > m_captureWritten) {
            std::fwrite(m_pcap.bytes().data() + m_captureWritten, 1, m_pcap.bytes().size() - m_captureWritten,
                        m_captureFile);
            std::fflush(m_captureFile);
            m_captureWritten = m_pcap.bytes().size();
        }
    }
}

}  // namespace pnsim
