#pragma once
// The local bus that carries window messages between the processes of one
// machine root (see window.h for what travels on it).
//
// Each process that uses window messages binds one Unix-domain datagram
// socket in the run folder, named bus-<pid>-<nonce>.sock; the nonce keeps a
// dead process's file apart from a later process with the same id, so a file
// whose socket refuses connections is stale and is removed. One reader
// thread per process receives datagrams, takes the sender's credentials
// (SCM_CREDENTIALS) and drops, with a trace, any from another user.
//
// A datagram is a fixed header of little-endian fields and a body. A body
// larger than fits a datagram travels in a sealed memory file passed along
// (SCM_RIGHTS); either way it is bounded by kBodyLimit.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/win/wintypes.h"

namespace quor::win::bus {

inline constexpr std::size_t kBodyLimit = (1u << 20) + 4096;  // a 1 MB WM_COPYDATA record and its framing

enum class Kind : std::uint8_t {
    post = 1,            // a posted message for one window
    send = 2,            // a sent message for one window; a reply follows
    broadcast_post = 3,  // a posted message for every top-level window of the process
    broadcast_send = 4,  // a sent message for every top-level window; one reply follows
    find = 5,            // FindWindow: the body holds class and title; a reply follows
    reply = 6,           // the answer to send, broadcast_send or find
};

struct Datagram {
    Kind kind = Kind::post;
    bool query = false;      // broadcast: BROADCAST_QUERY_DENY counts as a refusal
    bool delivered = false;  // reply: a window procedure ran (find: a window matched)
    bool denied = false;     // reply: a window refused a query
    std::uint64_t call_id = 0;
    std::uint64_t window = 0;  // target HWND (find reply: the window found)
    std::uint32_t message = 0;
    std::uint64_t wparam = 0;
    std::int64_t lparam = 0;
    std::int64_t result = 0;  // reply: the window procedure's LRESULT
    std::vector<BYTE> body;
};

// The header and inline body of a datagram; the body alone when it must go
// in a memory file (`body_in_file`).
struct Encoded {
    std::vector<BYTE> bytes;
    bool body_in_file = false;
};
Encoded encode(const Datagram& datagram);

// Reads a received datagram; `file_body` is the body read from a passed
// memory file, if one came. None for anything malformed.
std::optional<Datagram> decode(std::span<const BYTE> bytes, const std::vector<BYTE>* file_body);

// Where a datagram came from: its sender's process and bound address.
struct Sender {
    DWORD pid = 0;
    std::string address;
};

using Handler = std::function<void(Datagram, const Sender&)>;

// The bus of the current machine root, started on first use; `handler` gets
// every accepted datagram on the reader thread and must not block. A change
// of machine root (tests) starts a new bus there.
class Bus {
public:
    static std::shared_ptr<Bus> current(const Handler& handler);
    virtual ~Bus() = default;

    // To the process `pid`; false when it has no live socket on the bus.
    virtual bool send_to_process(DWORD pid, const Datagram& datagram) = 0;
    // The sockets of the other processes on the bus.
    virtual std::vector<std::string> others() const = 0;
    // To a socket (one of others(), or a sender's address); false when no
    // process holds it any more.
    virtual bool send_to_address(const std::string& address, const Datagram& datagram) = 0;
    // This process's socket.
    virtual std::filesystem::path address() const = 0;
};

}  // namespace quor::win::bus
