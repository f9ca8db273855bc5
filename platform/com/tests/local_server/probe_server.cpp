// The test local server: registers the probe class (multiple use) and
// serves it until the last probe is released, then revokes the class and
// ends. Started by activation with "-Embedding"; "--sta" serves from a
// single-threaded apartment (the Quor.ProbeSta class) instead of the
// multithreaded one.
//
//   quor_probe_server [--sta] -Embedding
//   quor_probe_server --hold      a client: makes a probe and keeps a call
//                                 in it until killed
#include <unistd.h>

#include <atomic>
#include <string_view>

#include "platform/com/activation.h"
#include "platform/com/bstr.h"
#include "platform/com/class_factory.h"
#include "platform/com/errorinfo.h"
#include "platform/com/marshal.h"
#include "platform/com/safearray.h"
#include "platform/com/tests/local_server/probe_interfaces.h"
#include "platform/com/variant.h"
#include "platform/win/sync.h"
#include "platform/win/thread.h"

using namespace quor::com;

namespace {

constexpr DWORD kIdleBound = 60000;  // a server nobody uses ends after this

std::atomic<LONG> g_probes{0};
HANDLE g_last_gone = nullptr;  // set when the last probe goes

class Probe : public ComObject<Probe, IProbe, ISupportErrorInfo, ConnectionPoints<_IProbeEvents>> {
public:
    Probe() { ++g_probes; }
    void FinalRelease() {
        if (--g_probes == 0) SetEvent(g_last_gone);
    }

    HRESULT get_Number(LONG* value) override {
        *value = number_;
        return S_OK;
    }
    HRESULT put_Number(LONG value) override {
        number_ = value;
        connection_point<_IProbeEvents>().fire(1, value);
        return S_OK;
    }
    HRESULT Scale(DOUBLE factor, FLOAT offset, DOUBLE* result) override {
        *result = number_ * factor + offset;
        return S_OK;
    }
    HRESULT Negate(VARIANT_BOOL flag, VARIANT_BOOL* result) override {
        *result = flag ? VARIANT_FALSE : VARIANT_TRUE;
        return S_OK;
    }
    HRESULT Echo(BSTR text, BSTR* copy) override {
        *copy = text ? SysAllocStringLen(text, SysStringLen(text)) : nullptr;
        return S_OK;
    }
    HRESULT Reverse(BSTR* text, LONG* length) override {
        const UINT size = SysStringLen(*text);
        BSTR reversed = SysAllocStringLen(nullptr, size);
        for (UINT i = 0; i < size; ++i) reversed[i] = (*text)[size - 1 - i];
        SysFreeString(*text);
        *text = reversed;
        *length = static_cast<LONG>(size);
        return S_OK;
    }
    HRESULT Mirror(VARIANT value, VARIANT* copy) override { return VariantCopy(copy, &value); }
    HRESULT Sum(SAFEARRAY* values, DOUBLE* total) override {
        *total = 0;
        if (!values || SafeArrayGetDim(values) != 1) return E_INVALIDARG;
        LONG low = 0;
        LONG high = -1;
        SafeArrayGetLBound(values, 1, &low);
        SafeArrayGetUBound(values, 1, &high);
        VARTYPE vt = VT_EMPTY;
        SafeArrayGetVartype(values, &vt);
        for (LONG i = low; i <= high; ++i) {
            VARIANT element;
            VariantInit(&element);
            if (vt == VT_VARIANT) {
                SafeArrayGetElement(values, &i, &element);
            } else {
                element.vt = vt;
                SafeArrayGetElement(values, &i, &element.llVal);
            }
            const HRESULT changed = VariantChangeType(&element, &element, 0, VT_R8);
            if (SUCCEEDED(changed)) *total += element.dblVal;
            VariantClear(&element);
            if (FAILED(changed)) return changed;
        }
        return S_OK;
    }
    HRESULT Series(LONG count, SAFEARRAY** values) override {
        if (count < 0) return E_INVALIDARG;
        *values = SafeArrayCreateVector(VT_I4, 0, static_cast<ULONG>(count));
        for (LONG i = 0; i < count; ++i) {
            LONG value = i + 1;
            SafeArrayPutElement(*values, &i, &value);
        }
        return S_OK;
    }
    HRESULT Fail(LONG code, BSTR text) override {
        return set_error_info(IProbe::iid, u"Quor.Probe", text ? text : u"", static_cast<HRESULT>(code));
    }
    HRESULT get_ProcessId(LONG* id) override {
        *id = static_cast<LONG>(::getpid());
        return S_OK;
    }
    HRESULT get_ThreadId(LONG* id) override {
        *id = static_cast<LONG>(GetCurrentThreadId());
        return S_OK;
    }
    HRESULT Spawn(IProbe** child) override {
        CComPtr<Probe> made;
        const HRESULT created = Probe::CreateInstance(&made.p);
        if (FAILED(created)) return created;
        *child = made.Detach();
        return S_OK;
    }
    HRESULT Visit(IProbeCallback* callback, LONG value, LONG* answer) override {
        if (!callback) return E_POINTER;
        return callback->Notify(value, answer);
    }
    HRESULT Hold(LONG milliseconds) override {
        HANDLE never = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        WaitForSingleObject(never, static_cast<DWORD>(milliseconds));
        CloseHandle(never);
        return S_OK;
    }
    HRESULT get_Objects(LONG* count) override {
        *count = g_probes.load();
        return S_OK;
    }
    HRESULT Disconnect() override { return CoDisconnectObject(GetUnknown(), 0); }

private:
    std::atomic<LONG> number_{0};
};

int serve(bool single_threaded) {
    CoInitializeEx(nullptr, single_threaded ? COINIT_APARTMENTTHREADED : COINIT_MULTITHREADED);
    g_last_gone = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    CComPtr<IClassFactory> factory;
    GetClassObject<Probe>(IClassFactory::iid, reinterpret_cast<void**>(&factory));
    DWORD cookie = 0;
    const CLSID& clsid = single_threaded ? quor::probe::kStaProbeClass : quor::probe::kProbeClass;
    if (FAILED(CoRegisterClassObject(clsid, factory, CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE, &cookie))) return 2;
    const DWORD ended = single_threaded ? serve_apartment(g_last_gone, kIdleBound)
                                        : WaitForSingleObject(g_last_gone, kIdleBound);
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
