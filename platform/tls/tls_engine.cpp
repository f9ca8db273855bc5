#include "platform/tls/tls_engine.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/ssl.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <iterator>
#include <memory>
#include <mutex>

namespace quor::tls {

struct Session {
    SSL* ssl = nullptr;
    mutable std::mutex lock;  // a session is not for two threads at once
    bool drained = false;     // the socket's last read took less than asked for
    bool heard = false;       // the peer has sent something
};

namespace {

// What both ends name the key by, and what the secret is turned into it with.
constexpr char kIdentity[] = "quor remote access";
constexpr char kKeyInfo[] = "quor remote access tls 1.3 psk";
constexpr char kSuites[] = "TLS_AES_128_GCM_SHA256:TLS_CHACHA20_POLY1305_SHA256";
constexpr unsigned char kSessionSuite[] = {0x13, 0x01};  // TLS_AES_128_GCM_SHA256: its hash serves both

using Key = std::array<unsigned char, 32>;

// The workers of a link may still be reading and writing when the process
// ends; OpenSSL's own clean-up at exit would free their state under them.
// Its state goes with the process instead. Called before any other use.
void keep_openssl_to_the_end() {
    static const bool initialised = OPENSSL_init_ssl(OPENSSL_INIT_NO_ATEXIT, nullptr) == 1;
    (void)initialised;
}

// HKDF-SHA256 of the secret: a key of the hash's size, whatever the length of the secret.
bool derive_key(const std::string& secret, Key* key) {
    EVP_PKEY_CTX* context = EVP_PKEY_CTX_new_id(EVP_PKEY_HKDF, nullptr);
    std::size_t size = key->size();
    const bool derived =
        context && EVP_PKEY_derive_init(context) > 0 && EVP_PKEY_CTX_set_hkdf_md(context, EVP_sha256()) > 0 &&
        EVP_PKEY_CTX_set1_hkdf_key(context, reinterpret_cast<const unsigned char*>(secret.data()),
                                   static_cast<int>(secret.size())) > 0 &&
        EVP_PKEY_CTX_add1_hkdf_info(context, reinterpret_cast<const unsigned char*>(kKeyInfo),
                                    sizeof kKeyInfo - 1) > 0 &&
        EVP_PKEY_derive(context, key->data(), &size) > 0 && size == key->size();
    EVP_PKEY_CTX_free(context);
    return derived;
}

// What one handshake knows and learns; the SSL's app data.
struct Handshake {
    const Key* key = nullptr;  // none: the client has no secret
    bool hello = false;        // a ClientHello arrived
    bool offered = false;      // it offered a key
    bool known = false;        // by our identity
    int alert = -1;            // the alert that ended it, from either end
};

Handshake& handshake_of(SSL* ssl) { return *static_cast<Handshake*>(SSL_get_app_data(ssl)); }

SSL_SESSION* psk_session(SSL* ssl, const Key& key) {
    const SSL_CIPHER* suite = SSL_CIPHER_find(ssl, kSessionSuite);
    SSL_SESSION* session = SSL_SESSION_new();
    if (!session || !suite || !SSL_SESSION_set1_master_key(session, key.data(), key.size()) ||
        !SSL_SESSION_set_cipher(session, suite) || !SSL_SESSION_set_protocol_version(session, TLS1_3_VERSION)) {
        SSL_SESSION_free(session);
        return nullptr;
    }
    return session;
}

int use_session(SSL* ssl, const EVP_MD* md, const unsigned char** id, std::size_t* id_size, SSL_SESSION** session) {
    *session = nullptr;
    const Handshake& handshake = handshake_of(ssl);
    if (!handshake.key || (md && md != EVP_sha256())) return 1;  // nothing to offer
    *session = psk_session(ssl, *handshake.key);
    *id = reinterpret_cast<const unsigned char*>(kIdentity);
    *id_size = sizeof kIdentity - 1;
    return *session ? 1 : 0;
}

int find_session(SSL* ssl, const unsigned char* id, std::size_t id_size, SSL_SESSION** session) {
    Handshake& handshake = handshake_of(ssl);
    handshake.offered = true;
    *session = nullptr;
    if (id_size != sizeof kIdentity - 1 || std::memcmp(id, kIdentity, id_size) != 0) return 1;
    handshake.known = true;
    *session = psk_session(ssl, *handshake.key);
    return *session ? 1 : 0;
}

int client_hello(SSL* ssl, int*, void*) {
    handshake_of(ssl).hello = true;
    return SSL_CLIENT_HELLO_SUCCESS;
}

// Notes the alert that ends a handshake, whichever end sent it. Only while
// the handshake runs: a session's own data is gone after it.
void note_alert(const SSL* ssl, int where, int value) {
    auto* handshake = static_cast<Handshake*>(SSL_get_app_data(ssl));
    if (!handshake || !(where & SSL_CB_ALERT) || handshake->alert >= 0) return;
    handshake->alert = value & 0xff;
}

// Whether an alert says the secret is not shared (a binder that does not
// match is an illegal parameter to OpenSSL, records sealed with another key
// do not open), as opposed to a message that did not parse.
bool refuses_the_secret(int alert) {
    constexpr int kSecretAlerts[] = {SSL_AD_BAD_RECORD_MAC, SSL_AD_HANDSHAKE_FAILURE, SSL_AD_ILLEGAL_PARAMETER,
                                     SSL_AD_ACCESS_DENIED,  SSL_AD_DECRYPT_ERROR,     SSL_AD_UNKNOWN_PSK_IDENTITY};
    return std::find(std::begin(kSecretAlerts), std::end(kSecretAlerts), alert) != std::end(kSecretAlerts);
}

// What OpenSSL leaves unsaid when the first bytes are not TLS at all: a
// fatal decode_error alert, so that the client hears the handshake failed
// and does not take the silence for a server with every slot taken.
void send_decode_error(int fd) {
    constexpr std::uint8_t kAlert[] = {SSL3_RT_ALERT, 0x03, 0x03, 0x00, 0x02, SSL3_AL_FATAL, SSL_AD_DECODE_ERROR};
    (void)!::send(fd, kAlert, sizeof kAlert, MSG_NOSIGNAL | MSG_DONTWAIT);
}

// What both ends' contexts share: TLS 1.3 only, the key's suites, no tickets, no cache.
SSL_CTX* new_context(const SSL_METHOD* method) {
    SSL_CTX* context = SSL_CTX_new(method);
    if (!context) return nullptr;
    if (!SSL_CTX_set_min_proto_version(context, TLS1_3_VERSION) ||
        !SSL_CTX_set_max_proto_version(context, TLS1_3_VERSION) || !SSL_CTX_set_ciphersuites(context, kSuites)) {
        SSL_CTX_free(context);
        return nullptr;
    }
    SSL_CTX_set_options(context, SSL_OP_NO_TICKET);
    SSL_CTX_set_info_callback(context, note_alert);
    SSL_CTX_set_session_cache_mode(context, SSL_SESS_CACHE_OFF);
    SSL_CTX_set_mode(context, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    // One read of the socket takes all that has come, not a record's header and then its body.
    SSL_CTX_set_read_ahead(context, 1);
    return context;
}

SSL_CTX* client_context() {
    static SSL_CTX* const context = [] {
        SSL_CTX* made = new_context(TLS_client_method());
        if (made) {
            // No certificate is trusted: a server proves itself by the key only.
            SSL_CTX_set_verify(made, SSL_VERIFY_PEER, nullptr);
            SSL_CTX_set_psk_use_session_callback(made, use_session);
        }
        return made;
    }();
    return context;
}

enum class Outcome { done, failed, timed_out };

Outcome run_handshake(SSL* ssl, int fd, std::uint32_t bound_ms, Wait wait) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(bound_ms);
    for (;;) {
        ERR_clear_error();
        const int done = SSL_do_handshake(ssl);
        if (done == 1) return SSL_session_reused(ssl) ? Outcome::done : Outcome::failed;
        const int error = SSL_get_error(ssl, done);
        if (error != SSL_ERROR_WANT_READ && error != SSL_ERROR_WANT_WRITE) return Outcome::failed;
        if (!wait(fd, error == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT, &deadline)) return Outcome::timed_out;
    }
}

// OpenSSL writes to the socket without MSG_NOSIGNAL: a peer that has gone
// (or a socket shut down here) must fail the write with EPIPE, not end
// this process with SIGPIPE. A process that set its own disposition keeps it.
void ignore_broken_pipes() {
    static const bool once = [] {
        struct sigaction current {};
        if (::sigaction(SIGPIPE, nullptr, &current) == 0 && current.sa_handler == SIG_DFL) ::signal(SIGPIPE, SIG_IGN);
        return true;
    }();
    (void)once;
}

// Notes after each read of the socket whether it took all there was, so
// that a reader knows without another read that what comes next makes the
// socket readable again.
long note_read(BIO* bio, int operation, const char*, std::size_t asked, int, long, int result, std::size_t* got) {
    if (operation == (BIO_CB_READ | BIO_CB_RETURN)) {
        Session& tls = *reinterpret_cast<Session*>(BIO_get_callback_arg(bio));
        tls.drained = result <= 0 || !got || *got < asked;
        tls.heard = tls.heard || (result > 0 && got && *got > 0);
    }
    return result;
}

// A session on `fd` for one handshake; its Handshake must outlive the handshake.
Session* new_session(SSL_CTX* context, int fd, Handshake* handshake, bool server) {
    ignore_broken_pipes();
    SSL* ssl = context ? SSL_new(context) : nullptr;
    if (!ssl || !SSL_set_fd(ssl, fd)) {
        SSL_free(ssl);
        return nullptr;
    }
    Session* tls = new Session;
    tls->ssl = ssl;
    BIO* socket = SSL_get_rbio(ssl);
    BIO_set_callback_arg(socket, reinterpret_cast<char*>(tls));
    BIO_set_callback_ex(socket, note_read);
    SSL_set_app_data(ssl, handshake);
    if (server) SSL_set_accept_state(ssl);
    else SSL_set_connect_state(ssl);
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    return tls;
}

// The session once the handshake succeeded, else null (and the session freed).
Session* finish(Session* tls, Outcome outcome) {
    ERR_clear_error();
    if (outcome != Outcome::done) {
        SSL_free(tls->ssl);
        delete tls;
        return nullptr;
    }
    SSL_set_app_data(tls->ssl, nullptr);
    return tls;
}

Io io_of(SSL* ssl, int error_code) {
    const int error = SSL_get_error(ssl, error_code);
    ERR_clear_error();
    if (error == SSL_ERROR_WANT_READ) return Io::want_read;
    if (error == SSL_ERROR_WANT_WRITE) return Io::want_write;
    return Io::ended;  // closed, or a record that does not authenticate
}

Io read(Session& tls, std::uint8_t* data, std::size_t size, std::size_t* got) {
    std::lock_guard lock(tls.lock);
    *got = 0;
    const int read = SSL_read_ex(tls.ssl, data, size, got);
    return read == 1 ? Io::done : io_of(tls.ssl, read);
}

Io write(Session& tls, const std::uint8_t* data, std::size_t size, std::size_t* sent) {
    std::lock_guard lock(tls.lock);
    *sent = 0;
    const int written = SSL_write_ex(tls.ssl, data, size, sent);
    return written == 1 ? Io::done : io_of(tls.ssl, written);
}

bool pending(const Session& tls) {
    std::lock_guard lock(tls.lock);
    return SSL_has_pending(tls.ssl) == 1;
}

bool drained(const Session& tls) {
    std::lock_guard lock(tls.lock);
    return tls.drained;
}

void free_session(Session* tls) {
    if (!tls) return;
    SSL_shutdown(tls->ssl);  // a close_notify when the socket takes it; no wait for the peer's
    ERR_clear_error();
    SSL_free(tls->ssl);
    delete tls;
}

Session* connect(int fd, const std::string& secret, std::uint32_t bound_ms, Wait wait, Refusal* refusal) {
    keep_openssl_to_the_end();
    *refusal = Refusal::failed;
    Key key{};
    Handshake handshake;
    if (!secret.empty()) {
        if (!derive_key(secret, &key)) return nullptr;
        handshake.key = &key;
    }
    Session* tls = new_session(client_context(), fd, &handshake, false);
    if (!tls) {
        OPENSSL_cleanse(key.data(), key.size());
        return nullptr;
    }
    const Outcome outcome = run_handshake(tls->ssl, fd, bound_ms, wait);
    OPENSSL_cleanse(key.data(), key.size());
    // A server that closes before it says anything turned the link away
    // unheard: all its handshake slots are taken. One that heard the
    // client out refuses the secret with an alert; any other alert, of
    // either end, says a message did not parse: damaged on the way.
    *refusal = outcome == Outcome::done                    ? Refusal::none
               : outcome == Outcome::timed_out              ? Refusal::timed_out
               : !tls->heard                                ? Refusal::unheard
               : handshake.alert < 0 || refuses_the_secret(handshake.alert) ? Refusal::denied
                                                                             : Refusal::garbled;
    return finish(tls, outcome);
}

}  // namespace

struct Server {
    SSL_CTX* context = nullptr;
    Key key{};
};

namespace {

Server* new_server(const std::string& secret) {
    keep_openssl_to_the_end();
    auto made = std::make_unique<Server>();
    made->context = new_context(TLS_server_method());
    if (!made->context || !derive_key(secret, &made->key)) {
        SSL_CTX_free(made->context);
        return nullptr;
    }
    SSL_CTX_set_num_tickets(made->context, 0);
    SSL_CTX_set_psk_find_session_callback(made->context, find_session);
    SSL_CTX_set_client_hello_cb(made->context, client_hello, nullptr);
    return made.release();
}

void free_server(Server* server) {
    SSL_CTX_free(server->context);
    OPENSSL_cleanse(server->key.data(), server->key.size());
    delete server;
}

Session* accept(const Server& server, int fd, std::uint32_t bound_ms, Wait wait, std::string* refusal) {
    Handshake handshake;
    handshake.key = &server.key;
    Session* tls = new_session(server.context, fd, &handshake, true);
    if (!tls) {
        *refusal = "TLS could not be set up";
        return nullptr;
    }
    const Outcome outcome = run_handshake(tls->ssl, fd, bound_ms, wait);
    if (outcome == Outcome::failed && handshake.alert < 0) send_decode_error(fd);
    if (outcome != Outcome::done) {
        *refusal = !handshake.hello ? (outcome == Outcome::timed_out ? "no TLS handshake in time" : "no TLS handshake")
                   : outcome == Outcome::timed_out ? "the TLS handshake did not finish in time"
                   : !handshake.offered            ? "no secret given"
                   : !handshake.known              ? "an unknown key identity"
                                                   : "the secret does not match";
    }
    return finish(tls, outcome);
}

constexpr Engine kEngine{read, write, pending, drained, free_session, connect, new_server, free_server, accept};

}  // namespace
}  // namespace quor::tls

const quor::tls::Engine* quor_tls_engine() { return &quor::tls::kEngine; }
