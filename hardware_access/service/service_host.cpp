/*
 * Carries the program from its command line to its exit. WinMain either changes the registration
 * and returns, or reads the AppID to choose between service and local server and calls
 * StartDispatcher. Both ways of running end in RunServer, which takes the instance lock, joins
 * COM, publishes the class objects and pumps messages until it is told to quit, then undoes these
 * steps. The service callbacks are static and reach the host through instance_, so the object must
 * exist before the dispatcher starts and outlive it.
 */
#include "hardware_access/service/service_host.h"

#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <strings.h>

#include "hardware_access/service/instance_lock.h"
#include "hardware_access/service/keldrin.h"
#include "hardware_access/service/ostran_lib.h"
#include "hardware_access/service/ostran_type_library.h"
#include "hardware_access/service/power_broadcast_msg.h"
#include "platform/com/guid_text.h"
#include "platform/com/marshal.h"
#include "platform/com/module.h"
#include "platform/com/proxy_modules.h"
#include "platform/com/registrar.h"
#include "platform/com/registry_text.h"
#include "platform/com/serving_stop.h"
#include "platform/win/debug_output.h"
#include "platform/win/registry.h"
#include "platform/win/text.h"
#include "platform/win/thread.h"
#include "platform/win/window.h"

namespace {

namespace com = quor::com;
namespace win = quor::win;
using Command = CServiceHost::Command;

// Numbers 100 and 102 are the ones that kServiceNameString and kDescriptionString ask for; change
// them together.
const com::ModuleResources kResources{{
    {100, u"Ostran"},
    {101, u"Keldrin Class"},
    {102, u"Manage access to QUOR Optical Test Modules"},
    {103, u"ModuleReservation Class"},
}};

constexpr GUID kAppId = "{A7F48DBB-73D1-4737-B0E4-B4922576D019}"_guid;
const std::string kAppIdKey = "AppID\\" + com::to_string(kAppId);
// The class of the module that carries the service's own interfaces to
// other processes, named after its first interface as such modules are.
constexpr CLSID kOstranProxyClass = IKeldrin::iid;

// Script 100: the AppID and the program's pointer to it. The classes keep
// them when they unregister; the host removes them itself.
const com::AppIdRegistration kAppIdEntries{
    .app_id = kAppId,
    .description = "QUOR Ostran",
    .program_name = "Ostran.EXE",
};

// Scripts 102 and 104, in the order of the object map.
const com::ClassRegistration kClasses[] = {
    {
        .clsid = CLSID_Keldrin,
        .description = "QUOR Keldrin Class",
        .prog_id = "Quor.Ostran.Keldrin.1",
        .version_independent_prog_id = "Quor.Ostran.Keldrin",
        .programmable = true,
        .server = com::ServerKind::local_server,
        .type_library = LIBID_OstranLib,
        .app_id = &kAppIdEntries,
        .keep = com::keep_app_id,
    },
    {
        .clsid = CLSID_ModuleReservation,
        .description = "QUOR ModuleReservation Class",
        .prog_id = "Quor.Ostran.ModuleReservation.1",
        .version_independent_prog_id = "Quor.Ostran.ModuleReservation",
        .programmable = true,
        .server = com::ServerKind::local_server,
        .type_library = LIBID_OstranLib,
        .app_id = &kAppIdEntries,
        .keep = com::keep_app_id,
    },
};

// This array and the next are read with the same index, so their order must match.
constexpr std::string_view kKeywords[] = {"UnregServer", "RegServer", "Service"};
constexpr Command kCommands[] = {Command::unreg_server, Command::reg_server, Command::service};

// How long the stop waits for the calls of other processes under way.
constexpr DWORD kDrainBound = 10000;

// Registry calls return their error directly instead of through GetLastError; error 5, for
// instance, becomes 0x80070005.
HRESULT from_registry(LONG error) { return error == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(error); }

// Handles of the service manager are closed with CloseServiceHandle, not CloseHandle, hence a
// deleter of their own.
struct ServiceHandleCloser {
    void operator()(SC_HANDLE handle) const { CloseServiceHandle(handle); }
};
using ServiceHandle = std::unique_ptr<SC_HANDLE__, ServiceHandleCloser>;

// COM joined for one registration step, and left again.
class ComForCall {
public:
    ComForCall() : result_(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
    ~ComForCall() {
        // Only a successful join is balanced, S_FALSE included. A thread that already joined COM
        // in another mode gets a failure, and leaving then would undo somebody else's join.
        if (SUCCEEDED(result_)) CoUninitialize();
    }
    HRESULT result() const { return result_; }

private:
    HRESULT result_;
};

}  // namespace

// Tries the text after each '-' or '/' in turn and compares it whole. For "/x -regserver" the
// first rest, "x -regserver", matches nothing and the second, "regserver", gives reg_server.
// "-RegServer now" matches nothing and so means run.
Command CServiceHost::ParseCommandLine(std::string_view line) {
    for (std::size_t at = line.find_first_of("-/"); at != std::string_view::npos;
         at = line.find_first_of("-/", at + 1)) {
        const std::string_view rest = line.substr(at + 1);
        for (std::size_t k = 0; k < std::size(kKeywords); ++k)
            if (rest.size() == kKeywords[k].size() &&
                ::strncasecmp(rest.data(), kKeywords[k].data(), rest.size()) == 0)
                return kCommands[k];
    }
    return Command::run;
}

CServiceHost* CServiceHost::instance_ = nullptr;

CServiceHost::CServiceHost() {
    instance_ = this;
    service_name_ = win::to_utf8(com::load_string(nullptr, kServiceNameString));
    status_.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
    status_.dwCurrentState = SERVICE_STOPPED;
    status_.dwControlsAccepted = SERVICE_ACCEPT_STOP;
}

CServiceHost::~CServiceHost() {
    // Leaves the pointer alone if a later host has taken it over.
    if (instance_ == this) instance_ = nullptr;
}

LONG CServiceHost::Lock() noexcept { return com::LockModule(); }

int CServiceHost::WinMain(std::string_view command_line) {
    service_mode_ = true;
    switch (ParseCommandLine(command_line)) {
        case Command::unreg_server:
            return static_cast<int>(UnregisterServer());
        case Command::reg_server:
            return static_cast<int>(RegisterServer(FALSE));
        case Command::service:
            return static_cast<int>(RegisterServer(TRUE));
        case Command::run:
            break;
    }
    // Running needs an earlier registration: without the AppID key the program ends here, with the
    // registry error as its exit code.
    HKEY app_ids = nullptr;
    LONG opened = RegOpenKeyExA(HKEY_CLASSES_ROOT, "AppID", 0, KEY_READ, &app_ids);
    if (opened != ERROR_SUCCESS) return static_cast<int>(opened);
    HKEY app_id = nullptr;
    opened = RegOpenKeyExA(app_ids, com::to_string(kAppId).c_str(), 0, KEY_READ, &app_id);
    RegCloseKey(app_ids);
    if (opened != ERROR_SUCCESS) return static_cast<int>(opened);
    char value[260] = {};
    DWORD size = sizeof(value);
    // The presence of LocalService decides, not its text. RegisterServer writes it for a service
    // and deletes it for a local server.
    service_mode_ = RegQueryValueExA(app_id, "LocalService", nullptr, nullptr, reinterpret_cast<BYTE*>(value),
                                     &size) == ERROR_SUCCESS;
    RegCloseKey(app_id);
    StartDispatcher();
    // RunServer leaves its refusal to start in this field, so it becomes the exit code too.
    return static_cast<int>(status_.dwWin32ExitCode);
}

// Starts by removing any service entry, so that registering as a local server also undoes an
// earlier registration as a service. The error of the service part is kept apart from that of the
// classes, and a class error is returned first when both fail.
HRESULT CServiceHost::RegisterServer(BOOL service) {
    ComForCall com_joined;
    if (FAILED(com_joined.result())) return com_joined.result();
    RemoveService();
    com::reg::Batch script;
    script.text(HKEY_CLASSES_ROOT, kAppIdKey, "", kAppIdEntries.description);
    script.text(HKEY_CLASSES_ROOT, "AppID\\" + kAppIdEntries.program_name, "AppID", com::to_string(kAppId));
    if (FAILED(script.result)) return script.result;
    HKEY app_ids = nullptr;
    LONG opened = RegOpenKeyExA(HKEY_CLASSES_ROOT, "AppID", 0, KEY_WRITE, &app_ids);
    if (opened != ERROR_SUCCESS) return from_registry(opened);
    HKEY app_id = nullptr;
    opened = RegOpenKeyExA(app_ids, com::to_string(kAppId).c_str(), 0, KEY_WRITE, &app_id);
    RegCloseKey(app_ids);
    if (opened != ERROR_SUCCESS) return from_registry(opened);
    // Without this, a program once registered as a service would still take itself for one in
    // WinMain. A missing value is no error here.
    RegDeleteValueA(app_id, "LocalService");
    HRESULT installed = S_OK;
    if (service) {
        const auto set = [app_id](const char* name, std::string_view text) {
            const std::string value(text);
            // The size of a REG_SZ value includes the closing null, hence the one added.
            return RegSetValueExA(app_id, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                  static_cast<DWORD>(value.size() + 1));
        };
        installed = from_registry(set("LocalService", service_name_));
        if (SUCCEEDED(installed)) installed = from_registry(set("ServiceParameters", "-Service"));
        if (SUCCEEDED(installed)) installed = InstallService();
    }
    RegCloseKey(app_id);
    const std::string path = com::module_path(nullptr);
    HRESULT result = com::register_classes(kClasses, path);
    // The type library lives in the module beside the program, which other
    // processes can load (a program cannot be loaded as a module).
    const std::string types = (std::filesystem::path(path).parent_path() / "OstranPS.so").string();
    if (SUCCEEDED(result)) result = com::register_type_library(kOstranLib, types);
    if (SUCCEEDED(result)) result = com::register_proxy_module(kOstranProxyClass, types, kOstranLib);
    // A service that could not be installed fails the registration as
    // service, though the classes are registered.
    return SUCCEEDED(result) && FAILED(installed) ? installed : result;
}

// The results of the single steps are not looked at, so a registration that is only partly there
// is removed as far as it goes; only a failure to join COM is returned.
HRESULT CServiceHost::UnregisterServer() {
    ComForCall com_joined;
    if (FAILED(com_joined.result())) return com_joined.result();
    com::reg::delete_tree(HKEY_CLASSES_ROOT, kAppIdKey);
    com::reg::delete_tree(HKEY_CLASSES_ROOT, "AppID\\" + kAppIdEntries.program_name);
    RemoveService();
    com::unregister_classes(kClasses);
    com::unregister_type_library(kOstranLib);
    com::unregister_proxy_module(kOstranProxyClass, kOstranLib);
    return S_OK;
}

// False also means that the manager or the entry could not be opened. InstallService then goes on
// and meets the error itself, while RemoveService returns without a message.
bool CServiceHost::IsServiceInstalled() {
    const ServiceHandle manager(OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
    if (!manager) return false;
    const ServiceHandle service(OpenServiceA(manager.get(), service_name_.c_str(), SERVICE_QUERY_CONFIG));
    return service != nullptr;
}

HRESULT CServiceHost::InstallService() {
    if (IsServiceInstalled()) return S_OK;
    const ServiceHandle manager(OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
    if (!manager) {
        // Read before the message box, whose own calls may replace the thread's last error.
        const HRESULT error = HRESULT_FROM_WIN32(GetLastError());
        MessageBoxA(nullptr, "Couldn't open service manager", service_name_.c_str(), MB_OK);
        return error;
    }
    // The quotes keep a path with spaces in one piece when the manager starts the program.
    const std::string image = "\"" + com::module_path(nullptr) + "\"";
    // The list of dependencies ends with two nulls: one is written out, the literal adds the
    // other.
    static constexpr char kDependencies[] = "RPCSS\0";
    const ServiceHandle service(CreateServiceA(manager.get(), service_name_.c_str(), service_name_.c_str(),
                                               SERVICE_ALL_ACCESS, SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START,
                                               SERVICE_ERROR_NORMAL, image.c_str(), nullptr, nullptr, kDependencies,
                                               nullptr, nullptr));
    if (!service) {
        const HRESULT error = HRESULT_FROM_WIN32(GetLastError());
        MessageBoxA(nullptr, "Couldn't create service", service_name_.c_str(), MB_OK);
        return error;
    }
    std::string description = win::to_utf8(com::load_string(nullptr, kDescriptionString));
    SERVICE_DESCRIPTIONA text{description.data()};
    // The result is not checked: a service without its description is still installed.
    ChangeServiceConfig2A(service.get(), SERVICE_CONFIG_DESCRIPTION, &text);
    return S_OK;
}

void CServiceHost::RemoveService() {
    if (!IsServiceInstalled()) return;
    const ServiceHandle manager(OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
    if (!manager) {
        MessageBoxA(nullptr, "Couldn't open service manager", service_name_.c_str(), MB_OK);
        return;
    }
    const ServiceHandle service(OpenServiceA(manager.get(), service_name_.c_str(), SERVICE_STOP | DELETE));
    if (!service) {
        MessageBoxA(nullptr, "Couldn't open service", service_name_.c_str(), MB_OK);
        return;
    }
    SERVICE_STATUS status{};
    // The stop is asked for but not awaited, and it fails harmlessly when the service is not
    // running. DeleteService only marks the entry; it disappears once the service has stopped and
    // the open handles to it are closed.
    ControlService(service.get(), SERVICE_CONTROL_STOP, &status);
    if (!DeleteService(service.get()))
        MessageBoxA(nullptr, "Service could not be deleted", service_name_.c_str(), MB_OK);
}

void CServiceHost::StartDispatcher() {
    if (service_mode_) {
        const SERVICE_TABLE_ENTRYA table[] = {{service_name_.data(), &CServiceHost::ServiceEntry},
                                              {nullptr, nullptr}};
        // Blocks while the service runs and calls ServiceEntry meanwhile. It fails when the
        // service manager did not start this process, for example when a user did; the mode then
        // changes to local server, which is why it is tested again below instead of in an else
        // branch.
        if (!StartServiceCtrlDispatcherA(table)) service_mode_ = false;
    }
    if (!service_mode_) RunServer();
}

void CServiceHost::ServiceEntry(DWORD, LPSTR*) {
    CServiceHost& host = *instance_;
    host.status_.dwCurrentState = SERVICE_START_PENDING;
    // Must come before the first report, since ReportStatus sends nothing without this handle.
    host.status_handle_ = RegisterServiceCtrlHandlerA(host.service_name_.c_str(), &CServiceHost::ControlHandler);
    if (!host.status_handle_) {
        host.WriteEventLog("Handler not installed");
        return;
    }
    host.ReportStatus(SERVICE_START_PENDING);
    // Cleared before RunServer, not after, so that an error it records still reaches the manager
    // with the stopped state.
    host.status_.dwWin32ExitCode = 0;
    host.status_.dwCheckPoint = 0;
    host.status_.dwWaitHint = 0;
    host.RunServer();
    host.ReportStatus(SERVICE_STOPPED);
    host.WriteEventLog("Service stopped");
}

void CServiceHost::ControlHandler(DWORD control) {
    CServiceHost& host = *instance_;
    switch (control) {
        case SERVICE_CONTROL_STOP:
            host.ReportStatus(SERVICE_STOP_PENDING);
            // A stop that comes before the loop runs is kept for it.
            host.stop_requested_ = true;
            // The flag is set before the thread number is read, while RunServer stores the number
            // before it tests the flag. So if this reads 0, the loop thread has yet to test the
            // flag and will find it set; otherwise the quit message reaches its queue. Swapping
            // either pair could lose a stop.
            if (const DWORD loop = host.loop_thread_.load()) PostThreadMessage(loop, WM_QUIT, 0, 0);
            break;
        // Known controls that need no action are listed so that they are not logged as bad
        // requests.
        case SERVICE_CONTROL_PAUSE:
        case SERVICE_CONTROL_CONTINUE:
        case SERVICE_CONTROL_INTERROGATE:
        case SERVICE_CONTROL_SHUTDOWN:
            break;
        default:
            host.WriteEventLog("Bad service request");
    }
}

void CServiceHost::ReportStatus(DWORD state) {
    status_.dwCurrentState = state;
    // A local server has no status handle: the state is then only recorded.
    if (status_handle_) SetServiceStatus(status_handle_, &status_);
}

// Takes a printf format, and text beyond 255 characters is cut off. As a local server it prints to
// standard output and flushes, so that the line appears at once even through a pipe.
void CServiceHost::WriteEventLog(const char* format, ...) {
    char text[256];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof(text), format, arguments);
    va_end(arguments);
    if (!service_mode_) {
        std::puts(text);
        std::fflush(stdout);
        return;
    }
    HANDLE source = RegisterEventSourceA(nullptr, service_name_.c_str());
    if (!source) return;
    LPCSTR strings[] = {text};
    ReportEventA(source, EVENTLOG_INFORMATION_TYPE, 0, 0, nullptr, 1, 0, strings, nullptr);
    DeregisterEventSource(source);
}

// Goes on when the model fails to start: the class objects are made with the failed result, so
// clients get the reason for the refusal instead of a missing class.
void CServiceHost::RegisterClassObjects() {
    CKeldrin::SetPowerBroadcastListenerMaker(&CPowerBroadcastMsg::Make);
    IUnknown* keldrin = nullptr;
    const HRESULT started = CreateKeldrinForService(&keldrin);
    // Each class object keeps the start-up's error information for the activations it refuses.
    CComPtr<IErrorInfo> start_up_error;
    // GetErrorInfo takes the error object off the thread, so it is put back before each of the two
    // class objects is made. After a good start the pointer is null, and setting it clears what an
    // earlier call left.
    if (FAILED(started)) GetErrorInfo(0, &start_up_error);
    SetErrorInfo(0, start_up_error);
    com::StartedClassFactory::ForInstance(started, keldrin, &keldrin_class_, &DestroyKeldrinForService);
    SetErrorInfo(0, start_up_error);
    // The lambda keeps a plain pointer to the model, which holds no reference; it is valid only as
    // long as the model itself.
    com::StartedClassFactory::Create(
        started, [keldrin](REFIID riid, void** object) { return CreateModuleReservation(keldrin, riid, object); },
        &reservation_class_);
    constexpr DWORD kContext = CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER;
    // Both class objects exist before the first is registered, because clients may call in as soon
    // as it is. Multiple use lets one registration serve any number of clients.
    if (keldrin_class_)
        CoRegisterClassObject(CLSID_Keldrin, keldrin_class_, kContext, REGCLS_MULTIPLEUSE, &keldrin_cookie_);
    if (reservation_class_)
        CoRegisterClassObject(CLSID_ModuleReservation, reservation_class_, kContext, REGCLS_MULTIPLEUSE,
                              &reservation_cookie_);
}

void CServiceHost::RevokeClassObjects() {
    // Revoking comes first, so that no new client can obtain a class object while the old ones are
    // cut off. A cookie of 0 marks a class that is not registered, and a second call finds nothing
    // to revoke.
    for (DWORD* cookie : {&keldrin_cookie_, &reservation_cookie_}) {
        if (*cookie) CoRevokeClassObject(*cookie);
        *cookie = 0;
    }
    // Clients elsewhere may still hold the class objects; cut them off so
    // that the network model goes with its class object now. The
    // reservation class refers to the model without owning it: it goes first.
    for (CComPtr<IClassFactory>* factory : {std::addressof(reservation_class_), std::addressof(keldrin_class_)}) {
        if (*factory) CoDisconnectObject(*factory, 0);
        factory->Release();
    }
}

// Runs on the calling thread until the stop. The order of the ending matters: calls drain first,
// then the class objects and the model go, and COM is left last because releasing them still needs
// it.
void CServiceHost::RunServer() {
    // A second server would arbitrate the same chassis apart from the first
    // and, ending, take the first one's class registration with it.
    CInstanceLock instance;
    long running = 0;
    if (!instance.Acquire(&running)) {
        WriteEventLog("Ostran already runs for this machine root (process %ld); this start changes nothing", running);
        // Reaches the service manager through the stopped status, or the caller of the program as
        // its exit code.
        status_.dwWin32ExitCode = ERROR_SERVICE_ALREADY_RUNNING;
        return;
    }
    MSG message{};
    PeekMessage(&message, nullptr, 0, 0, PM_NOREMOVE);  // the loop thread's queue, before a stop can come
    loop_thread_ = GetCurrentThreadId();
    // In the multithreaded apartment, calls of other processes arrive on COM's own threads and do
    // not pass through the message loop below.
    const HRESULT joined = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    // Recorded only here: callers are checked by the call layer (same user).
    CoInitializeSecurity(nullptr, -1, nullptr, nullptr, RPC_C_AUTHN_LEVEL_PKT, RPC_C_IMP_LEVEL_IMPERSONATE, nullptr,
                         EOAC_NONE, nullptr);
    RegisterClassObjects();
    WriteEventLog("Service started");
    if (service_mode_) ReportStatus(SERVICE_RUNNING);
    // A stop that came during start-up skips the loop. GetMessage gives 0 for WM_QUIT and -1 for
    // an error, and either ends it.
    if (!stop_requested_)
        while (GetMessage(&message, nullptr, 0, 0) > 0) DispatchMessage(&message);
    // No call of another process may run while the model goes, nor after main.
    if (!com::stop_serving_calls(kDrainBound)) WriteEventLog("Calls of other processes still ran at the stop");
    RevokeClassObjects();
    // From here a late stop request finds no thread to post to.
    loop_thread_ = 0;
    if (SUCCEEDED(joined)) CoUninitialize();
}
