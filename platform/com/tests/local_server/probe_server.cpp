// The test local server: registers the probe class (multiple use) and
// serves it until the last probe is released and the last lock on its class
// object let go, then revokes the class and ends. Started by activation with
// "-Embedding"; "--sta" serves from a single-threaded apartment (the
// Quor.ProbeSta class) instead of the multithreaded one; "--single-use"
// registers the class for one activation; "--remote" registers it for
// remote activation too; "--frame-bound MS" gives a peer's unfinished frame
// that bound in place of the runtime's own. The server records the clients whose end it is told of. "--service" runs it as the service
// the manager started (the service's ImagePath), reporting while it serves.
//
//   quor_probe_server [--sta] [--single-use] [--remote] [--frame-bound MS] -Embedding
//   quor_probe_server --service
//   quor_probe_server --hold      a client: makes a probe and keeps a call
//                                 in it until killed
//   quor_probe_server --lock      as --hold, with a lock on the class object
//                                 taken first
#include <atomic>
#include <string>
#include <string_view>

#include "platform/com/activation.h"
#include "platform/com/marshal.h"
#include "platform/com/serving_stop.h"
#include "platform/com/tests/local_server/probe_object.h"
#include "platform/win/program_help.h"
#include "platform/win/service.h"

using namespace quor::com;
using namespace quor::probe;

namespace {

constexpr DWORD kIdleBound = 60000;  // a server nobody uses ends after this

std::atomic<LONG> g_locks{0};
std::atomic<bool> g_stopping{false};

// The probe's class object, counting its locks so that the last UnLock,
// like the last probe, wakes the server to end.
class ProbeClass : public ComObject<ProbeClass, IClassFactory> {
public:
    static constexpr bool locks_module = false;

    ProbeClass() { GetClassObject<Probe>(IClassFactory::iid, reinterpret_cast<void**>(&factory_)); }

    HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** object) override {
        return factory_->CreateInstance(outer, riid, object);
    }
    HRESULT LockServer(BOOL lock) override {
        if (lock) {
            ++g_locks;
        } else if (--g_locks == 0) {
            SetEvent(g_last_gone);
        }
        return S_OK;
    }

private:
    CComPtr<IClassFactory> factory_;
};

bool idle() { return g_stopping.load() || (g_probes.load() == 0 && g_locks.load() == 0); }

struct Options {
    bool single_threaded = false;
    bool single_use = false;
    bool remote = false;
};

int serve(const Options& options) {
    CoInitializeEx(nullptr, options.single_threaded ? COINIT_APARTMENTTHREADED : COINIT_MULTITHREADED);
    CComPtr<ProbeClass> factory;
    if (FAILED(ProbeClass::ComObject::CreateInstance(&factory.p))) return 2;
    DWORD cookie = 0;
    const CLSID& clsid = options.single_threaded ? kStaProbeClass : kProbeClass;
    const DWORD flags = options.single_use ? REGCLS_SINGLEUSE : REGCLS_MULTIPLEUSE;
    const DWORD context = options.remote ? CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER : CLSCTX_LOCAL_SERVER;
    record_ended_clients();
    if (FAILED(CoRegisterClassObject(clsid, factory, context, flags, &cookie))) return 2;
    // Woken when the last probe or lock goes (or a stop comes), it ends once
    // nothing holds it; a server that nobody uses for kIdleBound ends too.
    int code = 0;
    for (;;) {
        const DWORD woken = options.single_threaded ? serve_apartment(g_last_gone, kIdleBound)
                                                    : WaitForSingleObject(g_last_gone, kIdleBound);
        if (woken == WAIT_OBJECT_0) ResetEvent(g_last_gone);
        if (!idle()) continue;
        code = woken == WAIT_OBJECT_0 ? 0 : 3;
        break;
    }
    // The calls under way are answered before the process ends.
    quor::com::stop_serving_calls(10000);
    CoRevokeClassObject(cookie);
    CoUninitialize();
    return code;
}

// ---- as a service ----

SERVICE_STATUS_HANDLE g_status = nullptr;

void report(DWORD state) {
    SERVICE_STATUS status{SERVICE_WIN32_OWN_PROCESS, state, SERVICE_ACCEPT_STOP, NO_ERROR, 0, 0, 0};
    SetServiceStatus(g_status, &status);
}

void on_control(DWORD control) {
    if (control != SERVICE_CONTROL_STOP) return;
    g_stopping = true;
    SetEvent(g_last_gone);
}

void service_main(DWORD, LPSTR* argv) {
    g_status = RegisterServiceCtrlHandlerA(argv[0], on_control);
    if (!g_status) return;
    report(SERVICE_RUNNING);
    serve({});
    report(SERVICE_STOPPED);
}

int run_service() {
    char name[] = "QuorProbe";  // the manager runs the table's one entry whatever it is named
    const SERVICE_TABLE_ENTRYA table[] = {{name, service_main}, {nullptr, nullptr}};
    return StartServiceCtrlDispatcherA(table) ? 0 : 2;
}

// A client that dies while it holds a probe and a call in it (and a lock on
// the class object, when asked).
int hold(bool lock) {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    CComPtr<IClassFactory> factory;
    if (FAILED(CoGetClassObject(kProbeClass, CLSCTX_LOCAL_SERVER, nullptr, IClassFactory::iid,
                                reinterpret_cast<void**>(&factory))))
        return 2;
    if (lock && FAILED(factory->LockServer(TRUE))) return 2;
    CComPtr<IProbe> probe;
    if (FAILED(factory->CreateInstance(nullptr, IProbe::iid, reinterpret_cast<void**>(&probe)))) return 2;
    // Long enough to be killed in it; short enough that the server, which
    // finishes the call, then lets go of the probe within the test's bound.
    while (SUCCEEDED(probe->Hold(2000))) {
    }
    return 0;
}

}  // namespace

constexpr quor::win::ProgramHelp kProbeHelp{
    "usage: quor_probe_server [--sta] [--single-use] [--remote] [--frame-bound MS] -Embedding | --service | --hold | "
    "--lock",
    "The test local server of the probe class; the tests start it by activation."};

int main(int argc, char** argv) {
    quor::win::answer_help(argc, argv, kProbeHelp);
    g_last_gone = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--hold" || argument == "--lock") return hold(argument == "--lock");
        if (argument == "--service") return run_service();
        if (argument == "--sta") options.single_threaded = true;
        if (argument == "--single-use") options.single_use = true;
        if (argument == "--remote") options.remote = true;
        if (argument == "--frame-bound" && i + 1 < argc) quor::com::set_frame_bound(std::stoul(argv[++i]));
    }
    return serve(options);
}
