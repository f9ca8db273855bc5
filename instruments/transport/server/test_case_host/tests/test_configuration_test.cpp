/*
 * Checks the COM test configuration object against a running host: values go in through its COM
 * methods and are read back from the database record behind it, from the test node or from the
 * messages sent. The test state decides which members accept a change, so tests first publish a
 * state, then make the call and compare the result code, the error text and the stored value. The
 * queue of sent messages keeps growing until it is taken, so a test that expects silence drains it
 * beforehand. Later tests cover saving and restoring the tree text, events to connected sinks, and
 * a host without a tree.
 */
#include "instruments/transport/server/test_case_host/com_test_configuration.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "instruments/transport/database/db_access_lock.h"
#include "instruments/transport/database/tests/refusal.h"
#include "instruments/transport/object_model/tests/error_info_fixture.h"
#include "instruments/transport/test_case/db_test_config.h"
#include "instruments/transport/server/test_case_host/tests/event_sink_fixture.h"
#include "instruments/transport/server/test_case_host/tests/host_fixture.h"
#include "instruments/transport/test_model/tree_item_interfaces.h"
#include "platform/com/bstr.h"
#include "platform/com/ccombstr.h"
#include "platform/com/safearray.h"

namespace {

// The paths a tree event's list holds, read as its client reads them.
std::vector<std::string> PathsOf(IDispatch* dispatch) {
    // A null dispatch, or one without the list interface, leaves this pointer null, and the
    // function returns no paths.
    CComPtr<ITestTreeNodeDataPathList> list;
    if (dispatch) dispatch->QueryInterface(ITestTreeNodeDataPathList::iid, reinterpret_cast<void**>(&list.p));
    std::vector<std::string> paths;
    LONG count = 0;
    if (!list || list->get_Count(&count) != S_OK) return paths;
    // The list counts from 1, so the last valid index is the count itself.
    for (LONG index = 1; index <= count; ++index) {
        CComPtr<IDispatch> item;
        CComPtr<ITestTreeNodeDataPath> path;
        if (list->get_Item(index, &item.p) == S_OK && item)
            item->QueryInterface(ITestTreeNodeDataPath::iid, reinterpret_cast<void**>(&path.p));
        // An item that cannot be fetched still adds an entry, so the result keeps one string for
        // each list position and a gap shows up in a comparison.
        CComBSTR text;
        if (path) path->get_DataPath(&text.m_str);
        paths.push_back(quor::com::to_utf8(quor::com::bstr_view(text.m_str)));
    }
    return paths;
}

using host_testing::HostApplication;
using quor::transport::ComTestConfiguration;
using quor::transport::com_testing::thread_error;

// The answer to a value the member cannot hold, such as a tab in a name or clock mode 3. It
// differs from kReadOnly, which refuses a valid value because of the state.
constexpr HRESULT kInvalidArgument = static_cast<HRESULT>(0xC0040405);
using db_testing::kReadOnly;
// What RestoreFromDataModel returns for bytes that are readable but are not an acceptable saved
// test.
constexpr HRESULT kUnexpected = static_cast<HRESULT>(0xC004040C);

// The test framework builds a new fixture for each test, so counters, names and modes changed by
// one test do not reach the next.
class TestConfigurationTest : public ::testing::Test {
protected:
    // The node is added before Start. The last Take discards what starting and publishing sent, so
    // a test's first look at the queue sees its own traffic.
    TestConfigurationTest() {
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        application.AddTestNode();
        application.Start();
        PublishState(TestStateNotMounted);
        application.platform.Take();
    }
    // The application member is destroyed only after this body, so it is stopped explicitly while
    // COM is still initialised on this thread.
    ~TestConfigurationTest() override {
        application.Stop();
        CoUninitialize();
    }
    // The state as the state processor stores and publishes it; a mounted
    // test's structure says so.
    void PublishState(unsigned char state) {
        // Held to the end of the function, so the mount field and the state change under one lock.
        // The structure is written first, so whoever reacts to the state's Update finds a mount
        // value that agrees with it.
        DbAccessKey key(&application.manager);
        DbTestStructure& structure = *application.handler->GetStructure();
        structure.SetAutoUpdate(false);
        structure.SetMount(state == TestStateNotMounted ? TestMountCleared : TestMountMounted);
        structure.SetAutoUpdate(true);
        application.handler->GetTestState()->SetTestState(state);
        application.handler->GetTestState()->Update();
    }
    // The view carries its length, which lets the row with "AB\0C" arrive whole. Cut at the NUL it
    // would be the valid name "AB" and the expected refusal would not come.
    static CComBSTR Text(const std::u16string& text) { return CComBSTR(std::u16string_view(text)); }
    std::string Name() { return record().GetTestName(); }

    // Tests usually act through config() and verify through record(). Both are references into the
    // handler, so they must not outlive the application.
    ComTestConfiguration& config() { return *application.handler->GetComConfiguration(); }
    DbTestConfig& record() { return *application.handler->GetConfiguration(); }
    host_testing::FixtureTestNode& node() { return *application.node; }

    HostApplication application;
};

// Text is cut to the member's length before its characters are checked. 64 letters and a tab are
// accepted, because the tab is the 65th character and is dropped; 63 letters and a tab are
// refused, because the tab is the 64th and stays.
TEST_F(TestConfigurationTest, NamesAndDescriptionsArePrintableAndCut) {
    const std::u16string a64(64, u'a');
    const struct {
        std::u16string text;
        // Passes a null BSTR instead of an empty one; both must store an empty name.
        bool null;
        // Selects the member under test: the description, cut at 64 characters, or the name, cut
        // at 8.
        bool description;
        HRESULT result;
        std::string stored;
    } rows[] = {
        {u"ABCDEFGHIJ", false, false, S_OK, "ABCDEFGH"},
        {u"A\tB", false, false, kInvalidArgument, ""},
        {u"A\x7F", false, false, kInvalidArgument, ""},
        {u"\u00E9t\u00E9", false, false, kInvalidArgument, ""},
        {std::u16string(u"AB\0C", 4), false, false, kInvalidArgument, ""},
        {u"   ", false, false, S_OK, "   "},
        {u"", false, false, S_OK, ""},
        {u"", true, false, S_OK, ""},
        {std::u16string(70, u'd'), false, true, S_OK, std::string(64, 'd')},
        {a64 + u"\t", false, true, S_OK, std::string(64, 'a')},
        {std::u16string(63, u'b') + u"\t", false, true, kInvalidArgument, ""},
    };
    for (const auto& row : rows) {
        // Drained for each row, so the "nothing sent" check is not upset by messages from an
        // earlier accepted row.
        application.platform.Take();
        const std::string before = row.description ? record().GetTestDescription() : Name();
        const CComBSTR text = row.null ? CComBSTR() : Text(row.text);
        const HRESULT result = row.description ? config().put_TestDescription(text) : config().put_TestName(text);
        EXPECT_EQ(result, row.result) << row.stored;
        const std::string after = row.description ? record().GetTestDescription() : Name();
        if (FAILED(row.result)) {
            EXPECT_EQ(thread_error().description, u" Extended characters not supported. ");
            EXPECT_EQ(after, before);
            EXPECT_TRUE(application.platform.Take().empty()) << "nothing sent";
        } else {
            EXPECT_EQ(after, row.stored);
        }
    }
    // The last accepted description is the row of 64 letters and a tab; the row after it was
    // refused. Reordering the table changes what is expected here. The caller owns the returned
    // string and frees it.
    BSTR read = nullptr;
    ASSERT_EQ(config().get_TestDescription(&read), S_OK);
    EXPECT_EQ(std::u16string(read, SysStringLen(read)), a64);
    SysFreeString(read);
}

// Member names are matched with their case, so "testname" is unknown.
TEST_F(TestConfigurationTest, BoundsAndClockModes) {
    const struct {
        const char16_t* name;
        HRESULT result;
        LONG bound;
    } bounds[] = {{u"TestName", S_OK, 8}, {u"TestDescription", S_OK, 64}, {u"testname", static_cast<HRESULT>(0xC0040400), 0}};
    for (const auto& row : bounds) {
        BSTR name = SysAllocString(row.name);
        VARIANT value{};
        EXPECT_EQ(config().GetMemberMaxValue(name, &value), row.result);
        if (SUCCEEDED(row.result)) {
            EXPECT_EQ(value.vt, VT_I4);
            EXPECT_EQ(value.lVal, row.bound);
        }
        // A null result pointer gives E_POINTER even for the unknown name, so the pointer is
        // checked before the name.
        EXPECT_EQ(config().GetMemberMaxValue(name, nullptr), E_POINTER);
        SysFreeString(name);
    }
    CComPtr<IClockModeList> modes;
    ASSERT_EQ(config().GetAvailableClockModes(&modes.p), S_OK);
    LONG count = 0;
    modes->get_Count(&count);
    EXPECT_EQ(count, 3);
    // Mode 2 comes last on purpose for the read at the end, which then also shows that the refused
    // values stored nothing.
    for (LONG mode : {0, 1, 2}) EXPECT_EQ(config().put_ClockMode(static_cast<EClockMode>(mode)), S_OK);
    // The range check must see the full integer: 256 cut to one byte would be 0, a valid mode.
    for (LONG mode : {3, -1, 256}) {
        EXPECT_EQ(config().put_ClockMode(static_cast<EClockMode>(mode)), kInvalidArgument) << mode;
        EXPECT_EQ(thread_error().description, u"Invalid value");
    }
    EClockMode mode{};
    EXPECT_EQ(config().get_ClockMode(&mode), S_OK);
    EXPECT_EQ(mode, 2);
}

TEST_F(TestConfigurationTest, EditabilityFollowsTheTestState) {
    application.handler->GetTchAppParam()->SetMountable(true);
    PublishState(TestStateMonitoringStarted);
    EXPECT_EQ(record().Mount().GetState(), ObjectStateReadOnly);
    EXPECT_EQ(record().ClockMode().GetState(), ObjectStateReadOnly);
    EXPECT_EQ(record().Unmount().GetState(), ObjectStateEditable);
    // Mode 1 is in range, so this refusal comes from the state and carries a different code and
    // text from a bad value.
    EXPECT_EQ(config().put_ClockMode(static_cast<EClockMode>(1)), kReadOnly);
    EXPECT_EQ(thread_error().description, u"Cannot edit this attribute");
    PublishState(TestStateMonitoringStopped);
    EXPECT_EQ(record().Mount().GetState(), ObjectStateEditable);
    EXPECT_EQ(record().Unmount().GetState(), ObjectStateEditable);
    EXPECT_EQ(record().ClockMode().GetState(), ObjectStateEditable);
}

TEST_F(TestConfigurationTest, ThroughModeForcesLoopTimingOnlyFromTheParameters) {
    PublishState(TestStateTestTree);
    application.platform.Take();
    {
        // The scope releases the key before the checks below.
        DbAccessKey key(&application.manager);
        application.handler->GetTchAppParam()->SetTestMode(TestModeThroughMode);
    }
    EXPECT_EQ(record().ClockMode().GetValue(), ClockModeLoopTimed);
    EXPECT_EQ(record().ClockMode().GetState(), ObjectStateReadOnly);
    // Other messages may result from the mode change, so the queue need not be empty; it is enough
    // that none contains this byte pattern.
    for (const std::string& message : application.platform.Take())
        EXPECT_EQ(message.find("43 6F 6E 66 69 67 75 72 61 74 69 6F 6E 00"), std::string::npos) << "unsent";

    // Set on the record's member works although the member is read-only; that state binds the COM
    // setter. Publishing again recomputes the editability but leaves the value alone.
    record().ClockMode().Set(ClockModeInternal);
    PublishState(TestStateTestTree);
    EXPECT_EQ(record().ClockMode().GetValue(), ClockModeInternal) << "a state change does not set it";
    EXPECT_EQ(record().ClockMode().GetState(), ObjectStateReadOnly);
}

TEST_F(TestConfigurationTest, ClearingResetsUnsentAndCountersWrap) {
    application.handler->GetTchAppParam()->SetMountable(true);
    // A marker for the clearing below, which must keep this field while it resets the name and the
    // counters.
    record().RestoredStartTime().Set(77);
    ASSERT_EQ(config().put_TestName(Text(u"NAME")), S_OK);
    ASSERT_EQ(config().Mount(), S_OK);
    // A mount request is expressed by raising a counter, here from 0 to 1, and not by setting a
    // flag.
    EXPECT_EQ(record().Mount().GetValue(), 1u);
    bool sent = false;
    for (const ModulePeer::Message& message : application.Peer().Messages())
        sent |= message.operation == ModulePeer::Update && message.key == "TestCaseHandler\xA7" "Configuration";
    EXPECT_TRUE(sent) << "the counter reaches the module";

    // Removes the messages of the name change and the mount request, so the empty queue below
    // speaks for the clearing alone.
    application.platform.Take();
    PublishState(TestStateClearing);
    EXPECT_EQ(Name(), "TEST1");
    EXPECT_EQ(record().Mount().GetValue(), 0u);
    EXPECT_EQ(record().RestoredStartTime().GetValue(), 77);
    EXPECT_TRUE(application.platform.Take().empty());

    // One more request at the 32-bit maximum gives 0. Code that watches this counter can look for
    // a change but cannot rely on it growing.
    record().Unmount().Set(0xFFFFFFFFu);
    record().RequestUnmount();
    EXPECT_EQ(record().Unmount().GetValue(), 0u);
}

// A refused request must leave no trace: no counter moves and no message goes out, as either could
// pass for a real request.
TEST_F(TestConfigurationTest, RefusedRequestsCountNothing) {
    EXPECT_EQ(config().Mount(), E_POINTER) << "not mountable";
    EXPECT_EQ(record().Mount().GetValue(), 0u);
    PublishState(TestStateMonitoringStarted);
    EXPECT_EQ(config().Clear(), E_POINTER);
    EXPECT_EQ(config().ConfigureTestTree(), E_POINTER);
    EXPECT_EQ(record().Unmount().GetValue(), 0u);
    EXPECT_TRUE(application.platform.Take().empty());
    PublishState(TestStateNotMounted);
    // The same call that was refused during monitoring is accepted when nothing is mounted. It
    // raises the Unmount counter from 0 to 1 and marks the structure as configuring.
    EXPECT_EQ(config().ConfigureTestTree(), S_OK);
    EXPECT_EQ(record().Unmount().GetValue(), 1u);
    EXPECT_EQ(application.handler->GetStructure()->GetMount(), TestMountConfiguring);
}

TEST_F(TestConfigurationTest, TestModeGoesToTheNodeOnlyWhenTheMemberTakesIt) {
    // The record's member is asked first. Its refusal ends the call, so the node still reports the
    // coupled mode.
    EXPECT_EQ(config().put_TestMode(static_cast<ETestMode>(TestModeThroughMode)), kReadOnly) << "not modifiable";
    ETestMode mode{};
    ASSERT_EQ(config().get_TestMode(&mode), S_OK);
    EXPECT_EQ(mode, TestModeCoupled) << "the node was not asked";

    application.handler->GetTchAppParam()->SetTestModeModifiable(true);
    // With the member modifiable, an unsupported mode fails with E_FAIL instead of kReadOnly. An
    // accepted mode must show in both the node and the record.
    EXPECT_EQ(config().put_TestMode(static_cast<ETestMode>(3)), E_FAIL);
    EXPECT_EQ(config().put_TestMode(static_cast<ETestMode>(TestModeDualRx)), E_FAIL);
    EXPECT_EQ(config().put_TestMode(static_cast<ETestMode>(TestModeThroughMode)), S_OK);
    ASSERT_EQ(config().get_TestMode(&mode), S_OK);
    EXPECT_EQ(mode, TestModeThroughMode);
    EXPECT_EQ(record().TestMode().GetValue(), TestModeThroughMode);

    CComPtr<ITestModeList> modes;
    ASSERT_EQ(config().GetAvailableTestModes(&modes.p), S_OK);
    LONG count = 0;
    modes->get_Count(&count);
    EXPECT_EQ(count, 2);

    // Detaches the node to reach the E_POINTER paths; it is attached again at the end so that
    // teardown meets the usual wiring.
    config().SetTestNode(nullptr);
    EXPECT_EQ(config().get_TestMode(&mode), E_POINTER);
    SAFEARRAY* saved = nullptr;
    EXPECT_EQ(config().SerializeToDataModel(&saved), E_POINTER);
    config().SetTestNode(application.node);
}

TEST_F(TestConfigurationTest, SaveAndRestoreMoveTheTreeText) {
    PublishState(TestStateMonitoringStopped);
    SAFEARRAY* saved = nullptr;
    ASSERT_EQ(application.State(), TestStateMonitoringStopped);
    ASSERT_EQ(config().SerializeToDataModel(&saved), S_OK) << quor::transport::WideToAnsi(thread_error().description);
    ASSERT_NE(saved, nullptr);
    const std::string expected = host_testing::FixtureTestNode::SavedText();
    ASSERT_NE(expected.find("2.0.0"), std::string::npos);
    // The array holds exactly the text's bytes without a terminator, so the comparison below has
    // to pass the length explicitly.
    ASSERT_EQ(saved->rgsabound[0].cElements, expected.size()) << "no NUL";
    EXPECT_EQ(std::string(static_cast<const char*>(saved->pvData), expected.size()), expected);
    SafeArrayDestroy(saved);
    EXPECT_EQ(application.State(), TestStateMonitoringStopped) << "through 7 and back";

    PublishState(TestStateNotMounted);
    // Well-formed text with version 1.0.0, while the saved text holds 2.0.0; the refusal is
    // therefore about the version and has its own message.
    const std::string old_version = "<Pirrow Version=\"1.0.0\"></Pirrow>";
    SAFEARRAY* old = quor::com::safe_array_of(VT_UI1, old_version.data(), static_cast<ULONG>(old_version.size()));
    EXPECT_EQ(config().RestoreFromDataModel(old), kUnexpected);
    EXPECT_EQ(thread_error().description, u"Unsupported configuration file version");
    SafeArrayDestroy(old);
    EXPECT_EQ(config().RestoreFromDataModel(nullptr), S_OK);

    // An array of 32-bit integers is refused for its element type, with a code distinct from the
    // one for bad content.
    SAFEARRAY* words = SafeArrayCreateVector(VT_I4, 0, 4);
    EXPECT_EQ(config().RestoreFromDataModel(words), E_INVALIDARG);
    SafeArrayDestroy(words);
}

// Bytes of any content and length are read within their count, under
// AddressSanitizer; none of them is a saved test.
TEST_F(TestConfigurationTest, RestoreReadsWithinTheArray) {
    // The fixed seed repeats the same 64 arrays on each run, so a failure can be reproduced.
    std::mt19937 random(37);
    for (int round = 0; round < 64; ++round) {
        // Lengths run from 0 to 95, which includes the empty array.
        std::vector<char> bytes(random() % 96);
        // About half the bytes are '<', '=' or '>', so the input looks enough like markup to
        // exercise more than the first character check.
        for (char& byte : bytes) byte = static_cast<char>(random() % 2 ? '<' + random() % 3 : random() % 256);
        SAFEARRAY* array = quor::com::safe_array_of(VT_UI1, bytes.data(), static_cast<ULONG>(bytes.size()));
        const HRESULT result = config().RestoreFromDataModel(array);
        EXPECT_TRUE(result == kUnexpected || result == E_POINTER) << std::hex << result;
        SafeArrayDestroy(array);
    }
}

TEST_F(TestConfigurationTest, TreeChangesReachEachSinkWithItsOwnList) {
    using Sink = host_testing::EventSink<ITestConfigurationEvents>;
    CComPtr<Sink> first, second;
    Sink::CreateInstance(&first.p);
    Sink::CreateInstance(&second.p);
    IUnknown* object = static_cast<ITestConfiguration*>(&config());
    const DWORD one = host_testing::Advise<ITestConfigurationEvents>(object, first.p);
    const DWORD two = host_testing::Advise<ITestConfigurationEvents>(object, second.p);
    ASSERT_NE(one, 0u);
    const std::vector<TmDataPathType> paths{{"/Pirrow/Test/Optical/", 2}};
    // Kinds 0, 1 and 2 arrive as event ids 0x19, 0x1A and 0x1B, in the order posted.
    for (std::int32_t kind : {0, 1, 2, 3}) node().Post(kind, paths, 44);
    // The calls are read without waiting, so this test relies on the events having reached the
    // sinks by the time Post returns.
    const auto calls = first->Calls();
    const auto others = second->Calls();
    ASSERT_EQ(calls.size(), 3u) << "kind 3 fires nothing";
    ASSERT_EQ(others.size(), 3u);
    for (std::size_t i = 0; i < calls.size(); ++i) {
        EXPECT_EQ(calls[i].id, static_cast<DISPID>(0x19 + i));
        EXPECT_EQ(calls[i].types, (std::vector<VARTYPE>{VT_DISPATCH, VT_I4}));
        EXPECT_EQ(calls[i].last_long, 44);
        // Both lists are held by the sinks, so their addresses are two live objects'.
        EXPECT_NE(calls[i].first_dispatch.p, others[i].first_dispatch.p) << "a list of its own";
        EXPECT_EQ(PathsOf(calls[i].first_dispatch), PathsOf(others[i].first_dispatch));
        EXPECT_EQ(PathsOf(calls[i].first_dispatch), std::vector<std::string>{"/Pirrow/Test/Optical/"});
    }
    host_testing::Unadvise<ITestConfigurationEvents>(object, one);
    host_testing::Unadvise<ITestConfigurationEvents>(object, two);
}

TEST_F(TestConfigurationTest, RecordChangesNotifyUpdate) {
    using Sink = host_testing::EventSink<IBaseObjectEvents>;
    CComPtr<Sink> sink;
    Sink::CreateInstance(&sink.p);
    IUnknown* object = static_cast<ITestConfiguration*>(&config());
    const DWORD cookie = host_testing::Advise<IBaseObjectEvents>(object, sink.p);
    ASSERT_NE(cookie, 0u);
    ASSERT_EQ(config().put_TestName(Text(u"CHANGED")), S_OK);
    // Unlike the tree events, this notification is waited for; it need not have arrived when
    // put_TestName returns.
    const auto calls = sink->WaitFor(1);
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls[0].id, 1);
    EXPECT_EQ(calls[0].types, std::vector<VARTYPE>{VT_BSTR});
    host_testing::Unadvise<IBaseObjectEvents>(object, cookie);
}

TEST_F(TestConfigurationTest, IdentityAndMissingParts) {
    IUnknown* object = static_cast<ITestConfiguration*>(&config());
    for (const IID& iid : {ITestConfiguration::iid, IBaseObject::iid, IID_IDispatch, IID_ISupportErrorInfo,
                           IID_IConnectionPointContainer}) {
        CComPtr<IUnknown> answered;
        EXPECT_EQ(object->QueryInterface(iid, reinterpret_cast<void**>(&answered.p)), S_OK);
    }
    CComPtr<IUnknown> base;
    EXPECT_EQ(object->QueryInterface(IBaseConfiguration::iid, reinterpret_cast<void**>(&base.p)), E_NOINTERFACE);
    // A call made to fail, so that there is error information whose source can be checked.
    EXPECT_EQ(config().put_ClockMode(static_cast<EClockMode>(3)), kInvalidArgument);
    EXPECT_EQ(thread_error().source, u"Quor.Pirrow.ComTestConfiguration.1");
    CComPtr<ITestTreeNodeConfiguration> view;
    BSTR unknown = SysAllocString(u"/Nowhere/");
    EXPECT_EQ(config().GetTestTreeNode(unknown, &view.p), E_FAIL);
    SysFreeString(unknown);
    EXPECT_EQ(config().get_TestName(nullptr), E_POINTER);
}

// Without a tree the members that need the node answer E_POINTER.
TEST(TestConfigurationWithoutTree, MembersNeedingTheNodeFail) {
    // AddTestNode is left out here, which is why this test does not use the fixture.
    HostApplication application;
    application.Start();
    ComTestConfiguration& config = *application.handler->GetComConfiguration();
    ETestMode mode{};
    EXPECT_EQ(config.get_TestMode(&mode), E_POINTER);
    EXPECT_EQ(config.Mount(), E_POINTER);
    BSTR name = nullptr;
    // The name is served from the record, so it is available without a node and gives the default,
    // the same one that clearing restores.
    EXPECT_EQ(config.get_TestName(&name), S_OK);
    EXPECT_EQ(std::u16string(name, SysStringLen(name)), u"TEST1");
    SysFreeString(name);
}

}  // namespace
