/*
 * Forwards the TLS calls of network links to an engine that lives in a separate module, mapped on
 * first use. The first caller of loaded() pays for the load, and its outcome, engine or failure
 * text, serves the whole process from then on. tls_connect and TlsServer check for the engine
 * before they make a session or a server; the calls that take an existing session rely on that and
 * use the engine unchecked.
 */
#include "platform/com/tls_link.h"

#include <filesystem>

#include "platform/com/module.h"
#include "platform/com/registrar.h"
#include "platform/win/library.h"

namespace quor::com::rpc {

namespace {

// Exactly one of the two is meaningful: a null engine comes with a failure text.
struct LoadedEngine {
    const tls::Engine* engine = nullptr;
    std::string failure;  // why there is none
};

// The engine module beside this library, loaded once and kept, or why it
// could not be.
const LoadedEngine& loaded() {
    // A local static is initialised once even when several threads arrive together. A failure is
    // kept as well, so the load is not tried again in this process.
    static const LoadedEngine loaded = [] {
        LoadedEngine result;
        const std::string self = module_path(this_module());
        if (self.empty()) {
            result.failure = "the TLS module cannot be found: this library's own file is not known";
            return result;
        }
        const std::string module = (std::filesystem::path(self).parent_path() / QUOR_TLS_MODULE).string();
        // Static so that the library object outlives this lambda: the engine pointer refers into
        // the module.
        static win::DelayLoadedLibrary library(module);
        try {
            result.engine = library.function<const tls::Engine*()>("quor_tls_engine")();
        } catch (const win::DelayLoadFailure& failure) {
            // An empty function name means the module itself did not load; otherwise it loaded but
            // does not export the entry point.
            result.failure = failure.function().empty()
                                 ? "the TLS module " + module + " could not be loaded (" + failure.reason() + ")"
                                 : "the TLS module " + module + " lacks " + failure.function();
        }
        return result;
    }();
    return loaded;
}

const tls::Engine* loaded_engine() { return loaded().engine; }

// A session exists only once the engine is loaded.
const tls::Engine& engine() { return *loaded_engine(); }

HRESULT result_of(tls::Refusal refusal) {
    switch (refusal) {
        case tls::Refusal::none: return S_OK;
        case tls::Refusal::timed_out: return RPC_E_CALL_FAILED_HR;
        case tls::Refusal::denied: return E_ACCESSDENIED;
        case tls::Refusal::unheard: return RPC_E_SERVER_TOO_BUSY_HR;
        case tls::Refusal::failed: break;
    }
    return E_FAIL;
}

}  // namespace

const std::string& tls_unavailable() { return loaded().failure; }

Io tls_read(Tls& tls, std::uint8_t* data, std::size_t size, std::size_t* got) {
    return engine().read(tls, data, size, got);
}

Io tls_write(Tls& tls, const std::uint8_t* data, std::size_t size, std::size_t* sent) {
    return engine().write(tls, data, size, sent);
}

bool tls_pending(const Tls& tls) { return engine().pending(tls); }

bool tls_drained(const Tls& tls) { return engine().drained(tls); }

void tls_free(Tls* tls) {
    // The null check comes before engine(), which would dereference a null pointer in a process
    // that never loaded the module.
    if (tls) engine().free(tls);
}

std::unique_ptr<Stream> tls_connect(int fd, const std::string& secret, DWORD bound_ms, HRESULT* result) {
    const tls::Engine* loaded = loaded_engine();
    if (!loaded) {
        *result = kTlsUnavailable;
        return nullptr;
    }
    // Starts as failed, so a connect that gives no reason is reported as E_FAIL, not as success.
    tls::Refusal refusal = tls::Refusal::failed;
    Tls* session = loaded->connect(fd, secret, bound_ms, wait_for, &refusal);
    *result = result_of(refusal);
    return session ? std::make_unique<Stream>(fd, session) : nullptr;
}

bool TlsServer::init(const std::string& secret) {
    // A second call keeps the first server and ignores the secret it is given.
    if (server_) return true;
    const tls::Engine* loaded = loaded_engine();
    server_ = loaded ? loaded->new_server(secret) : nullptr;
    return server_ != nullptr;
}

TlsServer::~TlsServer() {
    // A server exists only if the engine made it, so engine() can be used here unchecked.
    if (server_) engine().free_server(server_);
}

std::unique_ptr<Stream> TlsServer::accept(int fd, DWORD bound_ms, std::string* refusal) const {
    if (!server_) {
        *refusal = "TLS could not be set up";
        return nullptr;
    }
    Tls* session = engine().accept(*server_, fd, bound_ms, wait_for, refusal);
    return session ? std::make_unique<Stream>(fd, session) : nullptr;
}

}  // namespace quor::com::rpc
