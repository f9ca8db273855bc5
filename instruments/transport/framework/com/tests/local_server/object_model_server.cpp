// The test local server of the object model: registers the host class
// (multiple use) and serves until none of its objects is left, or until
// nobody has used it for a while. Started by activation with "-Embedding".
#include <unistd.h>

#include <functional>
#include <list>
#include <set>
#include <string>
#include <vector>

#include "instruments/transport/database/db_base_path_statistic_rx.h"
#include "instruments/transport/database/db_manager.h"
#include "instruments/transport/database/db_platform_specific.h"
#include "instruments/transport/framework/com/com_collections.h"
#include "instruments/transport/framework/com/statistic_items.h"
#include "instruments/transport/framework/com/tests/local_server/object_model_host.h"
#include "platform/com/activation.h"
#include "platform/com/bstr.h"
#include "platform/com/class_factory.h"
#include "platform/win/sync.h"

using namespace quor::com;
using namespace quor::transport;

namespace {

// Milliseconds. main adds 50 per wait, so this allows 1200 waits before a first client asks for a
// host.
constexpr DWORD kIdleBound = 60000;  // a server nobody uses ends after this

// The statistic object the items copy, in a database of this process.
struct Statistics {
    Statistics() {
        manager.Register(&statistic, false);
        statistic.Error(PathErrorTypeB3).GetModifiableValue() = ErrorContainer(1234);
        statistic.Alarm(PathAlarmTypeAis).GetModifiableValue().Set(AlarmStatePresent, AlarmStatePresent, 17);
        // Does not fit in 32 bits: cut to that width on the way to a client, it would arrive as
        // 705032704.
        counter.GetModifiableValue() = CounterContainer(5'000'000'000ull);
    }
    // Members are destroyed in reverse order, statistic before manager, so the record has to be
    // unregistered while both still exist.
    ~Statistics() {
        manager.Unregister(&statistic);
        manager.Stop();
    }
    DbPlatformSpecific platform;
    DbManager manager{&platform};
    DbBasePathStatisticRx statistic{DbObjectIdentifier("StsPathRx", "Statistic")};
    DbData<CounterContainer> counter{DbDataIdentifier("Counter")};
};

Statistics& statistics() {
    static Statistics made;
    return made;
}

// Picks the branch at compile time by what the list class accepts: a list of strings, a set of
// numbers, or otherwise error items added one at a time. A count of 0 leaves the collection empty.
template <class List>
void fill(List& list, LONG count) {
    if constexpr (requires { list.AddStrings(std::list<std::string>{}); }) {
        std::list<std::string> names;
        for (LONG i = 1; i <= count; ++i) names.push_back("Member " + std::to_string(i));
        list.AddStrings(std::move(names));
    } else if constexpr (requires { list.AddValues(std::set<LONG>{}); }) {
        std::set<LONG> values;
        // The set sorts what is inserted downwards: a count of 3 inserts 3, 2, 1 and hands over 1,
        // 2, 3.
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

// The smart pointer owns the new list until Detach passes its reference to the caller. On failure
// out is not written, which is why Collection clears it beforehand.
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
// One maker per row of QUOR_COLLECTIONS, in table order, so the position in that table is the row
// number clients pass, counted from 1. Reordering the table renumbers the rows.
const std::vector<Maker>& makers() {
#define QUOR_MAKER(cls, kind, itf, iid_value, clsid_value) &make_collection<cls>,
    static const std::vector<Maker> all{QUOR_COLLECTIONS(QUOR_MAKER)};
#undef QUOR_MAKER
    return all;
}

// The pointer is checked before make runs, because the lambdas passed in hand the same out on to
// the item getters.
template <class Item, class Make>
HRESULT item(Item** out, Make&& make) {
    if (!out) return E_POINTER;
    return RunComMethod(GUID_NULL, nullptr, Item::iid, make);
}

class Host : public ComObject<Host, IObjectModelHost> {
public:
    HRESULT Collection(LONG row, LONG count, IDispatch** list) override {
        if (!list) return E_POINTER;
        *list = nullptr;
        // Row 0 has to be refused explicitly: it would pass the size check and wrap around when 1
        // is subtracted below.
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
    // The same count main polls to decide when to end.
    HRESULT get_Objects(LONG* count) override {
        if (!count) return E_POINTER;
        *count = ModuleLockCount();
        return S_OK;
    }
};

class HostClass : public ComObject<HostClass, IClassFactory> {
public:
    // main holds the factory throughout its loop; if it counted as a module lock, the count could
    // not fall to 0 and the server would not end.
    static constexpr bool locks_module = false;
    HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** object) override {
        if (!object) return E_POINTER;
        *object = nullptr;
        if (outer) return CLASS_E_NOAGGREGATION;
        served_ = true;
        return Host::ComObject::CreateInstance(riid, object);
    }
    HRESULT LockServer(BOOL) override { return S_OK; }
    bool served() const { return served_; }

private:
    // Written by the thread that serves an activation while main reads it in its loop, hence
    // atomic.
    std::atomic<bool> served_{false};
};

}  // namespace

// Exits with 0 once it has served and its objects are gone, 2 when the factory cannot be made or
// registered, and 3 when no client came in time.
int main() {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    // Built before the class is registered, so the first incoming call finds the records ready.
    statistics();
    CComPtr<HostClass> factory;
    if (FAILED(HostClass::ComObject::CreateInstance(&factory.p))) return 2;
    DWORD cookie = 0;
    if (FAILED(CoRegisterClassObject(kObjectModelHostClass, factory, CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE,
                                     &cookie)))
        return 2;
    // Served until every object it made is gone; looked at every 50 ms.
    HANDLE never = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    DWORD waited = 0;
    // A count of 0 is not enough to stop, since it is also 0 before the first activation; served()
    // tells the two apart.
    while (!(factory->served() && ModuleLockCount() == 0) && waited < kIdleBound) {
        // Nothing sets this event, so the wait is a plain 50 ms pause.
        WaitForSingleObject(never, 50);
        // Once a host has been asked for, waited stays 0 and only the object count can end the
        // loop.
        waited = factory->served() ? 0 : waited + 50;
    }
    CloseHandle(never);
    CoRevokeClassObject(cookie);
    CoUninitialize();
    return factory->served() ? 0 : 3;
}
