// quor-platform [--serial | --serve]
//
// The platform application stand-in: it hosts the remote-control executive
// as the platform's shell does. It creates the executive's main object,
// initialises it with the platform object over the demonstration chassis,
// and then either
//   - serves program messages from its standard input through the SCPI
//     access object (Quor.Gorsatt.KvSCPIAccess, which binds the executive
//     of this process; communication type COM): each input line is one
//     program message; a line that holds a query is answered on standard
//     output; the end of input or SIGINT/SIGTERM (Ctrl-C on a terminal)
//     stops the executive; or
//   - with --serial, lets the executive serve its serial line (as the
//     settings name it) until SIGINT or SIGTERM;
//   - with --serve, the same for any channel: over COM, the clients of
//     other processes (quor-scpi, the surrogate of remote access) reach the
//     executive through the running object table that the installation's
//     processes share.
// In the two waiting modes a line "ready" on standard output tells that the
// executive serves.
// Failures go to standard error; the exit status is 0 after a clean stop.
// At its end it closes the exception-log viewer of its session.
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <streambuf>
#include <filesystem>
#include <string>

#include "outside/vesk/platform_stand_in.h"
#include "outside/vesk/vesk.h"
#include "platform/com/activation.h"
#include "platform/com/marshal.h"
#include "platform/com/moniker.h"
#include "platform/com/serving_stop.h"
#include "platform/win/damaged_files.h"
#include "platform/win/machine_root.h"
#include "platform/win/process.h"
#include "platform/win/program_help.h"
#include "platform/win/registry.h"
#include "platform/win/stop_signals.h"
#include "platform/win/serial.h"
#include "platform/win/window.h"
#include "remote/client/gorsatt_interfaces.h"
#include "remote/client/scpi_session.h"
#include "remote/client/zoltrane_bind_lock.h"
#include "remote/executive/telemand_interfaces.h"
#include "remote/settings/settings_interfaces.h"

namespace {

using namespace MorvaneLib;

constexpr char16_t kExecutiveName[] = u"Quor.Zoltrane:QUOR.Morvane.KvMain";
constexpr char16_t kMonitorName[] = u"Quor.Zoltrane:QUOR.Morvane.KvMain:Monitor";
constexpr DWORD kDrainBound = 10000;  // milliseconds for the calls under way at the stop

// The platform's installed version, which the identification reports.
void RecordPlatformVersion() {
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\QUOR\\Platform\\1.0\\Installed Products\\YVS Manager", 0,
                        nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) != ERROR_SUCCESS)
        return;
    static const char kVersion[] = "1.0";
    RegSetValueExA(key, "Version", 0, REG_SZ, reinterpret_cast<const BYTE*>(kVersion), sizeof kVersion);
    RegCloseKey(key);
}

// The session's exception-log viewer, if a module started one, goes with it.
void CloseLogViewer() {
    if (HWND viewer = FindWindowA("FELMARK", "Felmark")) PostMessage(viewer, WM_CLOSE, 0, 0);
}

int Fail(const char* what, HRESULT hr) {
    std::fprintf(stderr, "quor-platform: %s failed (0x%08X)\n", what, static_cast<unsigned>(hr));
    return 1;
}

// Standard input as the input mode reads it: it ends at the end of input and
// at a stop signal (Ctrl-C on a terminal), which interrupts a read under way
// and ends the input before the next line is read.
volatile sig_atomic_t stop_asked = 0;
pthread_t input_thread;

void AskStop(int signal) {
    stop_asked = 1;
    // Only the reading thread's read is interrupted; a thread that took the
    // signal hands it on.
    if (!pthread_equal(pthread_self(), input_thread)) pthread_kill(input_thread, signal);
}

class StoppableInput : public std::streambuf {
protected:
    int_type underflow() override {
        if (stop_asked) return traits_type::eof();
        const ssize_t got = ::read(STDIN_FILENO, buffer_, sizeof buffer_);
        if (got <= 0 || stop_asked) return traits_type::eof();  // the end, a failure or an interrupt
        setg(buffer_, buffer_, buffer_ + got);
        return traits_type::to_int_type(buffer_[0]);
    }

private:
    char buffer_[4096];
};

// The stop signals (blocked in every thread since the start) reach this
// thread's handler from now on.
void TakeStopSignalsHere(const sigset_t& signals) {
    input_thread = pthread_self();
    struct sigaction action {};
    action.sa_handler = AskStop;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no restart: the read under way ends
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    pthread_sigmask(SIG_UNBLOCK, &signals, nullptr);
}

int ServeInput(const sigset_t& signals) {
    CComPtr<GorsattLib::IKvSCPIAccess> access;
    CLSID clsid{};
    HRESULT hr = CLSIDFromProgID(GorsattLib::kKvSCPIAccessProgId, &clsid);
    if (SUCCEEDED(hr)) hr = access.CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER);
    if (FAILED(hr)) return Fail("the SCPI access (is the communication type COM?)", hr);
    StoppableInput buffer;
    std::istream input(&buffer);
    TakeStopSignalsHere(signals);
    quor::remote::client::ServeProgramMessages(*access, input, std::cout, "quor-platform");
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    return 0;  // the access object goes before the executive is uninitialised
}

CComPtr<IMoniker> ParsedName(IBindCtx* context, const char16_t* text) {
    ULONG eaten = 0;
    CComPtr<IMoniker> name;
    if (FAILED(MkParseDisplayName(context, text, &eaten, &name))) name.Release();
    return name;
}

// Whether `bound`, another process's executive, stands alone: made by a
// client's binding (a surrogate's, while the platform was down) and never
// initialised with a platform. Its names may be taken over.
bool StandsAlone(IUnknown* bound) {
    CComPtr<IKvTelemand> other;
    VARIANT_BOOL initialised = VARIANT_TRUE;
    return SUCCEEDED(bound->QueryInterface(IKvTelemand::iid, reinterpret_cast<void**>(&other))) &&
           SUCCEEDED(other->get_SubsystemState(&initialised)) && initialised == VARIANT_FALSE;
}

// Binding the executive's name registers the running executive (the class
// object hands out the live one) and its monitor in the running object
// table, where the clients of other processes find them. Names held by a
// stand-alone executive of another process are taken over; when they name
// another platform's executive, clients would not reach this one: that is
// refused, naming the process that holds them.
HRESULT PublishExecutive(IKvTelemand* main) {
    // From the first look to the last: a surrogate's bind in between would
    // register an executive of its own where the names were taken over.
    quor::remote::CZoltraneBindLock lock;
    if (!lock.held()) return HRESULT_FROM_WIN32(GetLastError());
    CComPtr<IBindCtx> context;
    HRESULT hr = CreateBindCtx(0, &context);
    CComPtr<IMoniker> name = SUCCEEDED(hr) ? ParsedName(context, kExecutiveName) : nullptr;
    CComPtr<IMoniker> monitor = SUCCEEDED(hr) ? ParsedName(context, kMonitorName) : nullptr;
    if (SUCCEEDED(hr) && (!name || !monitor)) hr = MK_E_SYNTAX;
    CComPtr<IUnknown> own;
    if (SUCCEEDED(hr)) hr = main->QueryInterface(IUnknown::iid, reinterpret_cast<void**>(&own));
    CComPtr<IUnknown> bound;
    if (SUCCEEDED(hr)) hr = name->BindToObject(context, nullptr, IUnknown::iid, reinterpret_cast<void**>(&bound));
    if (SUCCEEDED(hr) && bound != own && StandsAlone(bound)) {
        const DWORD holder = quor::com::running_object_process(name);
        bound.Release();
        hr = quor::com::take_over_running_object(name);
        if (SUCCEEDED(hr)) hr = quor::com::take_over_running_object(monitor);
        if (SUCCEEDED(hr))
            hr = name->BindToObject(context, nullptr, IUnknown::iid, reinterpret_cast<void**>(&bound));
        if (SUCCEEDED(hr) && bound == own)
            std::fprintf(stderr, "quor-platform: took the executive's names over from the stand-alone executive of %s\n",
                         quor::win::describe_process(holder).c_str());
    }
    if (SUCCEEDED(hr) && bound != own) {
        std::fprintf(stderr, "quor-platform: another process of this machine root already runs the executive (%s)\n",
                     quor::win::describe_process(quor::com::running_object_process(name)).c_str());
        hr = HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS);
    }
    return hr;
}

// With the serial line of its settings held by another process (another
// machine root's executive, say), the executive here would serve nothing:
// that is refused, naming the holder. The executive has opened its line by
// now, so a line it holds itself passes.
HRESULT CheckSerialLine(IKvTelemand* main) {
    CComPtr<IUnknown> config;
    if (FAILED(main->get_ConfigObject(&config)) || !config) return S_OK;
    CComPtr<LINDRELLib::IKvCommConfig> comm;
    CComPtr<LINDRELLib::IKvRs232Config> rs232;
    LINDRELLib::ECommType type = LINDRELLib::COMM_DEBUG;
    BYTE port = 0;
    if (FAILED(config->QueryInterface(LINDRELLib::IKvCommConfig::iid, reinterpret_cast<void**>(&comm))) ||
        FAILED(comm->get_ActiveType(&type)) || type != LINDRELLib::COMM_RS232 ||
        FAILED(config->QueryInterface(LINDRELLib::IKvRs232Config::iid, reinterpret_cast<void**>(&rs232))) ||
        FAILED(rs232->get_ComPort(&port)))
        return S_OK;
    const std::string name = "COM" + std::to_string(port);
    const auto link = quor::win::machine_root() / "dev" / name;
    const DWORD holder = quor::win::serial_port_holder(link);
    if (holder == 0 || holder == static_cast<DWORD>(::getpid())) return S_OK;
    std::error_code unresolved;
    const auto line = std::filesystem::canonical(link, unresolved);
    std::fprintf(stderr,
                 "quor-platform: the serial line %s (%s) is served by another program, %s; stop it, or link %s "
                 "to another line\n",
                 name.c_str(), unresolved ? link.c_str() : line.c_str(), quor::win::describe_process(holder).c_str(),
                 link.c_str());
    return HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED);
}

int Run(bool waits, const sigset_t& signals) {
    quor::com::share_running_object_table();
    if (HRESULT hr = quor::outside::vesk::RegisterPlatformClasses(); FAILED(hr)) return Fail("the platform classes", hr);
    RecordPlatformVersion();
    CComPtr<IUnknown> platform;
    if (HRESULT hr = quor::outside::vesk::CreatePlatform(&platform); FAILED(hr)) return Fail("the platform object", hr);
    CLSID clsid{};
    if (HRESULT hr = CLSIDFromProgID(u"QUOR.Morvane.KvMain", &clsid); FAILED(hr))
        return Fail("finding the executive (is Morvane registered?)", hr);
    CComPtr<IKvTelemand> main;
    if (HRESULT hr = main.CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER); FAILED(hr))
        return Fail("creating the executive", hr);
    if (HRESULT hr = main->InitializeSubsystem(platform); FAILED(hr)) return Fail("InitializeSubsystem", hr);
    int status = 0;
    if (FAILED(CheckSerialLine(main))) {
        status = 1;
    } else if (HRESULT hr = PublishExecutive(main); FAILED(hr)) {
        status = Fail("publishing the executive", hr);
    } else {
        if (waits) std::cout << "ready" << std::endl;  // for whoever started it to wait on
        status = waits ? (quor::win::wait_for_stop_signal(signals), 0) : ServeInput(signals);
        std::fprintf(stderr, "quor-platform: stopping\n");
        // Clients of other processes no longer find the executive, nor
        // reach it while it goes.
        if (!quor::com::stop_serving_calls(kDrainBound))
            std::fprintf(stderr, "quor-platform: calls of other processes still ran at the stop\n");
    }
    if (HRESULT hr = main->UninitializeSubsystem(); FAILED(hr)) return Fail("UninitializeSubsystem", hr);
    main.Release();
    quor::outside::vesk::RevokePlatformClasses();
    return status;
}

}  // namespace

namespace {

constexpr quor::win::ProgramHelp kHelp{
    "usage: quor-platform [--serial | --serve]",
    "The platform application: hosts the remote-control executive on the chassis of\n"
    "the machine root (QUOR_ROOT) as its settings file says.\n"
    "  (none)     each line of standard input is one program message; responses go to\n"
    "             standard output; the end of input or Ctrl-C stops it\n"
    "  --serial   serves the serial line of the settings until SIGINT or SIGTERM\n"
    "  --serve    serves the clients of other processes (quor-scpi, the surrogate) until\n"
    "             SIGINT or SIGTERM\n"
    "\n"
    "Example: printf '*IDN?\\n' | quor-platform"};

}  // namespace

int main(int argc, char** argv) {
    quor::win::answer_help(argc, argv, kHelp);
    quor::win::report_damage_on_standard_error("quor-platform");
    const bool waits = argc == 2 && (std::strcmp(argv[1], "--serial") == 0 || std::strcmp(argv[1], "--serve") == 0);
    if (argc > 2 || (argc == 2 && !waits)) return quor::win::usage_error(kHelp);
    // Blocked from the start in every thread: the waiting modes wait for
    // them, the input mode takes them in its reading thread only.
    const sigset_t signals = quor::win::block_stop_signals();
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    const int status = Run(waits, signals);
    CloseLogViewer();
    CoUninitialize();
    return status;
}
