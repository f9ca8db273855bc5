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
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/com/hresult.h"
#include "platform/com/wire.h"

namespace quor::tls {
struct Session;
}

namespace quor::com::rpc {

inline constexpr DWORD kFrameBound = 10000;  // milliseconds
// What the streams of a process may hold together of frames in arrival
// beyond what one fill takes: room for four of the largest messages at
// once, however many connections send parts of frames.
inline constexpr std::size_t kFrameBudget = 4 * std::size_t{wire::kMaxMessage};

using Clock = std::chrono::steady_clock;

// Waits for `events` on `fd` until `deadline` (null: no bound); false on
// time-out or error, true on readiness or hang-up.
bool wait_for(int fd, short events, const Clock::time_point* deadline);

// The outcome of waiting for a message.
enum class Received { message, closed, timeout, bad };

// The folder of the listening sockets (<run>/com, private to the user).
std::string endpoint_folder();

// A listening socket at `path` (a stale socket there is replaced); -1 with
// the error in `result`.
int listen_at(const std::string& path, HRESULT* result);
// The next connection from a process of the same user; -1 when the listener
// was shut down or accept failed (errno says which, see AcceptFailures).
// Connections of other users are closed unanswered.
int accept_peer(int listener, DWORD* peer_process);
// RPC_S_SERVER_UNAVAILABLE (as an HRESULT) when nothing answers at `path`
// or it is served by another user.
int connect_to(const std::string& path, DWORD* peer_process, HRESULT* result);

// Network links (remote access): a TCP listener on `address` (a numeric
// IPv4 or IPv6 address) and `port`; -1 with the error in `result`.
int listen_tcp(const std::string& address, WORD port, HRESULT* result);
// The next connection, with the peer's address as "host:port" for logs;
// -1 when the listener was shut down or accept failed (errno says which).
int accept_tcp(int listener, std::string* peer);

// What a listening loop does when accept fails. A shortage (descriptors,
// buffers, memory) or a connection aborted on its way in passes: the loop
// pauses briefly and goes on, so that one bad moment does not end the
// service for good. Only a listener that was shut down ends it. The
// failures are told to `report` at most once per window, with how many
// there were; a line the report could not write (it may need a descriptor
// too) is tried again with the next failure or the next connection.
class AcceptFailures {
public:
    using Report = std::function<bool(const std::string& line)>;
    AcceptFailures(Report report, Clock::duration window, Clock::duration pause = std::chrono::milliseconds(100));
    // After accept gave -1 with `error`: false when the listener was shut
    // down; else the failure is noted, the pause taken, and true.
    bool retry(int error);
    // After a connection came: a failure not yet told is told now.
    void accepted();

private:
    void tell(Clock::time_point now);

    Report report_;
    Clock::duration window_;
    Clock::duration pause_;
    unsigned untold_ = 0;
    int last_error_ = 0;
    bool told_once_ = false;
    Clock::time_point told_at_{};
};
// Connects within kFrameBound; RPC_S_SERVER_UNAVAILABLE when nothing
// answers or the host is unknown.
int connect_tcp(const std::string& host, WORD port, HRESULT* result);

HRESULT send_message(int fd, const std::vector<std::uint8_t>& message);
// Waits up to `wait_ms` (INFINITE for no bound) for a message to begin;
// a frame larger than `max` is bad, and nothing is allocated for it.
Received receive_message(int fd, std::vector<std::uint8_t>& message, DWORD wait_ms,
                         std::size_t max = wire::kMaxMessage);

void close_socket(int fd);
// Wakes a thread that waits on `fd`, without closing it.
void shut_down(int fd);

// The host part of "host:port" (as accept_tcp gives it).
std::string host_of(const std::string& peer);

using Tls = tls::Session;

// Bytes in pages of their own, given back to the system when let go: what
// a large frame took is not kept by the allocator once the frame is gone.
class PageBuffer {
public:
    PageBuffer() = default;
    ~PageBuffer() { release(); }
    PageBuffer(const PageBuffer&) = delete;
    PageBuffer& operator=(const PageBuffer&) = delete;

    std::uint8_t* data() const { return data_; }
    std::size_t size() const { return size_; }
    // Grows to at least `size` bytes, keeping what it holds; false when
    // the system has no room.
    bool grow(std::size_t size);
    void release();

private:
    std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
};

// One end of a connection, over the bare socket or under TLS (tls_link.h):
// a frame goes out in one write, and what arrives is read into a buffer
// from which whole frames are taken. The socket is non-blocking; sends may
// come from any thread while one thread at a time reads.
class Stream {
public:
    explicit Stream(int fd);
    Stream(int fd, Tls* tls);  // takes over the TLS session too
    ~Stream();
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;

    int fd() const { return fd_; }
    // The TLS session, null over the bare socket.
    Tls* tls() const { return tls_; }
    // Sends one frame within kFrameBound; `before_wait`, if any, is called
    // once before it waits for the peer to take more.
    HRESULT send(const std::vector<std::uint8_t>& message, const std::function<void()>& before_wait = {});
    // Reads what has arrived, without waiting, up to a share that keeps
    // other connections served; false once the link has ended (closed,
    // broken or tampered with). Unless pending(), the socket was left
    // empty, so a reader woken only by new arrivals misses nothing.
    bool fill();
    // Whether more may have arrived than fill took, which the socket will
    // not announce again (a share that ran out; whole records that TLS
    // read ahead).
    bool pending() const;
    // The next whole frame of at most `max` bytes: message; timeout when
    // it has not all arrived; bad when its header is wrong or too large.
    Received next(std::vector<std::uint8_t>& message, std::size_t max);
    // Whether part of a frame has arrived and not the rest; when its first
    // bytes came, in `began`.
    bool unfinished(Clock::time_point* began) const;
    // Waits up to `wait_ms` for a whole frame (fill and next).
    Received receive(std::vector<std::uint8_t>& message, DWORD wait_ms, std::size_t max = wire::kMaxMessage);
    // Wakes whoever waits on the socket, without closing it.
    void shut_down();

private:
    bool fill_plain(std::size_t share);
    bool fill_tls(std::size_t share);
    // Room for `size` more bytes; null when the buffer may not grow so far.
    std::uint8_t* room(std::size_t size);
    // Takes what a buffer of `capacity` bytes needs from the budget shared
    // by all streams; false when the budget cannot give it.
    bool hold(std::size_t capacity);
    void release();
    void arrived(std::size_t size);

    int fd_;
    Tls* tls_ = nullptr;
    std::mutex write_lock_;               // one frame at a time
    std::vector<std::uint8_t> outgoing_;  // a frame for TLS, which writes one buffer
    PageBuffer in_;                       // what arrived and is not taken yet: [start_, end_)
    std::size_t start_ = 0;
    std::size_t end_ = 0;
    bool ended_ = false;
    bool more_ = false;
    std::size_t held_ = 0;       // taken from the shared budget
    Clock::time_point began_{};  // when the frame in arrival began
};

// What the buffers of all streams hold of frames larger than a share (see
// Stream::hold), against kFrameBudget.
std::size_t held_frame_bytes();

}  // namespace quor::com::rpc
