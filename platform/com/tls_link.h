#pragma once
// Network links under TLS (platform/tls/tls_engine.h says how they are
// keyed), through the TLS engine module, loaded the first time a link needs
// it: a process that makes no network link never maps OpenSSL.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/com/rpc_channel.h"
#include "platform/tls/tls_engine.h"

namespace quor::com::rpc {

using Io = tls::Io;

// A link that needs TLS where the TLS module cannot be loaded.
inline constexpr HRESULT kTlsUnavailable = HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND);
// Why the TLS module cannot be loaded (the module and the loader's reason);
// empty once it is.
const std::string& tls_unavailable();

Io tls_read(Tls& tls, std::uint8_t* data, std::size_t size, std::size_t* got);
Io tls_write(Tls& tls, const std::uint8_t* data, std::size_t size, std::size_t* sent);
bool tls_pending(const Tls& tls);
// Whether the socket's last read took all there was (less than asked for,
// or nothing): then what arrives next makes the socket readable again.
bool tls_drained(const Tls& tls);
void tls_free(Tls* tls);

// The client's handshake on the connected `fd`, within `bound_ms`: the
// stream on success (it owns `fd` then). E_ACCESSDENIED when the server
// did not prove the secret or refused the client's (also when the client
// has none, `secret` empty); RPC_E_CALL_FAILED when it timed out;
// RPC_S_SERVER_TOO_BUSY (as an HRESULT) when the server closed without a
// word, as it does when every handshake slot is taken; kTlsUnavailable when
// the TLS module cannot be loaded (tls_unavailable() says why); E_FAIL when
// TLS cannot be set up otherwise. `fd` stays the caller's on failure.
std::unique_ptr<Stream> tls_connect(int fd, const std::string& secret, DWORD bound_ms, HRESULT* result);

// The server's side, one per listener.
class TlsServer {
public:
    // False when OpenSSL cannot be set up (its module missing, say).
    bool init(const std::string& secret);
    TlsServer() = default;
    TlsServer(const TlsServer&) = delete;
    TlsServer& operator=(const TlsServer&) = delete;
    ~TlsServer();
    // The handshake on the accepted `fd` within `bound_ms`; the stream on
    // success (it owns `fd` then), else null with why in `refusal` (never
    // the secret), and `fd` stays the caller's.
    std::unique_ptr<Stream> accept(int fd, DWORD bound_ms, std::string* refusal) const;

private:
    tls::Server* server_ = nullptr;
};

}  // namespace quor::com::rpc
