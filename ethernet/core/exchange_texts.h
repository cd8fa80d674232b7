// Every fixed text Vanmir writes to its "Info" log and its status bar, in one
// place, with the formatting of socket handles and peer addresses.
#pragma once

#include <cstdint>
#include <string>

namespace vanmir::texts {

inline constexpr const char* kServerStarted = "Server started";
inline constexpr const char* kErrorStartingServer = "Error starting server";
inline constexpr const char* kUdpServerStarted = "UDP-Server started";
inline constexpr const char* kClientConnected = "Client Connected";
inline constexpr const char* kErrorConnecting = "Error Connecting";
inline constexpr const char* kErrorDisconnectingClient = "Error disconnecting Client";
inline constexpr const char* kErrorStoppingServer = "Error stopping the Server";
inline constexpr const char* kServerStopped = "Server stopped";
inline constexpr const char* kErrorDisconnecting = "Error Disconnecting";
inline constexpr const char* kUdpServerStopped = "UDP-Server stopped";
inline constexpr const char* kClientDisconnected = "Client Disonnected";

// Status bar panel 2.
inline constexpr const char* kPanelInitialize = " initialize ";
inline constexpr const char* kPanelConnected = "Conn.";
inline constexpr const char* kPanelIdle = " --- ";
inline constexpr const char* kPanelEthernet = " Ethernet";

// "0000000C": a socket handle as eight upper-case hex digits.
std::string HandleText(std::intptr_t handle);
// "New Client: 0000000C"
std::string NewClientLine(std::intptr_t handle);
// "127.0.0.1:50123"
std::string PeerLine(std::uint32_t ipv4HostOrder, std::uint16_t port);
// "Socket:0000000C closed"
std::string SocketClosedLine(std::intptr_t handle);
// "Senddatalength: 12"
std::string SendDataLengthText(std::size_t length);
// " V2.4.0"
std::string VersionPanelText(const std::string& version);

}  // namespace vanmir::texts
