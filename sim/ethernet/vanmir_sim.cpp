// vanmir-sim: the loopback echo peer Vanmir talks to in tests and in the demo.
// It listens for TCP and binds UDP on one port (default 2000, 127.0.0.1 only) and
// sends back every chunk and datagram it gets. `--burst N` greets every new TCP
// client with N pattern bytes at once. On start it prints `listening;tcp;PORT`
// and `listening;udp;PORT`, then `ready`, so a caller can use port 0.
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QNetworkDatagram>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUdpSocket>

#include <cstdio>

namespace {

void say(const QByteArray& line)
{
    std::fprintf(stdout, "%s\n", line.constData());
    std::fflush(stdout);
}

QByteArray pattern(int n)
{
    QByteArray b(n, '\0');
    for (int i = 0; i < n; ++i)
        b[i] = static_cast<char>(i % 251);
    return b;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser p;
    p.setApplicationDescription("Loopback TCP/UDP echo peer for Vanmir");
    p.addHelpOption();
    p.addOption({"port", "Port for TCP and UDP (0 = any free one).", "PORT", "2000"});
    p.addOption({"tcp-only", "No UDP."});
    p.addOption({"udp-only", "No TCP."});
    p.addOption({"burst", "Send N bytes to every new TCP client.", "N", "0"});
    p.addOption({"quiet", "Do not print traffic lines."});
    p.process(app);

    const quint16 port = static_cast<quint16>(p.value("port").toUInt());
    const int burst = p.value("burst").toInt();
    const bool quiet = p.isSet("quiet");

    QTcpServer server;
    if (!p.isSet("udp-only")) {
        if (!server.listen(QHostAddress::LocalHost, port)) {
            say("error;tcp;" + server.errorString().toUtf8());
            return 3;
        }
        say("listening;tcp;" + QByteArray::number(server.serverPort()));
        QObject::connect(&server, &QTcpServer::newConnection, [&] {
            while (QTcpSocket* c = server.nextPendingConnection()) {
                if (!quiet)
                    say("client;" + QByteArray::number(c->peerPort()));
                QObject::connect(c, &QTcpSocket::readyRead, c, [c, quiet] {
                    const QByteArray data = c->readAll();
                    if (!quiet)
                        say("tcp;" + QByteArray::number(data.size()) + ";" + data.toHex(' '));
                    c->write(data);
                });
                QObject::connect(c, &QTcpSocket::disconnected, c, &QObject::deleteLater);
                if (burst > 0)
                    c->write(pattern(burst));
            }
        });
    }

    QUdpSocket udp;
    if (!p.isSet("tcp-only")) {
        const quint16 udpPort = p.isSet("udp-only") || port != 0 ? port : server.serverPort();
        if (!udp.bind(QHostAddress::LocalHost, udpPort)) {
            say("error;udp;" + udp.errorString().toUtf8());
            return 3;
        }
        say("listening;udp;" + QByteArray::number(udp.localPort()));
        QObject::connect(&udp, &QUdpSocket::readyRead, [&] {
            while (udp.hasPendingDatagrams()) {
                const QNetworkDatagram d = udp.receiveDatagram();
                if (!quiet)
                    say("udp;" + QByteArray::number(d.data().size()) + ";" + d.data().toHex(' '));
                udp.writeDatagram(d.data(), d.senderAddress(), static_cast<quint16>(d.senderPort()));
            }
        });
    }
    say("ready");
    return app.exec();
}
