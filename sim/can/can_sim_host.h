// The converter simulator as a process: one end of a serial line (the master side of
// a pseudo-terminal pair, or a serial device) carrying the converter frame, the bus
// with its nodes, the timer that serves their deadlines, and the optional capture.
//
// All protocol work is in the core (core/); this class only moves bytes between the
// line and the converter station, reads the clock, and writes the capture file.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QSocketNotifier>
#include <QString>
#include <QTimer>

#include <cstdio>
#include <memory>
#include <vector>

#include "sim/can/core/can_bus.h"
#include "sim/can/core/canopen_node.h"
#include "sim/can/core/converter_station.h"
#include "sim/can/core/devicenet_slave.h"

namespace cansim {

struct HostOptions {
    ConverterOptions converter;
    std::vector<CanopenNodeOptions> nodes;
    std::vector<DeviceNetSlaveOptions> devicenetSlaves;
    DeviceNetSlaveMode devicenetMode = DeviceNetSlaveMode::Answering;
    bool verbose = true;  // every bus frame and line fault to stderr
};

class CanSimHost : public QObject {
    Q_OBJECT
public:
    explicit CanSimHost(HostOptions options, QObject* parent = nullptr);
    ~CanSimHost() override;

    // A fresh pseudo-terminal pair; returns the path the tool should open, or empty.
    QString openPseudoTerminal();
    // An existing serial device, set to 38400 8N1 without flow control.
    bool openDevice(const QString& path, QString* error);
    // Every frame on the bus from now on goes into a pcap file (link type 227).
    bool openCapture(const QString& path, QString* error);
    // Switches the bus on: the nodes send their boot-up messages.
    void start();
    // Commands for the DeviceNet slaves read line by line from standard input:
    // "silent", "answer", "allocate-only" (the mode of every slave) and "dupmac"
    // (each slave sends a Duplicate MAC ID check message).
    void listenToStdin();

private:
    Millis now() const { return Millis(m_clock.elapsed()); }
    void attachLine(int fd);
    void readLine();
    void service();
    void flushLine();
    void onBusFrame(const TCANMessage& msg, const CanStation* from);
    void readStdin();

    HostOptions m_options;
    CanBus m_bus;
    ConverterStation m_converter;
    std::vector<std::unique_ptr<CanopenNode>> m_nodes;
    std::vector<std::unique_ptr<DeviceNetSlave>> m_devicenetSlaves;
    std::unique_ptr<QSocketNotifier> m_stdinNotifier;
    QByteArray m_stdinLine;
    QElapsedTimer m_clock;
    QTimer m_timer;
    int m_fd = -1;
    int m_slave = -1;  // held open so the line survives the tool closing and reopening it
    std::unique_ptr<QSocketNotifier> m_readNotifier;
    std::unique_ptr<QSocketNotifier> m_writeNotifier;
    QByteArray m_outQueue;
    std::FILE* m_capture = nullptr;
};

}  // namespace cansim
