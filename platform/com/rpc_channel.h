#pragma once
// The transport of calls across processes: Unix-domain stream sockets in
// the machine root's run folder (<run>/com/), one listening socket per
// process that exports objects. Both ends check that the peer runs as the
// same user (SO_PEERCRED) and learn its process id.
//
// A message is framed as the 32-bit mark "QRPC" and a 32-bit length (both
// little-endian), then that many bytes, at most wire::kMaxMessage. Every
// read is bounded: a frame once begun must be complete within kFrameBound,
// and a write that the peer does not take within kFrameBound fails.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/com/hresult.h"
#include "platform/com/wire.h"

namespace quor::com::rpc {

inline constexpr DWORD kFrameBound = 10000;  // milliseconds

// The outcome of waiting for a message.
enum class Received { message, closed, timeout, bad };

// The folder of the listening sockets (<run>/com, private to the user).
std::string endpoint_folder();

// A listening socket at `path` (a stale socket there is replaced); -1 with
// the error in `result`.
int listen_at(const std::string& path, HRESULT* result);
// The next connection from a process of the same user; -1 when the listener
// was shut down. Connections of other users are closed unanswered.
int accept_peer(int listener, DWORD* peer_process);
// RPC_S_SERVER_UNAVAILABLE (as an HRESULT) when nothing answers at `path`
// or it is served by another user.
int connect_to(const std::string& path, DWORD* peer_process, HRESULT* result);

// Network links (remote access): a TCP listener on `address` (a numeric
// IPv4 or IPv6 address) and `port`; -1 with the error in `result`.
int listen_tcp(const std::string& address, WORD port, HRESULT* result);
// The next connection, with the peer's address as "host:port" for logs;
// -1 when the listener was shut down.
int accept_tcp(int listener, std::string* peer);
// Connects within kFrameBound; RPC_S_SERVER_UNAVAILABLE when nothing
// answers or the host is unknown.
int connect_tcp(const std::string& host, WORD port, HRESULT* result);

HRESULT send_message(int fd, const std::vector<std::uint8_t>& message);
// Waits up to `wait_ms` (INFINITE for no bound) for a message to begin.
Received receive_message(int fd, std::vector<std::uint8_t>& message, DWORD wait_ms);

void close_socket(int fd);
// Wakes a thread that waits on `fd`, without closing it.
void shut_down(int fd);

}  // namespace quor::com::rpc
