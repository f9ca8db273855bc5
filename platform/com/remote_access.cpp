#include "platform/com/remote_access.h"

#include <string.h>  // explicit_bzero: a wipe of a secret that is not optimised away
#include <sys/stat.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <vector>

#include "platform/com/guid_text.h"
#include "platform/com/registry_text.h"
#include "platform/com/remoting_runtime.h"
#include "platform/com/rpc_channel.h"
#include "platform/com/tls_link.h"
#include "platform/com/bstr.h"
#include "platform/com/format_message.h"
#include "platform/win/debug_output.h"
#include "platform/win/machine_root.h"
#include "platform/win/registry.h"
#include "platform/win/service.h"

// After the headers above: it defines LOCK_WRITE, a name of stream.h.
#include <fcntl.h>

namespace quor::com {

namespace {

using remoting::Bytes;

constexpr char kSettingsKey[] = "SOFTWARE\\QUOR\\COM\\RemoteAccess";
constexpr std::uint8_t kVersion = 2;
constexpr std::size_t kRequestSize = 1 + 16 + 16;  // version, class, interface
constexpr std::size_t kMinSecret = 16;
constexpr std::size_t kMaxSecret = 1024;
constexpr DWORD kActivationBound = 60000;  // the object may take a while to make
// Handshakes under way at once, as many as the workers that serve links.
// When all are taken, a newcomer takes the slot of the oldest handshake of
// the address that holds the most: a few addresses that connect and say
// nothing cannot shut the others out, and one host may open as many links
// at once as the slots allow.
constexpr std::size_t kMaxHandshakes = 64;
// Refusals logged per address in one window, and in all; more are counted only.
constexpr int kLogBurst = 5;
constexpr int kLogBudget = 60;
constexpr std::size_t kLogAddresses = 1024;  // followed at once; beyond, they share one count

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

// Whether the line reached the event log.
bool log_line(const std::string& text, WORD type = EVENTLOG_AUDIT_FAILURE) {
    HANDLE source = RegisterEventSourceA(nullptr, "Quor Remote Access");
    if (!source) return false;
    LPCSTR strings[] = {text.c_str()};
    const bool logged = ReportEventA(source, type, 0, 1, nullptr, 1, 0, strings, nullptr);
    DeregisterEventSource(source);
    return logged;
}

// The event log's lines of refused attempts: at most kLogBurst per peer
// address in a window, and kLogBudget in all, however many addresses there
// are. Those an address had left out are counted, and the count goes with
// its first line of a later window; those the budget left out are told in
// one line when the window has passed (or the server stops). An address is
// forgotten when its window has passed and its count is told.
class RefusalLog {
public:
    explicit RefusalLog(DWORD window_ms) : window_(std::chrono::milliseconds(window_ms)) {}
    ~RefusalLog() {
        if (const std::string told = summary(true); !told.empty()) log_line(told);
    }

    void refuse(const std::string& peer, const std::string& reason) {
        std::string host = rpc::host_of(peer);
        unsigned left_out = 0;
        std::string told;
        bool admitted = false;
        {
            std::lock_guard lock(lock_);
            const auto now = rpc::Clock::now();
            if (now - budget_since_ >= window_) {
                told = summary(false);
                budget_since_ = now;
            }
            admitted = admit(host, now, &left_out);
        }
        if (!told.empty()) log_line(told);
        if (!admitted) return;
        std::string text = "Remote access from " + peer + " refused: " + reason + ".";
        if (left_out > 0)
            text += " " + std::to_string(left_out) + " more refusals from " + host + " were left out of the log.";
        log_line(text);
    }

private:
    struct Entry {
        rpc::Clock::time_point since;
        int logged;
        unsigned left_out;
    };

    // Whether the refusal gets its line; with the lock.
    bool admit(std::string& host, rpc::Clock::time_point now, unsigned* left_out) {
        if (entries_.size() >= kLogAddresses && !entries_.contains(host)) {
            std::erase_if(entries_, [&](const auto& entry) {
                return now - entry.second.since >= window_ && entry.second.left_out == 0;
            });
            if (entries_.size() >= kLogAddresses) host = "other addresses";
        }
        Entry& entry = entries_.try_emplace(host, Entry{now, 0, 0}).first->second;
        if (now - entry.since >= window_) {
            *left_out = entry.left_out;
            entry = Entry{now, 0, 0};
        }
        if (entry.logged >= kLogBurst) {
            ++entry.left_out;
            return false;
        }
        if (budget_used_ >= kLogBudget) {
            ++over_budget_;
            if (over_budget_hosts_.size() < kLogAddresses) over_budget_hosts_.insert(host);
            entry.left_out += *left_out;  // told with a later line
            *left_out = 0;
            return false;
        }
        ++entry.logged;
        ++budget_used_;
        return true;
    }

    // The line of those the budget left out (empty when none), and a new
    // budget; with the lock, or at the end.
    std::string summary(bool at_end) {
        std::string text;
        if (over_budget_ > 0)
            text = "Remote access: " + std::to_string(over_budget_) + " more refusals from " +
                   std::to_string(over_budget_hosts_.size()) +
                   (over_budget_hosts_.size() == 1 ? " address" : " addresses") + " were left out of the log " +
                   (at_end ? "before remote access stopped" : "in the last window") + " (at most " +
                   std::to_string(kLogBudget) + " lines a window).";
        budget_used_ = 0;
        over_budget_ = 0;
        over_budget_hosts_.clear();
        return text;
    }

    const rpc::Clock::duration window_;
    std::mutex lock_;
    std::map<std::string, Entry> entries_;
    rpc::Clock::time_point budget_since_ = rpc::Clock::now();
    int budget_used_ = 0;
    unsigned over_budget_ = 0;
    std::set<std::string> over_budget_hosts_;
};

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

// The client's side of one activation over a new link: the TLS handshake
// proves the secret both ways, then the class and interface go over it.
HRESULT remote_activate(const std::string& host, WORD port, const std::string& secret, REFCLSID clsid,
                        REFIID riid, void** object) {
    HRESULT result = S_OK;
    const int fd = rpc::connect_tcp(host, port, &result);
    if (fd < 0) return result;
    std::unique_ptr<rpc::Stream> stream = rpc::tls_connect(fd, secret, rpc::kFrameBound, &result);
    if (!stream) {
        rpc::close_socket(fd);
        return result;
    }
    wire::Writer request;
    request.u8(kVersion);
    request.guid(clsid);
    request.guid(riid);
    Bytes reply;
    if (FAILED(stream->send(request.bytes())) ||
        stream->receive(reply, kActivationBound) != rpc::Received::message)
        return RPC_E_CALL_FAILED_HR;
    wire::Reader in(reply);
    const HRESULT created = in.i32();
    if (!in.ok() || FAILED(created)) return in.ok() ? created : wire::kBadData;
    const std::string name = std::string(remoting::kNetworkPrefix) + host + ":" + std::to_string(port) + "#" +
                             std::to_string(++g_links);
    DWORD peer = 0;
    std::shared_ptr<remoting::Connection> link = remoting::add_network_link(std::move(stream), name, &peer);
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
    explicit_bzero(password.data(), password.size() * sizeof(char16_t));
    *object = result.pItf;
    return made;
}

HRESULT read_secret_file(const std::filesystem::path& path, std::string* secret) {
    secret->clear();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return HRESULT_FROM_WIN32(errno == ENOENT  ? ERROR_FILE_NOT_FOUND
                                  : errno == ELOOP ? ERROR_STOPPED_ON_SYMLINK
                                                   : ERROR_ACCESS_DENIED);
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
        explicit_bzero(text.data(), text.size());
        return HRESULT_FROM_WIN32(ERROR_INVALID_DATA);
    }
    *secret = std::move(text);
    return S_OK;
}

namespace {

// What is wrong with the permissions of a secret file that is refused access.
std::string secret_permission_fault(const std::filesystem::path& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) return "it cannot be opened (" + std::string(std::strerror(errno)) + ")";
    if (!S_ISREG(status.st_mode)) return "it is not a plain file";
    if (status.st_uid != ::geteuid())
        return "it belongs to user " + std::to_string(status.st_uid) + ", not to this user (" +
               std::to_string(::geteuid()) + "); the secret must be in a file of this user's";
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(status.st_mode & 07777));
    return "group or others may read it (mode " + std::string(mode) + "); fix it with chmod 600 " + path.string();
}

}  // namespace

std::string secret_file_fault(const std::filesystem::path& path, HRESULT checked) {
    std::string reason;
    if (checked == E_ACCESSDENIED || checked == HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED)) {
        reason = secret_permission_fault(path);
    } else if (checked == HRESULT_FROM_WIN32(ERROR_INVALID_DATA)) {
        reason = "it holds no secret of the right length";
    } else if (checked == HRESULT_FROM_WIN32(ERROR_STOPPED_ON_SYMLINK)) {
        reason = "it is a symbolic link; the secret must be in a file of its own";
    } else {
        const auto text = system_message_text(checked);
        reason = text ? to_utf8(*text) : "it cannot be read";
        while (!reason.empty() && (reason.back() == '.' || reason.back() == ' ')) reason.pop_back();
    }
    char code[16];
    std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(checked));
    return reason + " (" + code + ")";
}

// ---- the server's side ---------------------------------------------------------------

struct RemoteAccessServer::State {
    explicit State(const RemoteAccessSettings& settings)
        : handshake_bound(settings.handshake_ms),
          window(std::chrono::milliseconds(settings.log_window_ms)),
          refusals(settings.log_window_ms) {}

    const DWORD handshake_bound;
    const rpc::Clock::duration window;
    rpc::TlsServer tls;
    int listener = -1;
    WORD port = 0;
    std::mutex lock;
    struct Pending {
        int fd;
        std::string peer;
        std::string host;
    };
    std::map<std::uint64_t, Pending> pending;  // handshakes under way, by order of arrival, with the lock
    std::map<std::string, std::size_t> by_address;  // how many of them each address holds
    std::uint64_t arrivals = 0;
    std::atomic<unsigned> links{0};
    RefusalLog refusals;
    std::thread acceptor;

    void accept_loop(const std::shared_ptr<State>& self) {
        rpc::AcceptFailures failures(
            [](const std::string& line) {
                quor::win::trace("remote access " + line);
                return log_line("Remote access " + line + ".", EVENTLOG_ERROR_TYPE);
            },
            window);
        for (;;) {
            std::string peer;
            const int fd = rpc::accept_tcp(listener, &peer);
            if (fd < 0) {
                if (failures.retry(errno)) continue;
                return;
            }
            failures.accepted();
            const std::uint64_t slot = take_slot(fd, peer);
            std::thread([self, fd, peer, slot] {
                CoInitializeEx(nullptr, COINIT_MULTITHREADED);
                self->handshake(fd, peer, slot);
                CoUninitialize();
            }).detach();
        }
    }

    // A slot for the new connection; when none is free, the oldest
    // handshake of the address holding the most is closed for it.
    std::uint64_t take_slot(int fd, const std::string& peer) {
        std::optional<Pending> closed;
        std::size_t held = 0;
        std::uint64_t slot = 0;
        {
            std::lock_guard hold(lock);
            if (pending.size() >= kMaxHandshakes) {
                const auto most = std::max_element(by_address.begin(), by_address.end(),
                                                   [](const auto& a, const auto& b) { return a.second < b.second; });
                held = most->second;
                const auto oldest = std::find_if(pending.begin(), pending.end(),
                                                 [&](const auto& entry) { return entry.second.host == most->first; });
                closed = oldest->second;
                // Its thread sees the end at once; the descriptor stays its own to close.
                ::shutdown(oldest->second.fd, SHUT_RDWR);
                forget(oldest);
            }
            slot = ++arrivals;
            Pending& mine = pending[slot] = Pending{fd, peer, rpc::host_of(peer)};
            ++by_address[mine.host];
        }
        if (closed)
            refusals.refuse(closed->peer, "its handshake was closed to admit another: all " +
                                              std::to_string(kMaxHandshakes) + " handshake slots were taken, " +
                                              std::to_string(held) + " of them by " + closed->host);
        return slot;
    }
    void forget(std::map<std::uint64_t, Pending>::iterator entry) {
        if (auto count = by_address.find(entry->second.host); count != by_address.end() && --count->second == 0)
            by_address.erase(count);
        pending.erase(entry);
    }
    // False when the slot was taken away meanwhile (and the refusal told).
    bool give_slot(std::uint64_t slot) {
        std::lock_guard hold(lock);
        const auto entry = pending.find(slot);
        if (entry == pending.end()) return false;
        forget(entry);
        return true;
    }

    // The TLS handshake and the request, within the handshake's bound and
    // its slot; then the object over the new link.
    void handshake(int fd, const std::string& peer, std::uint64_t slot) {
        const auto deadline = rpc::Clock::now() + std::chrono::milliseconds(handshake_bound);
        std::string refused;
        std::unique_ptr<rpc::Stream> stream = tls.accept(fd, handshake_bound, &refused);
        Bytes message;
        if (stream) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - rpc::Clock::now());
            const rpc::Received got =
                stream->receive(message, static_cast<DWORD>(std::max<long long>(left.count(), 0)), kRequestSize);
            if (got == rpc::Received::bad)
                refused = "a request frame too large or not framed (a request is " + std::to_string(kRequestSize) +
                          " bytes)";
            else if (got == rpc::Received::closed)
                refused = "the connection closed before its request";
            else if (got != rpc::Received::message)
                refused = "no request in time";
        }
        // Before the descriptor may close: while the slot is held, it is the one it names.
        const bool kept = give_slot(slot);
        if (!stream) {
            if (kept) refusals.refuse(peer, refused);
            rpc::close_socket(fd);
            return;
        }
        if (!kept) return;
        wire::Reader in(message);
        const bool version = in.u8() == kVersion;
        const CLSID clsid = in.guid();
        const IID iid = in.guid();
        if (refused.empty() && (!in.at_end() || !version)) refused = "malformed request";
        const DWORD context = refused.empty() ? offered_context(clsid) : 0;
        if (refused.empty() && context == 0) refused = "class " + to_string(clsid) + " is not offered";
        if (!refused.empty()) {
            refusals.refuse(peer, refused);
            stream->send(failure(E_ACCESSDENIED));
            return;
        }
        serve_object(std::move(stream), peer, clsid, iid, context);
    }

    void serve_object(std::unique_ptr<rpc::Stream> stream, const std::string& peer, REFCLSID clsid, REFIID iid,
                      DWORD context) {
        const std::string name = std::string(remoting::kNetworkPrefix) + "peer#" + std::to_string(++links) + "@" + peer;
        rpc::Stream& out_stream = *stream;
        DWORD link_peer = 0;
        std::shared_ptr<remoting::Connection> link = remoting::add_network_link(std::move(stream), name, &link_peer);
        CComPtr<IUnknown> object;
        HRESULT created = S_OK;
        {
            // The object is made for the link's client, as its calls will be.
            const remoting::ServingCall serving(remoting::caller_of(link_peer));
            created = CoCreateInstance(clsid, nullptr, context, iid, reinterpret_cast<void**>(&object));
        }
        wire::Writer out;
        out.i32(S_OK);
        remoting::References references(link_peer);
        if (SUCCEEDED(created)) created = references.write(out, object, iid);
        // The link's reading sees the end of a failed answer and lets go of what it held.
        if (FAILED(out_stream.send(created == S_OK ? out.bytes() : failure(created))) || FAILED(created))
            out_stream.shut_down();
        remoting::start_link(*link);
    }
};

RemoteAccessServer::RemoteAccessServer() = default;

RemoteAccessServer::~RemoteAccessServer() { Stop(); }

HRESULT RemoteAccessServer::Start(const RemoteAccessSettings& settings) {
    if (state_) return S_FALSE;
    auto state = std::make_shared<State>(settings);
    const auto path = win::map_path(settings.secret_file);
    if (!path) return HRESULT_FROM_WIN32(ERROR_BAD_PATHNAME);
    std::string secret;
    const HRESULT read = read_secret_file(*path, &secret);
    const bool keyed = SUCCEEDED(read) && state->tls.init(secret);
    explicit_bzero(secret.data(), secret.size());
    if (FAILED(read)) return read;
    if (!keyed) return rpc::tls_unavailable().empty() ? E_FAIL : rpc::kTlsUnavailable;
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
        explicit_bzero(secret.data(), secret.size());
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
