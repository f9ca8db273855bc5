#include "platform/com/remote_access.h"

#include <openssl/crypto.h>
#include <openssl/hmac.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <charconv>
#include <optional>
#include <thread>
#include <vector>

#include "platform/com/guid_text.h"
#include "platform/com/registry_text.h"
#include "platform/com/remoting_runtime.h"
#include "platform/com/rpc_channel.h"
#include "platform/com/bstr.h"
#include "platform/win/machine_root.h"
#include "platform/win/registry.h"
#include "platform/win/service.h"

// After the headers above: it defines LOCK_WRITE, a name of stream.h.
#include <fcntl.h>

namespace quor::com {

namespace {

using remoting::Bytes;

constexpr char kSettingsKey[] = "SOFTWARE\\QUOR\\COM\\RemoteAccess";
constexpr std::uint32_t kHelloMark = 0x53415251;  // "QRAS"
constexpr std::uint8_t kVersion = 1;
constexpr std::size_t kNonceSize = 32;
constexpr std::size_t kProofSize = 32;
constexpr std::size_t kMinSecret = 16;
constexpr std::size_t kMaxSecret = 1024;
constexpr DWORD kActivationBound = 60000;  // the object may take a while to make
constexpr int kMaxHandshakes = 16;         // at once; more are closed unanswered

using Nonce = std::array<std::uint8_t, kNonceSize>;
using Proof = std::array<std::uint8_t, kProofSize>;

std::optional<DWORD> read_dword(const char* name) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kSettingsKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return std::nullopt;
    DWORD type = 0;
    DWORD value = 0;
    DWORD size = sizeof value;
    const LONG read = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
    RegCloseKey(key);
    if (read != ERROR_SUCCESS || type != REG_DWORD || size != sizeof value) return std::nullopt;
    return value;
}

// What the client proves: an HMAC-SHA256 of the challenge, keyed by the secret.
Proof proof_of(const std::string& secret, const Nonce& nonce) {
    static constexpr char kContext[] = "quor remote access 1";
    std::vector<std::uint8_t> message(kContext, kContext + sizeof kContext - 1);
    message.insert(message.end(), nonce.begin(), nonce.end());
    Proof proof{};
    unsigned int size = 0;
    HMAC(EVP_sha256(), secret.data(), static_cast<int>(secret.size()), message.data(), message.size(), proof.data(),
         &size);
    return proof;
}

void log_refusal(const std::string& peer, const std::string& reason) {
    HANDLE source = RegisterEventSourceA(nullptr, "Quor Remote Access");
    if (!source) return;
    const std::string text = "Remote access from " + peer + " refused: " + reason + ".";
    LPCSTR strings[] = {text.c_str()};
    ReportEventA(source, EVENTLOG_AUDIT_FAILURE, 0, 1, nullptr, 1, 0, strings, nullptr);
    DeregisterEventSource(source);
}

// Where a remote client's object of the class is made: in this process
// when the class's AppID lets the surrogate host it, by the class's running
// local server when that registered it for remote activation; nowhere else.
DWORD offered_context(REFCLSID clsid) {
    const auto appid = reg::read_text(HKEY_CLASSES_ROOT, "CLSID\\" + to_string(clsid), "AppID");
    if (appid && parse_guid(*appid) && reg::read_text(HKEY_CLASSES_ROOT, "AppID\\" + *appid, "DllSurrogate"))
        return CLSCTX_INPROC_SERVER;
    return remoting::offered_for_remote_activation(clsid) ? CLSCTX_LOCAL_SERVER : 0;
}

Bytes failure(HRESULT result) {
    wire::Writer out;
    out.i32(result);
    return std::move(out.bytes());
}

// "host", "host:port" or "[v6 address]:port".
bool split_server_name(const std::string& name, std::string* host, WORD* port) {
    std::string port_text;
    if (name.starts_with('[')) {
        const std::size_t close = name.find(']');
        if (close == std::string::npos) return false;
        *host = name.substr(1, close - 1);
        if (close + 1 < name.size()) {
            if (name[close + 1] != ':') return false;
            port_text = name.substr(close + 2);
        }
    } else {
        const std::size_t colon = name.find(':');
        *host = name.substr(0, colon);
        if (colon != std::string::npos) port_text = name.substr(colon + 1);
    }
    if (host->empty()) return false;
    if (port_text.empty()) return true;
    unsigned value = 0;
    const auto [end, error] = std::from_chars(port_text.data(), port_text.data() + port_text.size(), value);
    if (error != std::errc() || end != port_text.data() + port_text.size() || value == 0 || value > 65535)
        return false;
    *port = static_cast<WORD>(value);
    return true;
}

std::string secret_of(const COSERVERINFO& server) {
    const auto* info = static_cast<const COAUTHINFO*>(server.pAuthInfo);
    const COAUTHIDENTITY* identity = info ? info->pAuthIdentityData : nullptr;
    if (!identity || !identity->Password) return std::string();
    if (identity->Flags == SEC_WINNT_AUTH_IDENTITY_ANSI)
        return std::string(reinterpret_cast<const char*>(identity->Password), identity->PasswordLength);
    return to_utf8(std::u16string_view(identity->Password, identity->PasswordLength));
}

std::atomic<unsigned> g_links{0};

// The client's side of one activation over a new link.
HRESULT remote_activate(const std::string& host, WORD port, const std::string& secret, REFCLSID clsid,
                        REFIID riid, void** object) {
    HRESULT result = S_OK;
    const int fd = rpc::connect_tcp(host, port, &result);
    if (fd < 0) return result;
    Bytes hello;
    wire::Writer answer;
    if (rpc::receive_message(fd, hello, rpc::kFrameBound) != rpc::Received::message) {
        rpc::close_socket(fd);
        return RPC_E_SERVER_UNAVAILABLE_HR;
    }
    wire::Reader greeting(hello);
    Nonce nonce{};
    const bool greeted = greeting.u32() == kHelloMark && greeting.u8() == kVersion &&
                         greeting.raw(nonce.data(), nonce.size()) && greeting.at_end();
    if (!greeted) {
        rpc::close_socket(fd);
        return wire::kBadData;
    }
    answer.u8(kVersion);
    answer.u8(secret.empty() ? 0 : 1);
    if (!secret.empty()) {
        const Proof proof = proof_of(secret, nonce);
        answer.raw(proof.data(), proof.size());
    }
    answer.guid(clsid);
    answer.guid(riid);
    Bytes reply;
    if (FAILED(rpc::send_message(fd, answer.bytes())) ||
        rpc::receive_message(fd, reply, kActivationBound) != rpc::Received::message) {
        rpc::close_socket(fd);
        return RPC_E_CALL_FAILED_HR;
    }
    wire::Reader in(reply);
    const HRESULT created = in.i32();
    if (!in.ok() || FAILED(created)) {
        rpc::close_socket(fd);
        return in.ok() ? created : wire::kBadData;
    }
    const std::string name = std::string(remoting::kNetworkPrefix) + host + ":" + std::to_string(port) + "#" +
                             std::to_string(++g_links);
    DWORD peer = 0;
    std::shared_ptr<remoting::Connection> link = remoting::add_network_link(fd, name, &peer);
    remoting::References references(peer);
    IUnknown* made = nullptr;
    result = references.read(in, riid, &made);
    remoting::start_link(*link);
    if (FAILED(result)) return result;
    *object = made;
    return made ? S_OK : E_NOINTERFACE;
}

}  // namespace

RemoteAccessSettings remote_access_settings() {
    RemoteAccessSettings settings;
    settings.enabled = read_dword("Enabled").value_or(0) == 1;
    if (auto port = read_dword("Port"); port && *port <= 65535) settings.port = static_cast<WORD>(*port);
    if (auto address = reg::read_text(HKEY_LOCAL_MACHINE, kSettingsKey, "Address")) settings.address = *address;
    if (auto file = reg::read_text(HKEY_LOCAL_MACHINE, kSettingsKey, "SecretFile")) settings.secret_file = *file;
    return settings;
}

HRESULT create_remote_instance(std::string_view server, std::string_view secret, REFCLSID clsid, REFIID riid,
                               void** object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    std::u16string name = to_utf16(server);
    std::u16string password = to_utf16(secret);
    COAUTHIDENTITY identity{nullptr, 0, nullptr, 0, password.data(), static_cast<ULONG>(password.size()),
                            SEC_WINNT_AUTH_IDENTITY_UNICODE};
    COAUTHINFO auth{0, 0, nullptr, 0, 0, &identity, 0};
    COSERVERINFO where{0, name.data(), secret.empty() ? nullptr : &auth, 0};
    MULTI_QI result{&riid, nullptr, S_OK};
    const HRESULT made = CoCreateInstanceEx(clsid, nullptr, CLSCTX_REMOTE_SERVER, &where, 1, &result);
    OPENSSL_cleanse(password.data(), password.size() * sizeof(char16_t));
    *object = result.pItf;
    return made;
}

HRESULT read_secret_file(const std::filesystem::path& path, std::string* secret) {
    secret->clear();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return HRESULT_FROM_WIN32(errno == ENOENT ? ERROR_FILE_NOT_FOUND : ERROR_ACCESS_DENIED);
    struct stat status {};
    HRESULT result = S_OK;
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_uid != ::geteuid() ||
        (status.st_mode & 077) != 0)
        result = E_ACCESSDENIED;
    else if (status.st_size < static_cast<off_t>(kMinSecret) || status.st_size > static_cast<off_t>(kMaxSecret + 2))
        result = HRESULT_FROM_WIN32(ERROR_INVALID_DATA);
    std::string text(SUCCEEDED(result) ? static_cast<std::size_t>(status.st_size) : 0, '\0');
    if (SUCCEEDED(result) && ::read(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
        result = HRESULT_FROM_WIN32(ERROR_READ_FAULT);
    ::close(fd);
    if (FAILED(result)) return result;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    if (text.size() < kMinSecret || text.size() > kMaxSecret) {
        OPENSSL_cleanse(text.data(), text.size());
        return HRESULT_FROM_WIN32(ERROR_INVALID_DATA);
    }
    *secret = std::move(text);
    return S_OK;
}

// ---- the server's side ---------------------------------------------------------------

struct RemoteAccessServer::State {
    std::string secret;
    int listener = -1;
    WORD port = 0;
    std::atomic<int> handshakes{0};
    std::atomic<unsigned> links{0};
    std::thread acceptor;

    ~State() { OPENSSL_cleanse(secret.data(), secret.size()); }

    void accept_loop(const std::shared_ptr<State>& self) {
        for (;;) {
            std::string peer;
            const int fd = rpc::accept_tcp(listener, &peer);
            if (fd < 0) return;
            if (handshakes.fetch_add(1) >= kMaxHandshakes) {
                handshakes.fetch_sub(1);
                rpc::close_socket(fd);
                continue;
            }
            std::thread([self, fd, peer] {
                CoInitializeEx(nullptr, COINIT_MULTITHREADED);
                self->handshake(fd, peer);
                self->handshakes.fetch_sub(1);
                CoUninitialize();
            }).detach();
        }
    }

    // Challenge, proof, class; then the object over a new link.
    void handshake(int fd, const std::string& peer) {
        Nonce nonce{};
        if (::getrandom(nonce.data(), nonce.size(), 0) != static_cast<ssize_t>(nonce.size())) {
            rpc::close_socket(fd);
            return;
        }
        wire::Writer hello;
        hello.u32(kHelloMark);
        hello.u8(kVersion);
        hello.raw(nonce.data(), nonce.size());
        Bytes message;
        if (FAILED(rpc::send_message(fd, hello.bytes())) ||
            rpc::receive_message(fd, message, rpc::kFrameBound) != rpc::Received::message) {
            rpc::close_socket(fd);
            return;
        }
        wire::Reader in(message);
        const bool version = in.u8() == kVersion;
        const bool proved = in.u8() == 1;
        Proof proof{};
        if (proved) in.raw(proof.data(), proof.size());
        const CLSID clsid = in.guid();
        const IID iid = in.guid();
        std::string refused;
        if (!in.at_end() || !version) refused = "malformed request";
        else if (!proved) refused = "no secret given";
        else if (const Proof expected = proof_of(secret, nonce);
                 CRYPTO_memcmp(expected.data(), proof.data(), kProofSize) != 0)
            refused = "the secret does not match";
        const DWORD context = refused.empty() ? offered_context(clsid) : 0;
        if (refused.empty() && context == 0) refused = "class " + to_string(clsid) + " is not offered";
        if (!refused.empty()) {
            log_refusal(peer, refused);
            rpc::send_message(fd, failure(E_ACCESSDENIED));
            rpc::close_socket(fd);
            return;
        }
        serve_object(fd, peer, clsid, iid, context);
    }

    void serve_object(int fd, const std::string& peer, REFCLSID clsid, REFIID iid, DWORD context) {
        CComPtr<IUnknown> object;
        HRESULT created = CoCreateInstance(clsid, nullptr, context, iid, reinterpret_cast<void**>(&object));
        if (FAILED(created)) {
            rpc::send_message(fd, failure(created));
            rpc::close_socket(fd);
            return;
        }
        const std::string name = std::string(remoting::kNetworkPrefix) + "peer#" + std::to_string(++links) + "@" + peer;
        DWORD link_peer = 0;
        std::shared_ptr<remoting::Connection> link = remoting::add_network_link(fd, name, &link_peer);
        wire::Writer out;
        out.i32(S_OK);
        remoting::References references(link_peer);
        created = references.write(out, object, iid);
        // The link's reader sees the end of a failed answer and lets go of what it held.
        if (FAILED(created) || FAILED(rpc::send_message(fd, created == S_OK ? out.bytes() : failure(created))))
            rpc::shut_down(fd);
        remoting::start_link(*link);
    }
};

RemoteAccessServer::RemoteAccessServer() = default;

RemoteAccessServer::~RemoteAccessServer() { Stop(); }

HRESULT RemoteAccessServer::Start(const RemoteAccessSettings& settings) {
    if (state_) return S_FALSE;
    auto state = std::make_shared<State>();
    const auto path = win::map_path(settings.secret_file);
    if (!path) return HRESULT_FROM_WIN32(ERROR_BAD_PATHNAME);
    if (const HRESULT read = read_secret_file(*path, &state->secret); FAILED(read)) return read;
    HRESULT listening = S_OK;
    state->listener = rpc::listen_tcp(settings.address, settings.port, &listening);
    if (state->listener < 0) return listening;
    sockaddr_storage bound{};
    socklen_t size = sizeof bound;
    ::getsockname(state->listener, reinterpret_cast<sockaddr*>(&bound), &size);
    state->port = ntohs(bound.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6&>(bound).sin6_port
                                                   : reinterpret_cast<sockaddr_in&>(bound).sin_port);
    state->acceptor = std::thread([state] { state->accept_loop(state); });
    state_ = std::move(state);
    return S_OK;
}

void RemoteAccessServer::Stop() {
    if (!state_) return;
    rpc::shut_down(state_->listener);
    if (state_->acceptor.joinable()) state_->acceptor.join();
    rpc::close_socket(state_->listener);
    state_.reset();
}

WORD RemoteAccessServer::Port() const { return state_ ? state_->port : 0; }

}  // namespace quor::com

using namespace quor::com;

HRESULT CoCreateInstanceEx(REFCLSID clsid, IUnknown* outer, DWORD context, COSERVERINFO* server, DWORD count,
                           MULTI_QI* results) {
    if (count == 0 || !results) return E_INVALIDARG;
    for (DWORD i = 0; i < count; ++i) {
        if (!results[i].pIID) return E_INVALIDARG;
        results[i].pItf = nullptr;
        results[i].hr = E_NOINTERFACE;
    }
    CComPtr<IUnknown> object;
    HRESULT created = S_OK;
    if (server && server->pwszName && (context & CLSCTX_REMOTE_SERVER)) {
        if (outer) return CLASS_E_NOAGGREGATION;
        std::string host;
        WORD port = remote_access_settings().port;
        if (!split_server_name(to_utf8(server->pwszName), &host, &port)) return HRESULT_FROM_WIN32(ERROR_BAD_NETPATH);
        std::string secret = secret_of(*server);
        created = remote_activate(host, port, secret, clsid, IID_IUnknown, reinterpret_cast<void**>(&object));
        OPENSSL_cleanse(secret.data(), secret.size());
    } else {
        created = CoCreateInstance(clsid, outer, context, IID_IUnknown, reinterpret_cast<void**>(&object));
    }
    if (FAILED(created)) {
        for (DWORD i = 0; i < count; ++i) results[i].hr = created;
        return created;
    }
    DWORD given = 0;
    for (DWORD i = 0; i < count; ++i) {
        results[i].hr = object->QueryInterface(*results[i].pIID, reinterpret_cast<void**>(&results[i].pItf));
        if (SUCCEEDED(results[i].hr)) ++given;
    }
    return given == count ? S_OK : given > 0 ? CO_S_NOTALLINTERFACES : E_NOINTERFACE;
}
