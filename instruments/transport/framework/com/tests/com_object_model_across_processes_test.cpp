// The collections and items reached from another process: this test program
// is the client; the object-model server (tests/local_server) makes the
// objects in its own process and they come here only as proxies.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "instruments/transport/framework/com/tests/local_server/object_model_host.h"
#include "platform/com/bstr.h"
#include "platform/com/enumerator.h"
#include "platform/com/guid_text.h"
#include "platform/com/tests/eventually.h"
#include "platform/com/tests/registry_root.h"
#include "platform/com/variant.h"

using namespace quor::com;

namespace {

using quor::com::testing::kBound;

// Waits on a pidfd, which polls readable once the process ends and, unlike waitpid, works for a
// process that is not our child. ESRCH means it had already gone, which counts as ended; other
// failures to open, a poll error and a timeout all give false.
bool ends_within_bound(LONG pid) {
    const int fd = static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0));
    if (fd < 0) return errno == ESRCH;
    pollfd entry{fd, POLLIN, 0};
    const int ready = ::poll(&entry, 1, static_cast<int>(std::chrono::milliseconds(kBound).count()));
    ::close(fd);
    return ready == 1;
}

// Starts the server through COM for each test and checks afterwards that it was left clean and
// went away. Proxies held as locals of a test body are released before TearDown counts objects.
class AcrossProcesses : public quor::com::testing::RegistryRootTest {
protected:
    void SetUp() override {
        RegistryRootTest::SetUp();
        reg::Batch batch;
        // The server has to be registered before CoCreateInstance, which finds the program to
        // start through this key. The base SetUp comes first and its TearDown last, around all use
        // of the registry.
        batch.text(HKEY_CLASSES_ROOT, "CLSID\\" + to_string(kObjectModelHostClass) + "\\LocalServer32", "",
                   QUOR_OBJECT_MODEL_SERVER);
        ASSERT_EQ(batch.result, S_OK);
        ASSERT_EQ(CoCreateInstance(kObjectModelHostClass, nullptr, CLSCTX_LOCAL_SERVER, IObjectModelHost::iid,
                                   reinterpret_cast<void**>(&host_)),
                  S_OK);
        ASSERT_EQ(host_->get_ProcessId(&server_), S_OK);
        // In the same process the calls could go straight to the objects and the tests would pass
        // without marshalling anything.
        ASSERT_NE(server_, static_cast<LONG>(::getpid())) << "the objects must live in another process";
    }
    void TearDown() override {
        // Every proxy released: the server holds nothing but the host, and
        // ends once the host goes.
        if (host_) {
            LONG objects = 0;
            // Expectations, not assertions, are used from here on: an assertion would return early
            // and skip the base TearDown. The one object allowed is the host itself.
            EXPECT_EQ(host_->get_Objects(&objects), S_OK);
            EXPECT_EQ(objects, 1) << "a reference was left in the server";
            host_.Release();
            EXPECT_TRUE(ends_within_bound(server_));
        }
        RegistryRootTest::TearDown();
    }

    // Rows count from 1. ASSERT macros need a void function, so a failure is recorded here and the
    // caller gets a null list, which it has to test before use.
    CComPtr<IDispatch> collection(LONG row, LONG count) {
        CComPtr<IDispatch> list;
        EXPECT_EQ(host_->Collection(row, count, &list), S_OK) << row;
        return list;
    }

    CComPtr<IObjectModelHost> host_;
    LONG server_ = 0;
};

// Calls through the row's own interface proxy: Count, Item(1) of each kind,
// Item(0) and past the end.
template <class Itf>
void check_through(IDispatch* list, const std::string& name) {
    SCOPED_TRACE(name);
    CComPtr<Itf> own;
    ASSERT_EQ(list->QueryInterface(Itf::iid, reinterpret_cast<void**>(&own)), S_OK);
    LONG count = 0;
    ASSERT_EQ(own->get_Count(&count), S_OK);
    // Fixed at 3, so the caller must ask the host for a list of three; the index 4 below relies on
    // the same number.
    EXPECT_EQ(count, 3);
    typename Itf::element_type first{};
    ASSERT_EQ(own->get_Item(1, &first), S_OK);
    // The element type picks the check: a number equal to its index, a string the caller must
    // free, or an object. The object branch expects an item that answers IError.
    if constexpr (std::is_same_v<typename Itf::element_type, LONG>) {
        EXPECT_EQ(first, 1);
    } else if constexpr (std::is_same_v<typename Itf::element_type, BSTR>) {
        EXPECT_EQ(bstr_view(first), u"Member 1");
        SysFreeString(first);
    } else {
        CComPtr<IError> item;
        ASSERT_EQ(first->QueryInterface(IError::iid, reinterpret_cast<void**>(&item)), S_OK);
        // get_Item handed over one reference and QueryInterface added another for item, so this
        // one has to be given back or TearDown finds an object left in the server.
        first->Release();
        VARIANT errors;
        ASSERT_EQ(item->get_Count(&errors), S_OK);
        EXPECT_EQ(errors.vt, VT_CY);
        // The currency type serves as a 64-bit integer here: the raw value is compared, without
        // the usual scale of 10,000.
        EXPECT_EQ(errors.cyVal.int64, 1234);
    }
    typename Itf::element_type none{};
    // Indexes start at 1. Zero is an invalid argument, whereas an index past the end is a plain
    // failure, and the two codes must stay distinct across the proxy.
    EXPECT_EQ(own->get_Item(0, &none), E_INVALIDARG);
    EXPECT_EQ(own->get_Item(4, &none), E_FAIL);
}

// The function pointer hides the interface type, so one loop can run a differently typed check for
// each row.
struct Row {
    std::string name;
    IID iid;
    void (*check)(IDispatch*, const std::string&);
};

const std::vector<Row>& rows() {
#define QUOR_ROW(cls, kind, itf, iid_value, clsid_value) {#itf, iid_value, &check_through<itf>},
    // Expands the same list that the type library is described from. Its order matters: position i
    // here is row i + 1 at the host.
    static const std::vector<Row> all{QUOR_COLLECTIONS(QUOR_ROW)};
#undef QUOR_ROW
    return all;
}

TEST_F(AcrossProcesses, EachCollectionAnswersItsOwnInterfaceAndTravels) {
    for (std::size_t i = 0; i < rows().size(); ++i) {
        const Row& row = rows()[i];
        CComPtr<IDispatch> list = collection(static_cast<LONG>(i + 1), 3);
        ASSERT_TRUE(list) << row.name;
        row.check(list, row.name);
        // The next row, wrapping from the last to the first, stands for an interface that this
        // list must refuse. A proxy that claimed to support whatever it was asked for would fail
        // here.
        const Row& other = rows()[(i + 1) % rows().size()];
        CComPtr<IUnknown> wrong;
        EXPECT_EQ(list->QueryInterface(other.iid, reinterpret_cast<void**>(&wrong)), E_NOINTERFACE)
            << row.name << " answered " << other.name;
    }
}

// The inner block releases the list, its typed interface and the IUnknown, leaving the enumerator
// as the sole reference held on this side.
TEST_F(AcrossProcesses, AnEnumeratorTakenBeforeTheListsReleaseYieldsEveryName) {
    CComPtr<IEnumVARIANT> walk;
    {
        CComPtr<IDispatch> list = collection(CollectionRow<IMemberList>(), 5);
        CComPtr<IMemberList> members;
        ASSERT_EQ(list->QueryInterface(IMemberList::iid, reinterpret_cast<void**>(&members)), S_OK);
        CComPtr<IUnknown> unknown;
        ASSERT_EQ(members->get__NewEnum(&unknown), S_OK);
        ASSERT_EQ(unknown->QueryInterface(IEnumVARIANT::iid, reinterpret_cast<void**>(&walk)), S_OK);
    }
    std::vector<std::u16string> names;
    VARIANT chunk[2];
    for (VARIANT& v : chunk) VariantInit(&v);
    ULONG fetched = 0;
    HRESULT step = S_OK;
    while (step == S_OK) {
        // Five names in chunks of two arrive as 2, 2 and 1. The last call returns S_FALSE together
        // with one name, so the fetched entries are read before the loop tests the result.
        step = walk->Next(2, chunk, &fetched);
        for (ULONG i = 0; i < fetched; ++i) {
            EXPECT_EQ(chunk[i].vt, VT_BSTR);
            names.emplace_back(bstr_view(chunk[i].bstrVal));
            // Frees the string and leaves the slot empty for the next call to fill.
            VariantClear(&chunk[i]);
        }
    }
    EXPECT_EQ(step, S_FALSE);
    EXPECT_EQ(names, (std::vector<std::u16string>{u"Member 1", u"Member 2", u"Member 3", u"Member 4", u"Member 5"}));
}

TEST_F(AcrossProcesses, ItemsAnswerTheirRecordsByVtableAndByInvoke) {
    CComPtr<IError> error;
    ASSERT_EQ(host_->Error(&error), S_OK);
    VARIANT count;
    ASSERT_EQ(error->get_Count(&count), S_OK);
    EXPECT_EQ(count.vt, VT_CY);
    EXPECT_EQ(count.cyVal.int64, 1234);
    VARIANT result;
    VariantInit(&result);
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    // DISPID 4 is read as a property by late binding and must give the same type and value as the
    // vtable call above.
    ASSERT_EQ(error->Invoke(4, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr), S_OK);
    EXPECT_EQ(result.vt, VT_CY);
    EXPECT_EQ(result.cyVal.int64, 1234);

    CComPtr<IAlarm> alarm;
    ASSERT_EQ(host_->Alarm(&alarm), S_OK);
    EAlarmState state{};
    ASSERT_EQ(alarm->get_CurrentState(&state), S_OK);
    EXPECT_EQ(state, EAlarmState::AlarmStatePresent);
    LONG seconds = 0;
    ASSERT_EQ(alarm->get_AlarmedSeconds(&seconds), S_OK);
    EXPECT_EQ(seconds, 17);

    CComPtr<ICounter> counter;
    ASSERT_EQ(host_->Counter(&counter), S_OK);
    ASSERT_EQ(counter->get_TotalCount(&count), S_OK);
    // Larger than 32 bits can hold (at most 4,294,967,295), so a count cut short on its way
    // between the processes would show.
    EXPECT_EQ(count.cyVal.int64, 5'000'000'000ll);
}

}  // namespace
