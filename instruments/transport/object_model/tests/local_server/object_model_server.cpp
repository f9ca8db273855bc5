// The test local server of the object model: registers the host class
// (multiple use) and serves until its last host is released, or until
// nobody has used it for a while. Started by activation with "-Embedding".
//
//   quor_object_model_server -Embedding
//   quor_object_model_server --sink   a client: advises a sink of its own on
//                                     the injection object, writes "advised"
//                                     and a line end, and waits to be killed
#include <unistd.h>

#include <atomic>
#include <functional>
#include <string_view>
#include <list>
#include <set>
#include <string>
#include <vector>

#include "instruments/transport/database/db_base_injection.h"
#include "instruments/transport/database/db_base_path_statistic_rx.h"
#include "instruments/transport/database/db_manager.h"
#include "instruments/transport/database/db_platform_specific.h"
#include "instruments/transport/application/tests/test_link.h"
#include "instruments/transport/object_model/com_base_injection.h"
#include "instruments/transport/object_model/com_collections.h"
#include "instruments/transport/object_model/statistic_items.h"
#include "instruments/transport/object_model/tests/local_server/object_model_host.h"
#include "platform/com/activation.h"
#include "platform/com/bstr.h"
#include "platform/com/class_factory.h"
#include "platform/win/program_help.h"
#include "platform/win/sync.h"

using namespace quor::com;
using namespace quor::transport;

namespace {

constexpr DWORD kIdleBound = 60000;  // a server nobody uses ends after this

constexpr CLSID kInjectionClass = "{5E0A7C31-94B2-4D86-A1F3-6C2B8E9D0A43}"_guid;
class ComE1Injection : public ComBaseInjection<ComE1Injection, kInjectionClass, IBaseInjection> {};

// The database of this process, over the module peer: the statistic object
// the items copy and the injection object's database object.
struct Statistics {
    // Values are set only after both objects are registered with the manager. The injection object
    // is created here and gets its database object before its members' state becomes editable.
    Statistics() {
        manager.SetAnswerWait(2000);
        manager.Register(&statistic, false);
        manager.Register(&injection, false);
        statistic.Error(PathErrorTypeB3).GetModifiableValue() = ErrorContainer(1234);
        statistic.Alarm(PathAlarmTypeAis).GetModifiableValue().Set(AlarmStatePresent, AlarmStatePresent, 17);
        counter.GetModifiableValue() = CounterContainer(5'000'000'000ull);
        ComE1Injection::CreateInstance(&injector.p);
        injector->SetDbObject(&injection);
        injection.SetMembersState(ObjectStateEditable);
    }
    // Takes the wiring apart in reverse: the injector lets go of the database object and is
    // dropped as owner before its reference is released, then both objects leave the manager,
    // which stops last. All of this happens while the members still exist.
    ~Statistics() {
        injector->ReleaseDbObject();
        injection.UnregisterOwner(injector);
        injector.Release();
        manager.Unregister(&injection);
        manager.Unregister(&statistic);
        manager.Stop();
    }
    // Declaration order matters here: manager is built from link.Platform(), and as members are
    // destroyed in reverse order, link outlives manager.
    app_testing::TestLink link{true};
    DbManager manager{link.Platform()};
    DbBasePathStatisticRx statistic{DbObjectIdentifier("StsPathRx", "Statistic")};
    DbBaseInjection injection{DbObjectIdentifier("E1Tx", "Injection"), true, true};
    DbData<CounterContainer> counter{DbDataIdentifier("Counter")};
    CComPtr<ComE1Injection> injector;
};

// The methods of Host dereference this without a test, so it is set before the class object is
// registered and cleared only after that is revoked.
Statistics* g_statistics = nullptr;  // main's, while it serves
Statistics& statistics() { return *g_statistics; }

// Chooses at compile time by what the list accepts: strings, numbers, or else error items. A count
// of 3 gives "Member 1" to "Member 3", the set 1, 2, 3, or three items made from the same
// statistic object. A count of 0 adds no elements.
template <class List>
void fill(List& list, LONG count) {
    if constexpr (requires { list.AddStrings(std::list<std::string>{}); }) {
        std::list<std::string> names;
        for (LONG i = 1; i <= count; ++i) names.push_back("Member " + std::to_string(i));
        list.AddStrings(std::move(names));
    } else if constexpr (requires { list.AddValues(std::set<LONG>{}); }) {
        std::set<LONG> values;
        // Inserted from the highest down, yet std::set sorts, so the list still receives the
        // values in ascending order.
        for (LONG i = count; i >= 1; --i) values.insert(i);
        list.AddValues(std::move(values));
    } else {
        for (LONG i = 0; i < count; ++i) {
            CComPtr<IError> item;
            GetErrorItem(&statistics().statistic, PathErrorTypeB3, &item);
            list.Add(item);
        }
    }
}

// The smart pointer holds the new list while it is filled; Detach then passes that one reference
// to the caller. On failure the out pointer is not touched, so Collection nulls it beforehand.
template <class List>
HRESULT make_collection(LONG count, IDispatch** out) {
    CComPtr<List> list;
    const HRESULT created = List::CreateInstance(&list.p);
    if (FAILED(created)) return created;
    fill(*list, count);
    *out = static_cast<typename List::interface_type*>(list.Detach());
    return S_OK;
}

using Maker = HRESULT (*)(LONG, IDispatch**);
// One entry for each row of QUOR_COLLECTIONS, in that order. The row numbers clients pass depend
// on it, so reordering the rows changes which list a number creates.
const std::vector<Maker>& makers() {
#define QUOR_MAKER(cls, kind, itf, iid_value, clsid_value, ...) &make_collection<cls>,
    static const std::vector<Maker> all{QUOR_COLLECTIONS(QUOR_MAKER)};
#undef QUOR_MAKER
    return all;
}

// Tests the out pointer before make runs, because the callers' lambdas capture it and pass it on
// to the item getters.
template <class Item, class Make>
HRESULT item(Item** out, Make&& make) {
    if (!out) return E_POINTER;
    return RunComMethod(GUID_NULL, nullptr, Item::iid, make);
}

// Live Host objects, counted by constructor and destructor. Atomic, as calls in a multithreaded
// apartment may run on other threads while main polls it.
std::atomic<LONG> g_hosts{0};

class Host : public ComObject<Host, IObjectModelHost> {
public:
    Host() { ++g_hosts; }
    ~Host() override { --g_hosts; }

    HRESULT Collection(LONG row, LONG count, IDispatch** list) override {
        if (!list) return E_POINTER;
        *list = nullptr;
        // Rows count from 1, so row 1 is makers()[0]. A row below 1 is refused before the cast to
        // an unsigned type; a count of 0 is valid.
        if (row < 1 || static_cast<std::size_t>(row) > makers().size() || count < 0) return E_INVALIDARG;
        return makers()[static_cast<std::size_t>(row) - 1](count, list);
    }
    HRESULT Error(IError** out) override {
        return item(out, [&] { return GetErrorItem(&statistics().statistic, PathErrorTypeB3, out); });
    }
    HRESULT Alarm(IAlarm** out) override {
        return item(out, [&] { return GetAlarmItem(&statistics().statistic, PathAlarmTypeAis, out); });
    }
    HRESULT Counter(ICounter** out) override {
        return item(out, [&] { return GetCounterItem(&statistics().statistic, &statistics().counter, out); });
    }
    HRESULT get_ProcessId(LONG* id) override {
        if (!id) return E_POINTER;
        *id = static_cast<LONG>(::getpid());
        return S_OK;
    }
    HRESULT get_Objects(LONG* count) override {
        if (!count) return E_POINTER;
        *count = ModuleLockCount();
        return S_OK;
    }
    // Every caller gets the same injection object, so a sink advised by one client sits on the
    // object the others use. AddRef makes the reference the caller must release.
    HRESULT Injection(IBaseInjection** object) override {
        if (!object) return E_POINTER;
        *object = statistics().injector;
        (*object)->AddRef();
        return S_OK;
    }
};

// The factory behind activation: each successful request makes a new Host, and served() tells main
// whether a request has come yet.
class HostClass : public ComObject<HostClass, IClassFactory> {
public:
    static constexpr bool locks_module = false;
    HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** object) override {
        if (!object) return E_POINTER;
        *object = nullptr;
        if (outer) return CLASS_E_NOAGGREGATION;
        served_ = true;
        return Host::ComObject::CreateInstance(riid, object);
    }
    // Accepted without effect: the server's lifetime follows the hosts and the idle bound, not
    // locks.
    HRESULT LockServer(BOOL) override { return S_OK; }
    bool served() const { return served_; }

private:
    // Goes true at the first request without an outer object and never back. g_hosts is 0 both
    // before the first host and after the last, and this tells the two apart.
    std::atomic<bool> served_{false};
};

}  // namespace

// A sink that takes every notification and does nothing with it.
class QuietSink : public ComObject<QuietSink, IBaseObjectEvents> {
public:
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override { return S_OK; }
};

// Each step needs the pointer the one before it obtained, and the || chain stops at the first
// failure with exit code 2.
int sink_client() {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    CComPtr<IObjectModelHost> host;
    CComPtr<IBaseInjection> injection;
    CComPtr<IConnectionPointContainer> container;
    CComPtr<IConnectionPoint> point;
    CComPtr<QuietSink> sink;
    DWORD cookie = 0;
    if (FAILED(CoCreateInstance(kObjectModelHostClass, nullptr, CLSCTX_LOCAL_SERVER, IObjectModelHost::iid,
                                reinterpret_cast<void**>(&host))) ||
        FAILED(host->Injection(&injection)) ||
        FAILED(injection->QueryInterface(IConnectionPointContainer::iid, reinterpret_cast<void**>(&container))) ||
        FAILED(container->FindConnectionPoint(IBaseObjectEvents::iid, &point)) ||
        FAILED(QuietSink::CreateInstance(&sink.p)) || FAILED(point->Advise(sink->GetUnknown(), &cookie)))
        return 2;
    // Written only once Advise has succeeded, so whoever reads the line knows the sink is
    // connected. The size less 1 leaves out the terminating zero: 8 of 9 bytes.
    const char advised[] = "advised\n";
    if (::write(1, advised, sizeof advised - 1) < 0) return 2;
    // pause returns after a handled signal, hence the loop. The function never returns from here,
    // so the sink stays advised until the process dies.
    for (;;) ::pause();
}

constexpr quor::win::ProgramHelp kObjectModelHelp{
    "usage: quor_object_model_server -Embedding | --sink",
    "The test local server of the object model; the tests start it by activation."};

int main(int argc, char** argv) {
    quor::win::answer_help(argc, argv, kObjectModelHelp);
    if (argc > 1 && std::string_view(argv[1]) == "--sink") return sink_client();
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    // Exit codes: 0 after a host was requested, 2 when the factory or its registration fails, 3
    // when the idle bound ran out unused.
    int code = 3;
    {
        // The inner block makes the database objects and the factory go away before
        // CoUninitialize.
        Statistics made;
        g_statistics = &made;
        CComPtr<HostClass> factory;
        if (FAILED(HostClass::ComObject::CreateInstance(&factory.p))) return 2;
        DWORD cookie = 0;
        if (FAILED(CoRegisterClassObject(kObjectModelHostClass, factory, CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE,
                                         &cookie)))
            return 2;
        // Served until the last host is gone; looked at every 50 ms.
        HANDLE never = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        DWORD waited = 0;
        // Ends when a host was requested and none is left, or when the idle bound is reached.
        while (!(factory->served() && g_hosts.load() == 0) && waited < kIdleBound) {
            // Nothing sets this event, so the wait is a plain 50 ms sleep.
            WaitForSingleObject(never, 50);
            // Time adds up only until the first request: 1200 rounds of 50 ms reach the bound of
            // 60000. From then on it stays 0, and only the host count can end the loop.
            waited = factory->served() ? 0 : waited + 50;
        }
        CloseHandle(never);
        // Revoked before g_statistics is cleared, so that no new activation gets a host without
        // its database.
        CoRevokeClassObject(cookie);
        code = factory->served() ? 0 : 3;
        g_statistics = nullptr;
    }
    CoUninitialize();
    return code;
}
