// The message-exchange control over a loopback channel, a recording
// monitor, an in-process error-definitions class that the error-message
// broker creates as usual, and a platform object with the remote-mode
// interface.
#include "remote/executive/kv4882_msg_exch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <mutex>

#include "outside/vesk/platform_stand_in.h"
#include "outside/vesk/vesk.h"
#include "platform/com/bstr.h"
#include "platform/com/class_factory.h"
#include "remote/error_definitions/kv_scpi_err_def.h"
#include "remote/exchange/tests/fake_monitor.h"
#include "remote/exchange/tests/loopback_channel.h"
#include "remote/executive/kv_res_provider.h"
#include "remote/executive/tests/executive_fixture.h"
#include "remote/parser/com_error_raise.h"
#include "remote/parser/executive_messages.h"
#include "remote/parser/kv_err_msg_broker.h"
#include "remote/settings/settings_interfaces.h"

namespace quor::remote::testing {
namespace {

namespace vesk = quor::outside::vesk;
using Calls = std::vector<std::string>;

const quor::com::ModuleResources kMsgExchMessages = ExecutiveMessageResources();

// ---- the error definitions: SCPI numbers by HRESULT, -300 for the rest ----

// The definitions fail to translate an error listed with this number.
constexpr LONG kFailingNumber = 99999;

// Guarded by a lock because the exchange can ask from a second thread, as the tests with
// std::async let it. The sources are kept in the order of the questions.
struct Definitions {
    std::mutex lock;
    std::map<HRESULT, LONG> numbers;
    std::vector<std::u16string> sources;  // as the broker asked
};
// Shared through a function-local static, as the class factory makes the definitions object and a
// test has no pointer to it. It is built at first use.
Definitions& definitions() {
    static Definitions d;
    return d;
}

class FakeErrorDefinitions : public quor::com::ComObject<FakeErrorDefinitions, IKvScpiErrDef> {
public:
    // Notes the source first, even for an error it then fails on. A listed error gives its own
    // number, any other the device-specific one, and the text follows the number: "SCPI -113". The
    // caller owns both strings.
    HRESULT GetScpiErrInfo(HRESULT hr, BSTR source, LONG* number, BSTR* text, LONG* found, BSTR* component) override {
        std::lock_guard guard(definitions().lock);
        definitions().sources.emplace_back(quor::com::bstr_view(source));
        const auto known = definitions().numbers.find(hr);
        // Leaves before any output is written, so the broker has to manage without number and
        // text.
        if (known != definitions().numbers.end() && known->second == kFailingNumber) return E_FAIL;
        *number = known == definitions().numbers.end() ? kScpiDeviceSpecificError : known->second;
        *text = SysAllocString(quor::com::to_utf16("SCPI " + std::to_string(*number)).c_str());
        *found = 1;
        *component = SysAllocString(u"EXEC");
        return S_OK;
    }
};

// Error information that cannot be changed.
class FixedErrorInfo : public quor::com::ComObject<FixedErrorInfo, IErrorInfo> {
public:
    HRESULT GetGUID(GUID* guid) override {
        *guid = GUID{};
        return S_OK;
    }
    // The source is empty, so the exchange wants to fill in its own ProgID. This object answers no
    // ICreateErrorInfo to do it with.
    HRESULT GetSource(BSTR* source) override { return Empty(source); }
    HRESULT GetDescription(BSTR* description) override { return Empty(description); }
    HRESULT GetHelpFile(BSTR* file) override { return Empty(file); }
    HRESULT GetHelpContext(DWORD* context) override {
        *context = 0;
        return S_OK;
    }

private:
    static HRESULT Empty(BSTR* text) {
        *text = nullptr;
        return S_OK;
    }
};

// ---- a platform object with the remote-mode interface, over no modules ----

class RemoteModePlatform : public quor::com::ComObject<RemoteModePlatform, IBasicPlatform2> {
public:
    HRESULT get_Modules(IModuleCollection** modules) override {
        CComPtr<IUnknown> stand_in;
        CComPtr<IBasicPlatform> basic;
        if (FAILED(vesk::CreatePlatform(&stand_in))) return E_FAIL;
        stand_in->QueryInterface(IBasicPlatform::iid, reinterpret_cast<void**>(&basic));
        return basic ? basic->get_Modules(modules) : E_NOINTERFACE;
    }
    HRESULT get_Units(IUnitCollection**) override { return E_NOTIMPL; }
    // Keeps every mode in the order it came, repeated ones included, for comparison with the steps
    // of a test.
    HRESULT SetRemoteMode(LONG mode) override {
        modes.push_back(mode);
        return S_OK;
    }
    std::vector<LONG> modes;
};

class TreeSettings : public quor::com::ComObject<TreeSettings, LINDRELLib::IKvSubsystemConfig> {
public:
    HRESULT RestoreAllDefaults() override { return E_NOTIMPL; }
    HRESULT Load() override { return S_OK; }
    HRESULT Save() override { return E_NOTIMPL; }
    HRESULT get_HelpFileName(BSTR*) override { return E_NOTIMPL; }
    // The provider is given a Windows path; the fixture writes the files for it to C/Tree below
    // the machine root.
    HRESULT get_CommandTreeDirectory(BSTR* v) override { return Text(u"C:\\Tree\\", v); }
    HRESULT get_CommonCommandFile(BSTR* v) override { return Text(u"Common.xml", v); }
    HRESULT get_PlatformCommandFile(BSTR* v) override { return Text(u"Platform.xml", v); }

private:
    static HRESULT Text(const char16_t* value, BSTR* out) {
        *out = SysAllocString(value);
        return S_OK;
    }
};

class MsgExchTest : public ExecutiveTest {
protected:
    void SetUp() override {
        ExecutiveTest::SetUp();
        {
            // The lock is held for this block alone. The definitions object takes the same mutex
            // when it is asked, and a std::mutex cannot be taken twice by one thread.
            std::lock_guard guard(definitions().lock);
            // The two errors the exchange raises by itself, for a full queue and for an
            // interrupted query. Tests add others with ErrorNumbered.
            definitions().numbers = {{KV_E_ERROR_QUEUE_FULL, -350}, {KV_E_INTERRUPTED_QUERY, -410}};
            definitions().sources.clear();
        }
        CComPtr<IClassFactory> factory;
        ASSERT_EQ((quor::com::ComObject<quor::com::ClassFactory<FakeErrorDefinitions>, IClassFactory>::CreateInstance(
                      factory)),
                  S_OK);
        // Has to come before the exchange is made, whose constructor throws when the error
        // definitions cannot be created.
        ASSERT_EQ(CoRegisterClassObject(CLSID_KvScpiErrDef, factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE,
                                        &cookie_),
                  S_OK);
        // Status recomputation and error queueing report to the monitor and throw when the
        // provider has none, so it is set before any of them can run.
        provider_.SetMonitor(monitor_);
        exchange_ = std::make_unique<CKv4882MsgExch>(&provider_);
        auto channel = std::make_unique<LoopbackChannel>();
        // The exchange takes ownership of the channel further down. The raw pointer stays usable
        // until the exchange is destroyed or the channel is detached and dropped.
        channel_ = channel.get();
        ASSERT_EQ(channel_->InitiateCommunication(nullptr, monitor_, exchange_.get()), S_OK);
        exchange_->AttachChannel(std::move(channel));
        // Drops the calls made while connecting, so each test compares just its own.
        channel_->TakeCalls();
        monitor_->TakeCalls();
    }
    void TearDown() override {
        // The exchange holds a pointer to the provider and has to go first. The provider is
        // uninitialized only if it was given a platform, since the call is an error otherwise.
        exchange_.reset();
        if (platform_initialized_) provider_.UnInitialize();
        if (cookie_) CoRevokeClassObject(cookie_);
        ExecutiveTest::TearDown();
    }

    // The provider over a platform with the remote-mode interface.
    CComPtr<RemoteModePlatform> InitializePlatform() {
        const auto folder = root_ / "C" / "Tree";
        std::filesystem::create_directories(folder);
        for (const char* name : {"Common.xml", "Platform.xml"})
            std::ofstream(folder / name) << "<file><cmdtree/><cmds/></file>";
        // An empty chassis: no server entries arise, so the two files above are all the provider
        // reads.
        vesk::SetChassis({});
        CComPtr<TreeSettings> settings;
        TreeSettings::CreateInstance(&settings);
        CComPtr<RemoteModePlatform> platform;
        RemoteModePlatform::CreateInstance(&platform);
        provider_.SetClearWaits({.settle_limit_ms = 200, .poll_ms = 5, .final_pause_ms = 5});
        // Set before the call, so TearDown cleans up after a failed Initialize as well.
        platform_initialized_ = true;
        EXPECT_EQ(provider_.Initialize(settings->GetUnknown(), platform->GetUnknown()), S_OK);
        return platform;
    }

    // An error the definitions know as `number`.
    static _com_error ErrorNumbered(LONG number) {
        // Puts the low 16 bits of the number into the code, which gives each number of these tests
        // its own HRESULT: -100 is 0xFF9C and becomes 0xC005FF9C. The code is entered in the
        // definitions so the broker translates it back.
        const HRESULT hr = static_cast<HRESULT>(0xC0050000u | static_cast<DWORD>(number & 0xFFFF));
        std::lock_guard guard(definitions().lock);
        definitions().numbers[hr] = number;
        return _com_error(hr);
    }
    // Takes the oldest error out of the queue. The text comes as an array the caller has to
    // delete, and the code starts at 99 so that one not written would show.
    std::pair<SHORT, std::string> NextError() {
        char* text = nullptr;
        SHORT code = 99;
        exchange_->GetNextError(&text, &code);
        std::string copy(text);
        delete[] text;
        return {code, copy};
    }
    static std::vector<std::u16string> AskedSources() {
        std::lock_guard guard(definitions().lock);
        return definitions().sources;
    }

    DWORD cookie_ = 0;
    bool platform_initialized_ = false;
    CComPtr<FakeMonitor> monitor_ = FakeMonitor::Create();
    // Declared before the exchange, so it is destroyed after it even if TearDown did not reset the
    // exchange.
    CKvResProvider provider_;
    std::unique_ptr<CKv4882MsgExch> exchange_;
    LoopbackChannel* channel_ = nullptr;
};

TEST_F(MsgExchTest, NewExchangeHasStatusByteZeroAndReportsPowerOnOnce) {
    EXPECT_EQ(exchange_->GetStatusByte(), 0);
    EXPECT_EQ(exchange_->GetServiceRequestEnable(), 0);
    EXPECT_EQ(exchange_->GetEventStatusEnable(), 0);
    // Reading the event register also clears it, which is why the second read gives 0. Tests that
    // start with this call get rid of the power-on event.
    EXPECT_EQ(exchange_->ReadEventStatus(), ESR_POWER_ON);
    EXPECT_EQ(exchange_->ReadEventStatus(), 0);
    EXPECT_EQ(NextError(), (std::pair<SHORT, std::string>{0, "No error"}));
}

TEST_F(MsgExchTest, EnabledPowerOnEventRaisesExactlyOneServiceRequest) {
    // 128 enables the power-on event, which is already waiting, so the summary bit appears at
    // once. No service is requested yet because the service request enable register is still 0.
    exchange_->SetEventStatusEnable(128);
    EXPECT_EQ(exchange_->GetStatusByte(), STB_ESB);
    EXPECT_EQ(channel_->TakeCalls(), Calls{});
    // 32 enables the event summary bit. It is set already, so enabling it is enough to set the
    // master summary: the status byte becomes 32 + 64 = 96.
    exchange_->SetServiceRequestEnable(32);
    EXPECT_EQ(exchange_->GetStatusByte(), STB_ESB | STB_MSS);
    exchange_->OperationComplete();  // a recomputation with the same reason
    EXPECT_EQ(channel_->TakeCalls(), Calls{"RequestService"});

    // Reading the register removes the reason: the request is withdrawn.
    EXPECT_EQ(exchange_->ReadEventStatus(), ESR_POWER_ON | ESR_OPERATION_COMPLETE);
    EXPECT_EQ(exchange_->GetStatusByte(), 0);
    EXPECT_EQ(channel_->TakeCalls(), Calls{"CancelServiceRequest"});
}

TEST_F(MsgExchTest, ServiceRequestEnableCannotHoldTheSummaryBit) {
    // The summary bit, 64, is removed from whatever is written: 255 becomes 191, and 0x40 alone
    // becomes 0. A request could otherwise be its own reason.
    exchange_->SetServiceRequestEnable(255);
    EXPECT_EQ(exchange_->GetServiceRequestEnable(), 191);
    exchange_->SetServiceRequestEnable(0x40);
    EXPECT_EQ(exchange_->GetServiceRequestEnable(), 0);
}

TEST_F(MsgExchTest, OneRequestAtATimeAndAfterSerialPollOnlyForANewReason) {
    // Removes the power-on event, which leaves the response and the completed operation as the two
    // reasons to follow.
    exchange_->ReadEventStatus();
    exchange_->SetServiceRequestEnable(STB_MAV | STB_ESB);
    exchange_->SetEventStatusEnable(ESR_OPERATION_COMPLETE);
    exchange_->SetMessageAvailable(true);
    // Setting it a second time brings no second request, as the reason is the same.
    exchange_->SetMessageAvailable(true);
    EXPECT_EQ(channel_->TakeCalls(), Calls{"RequestService"});
    exchange_->OperationComplete();  // a new reason while the request is pending
    EXPECT_EQ(channel_->TakeCalls(), Calls{});

    // The poll returns the byte with the summary bit still set (16 + 32 + 64 = 112) and counts as
    // the answer to the request. From here a bit that merely stays set asks for nothing.
    EXPECT_EQ(exchange_->SerialPoll(), STB_MAV | STB_ESB | STB_MSS);
    exchange_->SetMessageAvailable(true);
    exchange_->ReadEventStatus();  // the event summary goes, the response stays
    EXPECT_EQ(channel_->TakeCalls(), Calls{});
    exchange_->OperationComplete();  // and comes back: a new reason
    EXPECT_EQ(channel_->TakeCalls(), Calls{"RequestService"});

    // One reason goes here and the other in the next step. The request made for both is withdrawn
    // when the last is gone.
    exchange_->ReadEventStatus();
    exchange_->SetMessageAvailable(false);  // the controller read the response
    EXPECT_EQ(channel_->TakeCalls(), Calls{"CancelServiceRequest"});
    EXPECT_EQ(exchange_->GetStatusByte(), 0);
}

TEST_F(MsgExchTest, MonitorGetsBothRegisterPairsAtEveryRecomputation) {
    exchange_->SetServiceRequestEnable(16);
    exchange_->SetMessageAvailable(true);
    // Every recomputation sends both pairs, register then enable mask, changed or not. The
    // response adds 16 and, being enabled, the summary bit 64, so the status byte goes from 0 to
    // 80. The event register still shows power-on, 128, with a mask of 0.
    EXPECT_EQ(monitor_->TakeCalls(), (Calls{"StatusBytes:0,16", "EventStatus:128,0", "StatusBytes:80,16",
                                            "EventStatus:128,0"}));
}

TEST_F(MsgExchTest, ErrorQueueKeeps51AndItsNewestBecomesQueueFull) {
    // The numbers run from -100 to -152 into 51 places. The first 50, to -149, are kept; -150 took
    // the last place and is turned into -350 when -151 finds the queue full; -151 and -152 are
    // lost.
    for (LONG i = 0; i < 53; ++i) exchange_->InsertError(ErrorNumbered(-100 - i));
    EXPECT_EQ(exchange_->GetStatusByte() & STB_ERROR_QUEUE, STB_ERROR_QUEUE);
    for (LONG i = 0; i < 50; ++i) {
        const auto [code, text] = NextError();
        ASSERT_EQ(code, -100 - i);
        // A search limited to position 0 is a test of the beginning; the rest of the text varies
        // with the time.
        EXPECT_EQ(text.rfind("SCPI " + std::to_string(code) + ";", 0), 0u) << text;
    }
    const auto [code, text] = NextError();
    EXPECT_EQ(code, -350);
    EXPECT_EQ(text.rfind("SCPI -350;The error queue is full (EXEC);", 0), 0u) << text;
    EXPECT_EQ(exchange_->GetStatusByte() & STB_ERROR_QUEUE, 0);
    EXPECT_EQ(NextError(), (std::pair<SHORT, std::string>{0, "No error"}));
}

// The executive's own failure queued by its code reads back, number and
// text, as the error object built for it would: a message of the table, one
// whose insert is not given, the queue-full text, and a code no table knows.
TEST_F(MsgExchTest, AnOwnFailureByItsCodeReadsAsItsBuiltErrorWould) {
    // The text of an error ends with the time. With a fixed clock the built error and the one
    // queued by code can be compared as whole strings.
    CKvErrMsgBroker::Instance()->SetClock([] { return SYSTEMTIME{2004, 3, 0, 7, 9, 5, 3, 7}; });
    const HRESULT numbered = ErrorNumbered(-113).Error();
    const HRESULT cases[] = {KV_E_UNDEFINED_HEADER, KV_E_COMMAND_NOT_IN_TREE, KV_E_ERROR_QUEUE_FULL,
                             static_cast<HRESULT>(0xC00F1234u), numbered};
    exchange_->ReadEventStatus();  // the power-on event
    for (const HRESULT hr : cases) {
        exchange_->QueueError(BuildComError(hr));
        // The events are read after each error, so the second reading holds the bit of the second
        // error alone.
        const BYTE built_events = exchange_->ReadEventStatus();
        const auto built = NextError();
        exchange_->QueueError(hr);
        EXPECT_EQ(exchange_->ReadEventStatus(), built_events);
        EXPECT_EQ(NextError(), built) << std::hex << hr;
    }
}

TEST_F(MsgExchTest, OwnFailuresKeepTheQueueBoundAndItsQueueFullEntry) {
    // The same numbers as in the test with InsertError, this time queued by their codes: both ways
    // in share one queue and one bound.
    for (LONG i = 0; i < 53; ++i) exchange_->QueueError(ErrorNumbered(-100 - i).Error());
    for (LONG i = 0; i < 50; ++i) ASSERT_EQ(NextError().first, -100 - i);
    const auto [code, text] = NextError();
    EXPECT_EQ(code, -350);
    EXPECT_EQ(text.rfind("SCPI -350;The error queue is full (EXEC);", 0), 0u) << text;
    EXPECT_EQ(NextError().first, 0);
}

// The text is made when it is read, but of what held when the error came.
TEST_F(MsgExchTest, AnErrorReadLaterCarriesTheTimeItWasQueued) {
    // Shared ownership, because the broker is a single instance that keeps the clock function and
    // may do so beyond the end of this test.
    auto now = std::make_shared<SYSTEMTIME>(SYSTEMTIME{2004, 3, 0, 7, 9, 5, 3, 7});
    CKvErrMsgBroker::Instance()->SetClock([now] { return *now; });
    exchange_->QueueError(KV_E_UNDEFINED_HEADER);
    exchange_->InsertError(ErrorNumbered(-222));
    *now = SYSTEMTIME{2011, 12, 0, 31, 23, 59, 59, 999};
    for (int i = 0; i < 2; ++i) {
        const std::string text = NextError().second;
        // The last 24 characters are the separator, the date and the time with milliseconds. Both
        // entries show the first time although the clock stood at 2011 when they were read.
        EXPECT_EQ(text.substr(text.size() - 24), ";2004/03/07 09:05:03.007") << text;
    }
}

// An error the viewer's copy refuses changes nothing in the queue, even a
// full one, whose newest entry it would replace; queued regardless of the
// copy, it does replace it.
TEST_F(MsgExchTest, AnErrorRefusedOnAFullQueueLeavesItsNewestEntry) {
    // Fills the queue exactly, with -150 as its newest entry.
    for (LONG i = 0; i < 51; ++i) exchange_->InsertError(ErrorNumbered(-100 - i));
    monitor_->client_present = true;
    monitor_->failing = "MessageUnitResponse";
    monitor_->failure = E_FAIL;
    // The copy for the viewer is made before the queue is touched, so its failure leaves
    // everything as it was, and -150 is still read below.
    EXPECT_THROW(exchange_->InsertError(ErrorNumbered(-200)), _com_error);
    for (LONG i = 0; i < 50; ++i) ASSERT_EQ(NextError().first, -100 - i);
    EXPECT_EQ(NextError().first, -150);
    // QueueError keeps the error although the viewer's copy fails. The 52nd one therefore turns
    // the newest entry into queue full.
    for (LONG i = 0; i < 51; ++i) exchange_->QueueError(ErrorNumbered(-100 - i).Error());
    exchange_->QueueError(ErrorNumbered(-200).Error());
    for (LONG i = 0; i < 50; ++i) ASSERT_EQ(NextError().first, -100 - i);
    EXPECT_EQ(NextError().first, -350);
    EXPECT_EQ(NextError().first, 0);
}

TEST_F(MsgExchTest, The51stErrorStaysUntilA52ndArrives) {
    for (LONG i = 0; i < 51; ++i) exchange_->InsertError(ErrorNumbered(-100 - i));
    exchange_->ClearStatus();
    EXPECT_EQ(exchange_->GetStatusByte(), 0);
    // Being full is not overflowing: 51 errors come back unchanged. The second filling also shows
    // that ClearStatus gives all places back.
    for (LONG i = 0; i < 51; ++i) exchange_->InsertError(ErrorNumbered(-200 - i));
    for (LONG i = 0; i < 51; ++i) ASSERT_EQ(NextError().first, -200 - i);
    EXPECT_EQ(NextError().first, 0);
}

TEST_F(MsgExchTest, ErrorSetsTheEventStatusBitOfItsClass) {
    struct Case {
        LONG number;
        BYTE bit;
    };
    const Case cases[] = {
        {-100, ESR_COMMAND_ERROR},   {-113, ESR_COMMAND_ERROR},   {-199, ESR_COMMAND_ERROR},
        {-200, ESR_EXECUTION_ERROR}, {-222, ESR_EXECUTION_ERROR}, {-299, ESR_EXECUTION_ERROR},
        {-300, ESR_DEVICE_ERROR},    {-350, ESR_DEVICE_ERROR},    {-399, ESR_DEVICE_ERROR},
        {-400, ESR_QUERY_ERROR},     {-410, ESR_QUERY_ERROR},     {-499, ESR_QUERY_ERROR},
        {-500, 0},                   {-99, 0},                    {0, 0},
        {100, 0},
    };
    // The class is the hundred of the negative number, and the table holds both ends of each
    // range: -199 is a command error, -200 an execution error. Numbers from -99 upwards and from
    // -500 downwards set no bit.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        // Also removes the power-on event in the first round, so the register holds nothing but
        // the bit of the error inserted next.
        exchange_->ClearStatus();
        exchange_->InsertError(ErrorNumbered(c.number));
        EXPECT_EQ(exchange_->ReadEventStatus(), c.bit);
    }
}

TEST_F(MsgExchTest, EveryErrorDiscardsThePendingResponse) {
    // Just the response is enabled as a reason for service. The error that replaces it sets a bit
    // that is not enabled, so the request is withdrawn and no other follows.
    exchange_->SetServiceRequestEnable(STB_MAV);
    channel_->Send("1.5;");
    exchange_->SetMessageAvailable(true);
    channel_->TakeCalls();
    exchange_->InsertError(ErrorNumbered(-113));
    EXPECT_EQ(channel_->TakeOutput(), "");
    EXPECT_EQ(exchange_->GetStatusByte(), STB_ERROR_QUEUE);
    EXPECT_EQ(channel_->TakeCalls(), (Calls{"ClearOutput", "CancelServiceRequest"}));
}

TEST_F(MsgExchTest, ErrorsWithoutSourceAreAskedAboutWithTheExecutiveProgId) {
    exchange_->InsertError(_com_error(E_FAIL));  // no error information
    CComPtr<ICreateErrorInfo> create;
    ASSERT_EQ(CreateErrorInfo(&create), S_OK);
    CComPtr<IErrorInfo> info;
    create->QueryInterface(IErrorInfo::iid, reinterpret_cast<void**>(&info));
    // The last argument makes the error add its own reference to the information. Without it the
    // error would take over the one that info releases too.
    exchange_->InsertError(_com_error(E_FAIL, info, true));  // empty source
    // Both pointers lead to the same object, so the source set here is the one the next error
    // carries, replacing any ProgID entered for the previous error.
    create->SetSource(u"QUOR.Pirrow.ComPirrow");
    exchange_->InsertError(_com_error(E_FAIL, info, true));
    EXPECT_EQ(AskedSources(),
              (std::vector<std::u16string>{kExecutiveProgId, kExecutiveProgId, u"QUOR.Pirrow.ComPirrow"}));
}

TEST_F(MsgExchTest, ErrorInformationThatCannotTakeTheProgIdIsRefused) {
    CComPtr<FixedErrorInfo> info;
    FixedErrorInfo::CreateInstance(&info);
    // The refusal is an exception and comes before anything is queued, so neither the status byte
    // nor the queue changes.
    EXPECT_THROW(exchange_->InsertError(_com_error(E_FAIL, info, true)), QuorError::ECOMError);
    EXPECT_EQ(exchange_->GetStatusByte(), 0);
    EXPECT_EQ(NextError().first, 0);
}

TEST_F(MsgExchTest, ErrorsTheBrokerCannotTranslateAreQueuedAsDeviceSpecific) {
    // Every entry of the queue's ring has held an error: the failure is
    // made in one that did, and keeps nothing of it.
    for (std::size_t i = 0; i <= kErrorQueueCapacity; ++i) {
        // One error in and out per round, so the queue does not fill while its position moves on
        // through the ring.
        exchange_->InsertError(ErrorNumbered(-113));
        NextError();
    }
    exchange_->ReadEventStatus();
    exchange_->InsertError(ErrorNumbered(kFailingNumber));
    EXPECT_EQ(exchange_->ReadEventStatus(), ESR_DEVICE_ERROR);
    // The substitute has the number -300 and an empty text, and sets the device error bit like any
    // other error of that class.
    EXPECT_EQ(NextError(), (std::pair<SHORT, std::string>{-300, ""}));

    // Without the error definitions there is no broker, and no message
    // exchange either.
    exchange_.reset();
    CoRevokeClassObject(cookie_);
    // Tells TearDown that the class object has been revoked already.
    cookie_ = 0;
    EXPECT_THROW(std::make_unique<CKv4882MsgExch>(&provider_), QuorError::CBaseException);
}

TEST_F(MsgExchTest, ClearStatusEmptiesQueueAndEventsButKeepsTheResponse) {
    exchange_->InsertError(ErrorNumbered(-113));
    exchange_->OperationComplete();
    channel_->Send("1");
    exchange_->SetMessageAvailable(true);
    exchange_->ClearStatus();
    // The response still waits in the channel, so its bit stays. It would be wrong to drop it, as
    // the controller can still read the answer.
    EXPECT_EQ(exchange_->GetStatusByte(), STB_MAV);
    EXPECT_EQ(exchange_->ReadEventStatus(), 0);
    EXPECT_EQ(NextError().first, 0);
    EXPECT_EQ(channel_->TakeOutput(), "1");
}

TEST_F(MsgExchTest, FailingMonitorLeavesTheOperationWithTheLockReleased) {
    monitor_->failure = E_FAIL;
    EXPECT_THROW(exchange_->SetEventStatusEnable(1), QuorError::ECOMError);
    // Asked from another thread, because a lock left behind by this one might still let its own
    // owner in. The monitor still fails, so the exception is expected there and caught.
    auto other = std::async(std::launch::async, [this] {
        try {
            exchange_->OperationComplete();
        } catch (const QuorError::ECOMError&) {
        }
    });
    ASSERT_EQ(other.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    monitor_->failure = S_OK;
    exchange_->ReadEventStatus();
    // The new mask was stored before the monitor was told, and stays although the call ended with
    // an exception.
    EXPECT_EQ(exchange_->GetEventStatusEnable(), 1);
}

TEST_F(MsgExchTest, ViewerSeesEachErrorAsAResponseUnit) {
    exchange_->InsertError(ErrorNumbered(-113));
    // With no viewer connected neither way of queueing makes a copy, but both errors are in the
    // queue.
    EXPECT_TRUE(monitor_->CallsStartingWith("MessageUnitResponse").empty());
    exchange_->QueueError(ErrorNumbered(-114).Error());
    EXPECT_TRUE(monitor_->CallsStartingWith("MessageUnitResponse").empty());
    monitor_->client_present = true;
    exchange_->InsertError(ErrorNumbered(-222));
    exchange_->QueueError(ErrorNumbered(-224).Error());
    const auto copies = monitor_->CallsStartingWith("MessageUnitResponse");
    ASSERT_EQ(copies.size(), 2u);
    EXPECT_EQ(copies[0].rfind("MessageUnitResponse:SCPI -222;", 0), 0u) << copies[0];
    EXPECT_EQ(copies[1].rfind("MessageUnitResponse:SCPI -224;", 0), 0u) << copies[1];
    EXPECT_EQ(copies[0].back(), ' ');
    // Takes out the two errors from before the viewer connected. The third, -222, is the one in
    // the first copy, which differs from the queued text by the trailing space.
    NextError();
    NextError();
    EXPECT_EQ("MessageUnitResponse:" + NextError().second + " ", copies[0]);
}

TEST_F(MsgExchTest, WithoutMonitorAnErrorIsNotQueuedAndTheLockIsReleased) {
    exchange_.reset();  // one message exchange at a time: they share the broker
    // A provider without a monitor. It is declared before the exchange that points to it and so
    // outlives it.
    CKvResProvider bare;
    CKv4882MsgExch exchange(&bare);
    EXPECT_THROW(exchange.InsertError(ErrorNumbered(-113)), QuorError::ECOMError);
    EXPECT_EQ(exchange.GetStatusByte(), 0);
    auto other = std::async(std::launch::async, [&] {
        try {
            exchange.OperationComplete();
        } catch (const QuorError::ECOMError&) {
        }
    });
    EXPECT_EQ(other.wait_for(std::chrono::seconds(10)), std::future_status::ready);
}

TEST_F(MsgExchTest, InterruptedQueryQueuesItsErrorAndDiscardsTheResponse) {
    // No response is waiting, so there is nothing to interrupt: the check succeeds and queues no
    // error.
    EXPECT_TRUE(exchange_->CheckInterruptedQuery());
    EXPECT_EQ(exchange_->GetStatusByte(), 0);

    channel_->Send("answer");
    exchange_->SetMessageAvailable(true);
    monitor_->client_present = true;
    monitor_->TakeCalls();
    // False means that a response was still unread. It is discarded and the error takes its place,
    // so of the status bits just the error queue's remains.
    EXPECT_FALSE(exchange_->CheckInterruptedQuery());
    EXPECT_EQ(channel_->TakeOutput(), "");
    EXPECT_EQ(exchange_->GetStatusByte(), STB_ERROR_QUEUE);
    EXPECT_EQ(monitor_->CallsStartingWith("NewMessage").size(), 1u);
    const auto [code, text] = NextError();
    EXPECT_EQ(code, -410);
    EXPECT_NE(text.find("Interrupted query error occured."), std::string::npos) << text;
    // The response is gone, so the same situation is not reported twice.
    EXPECT_TRUE(exchange_->CheckInterruptedQuery());
}

TEST_F(MsgExchTest, DeviceClearEmptiesBothQueuesAndForgetsTheResponse) {
    channel_->Feed("*IDN?");
    channel_->Send("pending");
    exchange_->SetMessageAvailable(true);
    EXPECT_EQ(exchange_->GetStatusByte() & STB_MAV, STB_MAV);
    channel_->TakeCalls();
    exchange_->DeviceClear();
    // Both queues of the channel are emptied, the input before the output, so the unread "*IDN?"
    // is not executed after the clear.
    EXPECT_EQ(channel_->TakeCalls(), (Calls{"ClearInput", "ClearOutput"}));
    EXPECT_EQ(channel_->TakeOutput(), "");
    EXPECT_EQ(exchange_->GetStatusByte() & STB_MAV, 0) << "the status byte is recomputed";
    // Message available is gone: new input finds no interrupted query.
    EXPECT_TRUE(exchange_->CheckInterruptedQuery());
}

TEST_F(MsgExchTest, DeviceTriggerReachesOnlyAConnectedViewer) {
    exchange_->DeviceTrigger();
    monitor_->client_present = true;
    exchange_->DeviceTrigger();
    EXPECT_EQ(monitor_->CallsStartingWith("DeviceTrigger").size(), 1u);
}

TEST_F(MsgExchTest, EverySettingOfRemoteOrLockoutReachesPlatformAndMonitor) {
    CComPtr<RemoteModePlatform> platform = InitializePlatform();
    // Drops what the monitor was told during the set-up of the platform, so the comparison at the
    // end covers the steps alone.
    monitor_->TakeCalls();
    struct Step {
        bool lockout_step;
        bool value;
        LONG mode;
        const char* monitor;
    };
    const Step steps[] = {
        {false, true, kRemoteModeRemote, "RemoteState:-1"},
        {false, true, kRemoteModeRemote, "RemoteState:-1"},  // unchanged: told again
        {true, true, kRemoteModeRemoteWithLockout, "LockoutState:-1"},
        {false, false, kRemoteModeLocalWithLockout, "RemoteState:0"},
        {true, false, kRemoteModeLocal, "LockoutState:0"},
    };
    std::vector<LONG> modes;
    Calls told;
    // The states add up from step to step: after the third both are on, the fourth leaves lockout
    // alone, which is local with lockout, and the fifth clears that too. True reaches the monitor
    // as -1, the COM value for true.
    for (const Step& s : steps) {
        if (s.lockout_step)
            channel_->SetLockoutState(s.value);
        else
            channel_->SetRemoteState(s.value);
        modes.push_back(s.mode);
        told.emplace_back(s.monitor);
    }
    EXPECT_EQ(platform->modes, modes);
    EXPECT_EQ(monitor_->TakeCalls(), told);
}

TEST_F(MsgExchTest, WithoutTheRemoteModeInterfaceTheChangeIsLoggedAndTheMonitorStillTold) {
    // InitializePlatform was not called, so the provider has no platform to signal. That is logged
    // and does not stop the change.
    channel_->SetRemoteState(true);
    EXPECT_EQ(LogTexts(), Calls{"Error accessing VESK Basic Platform2, while trying to signal remote mode change"});
    EXPECT_EQ(monitor_->TakeCalls(), Calls{"RemoteState:-1"});
}

TEST_F(MsgExchTest, LocalKeyUnderLockoutSetsUserRequestAndStaysRemote) {
    channel_->SetRemoteState(true);
    channel_->SetLockoutState(true);
    // Clears the power-on event, so the register read after the key holds the user request alone.
    exchange_->ReadEventStatus();
    channel_->TakeCalls();
    // The refused key still gives S_OK. The controller learns of it through the user request
    // event, while the channel stays remote and is not called.
    EXPECT_EQ(exchange_->ReturnToLocal(), S_OK);
    EXPECT_TRUE(channel_->IsRemote());
    EXPECT_EQ(channel_->TakeCalls(), Calls{});
    EXPECT_EQ(exchange_->ReadEventStatus(), ESR_USER_REQUEST);

    channel_->SetLockoutState(false);
    // Without lockout the same key takes effect: the channel goes local and no event is set.
    EXPECT_EQ(exchange_->ReturnToLocal(), S_OK);
    EXPECT_FALSE(channel_->IsRemote());
    EXPECT_EQ(channel_->TakeCalls(), Calls{"ReturnToLocal"});
    EXPECT_EQ(exchange_->ReadEventStatus(), 0);
}

TEST_F(MsgExchTest, LocalKeyWithoutChannelIsAFailedCheck) {
    // Holds the detached channel until the test ends; it belongs to the caller now and would be
    // destroyed at once if the result were dropped.
    auto channel = exchange_->DetachChannel();
    // The failed check arrives as a result code and not as an exception.
    EXPECT_EQ(exchange_->ReturnToLocal(), E_POINTER);
}

}  // namespace
}  // namespace quor::remote::testing
