// Calls across processes: this test program is the client, the probe
// server (tests/local_server) the local server that activation starts.
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <numeric>
#include <optional>
#include <thread>

#include "platform/com/bstr.h"
#include "platform/com/connection_point.h"
#include "platform/com/enumerator.h"
#include "platform/com/errorinfo.h"
#include "platform/com/marshal.h"
#include "platform/com/remoting_runtime.h"
#include "platform/com/rpc_channel.h"
#include "platform/com/safearray.h"
#include "platform/com/tests/local_server/probe_object.h"
#include "platform/com/tests/eventually.h"
#include "platform/com/tests/registry_root.h"
#include "platform/com/variant.h"
#include "platform/win/process.h"
#include "platform/win/thread.h"
#include "platform/com/guid_text.h"

using namespace quor::com;
using namespace quor::probe;

namespace {

using quor::com::testing::eventually;
using quor::com::testing::kBound;

// The identity of `object`, to compare; the caller holds the object.
IUnknown* remote_identity_of(IUnknown* object) {
    CComPtr<IUnknown> identity;
    if (object) object->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity));
    return identity.p;
}

bool process_alive(LONG pid) { return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH; }

// The times the threads of this process but the caller's went to sleep:
// each wake of a sleeping thread ends in one.
std::uint64_t other_threads_sleeps() {
    const std::string own = std::to_string(::gettid());
    std::uint64_t sleeps = 0;
    std::error_code failed;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", failed)) {
        if (task.path().filename() == own) continue;
        std::ifstream status(task.path() / "status");
        for (std::string line; std::getline(status, line);)
            if (line.starts_with("voluntary_ctxt_switches:")) sleeps += std::stoull(line.substr(24));
    }
    return sleeps;
}

class RemoteCallback : public ComObject<RemoteCallback, IProbeCallback> {
public:
    // Answers value + 1; with a probe set, asks it for its Number first (a
    // call back into the server while the server waits on this one).
    HRESULT Notify(LONG value, LONG* answer) override {
        thread = GetCurrentThreadId();
        LONG number = 0;
        if (probe && FAILED(probe->get_Number(&number))) return E_FAIL;
        if (probe) probe->get_ThreadId(&nested_thread);
        *answer = value + 1 + number;
        return S_OK;
    }
    std::atomic<DWORD> thread{0};
    LONG nested_thread = 0;
    CComPtr<IProbe> probe;
};

class EventSink : public ComObject<EventSink, _IProbeEvents> {
public:
    HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*, UINT*) override {
        if (id != 1 || params->cArgs != 1 || params->rgvarg[0].vt != VT_I4) return DISP_E_MEMBERNOTFOUND;
        seen.push_back(params->rgvarg[0].lVal);
        thread = GetCurrentThreadId();
        return S_OK;
    }
    std::vector<LONG> seen;
    DWORD thread = 0;
};

// Advises `sink` of the probe's events; the cookie.
DWORD advise(IProbe* probe, IUnknown* sink, CComPtr<IConnectionPoint>& point) {
    CComPtr<IConnectionPointContainer> container;
    EXPECT_EQ(probe->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container)), S_OK);
    if (!container) return 0;
    EXPECT_EQ(container->FindConnectionPoint(_IProbeEvents::iid, &point), S_OK);
    if (!point) return 0;
    DWORD cookie = 0;
    EXPECT_EQ(point->Advise(sink, &cookie), S_OK);
    return cookie;
}

class Remoting : public quor::com::testing::RegistryRootTest {
protected:
    void SetUp() override {
        RegistryRootTest::SetUp();
        register_class(kProbeClass, kProbeProgId, QUOR_PROBE_SERVER);
        register_class(kStaProbeClass, kStaProbeProgId, std::string(QUOR_PROBE_SERVER) + " --sta");
    }
    void TearDown() override {
        // Every server this test started must be gone before its root is.
        for (LONG pid : servers_) EXPECT_TRUE(eventually([&] { return !process_alive(pid); })) << pid;
        RegistryRootTest::TearDown();
    }

    static void register_class(REFCLSID clsid, const char* prog_id, const std::string& command) {
        reg::Batch batch;
        batch.text(HKEY_CLASSES_ROOT, "CLSID\\" + to_string(clsid) + "\\LocalServer32", "", command);
        batch.text(HKEY_CLASSES_ROOT, std::string(prog_id) + "\\CLSID", "", to_string(clsid));
        ASSERT_EQ(batch.result, S_OK);
    }

    CComPtr<IProbe> create(const char16_t* prog_id) {
        CLSID clsid{};
        EXPECT_EQ(CLSIDFromProgID(prog_id, &clsid), S_OK);
        CComPtr<IProbe> probe;
        EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_LOCAL_SERVER, IProbe::iid, reinterpret_cast<void**>(&probe)),
                  S_OK);
        if (probe) {
            LONG pid = 0;
            EXPECT_EQ(probe->get_ProcessId(&pid), S_OK);
            EXPECT_NE(pid, static_cast<LONG>(::getpid()));
            servers_.push_back(pid);
        }
        return probe;
    }

    // A thread whose call of `probe` the server holds until it ends; its outcome in `held`.
    static std::thread held_call(IProbe* probe, std::atomic<HRESULT>& held) {
        return std::thread([probe, &held] {
            CoInitializeEx(nullptr, COINIT_MULTITHREADED);
            held = probe->Hold(60000);
            CoUninitialize();
        });
    }

    // A probe of the server holding `number`, published under
    // "Quor.ProbeName:<name>" in the running object table this process shares.
    CComPtr<IProbe> published(const char16_t* name, LONG number) {
        CComPtr<IProbe> probe = create(u"Quor.Probe");
        if (!probe) return probe;
        EXPECT_EQ(probe->put_Number(number), S_OK);
        BSTR text = SysAllocString(name);
        EXPECT_EQ(probe->Publish(text, VARIANT_TRUE), S_OK);
        SysFreeString(text);
        EXPECT_NE(share_running_object_table(), E_FAIL);
        return probe;
    }

    // Lets this process parse "Quor.ProbeName:" names; the class object's cookie.
    static DWORD register_probe_names() {
        CComPtr<IClassFactory> names;
        EXPECT_EQ(GetClassObject<ProbeName>(IClassFactory::iid, reinterpret_cast<void**>(&names)), S_OK);
        DWORD cookie = 0;
        EXPECT_EQ(CoRegisterClassObject(kProbeNameClass, names, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie),
                  S_OK);
        EXPECT_EQ(reg::write_text(HKEY_CLASSES_ROOT, std::string(kProbeNameProgId) + "\\CLSID", "",
                                  to_string(kProbeNameClass)),
                  S_OK);
        return cookie;
    }

    std::vector<LONG> servers_;
};

VARIANT variant_of(VARTYPE vt, auto set) {
    VARIANT v;
    VariantInit(&v);
    v.vt = vt;
    set(v);
    return v;
}

TEST_F(Remoting, ValuesTravelThroughTheVtable) {
    CComPtr<IProbe> probe = create(u"Quor.Probe");
    ASSERT_TRUE(probe);
    ASSERT_EQ(probe->put_Number(-7), S_OK);
    LONG number = 0;
    EXPECT_EQ(probe->get_Number(&number), S_OK);
    EXPECT_EQ(number, -7);
    DOUBLE scaled = 0;
    EXPECT_EQ(probe->Scale(1.5, 0.25f, &scaled), S_OK);
    EXPECT_DOUBLE_EQ(scaled, -10.25);
    VARIANT_BOOL negated = VARIANT_FALSE;
    EXPECT_EQ(probe->Negate(VARIANT_FALSE, &negated), S_OK);
    EXPECT_EQ(negated, VARIANT_TRUE);

    // Texts: a null BSTR stays null, an empty one empty, an embedded NUL stays.
    const std::u16string texts[] = {u"", u"\u00B5s and \u20AC", std::u16string(u"a\0b", 3)};
    BSTR copy = SysAllocString(u"overwritten");
    SysFreeString(copy);
    EXPECT_EQ(probe->Echo(nullptr, &copy), S_OK);
    EXPECT_EQ(copy, nullptr);
    for (const std::u16string& text : texts) {
        BSTR sent = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
        ASSERT_EQ(probe->Echo(sent, &copy), S_OK);
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(std::u16string(copy, SysStringLen(copy)), text);
        SysFreeString(copy);
        SysFreeString(sent);
    }

    // [in, out]: the caller's BSTR is replaced, the old one freed.
    BSTR text = SysAllocString(u"abc");
    LONG length = 0;
    EXPECT_EQ(probe->Reverse(&text, &length), S_OK);
    EXPECT_EQ(std::u16string(text), u"cba");
    EXPECT_EQ(length, 3);
    SysFreeString(text);

    // Plain [out]: what the caller's storage held is neither read nor freed.
    BSTR head = reinterpret_cast<BSTR>(0x1), rest = reinterpret_cast<BSTR>(0x1);
    BSTR whole = SysAllocString(u"xyz");
    ASSERT_EQ(probe->Split(whole, &head, &rest), S_OK);
    SysFreeString(whole);
    EXPECT_EQ(std::u16string(head), u"x");
    EXPECT_EQ(std::u16string(rest), u"yz");
    SysFreeString(head);
    SysFreeString(rest);

    // Null out-pointers never reach the server.
    EXPECT_EQ(probe->get_Number(nullptr), E_POINTER);
    EXPECT_EQ(probe->Reverse(nullptr, &length), E_POINTER);
}

TEST_F(Remoting, VariantsAndArraysTravel) {
    CComPtr<IProbe> probe = create(u"Quor.Probe");
    ASSERT_TRUE(probe);
    SAFEARRAY* mixed = SafeArrayCreateVector(VT_VARIANT, 1, 2);
    LONG index = 1;
    VARIANT element = variant_of(VT_R8, [](VARIANT& v) { v.dblVal = 2.5; });
    SafeArrayPutElement(mixed, &index, &element);
    index = 2;
    VARIANT word = variant_of(VT_BSTR, [](VARIANT& v) { v.bstrVal = SysAllocString(u"x"); });
    SafeArrayPutElement(mixed, &index, &word);
    VariantClear(&word);
    const VARIANT cases[] = {
        variant_of(VT_EMPTY, [](VARIANT&) {}),
        variant_of(VT_I4, [](VARIANT& v) { v.lVal = -5; }),
        variant_of(VT_UI1, [](VARIANT& v) { v.bVal = 0xB5; }),
        variant_of(VT_BOOL, [](VARIANT& v) { v.boolVal = VARIANT_TRUE; }),
        variant_of(VT_DATE, [](VARIANT& v) { v.date = 45000.5; }),
        variant_of(VT_CY, [](VARIANT& v) { v.cyVal.int64 = -123456789; }),
        variant_of(VT_I8, [](VARIANT& v) { v.llVal = -(1LL << 40); }),
        variant_of(VT_ERROR, [](VARIANT& v) { v.scode = DISP_E_PARAMNOTFOUND; }),
        variant_of(static_cast<VARTYPE>(VT_ARRAY | VT_VARIANT), [&](VARIANT& v) { v.parray = mixed; }),
    };
    for (const VARIANT& sent : cases) {
        SCOPED_TRACE(sent.vt);
        VARIANT back;
        VariantInit(&back);
        ASSERT_EQ(probe->Mirror(sent, &back), S_OK);
        ASSERT_EQ(back.vt, sent.vt);
        if (sent.vt & VT_ARRAY) {
            VARIANT got;
            VariantInit(&got);
            index = 2;
            ASSERT_EQ(SafeArrayGetElement(back.parray, &index, &got), S_OK);
            EXPECT_EQ(got.vt, VT_BSTR);
            EXPECT_EQ(std::u16string(got.bstrVal), u"x");
            VariantClear(&got);
            LONG low = 0;
            SafeArrayGetLBound(back.parray, 1, &low);
            EXPECT_EQ(low, 1);
        } else {
            EXPECT_EQ(back.llVal, sent.llVal);
        }
        VariantClear(&back);
    }
    DOUBLE total = 0;
    EXPECT_EQ(probe->Sum(mixed, &total), DISP_E_TYPEMISMATCH) << "\"x\" is no number";
    index = 2;
    SafeArrayPutElement(mixed, &index, &element);
    EXPECT_EQ(probe->Sum(mixed, &total), S_OK);
    EXPECT_DOUBLE_EQ(total, 5.0);
    SafeArrayDestroy(mixed);

    SAFEARRAY* series = nullptr;
    ASSERT_EQ(probe->Series(4, &series), S_OK);
    ASSERT_NE(series, nullptr);
    VARTYPE vt = VT_EMPTY;
    SafeArrayGetVartype(series, &vt);
    EXPECT_EQ(vt, VT_I4);
    EXPECT_EQ(probe->Sum(series, &total), S_OK);
    EXPECT_DOUBLE_EQ(total, 10.0);
    SafeArrayDestroy(series);
    EXPECT_EQ(probe->Sum(nullptr, &total), E_INVALIDARG) << "a null array arrives as null";
}

TEST_F(Remoting, FailuresBringTheirErrorInformation) {
    CComPtr<IProbe> probe = create(u"Quor.Probe");
    ASSERT_TRUE(probe);
    BSTR text = SysAllocString(u"Port busy");
    EXPECT_EQ(probe->Fail(static_cast<LONG>(E_ACCESSDENIED), text), E_ACCESSDENIED);
    SysFreeString(text);
    CComPtr<IErrorInfo> info;
    ASSERT_EQ(GetErrorInfo(0, &info), S_OK);
    BSTR description = nullptr;
    info->GetDescription(&description);
    EXPECT_EQ(std::u16string(description), u"Port busy");
    SysFreeString(description);
}

TEST_F(Remoting, LateBindingThroughIDispatch) {
    CComPtr<IProbe> probe = create(u"Quor.Probe");
    ASSERT_TRUE(probe);
    CComPtr<IDispatch> dispatch;
    ASSERT_EQ(probe->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch)), S_OK);
    OLECHAR name[] = u"scale";
    LPOLESTR names[] = {name};
    DISPID id = 0;
    ASSERT_EQ(dispatch->GetIDsOfNames(IID_NULL, names, 1, 0, &id), S_OK);
    EXPECT_EQ(id, 2);

    VARIANT number = variant_of(VT_I4, [](VARIANT& v) { v.lVal = 4; });
    DISPID put = DISPID_PROPERTYPUT;
    DISPPARAMS put_params{&number, &put, 1, 1};
    ASSERT_EQ(dispatch->Invoke(1, IID_NULL, 0, DISPATCH_PROPERTYPUT, &put_params, nullptr, nullptr, nullptr), S_OK);

    // Arguments in reverse order, coerced to what the member takes.
    VARIANT args[2];
    args[0] = variant_of(VT_BSTR, [](VARIANT& v) { v.bstrVal = SysAllocString(u"0.5"); });
    args[1] = variant_of(VT_I2, [](VARIANT& v) { v.iVal = 2; });
    DISPPARAMS params{args, nullptr, 2, 0};
    VARIANT returned;
    VariantInit(&returned);
    EXPECT_EQ(dispatch->Invoke(2, IID_NULL, 0, DISPATCH_METHOD, &params, &returned, nullptr, nullptr), S_OK);
    EXPECT_EQ(returned.vt, VT_R8);
    EXPECT_DOUBLE_EQ(returned.dblVal, 8.5);
    VariantClear(&args[0]);

    // A VT_BYREF argument comes back written, its old value freed.
    BSTR text = SysAllocString(u"abc");
    VARIANT reference = variant_of(VT_BYREF | VT_BSTR, [&](VARIANT& v) { v.pbstrVal = &text; });
    DISPPARAMS reverse_params{&reference, nullptr, 1, 0};
    EXPECT_EQ(dispatch->Invoke(5, IID_NULL, 0, DISPATCH_METHOD, &reverse_params, &returned, nullptr, nullptr), S_OK);
    EXPECT_EQ(std::u16string(text), u"cba");
    EXPECT_EQ(returned.vt, VT_I4);
    EXPECT_EQ(returned.lVal, 3);
    SysFreeString(text);

    // A failing member gives DISP_E_EXCEPTION with its description.
    VARIANT fail_args[2];
    fail_args[0] = variant_of(VT_BSTR, [](VARIANT& v) { v.bstrVal = SysAllocString(u"No range"); });
    fail_args[1] = variant_of(VT_I4, [](VARIANT& v) { v.lVal = static_cast<LONG>(E_INVALIDARG); });
    DISPPARAMS fail_params{fail_args, nullptr, 2, 0};
    EXCEPINFO exception{};
    EXPECT_EQ(dispatch->Invoke(9, IID_NULL, 0, DISPATCH_METHOD, &fail_params, nullptr, &exception, nullptr),
              DISP_E_EXCEPTION);
    EXPECT_EQ(exception.scode, E_INVALIDARG);
    ASSERT_NE(exception.bstrDescription, nullptr);
    EXPECT_EQ(std::u16string(exception.bstrDescription), u"No range");
    SysFreeString(exception.bstrSource);
    SysFreeString(exception.bstrDescription);
    SysFreeString(exception.bstrHelpFile);
    VariantClear(&fail_args[0]);
    EXPECT_EQ(dispatch->Invoke(99, IID_NULL, 0, DISPATCH_METHOD, nullptr, nullptr, nullptr, nullptr),
              DISP_E_MEMBERNOTFOUND);

    // Type information, from the interface's table in this process.
    UINT infos = 0;
    EXPECT_EQ(dispatch->GetTypeInfoCount(&infos), S_OK);
    EXPECT_EQ(infos, 1u);
    CComPtr<ITypeInfo> info;
    ASSERT_EQ(dispatch->GetTypeInfo(0, 0, &info), S_OK);
    TYPEATTR* attributes = nullptr;
    ASSERT_EQ(info->GetTypeAttr(&attributes), S_OK);
    EXPECT_EQ(attributes->guid, IProbe::iid);
    info->ReleaseTypeAttr(attributes);
}

// What late binding through `dispatch` gives for each name and DISPID of
// the probe's two dual interfaces: "name=id" and "id:value" words.
std::vector<std::string> late_bound(IDispatch* dispatch) {
    std::vector<std::string> seen;
    for (const char16_t* name : {u"Number", u"Limit", u"Twice"}) {
        LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
        DISPID id = DISPID_UNKNOWN;
        const HRESULT found = dispatch->GetIDsOfNames(IID_NULL, names, 1, 0, &id);
        seen.push_back(to_utf8(name) + "=" + (SUCCEEDED(found) ? std::to_string(id) : "none"));
    }
    for (const DISPID id : {1, 30}) {
        DISPPARAMS none{};
        VARIANT value;
        VariantInit(&value);
        const HRESULT got = dispatch->Invoke(id, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &value, nullptr, nullptr);
        seen.push_back(std::to_string(id) + ":" + (SUCCEEDED(got) && value.vt == VT_I4 ? std::to_string(value.lVal)
                                                                                        : "failed"));
        VariantClear(&value);
    }
    return seen;
}

// An object with two dual interfaces serves late-bound calls in one table
// order, through any of its interfaces: a DISPID both tables hold is the
// first interface's. Across processes each proxy keeps that order, as the
// object in this process does.
TEST_F(Remoting, LateBoundCallsOnTwoDualInterfacesKeepTheTableOrder) {
    CComPtr<IProbe> remote = create(u"Quor.Probe");
    ASSERT_TRUE(remote);
    CComPtr<Probe> local;
    ASSERT_EQ(Probe::CreateInstance(&local), S_OK);
    const std::vector<std::string> expected = {"Number=1", "Limit=1", "Twice=30", "1:7", "30:14"};
    for (IProbe* probe : {static_cast<IProbe*>(local.p), remote.p}) {
        ASSERT_EQ(probe->put_Number(7), S_OK);
        const bool here = probe == static_cast<IProbe*>(local.p);
        CComPtr<IProbeGauge> gauge;
        ASSERT_EQ(probe->QueryInterface(IProbeGauge::iid, reinterpret_cast<void**>(&gauge)), S_OK);
        LONG limit = 0;
        EXPECT_EQ(gauge->get_Limit(&limit), S_OK);
        EXPECT_EQ(limit, 1007) << "the vtable call is the interface's own";
        CComPtr<IDispatch> dispatch;
        ASSERT_EQ(probe->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch)), S_OK);
        EXPECT_EQ(late_bound(dispatch), expected) << (here ? "here" : "across") << ", IDispatch";
        EXPECT_EQ(late_bound(probe), expected) << (here ? "here" : "across") << ", IProbe";
        EXPECT_EQ(late_bound(gauge), expected) << (here ? "here" : "across") << ", IProbeGauge";
    }
}

TEST_F(Remoting, InterfacesTravelByReference) {
    CComPtr<IProbe> probe = create(u"Quor.Probe");
    ASSERT_TRUE(probe);
    CComPtr<IProbe> child;
    ASSERT_EQ(probe->Spawn(&child), S_OK);
    ASSERT_TRUE(child);
    LONG objects = 0;
    EXPECT_EQ(probe->get_Objects(&objects), S_OK);
    EXPECT_EQ(objects, 2);
    CComPtr<IUnknown> a, b;
    probe->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&a));
    child->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&b));
    EXPECT_NE(a.p, b.p) << "two objects, two identities";
    a.Release();
    b.Release();
    child.Release();
    EXPECT_TRUE(eventually([&] { return probe->get_Objects(&objects) == S_OK && objects == 1; }))
        << "releasing the proxy releases the object";

    // An object of this process passed to the server is called back here.
    CComPtr<RemoteCallback> callback;
    ASSERT_EQ(RemoteCallback::ComObject::CreateInstance(&callback.p), S_OK);
    LONG answer = 0;
    EXPECT_EQ(probe->Visit(callback, 41, &answer), S_OK);
    EXPECT_EQ(answer, 42);
    EXPECT_TRUE(eventually([] { return exported_object_count() == 0; })) << "the server let go of the callback";

    CComPtr<IProbeCallback> none;
    EXPECT_EQ(probe->QueryInterface(IProbeCallback::iid, reinterpret_cast<void**>(&none)), E_NOINTERFACE);
}

TEST_F(Remoting, EventsReachASinkInThisProcess) {
    CComPtr<IProbe> probe = create(u"Quor.Probe");
    ASSERT_TRUE(probe);
    CComPtr<EventSink> sink;
    ASSERT_EQ(EventSink::ComObject::CreateInstance(&sink.p), S_OK);
    CComPtr<IConnectionPoint> point;
    const DWORD cookie = advise(probe, sink, point);
    ASSERT_NE(cookie, 0u);
    IID source{};
    EXPECT_EQ(point->GetConnectionInterface(&source), S_OK);
    EXPECT_EQ(source, _IProbeEvents::iid);
    CComPtr<IUnknown> point_identity, probe_identity;
    point->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&point_identity));
    probe->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&probe_identity));
    EXPECT_NE(point_identity.p, probe_identity.p) << "a connection point is an object of its own";

    ASSERT_EQ(probe->put_Number(5), S_OK);  // fired before the put returns
    EXPECT_EQ(sink->seen, std::vector<LONG>{5});
    EXPECT_EQ(point->Unadvise(cookie), S_OK);
    EXPECT_EQ(point->Unadvise(cookie), CONNECT_E_NOCONNECTION);
    ASSERT_EQ(probe->put_Number(6), S_OK);
    EXPECT_EQ(sink->seen, std::vector<LONG>{5});
    EXPECT_TRUE(eventually([] { return exported_object_count() == 0; })) << "the server let go of the sink";

    CComPtr<IConnectionPoint> none;
    CComPtr<IConnectionPointContainer> container;
    ASSERT_EQ(probe->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container)), S_OK);
    EXPECT_EQ(container->FindConnectionPoint(IProbe::iid, &none), CONNECT_E_NOCONNECTION);
}

TEST_F(Remoting, AnObjectRunningInAnotherProcessIsBoundByItsDisplayName) {
    CComPtr<IProbe> probe = create(u"Quor.Probe");
    ASSERT_TRUE(probe);
    ASSERT_EQ(probe->put_Number(31), S_OK);
    BSTR name = SysAllocString(u"shared");
    ASSERT_EQ(probe->Publish(name, VARIANT_TRUE), S_OK);
    EXPECT_NE(share_running_object_table(), E_FAIL);
    const DWORD cookie = register_probe_names();  // the names are parsed in this process

    CComPtr<IProbe> found;
    ASSERT_EQ(CoGetObject(u"Quor.ProbeName:shared", nullptr, IProbe::iid, reinterpret_cast<void**>(&found)), S_OK);
    LONG number = 0;
    EXPECT_EQ(found->get_Number(&number), S_OK);
    EXPECT_EQ(number, 31);
    CComPtr<IUnknown> a, b;
    probe->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&a));
    found->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&b));
    EXPECT_EQ(a.p, b.p) << "the object this process already holds a proxy of";
    CComPtr<IProbe> other;
    EXPECT_EQ(CoGetObject(u"Quor.ProbeName:other", nullptr, IProbe::iid, reinterpret_cast<void**>(&other)),
              MK_E_UNAVAILABLE);

    ASSERT_EQ(probe->Publish(name, VARIANT_FALSE), S_OK);
    found.Release();
    EXPECT_EQ(CoGetObject(u"Quor.ProbeName:shared", nullptr, IProbe::iid, reinterpret_cast<void**>(&found)),
              MK_E_UNAVAILABLE);

    // The entry of a process that ended goes with it.
    ASSERT_EQ(probe->Publish(name, VARIANT_TRUE), S_OK);
    SysFreeString(name);
    ASSERT_EQ(::kill(static_cast<pid_t>(servers_[0]), SIGKILL), 0);
    EXPECT_TRUE(eventually([&] { return !process_alive(servers_[0]); }));
    EXPECT_EQ(CoGetObject(u"Quor.ProbeName:shared", nullptr, IProbe::iid, reinterpret_cast<void**>(&found)),
              MK_E_UNAVAILABLE);
    std::error_code ignored;
    EXPECT_TRUE(std::filesystem::is_empty(rpc::endpoint_folder() + "/rot", ignored));
    EXPECT_EQ(CoRevokeClassObject(cookie), S_OK);
}

// A proxy handed on to a third process: the object stays alive for it,
// though the process that handed it on lets go of its own proxy at once.
TEST_F(Remoting, AProxyHandedOnReachesItsObject) {
    CComPtr<IProbe> keeper = create(u"Quor.Probe");
    CComPtr<IProbe> kept = create(u"Quor.ProbeSta");
    ASSERT_TRUE(keeper && kept);
    ASSERT_NE(servers_[0], servers_[1]);
    ASSERT_EQ(kept->put_Number(12), S_OK);
    ASSERT_EQ(keeper->Keep(kept), S_OK);
    kept.Release();  // the keeper's process holds the only reference now
    for (int round = 0; round < 20; ++round) {
        CComPtr<IProbe> back;
        ASSERT_EQ(keeper->Take(&back), S_OK);
        ASSERT_TRUE(back);
        LONG number = 0;
        ASSERT_EQ(back->get_Number(&number), S_OK) << round;
        EXPECT_EQ(number, 12);
        ASSERT_EQ(keeper->Keep(back), S_OK);
    }
    ASSERT_EQ(keeper->Keep(nullptr), S_OK);
}

// A sink whose single-threaded apartment ended is refused at once; the
// source does not wait on it.
TEST_F(Remoting, CallsIntoAnEndedApartmentAreRefused) {
    CComPtr<IProbe> probe = create(u"Quor.Probe");
    ASSERT_TRUE(probe);
    std::thread apartment([&] {
        ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
        CComPtr<EventSink> sink;
        ASSERT_EQ(EventSink::ComObject::CreateInstance(&sink.p), S_OK);
        CComPtr<IConnectionPoint> point;
        EXPECT_NE(advise(probe, sink, point), 0u);
        CoUninitialize();
    });
    apartment.join();
    set_call_bound(5000);  // long enough for a refusal, short of the server's own bound
    EXPECT_EQ(probe->put_Number(3), S_OK);
    set_call_bound(120000);
}

TEST_F(Remoting, CollectionsAreEnumeratedAcrossProcesses) {
    CComPtr<IProbe> probe = create(u"Quor.Probe");
    ASSERT_TRUE(probe);
    ASSERT_EQ(probe->put_Number(5), S_OK);
    CComPtr<IUnknown> unknown;
    ASSERT_EQ(probe->get__NewEnum(&unknown), S_OK);
    CComPtr<IEnumVARIANT> items;
    ASSERT_EQ(unknown->QueryInterface(IEnumVARIANT::iid, reinterpret_cast<void**>(&items)), S_OK);
    auto next = [&](IEnumVARIANT* from, ULONG count, HRESULT expected, std::vector<LONG> values) {
        std::vector<VARIANT> got(count);
        ULONG fetched = 99;
        EXPECT_EQ(from->Next(count, got.data(), &fetched), expected);
        ASSERT_EQ(fetched, values.size());
        for (ULONG i = 0; i < fetched; ++i) {
            EXPECT_EQ(got[i].vt, VT_I4);
            EXPECT_EQ(got[i].lVal, values[i]);
            VariantClear(&got[i]);
        }
    };
    next(items, 3, S_OK, {1, 2, 3});
    EXPECT_EQ(items->Skip(1), S_OK);
    next(items, 3, S_FALSE, {5});
    EXPECT_EQ(items->Reset(), S_OK);
    CComPtr<IEnumVARIANT> copy;
    ASSERT_EQ(items->Clone(&copy), S_OK);
    next(copy, 1, S_OK, {1});
    next(items, 2, S_OK, {1, 2});
    EXPECT_EQ(items->Next(1, nullptr, nullptr), E_POINTER);

    // One Next that takes more than a message's batch.
    ASSERT_EQ(probe->put_Number(600), S_OK);
    unknown.Release();
    items.Release();
    ASSERT_EQ(probe->get__NewEnum(&unknown), S_OK);
    ASSERT_EQ(unknown->QueryInterface(IEnumVARIANT::iid, reinterpret_cast<void**>(&items)), S_OK);
    std::vector<LONG> all(600);
    std::iota(all.begin(), all.end(), 1);
    next(items, 700, S_FALSE, all);
}

// The interfaces of the points that `from` gives for Next(count).
std::vector<IID> point_interfaces(IEnumConnectionPoints* from, ULONG count, HRESULT expected) {
    std::vector<IConnectionPoint*> got(count, nullptr);
    ULONG fetched = 99;
    EXPECT_EQ(from->Next(count, got.data(), &fetched), expected);
    std::vector<IID> interfaces;
    for (ULONG i = 0; i < fetched && i < count; ++i) {
        IID iid{};
        EXPECT_EQ(got[i]->GetConnectionInterface(&iid), S_OK);
        interfaces.push_back(iid);
        got[i]->Release();
    }
    return interfaces;
}

TEST_F(Remoting, ConnectionPointsAreEnumeratedAcrossProcesses) {
    CComPtr<IProbe> probe = create(u"Quor.Probe");
    ASSERT_TRUE(probe);
    CComPtr<IConnectionPointContainer> container;
    ASSERT_EQ(probe->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container)), S_OK);
    CComPtr<IEnumConnectionPoints> points;
    ASSERT_EQ(container->EnumConnectionPoints(&points), S_OK);
    ASSERT_TRUE(points);
    const std::vector<IID> both{_IProbeEvents::iid, _IProbeAlarms::iid};
    EXPECT_EQ(point_interfaces(points, 3, S_FALSE), both);
    EXPECT_EQ(point_interfaces(points, 1, S_FALSE), std::vector<IID>{});
    EXPECT_EQ(points->Reset(), S_OK);
    EXPECT_EQ(points->Skip(1), S_OK);
    CComPtr<IEnumConnectionPoints> copy;
    ASSERT_EQ(points->Clone(&copy), S_OK);
    EXPECT_EQ(points->Skip(2), S_FALSE);
    EXPECT_EQ(point_interfaces(copy, 1, S_OK), std::vector<IID>{_IProbeAlarms::iid}) << "a clone keeps the position";
    IConnectionPoint* unasked[2] = {};
    EXPECT_EQ(points->Next(2, unasked, nullptr), E_POINTER);

    // A point leads back to its container: the probe this process holds a proxy of.
    EXPECT_EQ(points->Reset(), S_OK);
    CComPtr<IConnectionPoint> point;
    ASSERT_EQ(points->Next(1, &point, nullptr), S_OK);
    CComPtr<IConnectionPointContainer> back;
    ASSERT_EQ(point->GetConnectionPointContainer(&back), S_OK);
    ASSERT_TRUE(back);
    EXPECT_EQ(remote_identity_of(back), remote_identity_of(probe));
    CComPtr<IConnectionPoint> alarms;
    EXPECT_EQ(back->FindConnectionPoint(_IProbeAlarms::iid, &alarms), S_OK);
    EXPECT_EQ(point->GetConnectionPointContainer(nullptr), E_POINTER);
}

// The connections of a point: cookie to the sink's identity.
std::map<DWORD, IUnknown*> connections_of(IEnumConnections* from) {
    std::map<DWORD, IUnknown*> listed;
    CONNECTDATA got[4] = {};
    ULONG fetched = 0;
    EXPECT_EQ(from->Next(4, got, &fetched), S_FALSE);
    for (ULONG i = 0; i < fetched && i < 4; ++i) {
        listed[got[i].dwCookie] = remote_identity_of(got[i].pUnk);
        got[i].pUnk->Release();
    }
    return listed;
}

TEST_F(Remoting, TheConnectionsOfAPointAreEnumeratedWithTheirSinks) {
    CComPtr<IProbe> probe = create(u"Quor.Probe");
    ASSERT_TRUE(probe);
    CComPtr<EventSink> first, second;
    ASSERT_EQ(EventSink::ComObject::CreateInstance(&first.p), S_OK);
    ASSERT_EQ(EventSink::ComObject::CreateInstance(&second.p), S_OK);
    CComPtr<IConnectionPoint> point;
    const DWORD first_cookie = advise(probe, first, point);
    point.Release();
    const DWORD second_cookie = advise(probe, second, point);
    ASSERT_TRUE(point);
    ASSERT_NE(first_cookie, second_cookie);

    CComPtr<IEnumConnections> connections;
    ASSERT_EQ(point->EnumConnections(&connections), S_OK);
    ASSERT_TRUE(connections);
    CComPtr<IEnumConnections> copy;
    ASSERT_EQ(connections->Clone(&copy), S_OK);
    // The sinks come home as themselves.
    const std::map<DWORD, IUnknown*> both{{first_cookie, remote_identity_of(first)}, {second_cookie, remote_identity_of(second)}};
    EXPECT_EQ(connections_of(connections), both);
    EXPECT_EQ(point->Unadvise(first_cookie), S_OK);
    EXPECT_EQ(connections_of(copy), both) << "an enumerator lists the connections as they were when it was made";
    connections.Release();
    ASSERT_EQ(point->EnumConnections(&connections), S_OK);
    EXPECT_EQ(connections_of(connections), (std::map<DWORD, IUnknown*>{{second_cookie, remote_identity_of(second)}}));

    EXPECT_EQ(point->Unadvise(second_cookie), S_OK);
}

// The answer whose references come home is acknowledged too, so the server
// lets go of each sink it listed back to its own process.
TEST_F(Remoting, SinksListedBackToTheirProcessAreNotKeptByTheServer) {
    CComPtr<IProbe> probe = create(u"Quor.Probe");
    ASSERT_TRUE(probe);
    CComPtr<EventSink> sink;
    ASSERT_EQ(EventSink::ComObject::CreateInstance(&sink.p), S_OK);
    CComPtr<IConnectionPoint> point;
    const DWORD cookie = advise(probe, sink, point);
    ASSERT_TRUE(point);
    CComPtr<IEnumConnections> connections;
    ASSERT_EQ(point->EnumConnections(&connections), S_OK);
    EXPECT_EQ(connections_of(connections).size(), 1u);
    connections.Release();
    EXPECT_EQ(point->Unadvise(cookie), S_OK);
    EXPECT_TRUE(eventually([] { return exported_object_count() == 0; }))
        << "the server let go of the sink it listed";
}

// Requests of an enumerator that no client sends are refused; the
// enumerator goes on serving.
TEST_F(Remoting, BadEnumeratorRequestsAreRefused) {
    CComPtr<IProbe> probe = create(u"Quor.Probe");
    ASSERT_TRUE(probe);
    ASSERT_EQ(probe->put_Number(2), S_OK);
    CComPtr<IUnknown> unknown;
    ASSERT_EQ(probe->get__NewEnum(&unknown), S_OK);
    CComPtr<IEnumVARIANT> items;
    ASSERT_EQ(unknown->QueryInterface(IEnumVARIANT::iid, reinterpret_cast<void**>(&items)), S_OK);
    std::string endpoint;
    std::uint64_t oid = 0;
    ASSERT_TRUE(remoting::proxy_origin(items, &endpoint, &oid));
    DWORD peer = 0;
    HRESULT connected = S_OK;
    const int fd = rpc::connect_to(endpoint, &peer, &connected);
    ASSERT_GE(fd, 0);

    struct Case {
        const char* what;
        std::uint8_t op;
        std::function<void(wire::Writer&)> body;
        HRESULT expected;
    };
    const auto enumerator = [](const IID& iid, std::optional<std::uint32_t> count) {
        return [iid, count](wire::Writer& out) {
            out.guid(iid);
            if (count) out.u32(*count);
        };
    };
    const Case cases[] = {
        {"no enumerator named", remoting::kOpEnumNext, [](wire::Writer&) {}, wire::kBadData},
        {"an interface that is no enumerator", remoting::kOpEnumNext, enumerator(IProbe::iid, 1), wire::kBadData},
        {"nothing asked for", remoting::kOpEnumNext, enumerator(IEnumVARIANT::iid, 0), wire::kBadData},
        {"more than a batch", remoting::kOpEnumNext, enumerator(IEnumVARIANT::iid, 257), wire::kBadData},
        {"no count", remoting::kOpEnumSkip, enumerator(IEnumVARIANT::iid, std::nullopt), wire::kBadData},
        {"bytes left over", remoting::kOpEnumReset, enumerator(IEnumVARIANT::iid, 1), wire::kBadData},
        {"an enumerator the object is not", remoting::kOpEnumReset, enumerator(IEnumConnections::iid, std::nullopt),
         E_NOINTERFACE},
        {"a connection point's request", remoting::kOpPointConnections, [](wire::Writer&) {}, E_NOINTERFACE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        wire::Writer request;
        request.u8(remoting::kRequest);
        request.u32(9);
        request.u64(oid);
        request.u8(c.op);
        c.body(request);
        ASSERT_EQ(rpc::send_message(fd, request.bytes()), S_OK);
        std::vector<std::uint8_t> answer;
        ASSERT_EQ(rpc::receive_message(fd, answer, 20000), rpc::Received::message);
        wire::Reader in(answer);
        EXPECT_EQ(in.u8(), remoting::kReply);
        EXPECT_EQ(in.u32(), 9u);
        EXPECT_EQ(in.i32(), c.expected);
    }
    rpc::close_socket(fd);
    VARIANT item;
    VariantInit(&item);
    EXPECT_EQ(items->Next(1, &item, nullptr), S_OK);
    EXPECT_EQ(item.lVal, 1);
}

// The display names of what `table` lists, with their monikers.
std::map<std::u16string, CComPtr<IMoniker>> running(IRunningObjectTable* table) {
    std::map<std::u16string, CComPtr<IMoniker>> listed;
    CComPtr<IEnumMoniker> monikers;
    EXPECT_EQ(table->EnumRunning(&monikers), S_OK);
    if (!monikers) return listed;
    IMoniker* next = nullptr;
    while (monikers->Next(1, &next, nullptr) == S_OK) listed[display_name(next)].Attach(next);
    return listed;
}

std::vector<std::u16string> names_of(const std::map<std::u16string, CComPtr<IMoniker>>& listed) {
    std::vector<std::u16string> names;
    for (const auto& [name, moniker] : listed) names.push_back(name);
    return names;
}

TEST_F(Remoting, EnumRunningListsTheObjectsOfOtherProcesses) {
    CComPtr<IProbe> probe = published(u"listed", 17);
    ASSERT_TRUE(probe);
    CComPtr<IRunningObjectTable> table;
    ASSERT_EQ(GetRunningObjectTable(0, &table), S_OK);
    CComPtr<RemoteCallback> local;
    ASSERT_EQ(RemoteCallback::ComObject::CreateInstance(&local.p), S_OK);
    CComPtr<ProbeName> mine;
    ASSERT_EQ(ProbeName::ComObject::CreateInstance(&mine.p, std::u16string(u"mine")), S_OK);
    DWORD own = 0;
    ASSERT_EQ(table->Register(0, local->GetUnknown(), mine, &own), S_OK);

    // Until this process can parse the server's name, its entry is left out.
    EXPECT_EQ(names_of(running(table)), std::vector<std::u16string>{u"Quor.ProbeName:mine"});
    const DWORD names = register_probe_names();
    std::map<std::u16string, CComPtr<IMoniker>> listed = running(table);
    EXPECT_EQ(names_of(listed), (std::vector<std::u16string>{u"Quor.ProbeName:listed", u"Quor.ProbeName:mine"}));
    IMoniker* theirs = listed[u"Quor.ProbeName:listed"];
    ASSERT_NE(theirs, nullptr);
    EXPECT_EQ(table->IsRunning(theirs), S_OK);
    CComPtr<IUnknown> object;
    ASSERT_EQ(table->GetObject(theirs, &object), S_OK);
    EXPECT_EQ(remote_identity_of(object), remote_identity_of(probe));
    CComPtr<IBindCtx> context;
    ASSERT_EQ(CreateBindCtx(0, &context), S_OK);
    CComPtr<IProbe> bound;
    ASSERT_EQ(theirs->BindToObject(context, nullptr, IProbe::iid, reinterpret_cast<void**>(&bound)), S_OK);
    LONG number = 0;
    EXPECT_EQ(bound->get_Number(&number), S_OK);
    EXPECT_EQ(number, 17);
    bound.Release();
    object.Release();
    context.Release();

    // The entry of a process that ended is not listed.
    ASSERT_EQ(::kill(static_cast<pid_t>(servers_[0]), SIGKILL), 0);
    EXPECT_TRUE(eventually([&] { return !process_alive(servers_[0]); }));
    EXPECT_EQ(names_of(running(table)), std::vector<std::u16string>{u"Quor.ProbeName:mine"});
    EXPECT_EQ(table->Revoke(own), S_OK);
    EXPECT_EQ(CoRevokeClassObject(names), S_OK);
}

TEST_F(Remoting, TheServerEndsWithItsLastObject) {
    CComPtr<IProbe> probe = create(u"Quor.Probe");
    ASSERT_TRUE(probe);
    CComPtr<IProbe> second = create(u"Quor.Probe");
    ASSERT_TRUE(second);
    EXPECT_EQ(servers_[0], servers_[1]) << "a multiple-use class object serves both";
    probe.Release();
    LONG objects = 0;
    EXPECT_EQ(second->get_Objects(&objects), S_OK);
    EXPECT_EQ(objects, 1);
    second.Release();
    EXPECT_TRUE(eventually([&] { return !process_alive(servers_[0]); }));
}

// A release and the call after it come at once, often read together: the
// call sees the object gone.
TEST_F(Remoting, AReleaseIsDoneBeforeTheCallsAfterIt) {
    CComPtr<IProbe> probe = create(u"Quor.Probe");
    ASSERT_TRUE(probe);
    for (int i = 0; i < 200; ++i) {
        CComPtr<IProbe> child;
        ASSERT_EQ(probe->Spawn(&child), S_OK);
        child.Release();
        LONG objects = 0;
        ASSERT_EQ(probe->get_Objects(&objects), S_OK);
        ASSERT_EQ(objects, 1) << "after " << i << " releases";
    }
}

// The thread that read a call serves it; while that call is held, the
// next call on the same link is read and served by another.
TEST_F(Remoting, CallsAreServedWhileAnotherHoldsItsThread) {
    CComPtr<IProbe> probe = create(u"Quor.Probe");
    ASSERT_TRUE(probe);
    std::atomic<HRESULT> held{S_FALSE};
    std::thread caller = held_call(probe, held);
    LONG holding = 0;
    EXPECT_TRUE(eventually([&] { return probe->get_Holding(&holding) == S_OK && holding == 1; }));
    EXPECT_EQ(held.load(), S_FALSE);
    // The held call ends with its server.
    ASSERT_EQ(::kill(static_cast<pid_t>(servers_[0]), SIGKILL), 0);
    caller.join();
    EXPECT_EQ(held.load(), RPC_E_CALL_FAILED_HR);
}

TEST_F(Remoting, ClientsThatComeAtOnceStartOneServer) {
    LONG pids[2] = {0, 0};
    CComPtr<IProbe> probes[2];
    std::thread clients[2];
    for (int i = 0; i < 2; ++i)
        clients[i] = std::thread([&, i] {
            CoInitializeEx(nullptr, COINIT_MULTITHREADED);
            if (SUCCEEDED(CoCreateInstance(kProbeClass, nullptr, CLSCTX_LOCAL_SERVER, IProbe::iid,
                                           reinterpret_cast<void**>(&probes[i]))))
                probes[i]->get_ProcessId(&pids[i]);
            CoUninitialize();
        });
    for (std::thread& client : clients) client.join();
    ASSERT_TRUE(probes[0] && probes[1]);
    servers_.push_back(pids[0]);
    EXPECT_EQ(pids[0], pids[1]);
}

TEST_F(Remoting, DisconnectedObjectsRefuseCalls) {
    CComPtr<IProbe> probe = create(u"Quor.Probe");
    ASSERT_TRUE(probe);
    CComPtr<IProbe> keeper;
    ASSERT_EQ(probe->Spawn(&keeper), S_OK);  // keeps the server running
    EXPECT_EQ(probe->Disconnect(), S_OK);
    LONG number = 0;
    EXPECT_EQ(probe->get_Number(&number), RPC_E_DISCONNECTED);
    EXPECT_EQ(keeper->get_Number(&number), S_OK);
}

TEST_F(Remoting, AServerKilledMidCallFailsTheCall) {
    CComPtr<IProbe> probe = create(u"Quor.Probe");
    ASSERT_TRUE(probe);
    std::atomic<HRESULT> held{S_FALSE};
    std::thread caller = held_call(probe, held);
    LONG objects = 0;
    EXPECT_EQ(probe->get_Objects(&objects), S_OK);  // served beside the held call
    ASSERT_EQ(::kill(static_cast<pid_t>(servers_[0]), SIGKILL), 0);
    caller.join();
    // The kill may come before the held call reached the server: either way
    // the caller gets an RPC failure, not a hang.
    EXPECT_TRUE(held.load() == RPC_E_CALL_FAILED_HR || held.load() == RPC_E_SERVER_UNAVAILABLE_HR) << held.load();
    // Its listening socket closes with the rest of the dying process: until
    // it is gone a new link could still be taken and then cut.
    EXPECT_TRUE(eventually([&] { return !process_alive(servers_[0]); }));
    EXPECT_EQ(probe->get_Objects(&objects), RPC_E_SERVER_UNAVAILABLE_HR);
}

TEST_F(Remoting, AClientKilledMidCallHasItsReferencesReleased) {
    CComPtr<IProbe> probe = create(u"Quor.Probe");
    ASSERT_TRUE(probe);
    HANDLE client = quor::win::start_process(QUOR_PROBE_SERVER, {"--hold"});
    ASSERT_NE(client, nullptr);
    LONG objects = 0;
    EXPECT_TRUE(eventually([&] { return probe->get_Objects(&objects) == S_OK && objects == 2; }));
    TerminateProcess(client, 9);
    EXPECT_EQ(WaitForSingleObject(client, 20000), WAIT_OBJECT_0);
    CloseHandle(client);
    EXPECT_TRUE(eventually([&] { return probe->get_Objects(&objects) == S_OK && objects == 1; }));
}

// A peer that sends what no client would: each bad message ends its own
// connection or gets a refusal, and the server goes on serving.
TEST_F(Remoting, BadMessagesDoNotHarmTheServer) {
    CComPtr<IProbe> probe = create(u"Quor.Probe");
    ASSERT_TRUE(probe);
    const std::string endpoint = rpc::endpoint_folder() + "/p" + std::to_string(servers_[0]);
    auto raw_connection = [&] {
        DWORD peer = 0;
        HRESULT result = S_OK;
        const int fd = rpc::connect_to(endpoint, &peer, &result);
        EXPECT_GE(fd, 0);
        EXPECT_EQ(peer, static_cast<DWORD>(servers_[0])) << "the peer's process, from its credentials";
        return fd;
    };
    auto closes = [](int fd) {
        std::vector<std::uint8_t> answer;
        return rpc::receive_message(fd, answer, 20000) == rpc::Received::closed;
    };

    // Bytes that are no frame, and a frame longer than any message may be.
    const std::vector<std::uint8_t> frames[] = {
        {'G', 'E', 'T', ' ', '/', ' ', 'H', 'T', 'T', 'P'},
        {'Q', 'R', 'P', 'C', 0xFF, 0xFF, 0xFF, 0x7F},
    };
    for (const auto& frame : frames) {
        const int fd = raw_connection();
        ASSERT_EQ(::send(fd, frame.data(), frame.size(), MSG_NOSIGNAL), static_cast<ssize_t>(frame.size()));
        EXPECT_TRUE(closes(fd));
        rpc::close_socket(fd);
    }

    // Well framed requests for no object, and with nothing after the header.
    const int fd = raw_connection();
    wire::Writer unknown;
    unknown.u8(1);
    unknown.u32(7);
    unknown.u64(0xDEAD);
    unknown.u8(1);
    ASSERT_EQ(rpc::send_message(fd, unknown.bytes()), S_OK);
    std::vector<std::uint8_t> answer;
    ASSERT_EQ(rpc::receive_message(fd, answer, 20000), rpc::Received::message);
    wire::Reader in(answer);
    EXPECT_EQ(in.u8(), 2);
    EXPECT_EQ(in.u32(), 7u);
    EXPECT_EQ(in.i32(), RPC_E_DISCONNECTED);
    ASSERT_EQ(rpc::send_message(fd, {1}), S_OK);
    ASSERT_EQ(rpc::receive_message(fd, answer, 20000), rpc::Received::message);
    wire::Reader short_answer(answer);
    short_answer.u8();
    short_answer.u32();
    EXPECT_EQ(short_answer.i32(), wire::kBadData);
    rpc::close_socket(fd);

    LONG objects = 0;
    EXPECT_EQ(probe->get_Objects(&objects), S_OK);
    EXPECT_EQ(objects, 1);
}

// A figure of /proc/<pid>/status ("VmRSS" in kB, "Threads"); -1 when unread.
long process_figure(LONG pid, const std::string& name) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with(name + ":")) return std::stol(line.substr(name.size() + 1));
    return -1;
}

// The header of a frame of `size` bytes and the first `sent` bytes of its body.
std::vector<std::uint8_t> frame_part(std::uint32_t size, std::size_t sent) {
    std::vector<std::uint8_t> part{'Q', 'R', 'P', 'C'};
    for (int i = 0; i < 4; ++i) part.push_back(static_cast<std::uint8_t>(size >> (8 * i)));
    part.resize(part.size() + sent, 0x5A);
    return part;
}

// A peer that begins a frame and sends no more is dropped once the frame
// has taken the bound, and only then; the server goes on serving.
TEST_F(Remoting, AFrameBegunAndNotEndedIsDroppedWithinItsBound) {
    register_class(kProbeClass, kProbeProgId, std::string(QUOR_PROBE_SERVER) + " --frame-bound 1000");
    CComPtr<IProbe> probe = create(u"Quor.Probe");
    ASSERT_TRUE(probe);
    DWORD peer = 0;
    HRESULT result = S_OK;
    const int fd = rpc::connect_to(rpc::endpoint_folder() + "/p" + std::to_string(servers_[0]), &peer, &result);
    ASSERT_GE(fd, 0);
    const std::vector<std::uint8_t> part = frame_part(1000, 10);
    const auto sent = std::chrono::steady_clock::now();
    ASSERT_EQ(::send(fd, part.data(), part.size(), MSG_NOSIGNAL), static_cast<ssize_t>(part.size()));
    std::vector<std::uint8_t> answer;
    EXPECT_EQ(rpc::receive_message(fd, answer, 20000), rpc::Received::closed);
    const auto taken = std::chrono::steady_clock::now() - sent;
    EXPECT_GE(taken, std::chrono::milliseconds(900));
    EXPECT_LT(taken, std::chrono::milliseconds(6000));
    rpc::close_socket(fd);
    LONG objects = 0;
    EXPECT_EQ(probe->get_Objects(&objects), S_OK);
    EXPECT_EQ(objects, 1);
}

// Connections that each send part of a large frame hold together no more
// than the budget of frames in arrival: past it they are dropped at once,
// what the server holds does not grow with their number, and it is given
// back once they are gone. Measured in what one such connection costs the
// server, whatever the build adds.
TEST_F(Remoting, PartsOfFramesHoldNoMoreThanTheBudgetWhateverTheirNumber) {
    CComPtr<IProbe> probe = create(u"Quor.Probe");
    ASSERT_TRUE(probe);
    const LONG server = servers_[0];
    const std::string endpoint = rpc::endpoint_folder() + "/p" + std::to_string(server);
    const std::vector<std::uint8_t> part = frame_part(wire::kMaxMessage, 3u << 20);
    std::vector<int> connections;
    // Whether the server took the part whole (false: it dropped the connection).
    auto send_part = [&] {
        DWORD peer = 0;
        HRESULT result = S_OK;
        const int fd = rpc::connect_to(endpoint, &peer, &result);
        EXPECT_GE(fd, 0);
        connections.push_back(fd);
        return fd >= 0 && ::send(fd, part.data(), part.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(part.size());
    };
    const long before = process_figure(server, "VmRSS");
    constexpr int kFirst = 4;
    for (int i = 0; i < kFirst; ++i) ASSERT_TRUE(send_part());
    const double each = double(process_figure(server, "VmRSS") - before) / kFirst;
    ASSERT_GT(each, 0);
    constexpr int kMany = 64;  // four times what the budget admits
    int taken = kFirst;
    for (int i = kFirst; i < kMany; ++i) taken += send_part() ? 1 : 0;
    const double held = double(process_figure(server, "VmRSS") - before) / each;
    const std::size_t admitted = rpc::kFrameBudget / part.size() + 1;
    EXPECT_LE(taken, static_cast<int>(admitted) + 1);
    EXPECT_LT(held, 1.5 * static_cast<double>(admitted)) << "in connections' worth; " << taken << " taken, "
                                                          << each << " kB each";
    for (int fd : connections) rpc::close_socket(fd);
#if !defined(__SANITIZE_THREAD__)  // the thread sanitizer keeps its shadow of pages given back
    EXPECT_TRUE(eventually([&] { return double(process_figure(server, "VmRSS") - before) < 2 * each; }))
        << process_figure(server, "VmRSS") - before << " kB more than before, " << each << " kB each";
#endif
    LONG objects = 0;
    EXPECT_EQ(probe->get_Objects(&objects), S_OK);
}

// A burst of concurrent calls starts threads to serve them; once it is
// over they end, but a few.
TEST_F(Remoting, ThreadsStartedForABurstEndAfterIt) {
    CComPtr<IProbe> probe = create(u"Quor.Probe");
    ASSERT_TRUE(probe);
    const LONG server = servers_[0];
    const long before = process_figure(server, "Threads");
    constexpr int kBurst = 24;
    std::vector<std::thread> callers;
    for (int i = 0; i < kBurst; ++i)
        callers.emplace_back([&] {
            CoInitializeEx(nullptr, COINIT_MULTITHREADED);
            EXPECT_EQ(probe->Hold(300), S_OK);
            CoUninitialize();
        });
    for (std::thread& caller : callers) caller.join();
    EXPECT_GE(process_figure(server, "Threads"), before + kBurst / 2);
    EXPECT_TRUE(eventually([&] { return process_figure(server, "Threads") <= before + 2; }))
        << process_figure(server, "Threads") << " threads, " << before << " before the burst";
    LONG objects = 0;
    EXPECT_EQ(probe->get_Objects(&objects), S_OK);
}

// Marshalled data names the process to connect to; only the listening
// sockets of the run folder are taken.
TEST_F(Remoting, ReferencesNameOnlySocketsOfTheRunFolder) {
    const std::string folder = rpc::endpoint_folder();
    struct Case {
        std::string endpoint;
        HRESULT expected;
    };
    const Case cases[] = {
        {"/tmp/elsewhere.sock", wire::kBadData},
        {folder + "/../p1", wire::kBadData},
        {folder + "/p12ab", wire::kBadData},
        {folder + "/p", wire::kBadData},
        {folder + "/p99999999999", wire::kBadData},
        {folder + "/p999999", RPC_E_SERVER_UNAVAILABLE_HR},  // the form of one, but nobody listens
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.endpoint);
        wire::Writer data;
        data.u32(0x4D524F51);  // the mark of marshalled data
        data.u8(2);            // a reference to take from the object's process
        data.text(c.endpoint);
        data.u64(1);
        data.guid(IProbe::iid);
        data.u64(0);  // no pin
        CComPtr<IProbe> probe;
        EXPECT_EQ(unmarshal_from_bytes(data.bytes(), IProbe::iid, reinterpret_cast<void**>(&probe)), c.expected);
        EXPECT_EQ(probe, nullptr);
    }
}

// ---- pins of marshalled data and references, against a peer that lies ----------

struct Sent {
    std::vector<std::uint8_t> message;
    std::optional<HRESULT> answer;  // what a request must be answered; none for a one-way message
};

Sent add_ref_request(std::uint64_t oid, std::uint8_t add, std::uint8_t drop_pin, std::optional<std::uint64_t> token,
                     HRESULT answer) {
    wire::Writer out;
    out.u8(remoting::kRequest);
    out.u32(1);
    out.u64(oid);
    out.u8(remoting::kOpAddRef);
    out.u8(add);
    out.u8(drop_pin);
    if (token) out.u64(*token);
    return {std::move(out.bytes()), answer};
}

// Sends the messages from a process of its own (forked, so that the server
// tells it from this one) over its own connection to `endpoint`, checking
// the answer of each request; the child's exit status: 0 when every answer
// was as expected, 10 + the index of the first that was not.
int send_from_another_process(const std::string& endpoint, const std::vector<Sent>& messages) {
    const pid_t child = ::fork();
    if (child == 0) {
        DWORD peer = 0;
        HRESULT result = S_OK;
        const int fd = rpc::connect_to(endpoint, &peer, &result);
        if (fd < 0) ::_exit(2);
        for (std::size_t i = 0; i < messages.size(); ++i) {
            if (FAILED(rpc::send_message(fd, messages[i].message))) ::_exit(3);
            if (!messages[i].answer) continue;
            std::vector<std::uint8_t> answer;
            if (rpc::receive_message(fd, answer, 20000) != rpc::Received::message) ::_exit(4);
            wire::Reader in(answer);
            in.u8();
            in.u32();
            if (in.i32() != *messages[i].answer) ::_exit(static_cast<int>(10 + i));
        }
        ::_exit(0);
    }
    int status = -1;
    if (child < 0 || ::waitpid(child, &status, 0) != child) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// The object that the running object table's marshalled data pins stays
// exported, whatever another process that holds neither the data nor a
// reference sends; the references of this process stay its own.
TEST_F(Remoting, APeerDropsOnlyThePinsAndReferencesItHolds) {
    CComPtr<IProbe> probe = published(u"pinned", 57);
    ASSERT_TRUE(probe);
    const DWORD cookie = register_probe_names();
    std::string endpoint;
    std::uint64_t oid = 0;
    ASSERT_TRUE(remoting::proxy_origin(probe, &endpoint, &oid));

    std::vector<Sent> attack;
    // Dropping pins by guessing their tokens, and redeeming data it never saw.
    for (std::uint64_t guess : {std::uint64_t{0}, std::uint64_t{1}, oid, ~std::uint64_t{0}})
        attack.push_back(add_ref_request(oid, 0, 1, guess, RPC_E_DISCONNECTED));
    attack.push_back(add_ref_request(oid, 1, 1, 2, RPC_E_DISCONNECTED));
    attack.push_back(add_ref_request(oid, 0, 1, std::nullopt, wire::kBadData));  // no token at all
    attack.push_back(add_ref_request(oid, 0, 0, std::nullopt, wire::kBadData));  // asks nothing
    // Releasing references that this process holds.
    wire::Writer release;
    release.u8(remoting::kRelease);
    release.u64(oid);
    release.u32(0xFFFFFFFFu);
    attack.push_back({std::move(release.bytes()), std::nullopt});
    attack.push_back(add_ref_request(oid, 0, 1, 3, RPC_E_DISCONNECTED));  // answered after the release was read
    EXPECT_EQ(send_from_another_process(endpoint, attack), 0);

    LONG number = 0;
    EXPECT_EQ(probe->get_Number(&number), S_OK) << "this process's reference is its own";
    probe.Release();  // now only the table's data holds the probe
    CComPtr<IProbe> found;
    ASSERT_EQ(CoGetObject(u"Quor.ProbeName:pinned", nullptr, IProbe::iid, reinterpret_cast<void**>(&found)), S_OK);
    EXPECT_EQ(found->get_Number(&number), S_OK);
    EXPECT_EQ(number, 57);

    BSTR name = SysAllocString(u"pinned");
    EXPECT_EQ(found->Publish(name, VARIANT_FALSE), S_OK);  // the server may end
    SysFreeString(name);
    EXPECT_EQ(CoRevokeClassObject(cookie), S_OK);
}

// Data marshalled for one unmarshalling is spent by it; data marshalled
// for the table is released once.
TEST_F(Remoting, MarshalledDataIsSpentOnce) {
    CComPtr<IProbe> local;
    ASSERT_EQ(Probe::CreateInstance(IProbe::iid, reinterpret_cast<void**>(&local)), S_OK);
    const std::size_t before = exported_object_count();
    for (DWORD flags : {MSHLFLAGS_NORMAL, MSHLFLAGS_TABLESTRONG}) {
        SCOPED_TRACE(flags);
        std::vector<std::uint8_t> bytes;
        ASSERT_EQ(marshal_to_bytes(local, IProbe::iid, flags, bytes), S_OK);
        for (int redeemed = 0; redeemed < 2; ++redeemed) {
            CComPtr<IProbe> got;
            const HRESULT expected = flags == MSHLFLAGS_NORMAL && redeemed > 0 ? RPC_E_DISCONNECTED : S_OK;
            EXPECT_EQ(unmarshal_from_bytes(bytes, IProbe::iid, reinterpret_cast<void**>(&got)), expected);
            EXPECT_EQ(got.p == local.p, expected == S_OK);
        }
        if (flags == MSHLFLAGS_TABLESTRONG) {
            EXPECT_EQ(release_marshal_bytes(bytes), S_OK);
        }
        EXPECT_EQ(release_marshal_bytes(bytes), RPC_E_DISCONNECTED);
        EXPECT_EQ(exported_object_count(), before);
    }
}

// A single-threaded caller shares its connection with a caller of the
// multithreaded apartment, which reads what comes on it while it waits for
// a held call: the answers that it reads for the apartment reach its
// thread however that thread waits. The bound is short, so that a wake
// that is lost fails the call rather than hangs it.
TEST_F(Remoting, ASingleThreadedCallerIsAnsweredThroughAnotherCallersReading) {
    CComPtr<IProbe> probe = create(u"Quor.Probe");
    ASSERT_TRUE(probe);
    ASSERT_EQ(probe->put_Number(5), S_OK);
    set_call_bound(5000);
    std::thread apartment([&] {
        ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
        CComPtr<RemoteCallback> callback;
        ASSERT_EQ(RemoteCallback::ComObject::CreateInstance(&callback.p), S_OK);
        callback->probe = probe;
        LONG answer = 0;
        ASSERT_EQ(probe->Visit(callback, 0, &answer), S_OK);
        std::atomic<HRESULT> held{S_FALSE};
        std::thread holder([&] {
            CoInitializeEx(nullptr, COINIT_MULTITHREADED);
            held = probe->Hold(400);
            CoUninitialize();
        });
        LONG holding = 0;
        EXPECT_TRUE(eventually([&] { return probe->get_Holding(&holding) == S_OK && holding == 1; }));
        for (LONG i = 1; i <= 20 && held.load() == S_FALSE; ++i) {
            EXPECT_EQ(probe->Visit(callback, i, &answer), S_OK) << "visit " << i;
            EXPECT_EQ(answer, i + 6);
            EXPECT_EQ(callback->thread.load(), GetCurrentThreadId());
        }
        holder.join();
        EXPECT_EQ(held.load(), S_OK);
        callback->probe.Release();
        callback.Release();
        CoUninitialize();
    });
    apartment.join();
    set_call_bound(120000);
}

// A single-threaded caller waiting for its answer reads the connection
// itself: no other thread of this process is woken to read it and hand it
// over. The watchman sleeps a tick at a time while a lead is held: each of
// its wakes takes a millisecond at least, so those are bounded by the time
// the calls took.
TEST_F(Remoting, ASingleThreadedCallerReadsItsOwnAnswers) {
    CComPtr<IProbe> probe = create(u"Quor.Probe");
    ASSERT_TRUE(probe);
    constexpr LONG kCalls = 200;
    std::uint64_t woken = 0;
    std::chrono::milliseconds took{};
    std::thread apartment([&] {
        ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
        // The connection and the readers settle first.
        for (LONG i = 0; i < 10; ++i) EXPECT_EQ(probe->put_Number(i), S_OK);
        const std::uint64_t before = other_threads_sleeps();
        const auto start = std::chrono::steady_clock::now();
        for (LONG i = 0; i < kCalls; ++i) EXPECT_EQ(probe->put_Number(i), S_OK);
        took = std::chrono::ceil<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        woken = other_threads_sleeps() - before;
        CoUninitialize();
    });
    apartment.join();
    const auto ticks = static_cast<std::uint64_t>(took.count()) + 1;
    EXPECT_LT(woken, ticks + kCalls / 2) << "threads woken over " << kCalls << " calls in " << took.count() << " ms";
}

TEST_F(Remoting, ASingleThreadedServerServesANestedCallOnItsThread) {
    CoUninitialize();
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
    CComPtr<IProbe> probe = create(u"Quor.ProbeSta");
    ASSERT_TRUE(probe);
    LONG server_thread = 0;
    ASSERT_EQ(probe->get_ThreadId(&server_thread), S_OK);
    ASSERT_EQ(probe->put_Number(100), S_OK);
    CComPtr<RemoteCallback> callback;
    ASSERT_EQ(RemoteCallback::ComObject::CreateInstance(&callback.p), S_OK);
    callback->probe = probe;
    LONG answer = 0;
    // The server's thread waits on Notify while Notify calls it back.
    EXPECT_EQ(probe->Visit(callback, 1, &answer), S_OK);
    EXPECT_EQ(answer, 102);
    EXPECT_EQ(callback->nested_thread, server_thread) << "the nested call ran on the server's thread";
    EXPECT_EQ(callback->thread.load(), GetCurrentThreadId()) << "the callback ran on this waiting thread";
    callback->probe.Release();

    // Events, too, reach this thread while it waits on the call that fires them.
    CComPtr<EventSink> sink;
    ASSERT_EQ(EventSink::ComObject::CreateInstance(&sink.p), S_OK);
    CComPtr<IConnectionPoint> point;
    const DWORD cookie = advise(probe, sink, point);
    ASSERT_EQ(probe->put_Number(9), S_OK);
    EXPECT_EQ(sink->seen, std::vector<LONG>{9});
    EXPECT_EQ(sink->thread, GetCurrentThreadId());
    EXPECT_EQ(point->Unadvise(cookie), S_OK);
    point.Release();
    probe.Release();
    CoUninitialize();
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
}

}  // namespace
