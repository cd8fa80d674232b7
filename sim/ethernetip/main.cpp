// gristel-sim command line: the adapter's address, assemblies, sizes and behaviour.
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTimer>

#include <algorithm>
#include <cstdio>

#include "ethernetip/core/encap_requests.h"
#include "common/core/ipv4_text.h"
#include "sim/ethernetip/adapter_sim.h"

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser p;
    p.setApplicationDescription("EtherNet/IP adapter simulator for Gristel");
    p.addHelpOption();
    const QCommandLineOption address("address", "IPv4 address to listen on (default 127.0.0.2).", "IP", "127.0.0.2");
    const QCommandLineOption multicast("multicast", "T->O multicast group (default: from the address).", "IP");
    const QCommandLineOption otPoint("ot-point", "O->T (output) assembly instance.", "N", "100");
    const QCommandLineOption toPoint("to-point", "T->O (input) assembly instance.", "N", "101");
    const QCommandLineOption configPoint("config-point", "Configuration assembly instance.", "N", "1");
    const QCommandLineOption otSize("ot-size", "O->T data size in bytes.", "N", "8");
    const QCommandLineOption toSize("to-size", "T->O data size in bytes.", "N", "8");
    const QCommandLineOption name("product-name", "Identity product name.", "TEXT", "Busbench ENIP adapter");
    const QCommandLineOption vendor("vendor-id", "Identity vendor ID.", "N", "1");
    const QCommandLineOption productCode("product-code", "Identity product code.", "N", "2222");
    const QCommandLineOption revision("revision", "Identity revision, major.minor.", "MAJOR.MINOR", "1.1");
    const QCommandLineOption silent("silent-after", "Stop producing inputs after N frames.", "N", "-1");
    const QCommandLineOption noReply("no-forward-open-reply", "Never answer a Forward Open.");
    const QCommandLineOption echoIds("echo-connection-ids",
                                     "Answer the Forward Open with the scanner's connection IDs (default: own IDs).");
    const QCommandLineOption toOnly("to-sockaddr-only", "Forward Open reply with the T->O socket-address item alone.");
    const QCommandLineOption firstSeq("first-sequence", "CIP sequence count of the first input frame.", "N", "1");
    const QCommandLineOption early("early-input",
                                   "Send one unicast input frame to the scanner before the Forward Open reply.");
    const QCommandLineOption inputFrom("input-from", "Hostile: send the input frames from this IPv4 address.", "IP");
    const QCommandLineOption inputId("input-connection-id",
                                     "Hostile: input frames carry this connection ID, not the one the reply named.", "N");
    const QCommandLineOption lateReply("late-reply-ms",
                                       "Hostile: hold the first SendRRData reply this long; later replies follow it.", "MS");
    const QCommandLineOption junk("junk-every", "Hostile: after a Forward Open, a junk datagram to the scanner every MS.",
                                  "MS");
    const QCommandLineOption forSeconds("for", "Exit after this many seconds (default: run until killed).", "S", "0");
    p.addOptions({address, multicast, otPoint, toPoint, configPoint, otSize, toSize, name, vendor, productCode, revision,
                  silent, noReply, echoIds,
                  toOnly, firstSeq, early, inputFrom, inputId, lateReply, junk, forSeconds});
    p.process(app);

    AdapterConfig c;
    c.address = QHostAddress(p.value(address));
    if (c.address.protocol() != QAbstractSocket::IPv4Protocol) {
        std::fprintf(stderr, "gristel-sim: --address needs an IPv4 address\n");
        return 2;
    }
    if (p.isSet(multicast))
        c.multicast = bb::IpToLong(p.value(multicast).toStdString());
    c.otPoint = std::uint8_t(p.value(otPoint).toUInt());
    c.toPoint = std::uint8_t(p.value(toPoint).toUInt());
    c.configPoint = std::uint8_t(p.value(configPoint).toUInt());
    c.otSize = std::uint16_t(qBound(1u, p.value(otSize).toUInt(), unsigned(gristel::kMaxOtSize)));
    c.toSize = std::uint16_t(qBound(1u, p.value(toSize).toUInt(), unsigned(gristel::kMaxTtSize)));
    c.productName = p.value(name).toLatin1().left(200);
    c.vendorId = std::uint16_t(p.value(vendor).toUInt());
    c.productCode = std::uint16_t(p.value(productCode).toUInt());
    const QStringList rev = p.value(revision).split('.');
    c.majorRevision = std::uint8_t(rev.value(0).toUInt());
    c.minorRevision = std::uint8_t(rev.value(1).toUInt());
    c.silentAfter = p.value(silent).toInt();
    c.answerForwardOpen = !p.isSet(noReply);
    c.echoConnectionIds = p.isSet(echoIds);
    c.toSockaddrOnly = p.isSet(toOnly);
    c.firstSequence = std::uint16_t(p.value(firstSeq).toUInt());
    c.earlyInput = p.isSet(early);
    if (p.isSet(inputFrom)) {
        c.inputFrom = QHostAddress(p.value(inputFrom));
        if (c.inputFrom.protocol() != QAbstractSocket::IPv4Protocol) {
            std::fprintf(stderr, "gristel-sim: --input-from needs an IPv4 address\n");
            return 2;
        }
    }
    if (p.isSet(inputId))
        c.inputConnectionId = std::uint32_t(p.value(inputId).toUInt());
    c.lateReplyMs = std::clamp(p.value(lateReply).toInt(), 0, 60000);
    c.junkEveryMs = std::clamp(p.value(junk).toInt(), 0, 60000);

    AdapterSim sim(c);
    if (!sim.start())
        return 3;
    const double seconds = p.value(forSeconds).toDouble();
    if (seconds > 0)
        QTimer::singleShot(int(seconds * 1000), &app, &QCoreApplication::quit);
    return app.exec();
}
