// DeviceHost runs the simulated PROFINET device on a real network interface: an
// AF_PACKET socket for the raw frames (DCP, RT, alarms), two UDP sockets for PNIO-CM
// (34964, where requests arrive, and the device's own port, from which the
// ApplicationReady request leaves), and one poll loop that also drives the model's
// deadlines. What the interface carries can be written to a pcap capture: frames as
// they came in, the device's own raw frames as it built them, and its UDP traffic.
//
// A DCP Set IP is also applied to the interface (when the process may), so that the
// address a controller sets is the one its Connect reaches.
//
// Linux only: it exists for tests and the demo inside network namespaces.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "sim/profinet/core/device_model.h"
#include "sim/profinet/core/pcap_ethernet.h"

namespace pnsim {

struct HostOptions {
    std::string interface;
    DeviceConfig device;
    bool keepInterfaceIp = true;  // start with the interface's address when none is given
    std::string capture;          // pcap file, written as the run goes
    double alarmAfter = -1;       // seconds after the AR first runs
    double silentAfter = -1;      // seconds after the AR first runs
    double silentFor = 0;
    double runFor = 0;            // 0: until stopped
    bool moduleDiff = false;
    std::uint32_t connectStatus = 0;
};

class DeviceHost : public bb::FrameSink, public DatagramSink {
public:
    explicit DeviceHost(HostOptions options);
    ~DeviceHost();

    // Opens the sockets; the reason on failure.
    std::optional<std::string> open();
    // Runs until --for ends or `stop` reads true (checked at least every 100 ms).
    void run(const std::function<bool()>& stop);

private:
    bool sendFrame(bb::ByteSpan frame) override;
    void sendDatagram(bb::ByteSpan datagram, std::uint32_t dstIp, std::uint16_t dstPort, std::uint16_t srcPort) override;
    void readPacket(Millis now);
    void readUdp(int fd, std::uint16_t port, Millis now);
    void report(Millis now);
    void applyAddress();
    void captureFrame(bb::ByteSpan frame);

    HostOptions m_options;
    std::unique_ptr<DeviceModel> m_model;
    int m_packet = -1;
    int m_ifindex = 0;
    int m_udpRpc = -1;
    int m_udpControl = -1;
    std::uint32_t m_ownIp = 0;
    PcapEthernet m_pcap;
    std::FILE* m_captureFile = nullptr;
    std::size_t m_captureWritten = 0;
    // what was last reported
    bool m_arRunning = false;
    bool m_alarmOpen = false;
    bool m_silent = false;
    std::string m_name;
    std::uint32_t m_ip = 0;
    int m_signals = 0;
    int m_resets = 0;
    std::optional<Millis> m_firstRun;
    bool m_alarmDone = false;
};

}  // namespace pnsim
