// A PROFINET IO device as the gateway presents itself, for Holvast's tests and demo:
// it answers DCP (identify all and by name, set name and IP, signal, factory reset),
// accepts Connect and PrmEnd and then sends its ApplicationReady request from its
// own UDP port to the controller's 34964, exchanges RT class 1 frames (optionally
// 802.1Q-tagged) with its outputs echoed into its inputs, and on request raises a
// process alarm, falls silent, reports a module difference or refuses Connect.
//
// Engine shaped like the controller (no socket, no clock): frames and datagrams come
// in as calls, frames go to a FrameSink and datagrams to a DatagramSink, time passes
// with onTime(now) at nextDeadline(). A new Connect replaces any AR it holds.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/core/engine.h"
#include "profinet/core/pn_frame.h"
#include "profinet/core/rpc_frames.h"
#include "sim/profinet/core/gsdml_device.h"

namespace pnsim {

using bb::Millis;
using holvast::Mac;

class DatagramSink {
public:
    virtual void sendDatagram(bb::ByteSpan datagram, std::uint32_t dstIp, std::uint16_t dstPort,
                              std::uint16_t srcPort) = 0;

protected:
    ~DatagramSink() = default;
};

struct DeviceConfig {
    Mac mac{0x02, 0x00, 0x00, 0x0A, 0x0B, 0x0C};
    std::string name = "nexilus-pn";
    std::string typeOfStation = "NEXILUS-PN";
    std::uint32_t ip = 0;  // 0: no address yet
    std::uint32_t mask = 0;
    std::uint32_t gateway = 0;
    std::uint16_t vendorId = 0x002A;
    std::uint16_t deviceId = 0x0101;
    std::uint16_t controlPort = 49153;  // where the ApplicationReady request leaves
    std::uint16_t outputFrameId = 0xC001;
    bool tagged = false;  // 802.1Q tag on input and alarm frames
    bool deviceIdBlock = true;  // false: Identify answers carry no DeviceID block
    int cycleMs = 128;
    int appReadyDelayMs = 200;
    int watchdogMs = 1000;  // no output frame for this long ends the AR
    // With a GSDML the device is the one the file describes: it takes the AR the
    // controller asks for, reports a module difference against its modules (plugged,
    // or else whatever its access point allows where the controller expects it),
    // accepts the file's parameter records and echoes its outputs into its inputs,
    // concatenated in slot and subslot order.
    std::shared_ptr<const holvast::Gsdml> gsdml;
    PluggedModules plugged;
    Im0 im0{0x002A, "NEXILUS-PN", "SIM-0001"};
};

struct WrittenRecord {
    std::uint16_t slot = 0;
    std::uint16_t subslot = 0;
    std::uint16_t index = 0;
    bb::Bytes data;
    bool operator==(const WrittenRecord&) const = default;
};

class DeviceModel {
public:
    DeviceModel(bb::FrameSink& ethernet, DatagramSink& udp, DeviceConfig config);

    void onFrame(bb::ByteSpan frame, Millis now);
    // A datagram to this device's port `dstPort` from srcIp:srcPort.
    void onDatagram(bb::ByteSpan datagram, std::uint32_t srcIp, std::uint16_t srcPort, std::uint16_t dstPort,
                    Millis now);
    void onTime(Millis now);
    std::optional<Millis> nextDeadline() const;

    // What the operator of the simulator asks for.
    bool raiseAlarm(Millis now);  // false without a running AR or with an alarm open
    void setSilent(bool silent) { m_silent = silent; }
    void setModuleDiff(bool on) { m_moduleDiff = on; }
    void setConnectStatus(std::uint32_t pnioStatus) { m_connectStatus = pnioStatus; }
    // A nonzero BlockError refuses every Set IP (the address stays as it is).
    void setIpRefusal(std::uint8_t blockError) { m_ipRefusal = blockError; }

    const DeviceConfig& config() const { return m_config; }
    bool arRunning() const { return m_ar.state == ArState::Running; }
    bool arPresent() const { return m_ar.state != ArState::None; }
    bool alarmOpen() const { return m_alarmOpen; }
    bool alarmTransportAcked() const { return m_alarmTransportAcked; }
    int signals() const { return m_signals; }
    int factoryResets() const { return m_factoryResets; }
    std::uint16_t sessionKey() const { return m_ar.sessionKey; }
    bb::ByteSpan outputs() const { return {m_ar.outputs.data(), m_ar.outputLength}; }
    std::uint64_t outputFrames() const { return m_outputFrames; }
    const std::vector<WrittenRecord>& writtenRecords() const { return m_written; }
    int im0Reads() const { return m_im0Reads; }

private:
    enum class ArState { None, Connected, AwaitAppReadyResponse, Running };
    struct Ar {
        ArState state = ArState::None;
        holvast::Uuid arUuid;
        holvast::Uuid initiatorObject;
        std::uint16_t sessionKey = 0;
        Mac controllerMac{};
        std::uint32_t controllerIp = 0;
        std::uint16_t inputLength = 0;
        std::uint16_t outputLength = 0;
        std::uint16_t inputFrameId = holvast::kFrameIdInput;
        std::uint16_t controllerAlarmRef = 0;
        std::uint32_t inputModule = 0, inputSubmodule = 0, outputModule = 0, outputSubmodule = 0;
        std::array<std::uint8_t, 512> outputs{};
        std::uint16_t cycleCounter = 0;
        std::shared_ptr<const holvast::ArLayout> layout;  // with a GSDML
    };

    void onDcp(std::uint16_t frameId, const Mac& from, bb::ByteSpan dcp);
    void identifyResponse(const Mac& to, std::uint32_t xid);
    void onConnect(const holvast::RpcPacket& p, std::uint32_t srcIp, std::uint16_t srcPort);
    void onControl(const holvast::RpcPacket& p, std::uint32_t srcIp, std::uint16_t srcPort, Millis now);
    void onAppReadyResponse(const holvast::RpcPacket& p);
    void onRecord(const holvast::RpcPacket& p, std::uint32_t srcIp, std::uint16_t srcPort);
    void sendAppReady();
    void sendInput();
    void onAlarmFrame(bb::ByteSpan payload);

    bb::FrameSink& m_eth;
    DatagramSink& m_udp;
    DeviceConfig m_config;
    Ar m_ar;
    holvast::FrameBuffer m_frame;
    std::array<std::uint8_t, holvast::kRpcBufferSize> m_rpc{};
    bool m_silent = false;
    bool m_moduleDiff = false;
    std::uint32_t m_connectStatus = 0;
    std::uint8_t m_ipRefusal = 0;
    bb::Deadline m_nextInput;
    bb::Deadline m_appReadyAt;
    bb::Deadline m_watchdog;
    Millis m_lastOutput{0};
    std::uint32_t m_appReadySequence = 0;
    std::uint64_t m_outputFrames = 0;
    int m_signals = 0;
    std::vector<WrittenRecord> m_written;
    int m_im0Reads = 0;
    int m_factoryResets = 0;
    // RTA of the alarm CR, as the controller's
    std::uint16_t m_rtaSendSeq = 0xFFFF;
    std::uint16_t m_rtaSendSeqAcked = 0xFFFE;
    std::uint16_t m_rtaControllerSeq = 0xFFFE;
    bool m_alarmOpen = false;
    bool m_alarmTransportAcked = false;
};

}  // namespace pnsim
