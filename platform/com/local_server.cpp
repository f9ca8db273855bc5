// Activation of local servers. A class object that a program registers for
// CLSCTX_LOCAL_SERVER is published in the run folder (<run>/com/classes/
// {clsid}: marshalled data of the class object, private to the user) until
// it is revoked or its process ends. CoCreateInstance of such a class in
// another process finds it there; when no live server publishes the class,
// the program named by HKCR\CLSID\{clsid}\LocalServer32 (an absolute path,
// with arguments if any) is started with "-Embedding" added and waited for
// within kStartBound; clients that come at once start one server. A class
// whose HKCR\CLSID\{clsid} AppID value names an HKCR\AppID\{appid} with a
// LocalService value has that service started through the service control
// manager instead, within the same bound: the service takes precedence over
// LocalServer32, which a program registered as both also writes.
//
// A single-use registration (REGCLS_SINGLEUSE, made on an initialised
// thread) is found by clients until it has made one object for one of them;
// the next client starts a server of its own. IClassFactory::LockServer of a
// client reaches the server's class object, where the locks are counted per
// client process and let go when that process is gone.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/com/activation.h"
#include "platform/com/class_factory.h"
#include "platform/com/guid_text.h"
#include "platform/com/object.h"
#include "platform/com/registry_text.h"
#include "platform/com/remoting_runtime.h"
#include "platform/com/rpc_channel.h"
#include "platform/win/process.h"
#include "platform/win/registry.h"
#include "platform/win/service.h"
#include "platform/win/system_info.h"

namespace quor::com::remoting {

namespace {

constexpr DWORD kStartBound = 30000;  // milliseconds for a started server to register its class
constexpr std::uintmax_t kMaxClassFile = 4096;
constexpr DWORD kStartPause = 20;  // milliseconds between looks for a starting server's class

using Deadline = std::chrono::steady_clock::time_point;

std::filesystem::path class_file(REFCLSID clsid) {
    const std::filesystem::path folder = std::filesystem::path(rpc::endpoint_folder()) / "classes";
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    return folder / to_string(clsid);
}

// ---- the server's side ------------------------------------------------------------

struct Published {
    std::filesystem::path path;  // as it was made: the machine root may have gone since
    Bytes data;
    bool listed = true;  // its file is there for clients to find
    bool remote = false;  // and its mark for remote activation
};

// Beside a class file, the mark that its class object also serves remote
// activation.
std::filesystem::path remote_mark(const std::filesystem::path& class_path) { return class_path.string() + ".remote"; }
std::mutex g_published_lock;
std::map<DWORD, Published> g_published;  // by registration cookie

// Takes the class file away, so that clients no longer find the class
// object; once only, as another server of the class may have made it since.
// Called under g_published_lock.
void unlist(Published& published) {
    if (!published.listed) return;
    std::error_code ignored;
    std::filesystem::remove(published.path, ignored);
    if (published.remote) std::filesystem::remove(remote_mark(published.path), ignored);
    published.listed = false;
}

void unlist(DWORD cookie) {
    std::lock_guard lock(g_published_lock);
    if (auto found = g_published.find(cookie); found != g_published.end()) unlist(found->second);
}

void withdraw(DWORD cookie) {
    Published withdrawn;
    {
        std::lock_guard lock(g_published_lock);
        auto found = g_published.find(cookie);
        if (found == g_published.end()) return;
        unlist(found->second);
        withdrawn = std::move(found->second);
        g_published.erase(found);
    }
    release_marshal_bytes(withdrawn.data);
}

// A single-use class object as other processes see it: its first object
// takes its class file away (before the client has the object), so that the
// next client starts a server of its own. A client that already holds it
// may go on asking it until the registration is revoked.
class SingleUseClass : public ComObject<SingleUseClass, IClassFactory> {
public:
    static constexpr bool locks_module = false;

    SingleUseClass(CComPtr<IClassFactory> factory, DWORD cookie) : factory_(std::move(factory)), cookie_(cookie) {}

    HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** object) override {
        const HRESULT made = factory_->CreateInstance(outer, riid, object);
        if (SUCCEEDED(made)) unlist(cookie_);
        return made;
    }
    HRESULT LockServer(BOOL lock) override { return factory_->LockServer(lock); }

private:
    CComPtr<IClassFactory> factory_;
    DWORD cookie_;
};

// What other processes are given of a registered class object.
CComPtr<IUnknown> published_face(IUnknown* object, DWORD cookie, DWORD flags) {
    CComPtr<IClassFactory> factory;
    const bool single_use = (flags & (REGCLS_MULTIPLEUSE | REGCLS_MULTI_SEPARATE)) == 0;
    if (!single_use || FAILED(object->QueryInterface(IClassFactory::iid, reinterpret_cast<void**>(&factory))))
        return CComPtr<IUnknown>(object);
    CComPtr<SingleUseClass> single;
    if (FAILED(SingleUseClass::ComObject::CreateInstance(&single.p, std::move(factory), cookie))) return nullptr;
    return CComPtr<IUnknown>(single.p);
}

void publish(REFCLSID clsid, IUnknown* object, DWORD cookie, DWORD flags, DWORD context) {
    if (!object) {
        withdraw(cookie);
        return;
    }
    const CComPtr<IUnknown> face = published_face(object, cookie, flags);
    const std::filesystem::path path = class_file(clsid);
    Bytes data;
    if (!face || FAILED(marshal_to_bytes(face, IID_IUnknown, MSHLFLAGS_TABLESTRONG, data))) return;
    // Written aside and renamed, so that a reader sees all of it or nothing.
    const std::filesystem::path temporary = path.string() + ".tmp" + std::to_string(::getpid());
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    }
    ::chmod(temporary.c_str(), 0600);
    // Known before it can be found, so that a single-use class object that
    // serves at once finds its file to take away.
    const bool remote = (context & CLSCTX_REMOTE_SERVER) != 0;
    std::lock_guard lock(g_published_lock);
    if (remote) std::ofstream(remote_mark(path), std::ios::trunc);
    std::error_code renamed;
    std::filesystem::rename(temporary, path, renamed);
    g_published[cookie] = {path, std::move(data), true, remote};
}

// ---- the client's side ------------------------------------------------------------

// The published class object of `clsid`, when its server answers.
bool find_published(REFCLSID clsid, std::string* endpoint, std::uint64_t* oid) {
    const std::filesystem::path path = class_file(clsid);
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    if (error || size > kMaxClassFile) return false;
    std::ifstream in(path, std::ios::binary);
    Bytes data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    wire::Reader reader(data);
    reader.u32();  // the mark of marshalled data
    const std::uint8_t kind = reader.u8();
    reader.text(endpoint, kMaxEndpoint);
    *oid = reader.u64();
    if (!reader.ok() || kind == kRefNull || !valid_endpoint(*endpoint)) return false;
    HRESULT linked = S_OK;
    return connection_to(*endpoint, &linked) != nullptr;
}

// The program and arguments of a LocalServer32 value: a path (in quotes
// when it holds spaces), then arguments separated by spaces.
std::vector<std::string> split_command(const std::string& command) {
    std::vector<std::string> words;
    std::size_t at = 0;
    while (at < command.size()) {
        if (command[at] == ' ') {
            ++at;
            continue;
        }
        const bool quoted = command[at] == '"' && words.empty();
        const std::size_t start = quoted ? at + 1 : at;
        std::size_t end = command.find(quoted ? '"' : ' ', start);
        if (end == std::string::npos) end = command.size();
        words.push_back(command.substr(start, end - start));
        at = end + 1;
    }
    return words;
}

// Waits until `clsid` is published or the bound passes; `starting(pause)`
// waits up to `pause` milliseconds and says whether the server may still come.
template <class Starting>
HRESULT wait_published(REFCLSID clsid, Deadline deadline, std::string* endpoint, std::uint64_t* oid,
                       Starting starting) {
    while (std::chrono::steady_clock::now() < deadline) {
        if (find_published(clsid, endpoint, oid)) return S_OK;
        if (!starting(kStartPause)) break;  // it ended without serving
    }
    return CO_E_SERVER_EXEC_FAILURE;
}

// Starts a LocalServer32 program and waits for it to publish the class.
HRESULT start_program(const std::string& command, REFCLSID clsid, Deadline deadline, std::string* endpoint,
                      std::uint64_t* oid) {
    std::vector<std::string> words = split_command(command);
    if (words.empty() || !std::filesystem::path(words.front()).is_absolute()) return CO_E_SERVER_EXEC_FAILURE;
    const std::string program = words.front();
    words.erase(words.begin());
    words.push_back("-Embedding");
    HANDLE process = win::start_process(program, words);
    if (!process) return CO_E_SERVER_EXEC_FAILURE;
    const HRESULT result = wait_published(clsid, deadline, endpoint, oid, [process](DWORD pause) {
        DWORD code = 0;
        if (GetExitCodeProcess(process, &code) && code != STILL_ACTIVE) return false;
        WaitForSingleObject(process, pause);
        return true;
    });
    CloseHandle(process);
    return result;
}

// The service that the class's AppID names, if any.
std::optional<std::string> local_service_of(REFCLSID clsid) {
    const auto app_id = reg::read_text(HKEY_CLASSES_ROOT, "CLSID\\" + to_string(clsid), "AppID");
    const std::optional<GUID> parsed = app_id ? parse_guid(*app_id) : std::nullopt;
    if (!parsed) return std::nullopt;
    return reg::read_text(HKEY_CLASSES_ROOT, "AppID\\" + to_string(*parsed), "LocalService");
}

struct ServiceHandleCloser {
    void operator()(SC_HANDLE handle) const { CloseServiceHandle(handle); }
};
using ServiceHandle = std::unique_ptr<SC_HANDLE__, ServiceHandleCloser>;

HRESULT last_error_result() {
    const DWORD error = GetLastError();
    return error != ERROR_SUCCESS ? HRESULT_FROM_WIN32(error) : CO_E_SERVER_EXEC_FAILURE;
}

// Starts the service (one that runs already is only waited for) and waits
// for it to publish the class; the manager's error when it cannot start.
HRESULT start_local_service(const std::string& name, REFCLSID clsid, Deadline deadline, std::string* endpoint,
                            std::uint64_t* oid) {
    const ServiceHandle manager(OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT));
    if (!manager) return last_error_result();
    const ServiceHandle service(OpenServiceA(manager.get(), name.c_str(), SERVICE_START | SERVICE_QUERY_STATUS));
    if (!service) return last_error_result();
    // A service that is stopping has revoked its classes: the activation
    // waits for the stop to end and starts it anew.
    for (SERVICE_STATUS status{};
         QueryServiceStatus(service.get(), &status) && status.dwCurrentState == SERVICE_STOP_PENDING;) {
        if (std::chrono::steady_clock::now() >= deadline) return CO_E_SERVER_EXEC_FAILURE;
        Sleep(kStartPause);
    }
    // A service that has reported stopped may still be ending, and is
    // "already running" until it has: its start is asked again.
    while (!StartServiceA(service.get(), 0, nullptr)) {
        if (GetLastError() != ERROR_SERVICE_ALREADY_RUNNING) return last_error_result();
        SERVICE_STATUS status{};
        if (!QueryServiceStatus(service.get(), &status) || status.dwCurrentState != SERVICE_STOPPED) break;
        if (std::chrono::steady_clock::now() >= deadline) return CO_E_SERVER_EXEC_FAILURE;
        Sleep(kStartPause);
    }
    return wait_published(clsid, deadline, endpoint, oid, [&service](DWORD pause) {
        SERVICE_STATUS status{};
        if (QueryServiceStatus(service.get(), &status) && status.dwCurrentState == SERVICE_STOPPED) return false;
        Sleep(pause);
        return true;
    });
}

// Starts the class's server: the service its AppID names, else its LocalServer32 program.
HRESULT start_server(REFCLSID clsid, std::string* endpoint, std::uint64_t* oid) {
    const Deadline deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStartBound);
    if (const auto service = local_service_of(clsid))
        return start_local_service(*service, clsid, deadline, endpoint, oid);
    if (const auto command = reg::read_text(HKEY_CLASSES_ROOT, "CLSID\\" + to_string(clsid) + "\\LocalServer32"))
        return start_program(*command, clsid, deadline, endpoint, oid);
    return REGDB_E_CLASSNOTREG;
}

// The class object of another process, as this process sees it: asks the
// server's class object for each new object.
class RemoteClassFactory : public ComObject<RemoteClassFactory, IClassFactory> {
public:
    static constexpr bool locks_module = false;

    RemoteClassFactory(std::string endpoint, std::uint64_t oid) : endpoint_(std::move(endpoint)), oid_(oid) {}

    HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** object) override {
        if (!object) return E_POINTER;
        *object = nullptr;
        if (outer) return CLASS_E_NOAGGREGATION;
        HRESULT linked = S_OK;
        std::shared_ptr<Connection> link = connection_to(endpoint_, &linked);
        if (!link) return linked;
        Request request(oid_, kOpCreate);
        request.out().guid(riid);
        const HRESULT created = request.send(*link);
        if (!request.served()) return created;
        if (FAILED(created)) {
            read_error_info(request.reader());
            return created;
        }
        References references(peer_of(*link));
        IUnknown* made = nullptr;
        const HRESULT read = references.read(request.reader(), riid, &made);
        request.finish(*link, references);
        if (FAILED(read)) return read;
        *object = made;
        return made ? S_OK : E_NOINTERFACE;
    }
    // Held by the server for this process until UnLock, or until this process is gone.
    HRESULT LockServer(BOOL lock) override {
        HRESULT linked = S_OK;
        std::shared_ptr<Connection> link = connection_to(endpoint_, &linked);
        if (!link) return linked;
        Request request(oid_, kOpLockServer);
        request.out().u8(lock ? 1 : 0);
        return request.send(*link);
    }

private:
    std::string endpoint_;
    std::uint64_t oid_;
};

// The class's server, started unless one runs. Activations of one class
// take turns (a named mutex, across processes), so that clients that come
// together start one server between them.
HRESULT find_or_start(REFCLSID clsid, std::string* endpoint, std::uint64_t* oid) {
    if (find_published(clsid, endpoint, oid)) return S_OK;
    HANDLE turn = CreateMutexA(nullptr, FALSE, ("Quor.LocalServer." + to_string(clsid)).c_str());
    const DWORD waited = turn ? WaitForSingleObject(turn, kStartBound) : WAIT_FAILED;
    const bool held = waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED;
    HRESULT found = CO_E_SERVER_EXEC_FAILURE;
    if (held) found = find_published(clsid, endpoint, oid) ? S_OK : start_server(clsid, endpoint, oid);
    if (held) ReleaseMutex(turn);
    if (turn) CloseHandle(turn);
    return found;
}

HRESULT activate(REFCLSID clsid, DWORD context, REFIID riid, void** object) {
    if (!(context & CLSCTX_LOCAL_SERVER)) return REGDB_E_CLASSNOTREG;
    std::string endpoint;
    std::uint64_t oid = 0;
    const HRESULT found = find_or_start(clsid, &endpoint, &oid);
    if (FAILED(found)) return found;
    CComPtr<RemoteClassFactory> factory;
    const HRESULT made = RemoteClassFactory::ComObject::CreateInstance(&factory.p, std::move(endpoint), oid);
    if (FAILED(made)) return made;
    return factory->QueryInterface(riid, object);
}

}  // namespace

bool offered_for_remote_activation(REFCLSID clsid) {
    std::error_code error;
    std::string endpoint;
    std::uint64_t oid = 0;
    return std::filesystem::exists(remote_mark(class_file(clsid)), error) && find_published(clsid, &endpoint, &oid);
}

namespace {

// Installed when the library loads.
const bool g_installed = [] {
    set_out_of_process_activator(&activate);
    set_local_class_publisher(&publish);
    return true;
}();

}  // namespace

}  // namespace quor::com::remoting
