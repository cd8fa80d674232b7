// IcmpPinger sends one ICMP echo request to an IPv4 host and reports, without
// blocking the caller's thread, whether a reply came and how long it took.
//
// It opens an ICMP datagram ("ping") socket, which unprivileged users may use when
// net.ipv4.ping_group_range admits their group, and falls back to a raw ICMP
// socket (needs CAP_NET_RAW). When neither opens, the result carries the reason.
#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QString>

#include <cstdint>
#include <memory>

class QSocketNotifier;
class QTimer;

namespace bb {

struct PingResult {
    bool ok = false;   // a matching echo reply arrived in time
    int rttMs = 0;     // milliseconds from send to reply
    QString error;     // why no request could be sent; empty for a plain "no reply"
};

class IcmpPinger : public QObject {
    Q_OBJECT
public:
    enum class Mode { Auto, DatagramOnly, RawOnly };

    explicit IcmpPinger(QObject* parent = nullptr);
    ~IcmpPinger() override;

    void setMode(Mode mode) { m_mode = mode; }
    // Sends one echo request to a dotted IPv4 address; `finished` follows exactly
    // once, from the event loop. A text that is no dotted address gets no reply.
    // A ping while one is running is refused with an error result.
    void ping(const QString& host, const QByteArray& payload, int timeoutMs);
    bool busy() const { return m_fd >= 0; }

    // 32 data bytes: 00 01 02, then zeros.
    static QByteArray standardPayload();

signals:
    void finished(const bb::PingResult& result);

private:
    int openSocket(QString* error);
    void onReadable();
    // Releases the socket and emits `finished`; called from the event loop only.
    void finish(const PingResult& result);
    // Emits `finished` from the event loop, for outcomes known inside ping().
    void finishLater(const PingResult& result);
    // Closes the socket and stops the notifier and the timeout.
    void release();

    Mode m_mode = Mode::Auto;
    int m_fd = -1;
    bool m_raw = false;
    std::uint32_t m_target = 0;  // host byte order
    std::uint16_t m_identifier = 0;
    std::uint16_t m_sequence = 0;
    QElapsedTimer m_clock;
    std::unique_ptr<QSocketNotifier> m_notifier;
    QTimer* m_timeout = nullptr;
};

}  // namespace bb

Q_DECLARE_METATYPE(bb::PingResult)
