// can-sim: the RS-CAN-PC-Adapter with simulated CANopen nodes behind it.
//
//   can-sim [--device PATH] [--node HEX]... [--heartbeat-ms N] [--tpdo-ms N] [--sdo-toggle-fault]
//           [--eds FILE]
//           [--drop PERCENT] [--corrupt-every N] [--slow] [--pcap FILE] [--quiet]
//           [--dn-slave MAC[:PRODUCED[:CONSUMED]]]... [--dn-mode MODE] [--dn-no-echo] [--dn-strict]
//
// Without --device it opens a pseudo-terminal pair. Its first line on stdout is the
// device path the tool should open. Node-IDs are hexadecimal (1..7F), as the tools
// show them; --node may be repeated or given a comma-separated list. With DeviceNet
// slaves (MAC IDs in decimal, 0..63; sizes 0..250, default 8) there is no CANopen node
// unless one is asked for, and standard input takes the commands "silent", "answer",
// "allocate-only" and "dupmac".
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>

#include <csignal>
#include <cstdio>

#include "sim/can/can_sim_host.h"
#include "sim/can/eds_dictionary.h"

namespace {

void onSignal(int)
{
    QCoreApplication::quit();
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription("Simulated RS-CAN-PC-Adapter with CANopen nodes for Brisel");
    parser.addHelpOption();
    const QCommandLineOption device("device", "Serve an existing serial device instead of a pseudo-terminal.", "PATH");
    const QCommandLineOption node("node", "A CANopen node with this hexadecimal ID (default 1); repeat for more.", "HEX");
    const QCommandLineOption heartbeat("heartbeat-ms", "Heartbeat producer time, object 1017 (default 1000, 0 off).",
                                       "MS", "1000");
    const QCommandLineOption tpdo("tpdo-ms", "Send TPDO1 every MS while operational (default 0: on change only).",
                                  "MS", "0");
    const QCommandLineOption toggleFault("sdo-toggle-fault",
                                         "CANopen nodes answer upload segments with the wrong toggle bit.");
    const QCommandLineOption eds("eds", "CANopen nodes serve the object dictionary of this EDS or DCF.", "FILE");
    const QCommandLineOption drop("drop", "Lose this share of the frames for the tool.", "PERCENT", "0");
    const QCommandLineOption corrupt("corrupt-every", "Put a corrupted length byte before every Nth frame for the tool.",
                                     "N", "0");
    const QCommandLineOption slow("slow", "Pace the bytes for the tool as a 38400 bit/s line does.");
    const QCommandLineOption pcap("pcap", "Write every CAN frame on the bus to FILE (pcap, SocketCAN).", "FILE");
    const QCommandLineOption quiet("quiet", "Do not log frames to stderr.");
    const QCommandLineOption dnSlave("dn-slave", "A DeviceNet slave: MAC ID (decimal), produced and consumed size.",
                                     "MAC[:PRODUCED[:CONSUMED]]");
    const QCommandLineOption dnMode("dn-mode", "DeviceNet slaves start answering, silent or allocate-only.", "MODE",
                                    "answering");
    const QCommandLineOption dnNoEcho("dn-no-echo", "DeviceNet slaves do not echo their outputs into their inputs.");
    const QCommandLineOption dnStrict("dn-strict", "DeviceNet slaves refuse requests with trailing bytes.");
    parser.addOptions({device, node, heartbeat, tpdo, toggleFault, eds, drop, corrupt, slow, pcap, quiet, dnSlave, dnMode, dnNoEcho, dnStrict});
    parser.process(app);

    cansim::HostOptions o;
    o.verbose = !parser.isSet(quiet);
    o.converter.slowLine = parser.isSet(slow);
    bool ok = true;
    o.converter.dropPercent = parser.value(drop).toInt(&ok);
    if (!ok || o.converter.dropPercent < 0 || o.converter.dropPercent > 100) {
        std::fprintf(stderr, "can-sim: --drop takes 0 to 100\n");
        return 2;
    }
    o.converter.corruptEvery = parser.value(corrupt).toInt(&ok);
    if (!ok || o.converter.corruptEvery < 0) {
        std::fprintf(stderr, "can-sim: --corrupt-every takes a count\n");
        return 2;
    }
    const int heartbeatMs = parser.value(heartbeat).toInt(&ok);
    if (!ok || heartbeatMs < 0 || heartbeatMs > 0xFFFF) {
        std::fprintf(stderr, "can-sim: --heartbeat-ms takes 0 to 65535\n");
        return 2;
    }
    const int tpdoMs = parser.value(tpdo).toInt(&ok);
    if (!ok || tpdoMs < 0) {
        std::fprintf(stderr, "can-sim: --tpdo-ms takes a number of milliseconds\n");
        return 2;
    }
    for (const QString& text : parser.values(dnSlave)) {
        const QStringList parts = text.split(':');
        cansim::DeviceNetSlaveOptions d;
        bool good = parts.size() <= 3;
        const uint mac = parts.value(0).toUInt(&ok);
        good = good && ok && mac <= 63;
        const uint produced = parts.size() > 1 ? parts[1].toUInt(&ok) : 8;
        good = good && ok && produced <= 250;
        const uint consumed = parts.size() > 2 ? parts[2].toUInt(&ok) : 8;
        good = good && ok && consumed <= 250;
        for (const auto& other : o.devicenetSlaves)
            good = good && other.macId != mac;
        if (!good) {
            std::fprintf(stderr, "can-sim: --dn-slave %s: MAC 0..63 once, sizes 0..250\n", qPrintable(text));
            return 2;
        }
        d.macId = static_cast<std::uint8_t>(mac);
        d.producedSize = static_cast<std::uint8_t>(produced);
        d.consumedSize = static_cast<std::uint8_t>(consumed);
        d.echoOutputs = !parser.isSet(dnNoEcho);
        d.strictRequestLength = parser.isSet(dnStrict);
        o.devicenetSlaves.push_back(d);
    }
    const QString mode = parser.value(dnMode);
    if (mode == "silent")
        o.devicenetMode = cansim::DeviceNetSlaveMode::Silent;
    else if (mode == "allocate-only")
        o.devicenetMode = cansim::DeviceNetSlaveMode::AllocateOnly;
    else if (mode != "answering") {
        std::fprintf(stderr, "can-sim: --dn-mode takes answering, silent or allocate-only\n");
        return 2;
    }
    QStringList ids = parser.values(node).join(',').split(',', Qt::SkipEmptyParts);
    if (ids.isEmpty() && o.devicenetSlaves.empty())
        ids << "1";
    for (const QString& text : ids) {
        const uint id = text.trimmed().toUInt(&ok, 16);
        if (!ok || id < 1 || id > 0x7F) {
            std::fprintf(stderr, "can-sim: node ID %s is not 1 to 7F\n", qPrintable(text));
            return 2;
        }
        for (const auto& other : o.nodes) {
            if (other.nodeId == id) {
                std::fprintf(stderr, "can-sim: node ID %s given twice\n", qPrintable(text));
                return 2;
            }
        }
        o.nodes.push_back({static_cast<std::uint8_t>(id), static_cast<std::uint16_t>(heartbeatMs),
                           static_cast<std::uint32_t>(tpdoMs), parser.isSet(toggleFault)});
    }
    if (parser.isSet(eds)) {
        QFile file(parser.value(eds));
        if (!file.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "can-sim: cannot read %s: %s\n", qPrintable(file.fileName()),
                         qPrintable(file.errorString()));
            return 2;
        }
        const std::string text = file.readAll().toStdString();
        for (cansim::CanopenNodeOptions& n : o.nodes) {
            std::string error;
            auto dictionary = cansim::dictionaryFromEds(text, n.nodeId, &error);
            if (!dictionary) {
                std::fprintf(stderr, "can-sim: %s: %s\n", qPrintable(file.fileName()), error.c_str());
                return 2;
            }
            n.dictionary = std::move(*dictionary);
        }
    }

    cansim::CanSimHost host(o);
    QString error;
    if (parser.isSet(pcap) && !host.openCapture(parser.value(pcap), &error)) {
        std::fprintf(stderr, "can-sim: cannot write %s: %s\n", qPrintable(parser.value(pcap)), qPrintable(error));
        return 3;
    }
    QString path;
    if (parser.isSet(device)) {
        path = parser.value(device);
        if (!host.openDevice(path, &error)) {
            std::fprintf(stderr, "can-sim: cannot open %s: %s\n", qPrintable(path), qPrintable(error));
            return 3;
        }
    } else {
        path = host.openPseudoTerminal();
        if (path.isEmpty()) {
            std::perror("can-sim: openpty");
            return 3;
        }
    }
    std::signal(SIGTERM, onSignal);
    std::signal(SIGINT, onSignal);
    std::printf("%s\n", qPrintable(path));
    std::fflush(stdout);
    host.start();
    if (!o.devicenetSlaves.empty())
        host.listenToStdin();
    return app.exec();
}
