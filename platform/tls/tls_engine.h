#pragma once
// TLS 1.3 (OpenSSL) for network links, keyed by the machine's shared secret
// as an external pre-shared key: the handshake is PSK with (EC)DHE only, so
// each end proves the secret to the other without sending it, every link
// has keys of its own, and every record is encrypted and authenticated.
// Neither end has or accepts a certificate: without the secret there is no
// handshake. Session tickets and early data are off, so nothing recorded
// can be played back.
//
// The engine is a module of its own, which the object model loads when a
// network link first needs it (platform/com/tls_link.h): a process that
// makes none never maps OpenSSL, nor pays for its relocations.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

namespace quor::tls {

using Clock = std::chrono::steady_clock;

// How a read or write of a session went: done, or it must wait for the
// socket (readable or writable), or the link has ended.
enum class Io { done, want_read, want_write, ended };

// Why a client's handshake made no session: it could not be set up; it did
// not finish in time; the server did not prove the secret or refused the
// client's; the server closed without a word (every handshake slot taken);
// what one end sent the other did not read as TLS (damaged on the way).
enum class Refusal { none, failed, timed_out, denied, unheard, garbled };

struct Session;
struct Server;

// Waits for `events` on `fd` until `deadline`; false on time-out or error.
using Wait = bool (*)(int fd, short events, const Clock::time_point* deadline);

struct Engine {
    Io (*read)(Session& session, std::uint8_t* data, std::size_t size, std::size_t* got);
    Io (*write)(Session& session, const std::uint8_t* data, std::size_t size, std::size_t* sent);
    bool (*pending)(const Session& session);
    // Whether the socket's last read took all there was (less than asked
    // for, or nothing): then what arrives next makes the socket readable again.
    bool (*drained)(const Session& session);
    void (*free)(Session* session);
    // The client's handshake on the connected `fd` within `bound_ms` (no
    // secret: the server cannot accept it); the session, which then owns
    // `fd`, or null with why in `refusal`.
    Session* (*connect)(int fd, const std::string& secret, std::uint32_t bound_ms, Wait wait, Refusal* refusal);
    // A listener's keyed context, or null when OpenSSL cannot be set up.
    Server* (*new_server)(const std::string& secret);
    void (*free_server)(Server* server);
    // The server's handshake on the accepted `fd`; the session, or null with
    // why in `refusal` (never the secret).
    Session* (*accept)(const Server& server, int fd, std::uint32_t bound_ms, Wait wait, std::string* refusal);
};

}  // namespace quor::tls

// The module's one entry point.
extern "C" const quor::tls::Engine* quor_tls_engine();
