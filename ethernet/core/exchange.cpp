#include "ethernet/core/exchange.h"

#include "ethernet/core/exchange_texts.h"

namespace vanmir {

void Exchange::setConnected(bool connected)
{
    m_connected = connected;
    m_observer.connectedChanged(connected);
}

void Exchange::startBegun() { setConnected(false); }

void Exchange::serverStarted()
{
    m_clients.clear();
    m_observer.logLine(texts::kServerStarted);
}

void Exchange::serverStartFailed()
{
    m_observer.logLine(texts::kErrorStartingServer);
    m_observer.startStopOutcome(StartStopOutcome::StartFailed);
}

void Exchange::udpStarted()
{
    m_observer.logLine(texts::kUdpServerStarted);
    setConnected(true);
}

void Exchange::clientConnected()
{
    m_observer.logLine(texts::kClientConnected);
    setConnected(true);
    m_observer.startStopOutcome(StartStopOutcome::ClientConnected);
}

void Exchange::clientConnectFailed()
{
    m_observer.logLine(texts::kErrorConnecting);
    m_observer.startStopOutcome(StartStopOutcome::StartFailed);
}

bool Exchange::accepted(std::intptr_t handle, std::uint32_t peerIpv4, std::uint16_t peerPort)
{
    if (!m_clients.add(static_cast<int>(handle)))
        return false;
    setConnected(true);
    m_observer.logLine(texts::NewClientLine(handle));
    m_observer.logLine(texts::PeerLine(peerIpv4, peerPort));
    return true;
}

void Exchange::closing(std::intptr_t handle)
{
    m_clients.remove(static_cast<int>(handle));
    if (m_clients.count() == 0)
        setConnected(false);
}

void Exchange::socketClosed(std::intptr_t handle) { m_observer.logLine(texts::SocketClosedLine(handle)); }

void Exchange::clientCloseFailed() { m_observer.logLine(texts::kErrorDisconnectingClient); }

void Exchange::serverStopped(bool listenerClosed)
{
    m_clients.clear();
    if (listenerClosed) {
        m_observer.startStopOutcome(StartStopOutcome::Stopped);
        m_observer.logLine(texts::kServerStopped);
    } else {
        m_observer.logLine(texts::kErrorStoppingServer);
    }
    setConnected(false);
}

void Exchange::socketStopped(Role role, bool closed)
{
    if (closed) {
        m_observer.logLine(role == Role::Udp ? texts::kUdpServerStopped : texts::kClientDisconnected);
        m_observer.startStopOutcome(StartStopOutcome::Stopped);
    } else {
        m_observer.logLine(texts::kErrorDisconnecting);
    }
    setConnected(false);
}

}  // namespace vanmir
