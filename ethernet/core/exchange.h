// The state of Vanmir's socket exchange, without the sockets: the connected flag,
// the client table and the "Info" log lines of every Start, Stop and socket event.
// The transport layer performs the socket calls and reports their outcome here; the
// observer hears the log lines, the connected flag and how each Start and Stop
// ended. How a window shows them (a caption colour, a panel text) is its own choice.
#pragma once

#include "ethernet/core/client_table.h"
#include "ethernet/core/ethernet_settings.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vanmir {

// How a Start or Stop ended, as far as the operator is told: a Start that failed,
// a TCP client's connection standing, a socket closed by Stop. A server's or UDP
// socket's successful Start and a client accepted by a server report none.
enum class StartStopOutcome { StartFailed, ClientConnected, Stopped };

class ExchangeObserver {
public:
    virtual ~ExchangeObserver() = default;
    virtual void logLine(const std::string& line) = 0;
    virtual void connectedChanged(bool connected) = 0;
    virtual void startStopOutcome(StartStopOutcome outcome) = 0;
};

class Exchange {
public:
    explicit Exchange(ExchangeObserver& observer) : m_observer(observer) {}

    bool connected() const { return m_connected; }
    const ClientTable& clients() const { return m_clients; }

    // Start, in the order the transport runs it.
    void startBegun();
    void serverStarted();
    void serverStartFailed();
    void udpStarted();
    void clientConnected();
    void clientConnectFailed();

    // A connection taken from the listening socket. Returns whether it was
    // registered (Send reaches it); a 17th client is accepted but not entered.
    bool accepted(std::intptr_t handle, std::uint32_t peerIpv4, std::uint16_t peerPort);
    // The peer ended a connection: the socket leaves the table; the transport
    // closes it next and then reports socketClosed.
    void closing(std::intptr_t handle);
    void socketClosed(std::intptr_t handle);

    // Stop. The server's registered clients are closed first (clientsToClose);
    // a failure there logs and the transport raises the error.
    std::vector<int> clientsToClose() const { return m_clients.registered(); }
    void clientCloseFailed();
    void serverStopped(bool listenerClosed);
    void socketStopped(Role role, bool closed);

    // The sockets a TCP server Send reaches, in table order.
    std::vector<int> sendTargets() const { return m_clients.registered(); }

private:
    void setConnected(bool connected);

    ExchangeObserver& m_observer;
    ClientTable m_clients;
    bool m_connected = false;
};

}  // namespace vanmir
