// Thin wrappers over the POSIX socket calls Vanmir uses. Every socket is
// non-blocking and IPv4; each call returns its result and leaves errno's value in
// `err` on failure, so callers can show the system's text for it. No Qt here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vanmir::io {

std::string SystemErrorText(int err);
// An errno value that only means "not now" (EAGAIN, EWOULDBLOCK, EINTR): the call
// is tried again at the next readiness event.
bool IsTransient(int err);

// socket + bind(0.0.0.0:port) + listen(backlog). Returns the socket or -1.
int OpenTcpListener(std::uint16_t port, int backlog, int* err);
// socket + bind(0.0.0.0:port); SO_BROADCAST is set afterwards by SetBroadcast.
int OpenUdp(std::uint16_t port, int* err);
bool SetBroadcast(int fd, int* err);
// Starts a non-blocking connect. Returns the socket (connected or in progress:
// see *inProgress) or -1.
int BeginTcpConnect(std::uint32_t ipv4, std::uint16_t port, bool* inProgress, int* err);
// The outcome of a connect that was in progress (0 = connected).
int PendingConnectError(int fd);
// Takes one connection from the listener. Returns the new socket or -1.
int AcceptClient(int listenFd, std::uint32_t* peerIpv4, std::uint16_t* peerPort, int* err);

enum class ReadStatus { Data, EndOfStream, WouldBlock, Error };
// One recv of at most `cap` bytes.
ReadStatus ReceiveChunk(int fd, std::uint8_t* buf, std::size_t cap, std::size_t* got, int* err);
// One datagram. *realLength is its length on the wire even when it was longer than
// `cap` (the copy is cut to `cap`). With the drop count on (EnableDropCount) and
// `dropCount` given, *dropCount is the kernel's count of datagrams this socket had
// to drop since it was opened (a 32-bit counter that wraps), as it stood when this
// datagram was queued; it is left alone when the datagram carries none.
ReadStatus ReceiveDatagram(int fd, std::uint8_t* buf, std::size_t cap, std::size_t* got, std::size_t* realLength,
                           int* err, std::uint32_t* dropCount = nullptr);

// Asks for a receive buffer of `bytes` and returns what the system granted (the
// kernel's own figure, which counts its bookkeeping too), or -1.
int SetReceiveBuffer(int fd, int bytes, int* err);
// Has every received datagram carry the socket's drop count (SO_RXQ_OVFL).
bool EnableDropCount(int fd, int* err);

// One send; never raises SIGPIPE. Returns bytes sent or -1.
long SendBytes(int fd, const std::uint8_t* data, std::size_t size, int* err);
long SendDatagram(int fd, const std::uint8_t* data, std::size_t size, std::uint32_t ipv4, std::uint16_t port,
                  int* err);

bool CloseSocket(int fd, int* err);
// The locally bound port (host order), 0 on failure.
std::uint16_t LocalPort(int fd);

}  // namespace vanmir::io
