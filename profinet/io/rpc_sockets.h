// RpcSockets: the controller's two UDP sockets for PNIO-CM. The server socket
// (49157) sends every request and takes the responses; the client socket (34964)
// is bound once the device was found and takes the device's ApplicationReady
// request, whose response leaves from it again.
//
// Plain sockets with a QSocketNotifier each: the engine binds the client socket and
// sends from inside its calls (the identify-by-name answer that starts Connect is a
// raw frame), where a plain bind() or sendto() is one call with no signal behind it.
#pragma once

#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "common/core/bytes.h"
#include "profinet/core/controller_engine.h"

class QSocketNotifier;

namespace holvast {

class RpcSockets : public QObject {
    Q_OBJECT
public:
    using Receive = std::function<void(RpcSocket, bb::ByteSpan, std::uint32_t ip, std::uint16_t port)>;

    explicit RpcSockets(Receive receive, QObject* parent = nullptr);
    ~RpcSockets() override;

    // Both sockets, the server socket bound to 49157; the error text on failure.
    std::optional<std::string> open();
    bool bindClient();
    bool send(RpcSocket from, bb::ByteSpan datagram, std::uint32_t ip, std::uint16_t port);
    void close();
    bool isOpen() const { return m_server >= 0; }

private:
    void readAll(RpcSocket which);

    Receive m_receive;
    int m_server = -1;
    int m_client = -1;
    std::unique_ptr<QSocketNotifier> m_serverNotifier;
    std::unique_ptr<QSocketNotifier> m_clientNotifier;
};

}  // namespace holvast
