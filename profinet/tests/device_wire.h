// The wire between Holvast's controller core and simulated devices, in memory: what
// one side sends is queued and delivered by pump(), so no side is entered while it
// is still in a call. Every frame and datagram also goes into a pcap capture.
#pragma once

#include <deque>
#include <vector>

#include "common/core/ipv4_text.h"
#include "profinet/core/controller_engine.h"
#include "sim/profinet/core/device_model.h"
#include "sim/profinet/core/pcap_ethernet.h"

namespace holvast::test {

inline const Mac kControllerMac{0x02, 0x00, 0x00, 0x00, 0x00, 0x01};
inline const std::uint32_t kControllerIp = bb::IpToLong("172.16.48.1");

class DeviceWire : public ControllerPort {
public:
    struct Datagram {
        bb::Bytes bytes;
        std::uint32_t ip;  // the far end's address
        std::uint16_t dstPort, srcPort;
    };

    // One device's end of the wire.
    struct DeviceEnd : bb::FrameSink, pnsim::DatagramSink {
        DeviceWire* wire = nullptr;
        pnsim::DeviceModel* device = nullptr;
        bool sendFrame(bb::ByteSpan f) override
        {
            wire->toController.emplace_back(f.begin(), f.end());
            wire->capture(f);
            return true;
        }
        void sendDatagram(bb::ByteSpan d, std::uint32_t dstIp, std::uint16_t dstPort, std::uint16_t srcPort) override
        {
            const std::uint32_t from = device->config().ip;
            wire->datagramsToController.push_back({bb::Bytes(d.begin(), d.end()), from, dstPort, srcPort});
            wire->pcap.addUdp(device->config().mac, kControllerMac, from, dstIp, srcPort, dstPort, d, wire->micros());
        }
    };

    // A device on the wire; it stays where it is (the wire keeps its address).
    pnsim::DeviceModel& addDevice(const pnsim::DeviceConfig& c)
    {
        ends.emplace_back();
        DeviceEnd& end = ends.back();
        end.wire = this;
        devices.emplace_back(end, end, c);
        end.device = &devices.back();
        return devices.back();
    }

    bool sendFrame(bb::ByteSpan f) override
    {
        toDevice.emplace_back(f.begin(), f.end());
        capture(f);
        sentFrames.emplace_back(f.begin(), f.end());
        return true;
    }
    std::optional<std::string> openRpcSockets() override
    {
        socketsOpen = true;
        return std::nullopt;
    }
    bool bindClientSocket() override { return clientBound = true; }
    bool sendDatagram(RpcSocket from, bb::ByteSpan d, std::uint32_t ip, std::uint16_t port) override
    {
        const std::uint16_t srcPort = from == RpcSocket::Server ? kRpcControllerPort : kRpcDevicePort;
        datagramsToDevice.push_back({bb::Bytes(d.begin(), d.end()), ip, port, srcPort});
        sentDatagrams.emplace_back(d.begin(), d.end());
        pcap.addUdp(kControllerMac, devices.empty() ? Mac{} : devices.front().config().mac, kControllerIp, ip, srcPort,
                    port, d, micros());
        return true;
    }
    void closeRpcSockets() override { socketsOpen = clientBound = false; }

    // Delivers everything in flight, the answers it brings too.
    template <typename Controller>
    void pump(Controller& controller)
    {
        for (int guard = 0; guard < 1000; ++guard) {
            if (!toDevice.empty()) {
                const bb::Bytes f = std::move(toDevice.front());
                toDevice.pop_front();
                for (pnsim::DeviceModel& d : devices)
                    d.onFrame(f, now);
            } else if (!toController.empty()) {
                const bb::Bytes f = std::move(toController.front());
                toController.pop_front();
                controller.onFrame(f, now);
            } else if (!datagramsToDevice.empty()) {
                const Datagram d = std::move(datagramsToDevice.front());
                datagramsToDevice.pop_front();
                for (pnsim::DeviceModel& device : devices)
                    if (device.config().ip == d.ip)
                        device.onDatagram(d.bytes, kControllerIp, d.srcPort, d.dstPort, now);
            } else if (!datagramsToController.empty()) {
                const Datagram d = std::move(datagramsToController.front());
                datagramsToController.pop_front();
                // The controller's two sockets: 34964 (client), 49157 (server).
                const RpcSocket s = d.dstPort == kRpcDevicePort ? RpcSocket::Client : RpcSocket::Server;
                controller.onDatagram(s, d.bytes, d.ip, d.srcPort, now);
            } else {
                return;
            }
        }
        ADD_FAILURE() << "the two sides keep talking";
    }

    // The devices' earliest deadline, and their time passing.
    std::optional<Millis> devicesDeadline() const
    {
        std::optional<Millis> first;
        for (const pnsim::DeviceModel& d : devices)
            first = bb::Earliest({first, d.nextDeadline()});
        return first;
    }
    void devicesOnTime()
    {
        for (pnsim::DeviceModel& d : devices)
            if (const auto at = d.nextDeadline(); at && *at <= now)
                d.onTime(now);
    }

    void capture(bb::ByteSpan f) { pcap.addFrame(f, micros()); }
    std::uint64_t micros() const { return 1700000000ull * 1000000 + std::uint64_t(now.count()) * 1000; }

    std::deque<bb::Bytes> toDevice, toController;
    std::deque<Datagram> datagramsToDevice, datagramsToController;
    std::vector<bb::Bytes> sentFrames, sentDatagrams;
    bool socketsOpen = false, clientBound = false;
    std::deque<DeviceEnd> ends;
    std::deque<pnsim::DeviceModel> devices;
    pnsim::PcapEthernet pcap;
    Millis now{0};
};

}  // namespace holvast::test
