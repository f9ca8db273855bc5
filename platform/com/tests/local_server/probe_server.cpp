// The test local server: registers the probe class (multiple use) and
// serves it until the last probe is released, then revokes the class and
// ends. Started by activation with "-Embedding"; "--sta" serves from a
// single-threaded apartment (the Quor.ProbeSta class) instead of the
// multithreaded one.
//
//   quor_probe_server [--sta] -Embedding
//   quor_probe_server --hold      a client: makes a probe and keeps a call
//                                 in it until killed
#include <string_view>

#include "platform/com/activation.h"
#include "platform/com/tests/local_server/probe_object.h"

using namespace quor::com;
using namespace quor::probe;

namespace {

constexpr DWORD kIdleBound = 60000;  // a server nobody uses ends after this

int serve(bool single_threaded) {
    CoInitializeEx(nullptr, single_threaded ? COINIT_APARTMENTTHREADED : COINIT_MULTITHREADED);
    g_last_gone = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    CComPtr<IClassFactory> factory;
    GetClassObject<Probe>(IClassFactory::iid, reinterpret_cast<void**>(&factory));
    DWORD cookie = 0;
    const CLSID& clsid = single_threaded ? quor::probe::kStaProbeClass : quor::probe::kProbeClass;
    if (FAILED(CoRegisterClassObject(clsid, factory, CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE, &cookie))) return 2;
    // Until the last probe goes; a server that nobody uses for kIdleBound ends too.
    DWORD ended = WAIT_TIMEOUT;
    do {
        ended = single_threaded ? serve_apartment(g_last_gone, kIdleBound)
                                : WaitForSingleObject(g_last_gone, kIdleBound);
    } while (ended == WAIT_TIMEOUT && g_probes.load() > 0);
    CoRevokeClassObject(cookie);
    CoUninitialize();
    return ended == WAIT_OBJECT_0 ? 0 : 3;
}

// A client that dies while it holds a probe and a call in it.
int hold() {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    CComPtr<IProbe> probe;
    const HRESULT made = CoCreateInstance(quor::probe::kProbeClass, nullptr, CLSCTX_LOCAL_SERVER, IProbe::iid,
                                          reinterpret_cast<void**>(&probe));
    if (FAILED(made)) return 2;
    // Long enough to be killed in it; short enough that the server, which
    // finishes the call, then lets go of the probe within the test's bound.
    while (SUCCEEDED(probe->Hold(2000))) {
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    bool single_threaded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--hold") return hold();
        if (argument == "--sta") single_threaded = true;
    }
    return serve(single_threaded);
}
