// The instrument object over a scripted application: states and their
// events, the two initialisations, the location, the progress relay, and
// the object's lifetime around its initialisation thread.
#include "instruments/transport/server/host/fw_upgrade_progress_notification.h"
#include "instruments/transport/server/host/power_up_progress_notification.h"
#include "instruments/transport/runtime/trace.h"
#include "instruments/transport/server/tests/instrument_fixture.h"
#include "platform/com/errorinfo.h"
#include "platform/win/debug_output.h"

using namespace quor::transport;
using namespace quor::transport::testing;

namespace {

const std::vector<std::string> kStartTexts = {"The module is initializing.", "The module is ready."};

// GetErrorInfo hands over the thread's error object and clears it, so the text can be fetched once
// per failure. With no error set the result is empty.
std::string ErrorText() {
    CComPtr<IErrorInfo> info;
    if (GetErrorInfo(0, &info) != S_OK || !info) return {};
    CComBSTR text;
    info->GetDescription(&text);
    return WideToAnsi(quor::com::bstr_view(text));
}

// An options text with the result expected from Initialize and what the application's connection
// must hold afterwards, for refused texts as well.
struct OptionCase {
    const char16_t* options;
    HRESULT result;
    bool demo;
    std::uint32_t transport;
    const char* address;
};

}  // namespace

TEST_F(InstrumentTest, DemoInitializationReportsBothStatesAndKeepsTheName) {
    ASSERT_EQ(InitializeByText(u"ABC", u"/DEMO"), S_OK);
    // Only the first state is compared here. State 1 is fired before Initialize returns, while
    // state 2 comes from the initialization thread and may or may not have arrived yet.
    EXPECT_EQ(states->States().front(), 1);
    ASSERT_TRUE(states->WaitForState(2));
    EXPECT_EQ(states->States(), (std::vector<LONG>{1, 2}));
    EXPECT_EQ(states->Texts(), kStartTexts);
    CComBSTR name;
    EXPECT_EQ(static_cast<Tavrick::INamedInstrument*>(instrument.p)->get_Name(&name), S_OK);
    EXPECT_EQ(WideToAnsi(quor::com::bstr_view(name)), "ABC");
    EXPECT_TRUE(application->IsDemoMode());
    EXPECT_TRUE(progress->Calls().empty());
}

TEST_F(InstrumentTest, StatesOutsideTheContractFireNothing) {
    // Both values throw before an event is fired, and the stored state stays at 0.
    for (LONG state : {7, -1}) EXPECT_THROW(instrument->SetInstrumentState(state), ExceptionInvalidArgumentError);
    EXPECT_TRUE(states->States().empty());
    LONG state = -1;
    EXPECT_EQ(instrument->get_State(&state), S_OK);
    EXPECT_EQ(state, 0);
}

TEST_F(InstrumentTest, OptionTextsChooseTheTransport) {
    // /DEMO is found anywhere in the text and wins over /IP:, and case matters. An address is read
    // as decimal numbers up to the first character that does not fit: 010 gives 10, xyz is
    // dropped, and absent parts count as 0, so 10.1 becomes 10.1.0.0. A part above 255, such as
    // 300, refuses the whole text.
    const OptionCase cases[] = {
        {u"/DEMO", S_OK, true, QoConnection::kNoTransport, ""},
        {u"x/DEMOy/IP:1.2.3.4", S_OK, true, QoConnection::kNoTransport, ""},
        {u"/IP:192.168.1.10", S_OK, false, QoConnection::kUdpTransport, "192.168.1.10"},
        {u"/IP:010.1.2.3xyz", S_OK, false, QoConnection::kUdpTransport, "10.1.2.3"},
        {u"/IP:10.1", S_OK, false, QoConnection::kUdpTransport, "10.1.0.0"},
        {u"a/IP:", S_OK, false, QoConnection::kUdpTransport, "0.0.0.0"},
        {u"", E_INVALIDARG, false, QoConnection::kNoTransport, ""},
        {u"/demo", E_INVALIDARG, false, QoConnection::kNoTransport, ""},
        {u"/IP:300.1.2.3", E_INVALIDARG, false, QoConnection::kNoTransport, ""},
    };
    // Each object created below makes the maker point the fixture's member at a new application.
    // The fixture's own is kept here and put back after each case, because TearDown has to release
    // that one.
    ScriptedApplication* const own = application;
    for (const OptionCase& option : cases) {
        SCOPED_TRACE(WideToAnsi(option.options));
        CComPtr<ComPirrow> object;
        ASSERT_EQ(ComPirrow::CreateInstance(&object), S_OK);
        ScriptedApplication& made = *application;
        // Holds the start, so that state 1 can be read below without racing the step to state 2.
        made.released = false;
        CComBSTR name(u"N"), text(option.options);
        EXPECT_EQ(static_cast<Tavrick::IInitializeInstrument*>(object.p)->Initialize(name, text), option.result);
        EXPECT_EQ(made.IsDemoMode(), option.demo);
        EXPECT_EQ(made.connection.GetTransport(), option.transport);
        EXPECT_STREQ(made.connection.GetAddress(), option.address);
        LONG state = -1;
        object->get_State(&state);
        EXPECT_EQ(state, 1);
        const bool started = SUCCEEDED(option.result);
        // For a refused text the expected count is 0, which is true at once; for an accepted one
        // this waits until the thread has entered Initialize.
        EXPECT_TRUE(made.happenings.WaitFor([&] { return made.initializations == (started ? 1 : 0); }));
        // Lets the held thread finish before the object goes out of scope; otherwise it would sit
        // in its wait until the bound ran out.
        made.Release();
        application = own;
    }
}

TEST_F(InstrumentTest, RefusedOptionTextFiresOneStatePairAndStartsNothing) {
    // A refused text fires state 1 but does not count as an initialization, so the object can
    // still be initialised afterwards.
    EXPECT_EQ(InitializeByText(u"N", u"/IP:300.1.2.3"), E_INVALIDARG);
    EXPECT_EQ(states->States(), std::vector<LONG>{1});
    EXPECT_EQ(states->Texts(), std::vector<std::string>{"The module is initializing."});
    // A later one is accepted and replaces the first stub client.
    ASSERT_EQ(InitializeByText(u"N", u"/DEMO"), S_OK);
    EXPECT_TRUE(states->WaitForState(2));
}

TEST_F(InstrumentTest, LocationIsStoredByItsLowBytes) {
    CComBSTR none;
    auto* location = static_cast<Tavrick::IInitializeInstrumentLocation*>(instrument.p);
    // 258 is 0x0102, whose low byte is 2, so the card reads back as 2. The other three fit in a
    // byte and come back unchanged.
    ASSERT_EQ(location->Initialize(258, 1, 3, 4, none, none), S_OK);
    USHORT card = 0xFFFF, link = 0xFFFF, unit = 0xFFFF, slot = 0xFFFF;
    ASSERT_EQ(instrument->GetLocation(&card, &link, &unit, &slot), S_OK);
    EXPECT_EQ((std::vector<USHORT>{card, link, unit, slot}), (std::vector<USHORT>{2, 1, 3, 4}));
    EXPECT_EQ(application->connection.GetTransport(), QoConnection::kPlatformTransport);
    EXPECT_FALSE(application->IsDemoMode());
    CComBSTR name;
    EXPECT_EQ(instrument->get_Name(&name), S_OK);
    EXPECT_EQ(quor::com::bstr_view(name), u"");
    EXPECT_EQ(instrument->GetLocation(nullptr, &link, &unit, &slot), E_POINTER);
}

TEST_F(InstrumentTest, SecondInitializationIsRefusedAndFiresNothing) {
    ASSERT_EQ(InitializeByText(u"A", u"/DEMO"), S_OK);
    ASSERT_TRUE(states->WaitForState(2));
    // Refused because the first one succeeded. The state list and the count of starts below show
    // that the second attempt neither fired an event nor reached the application.
    EXPECT_EQ(InitializeByText(u"B", u"/DEMO"), E_FAIL);
    EXPECT_EQ(ErrorText(), "The instrument is already initialized");
    EXPECT_EQ(states->States(), (std::vector<LONG>{1, 2}));
    EXPECT_EQ(application->initializations, 1);
}

TEST_F(InstrumentTest, InterfaceInstanceWaitsForTheReadyState) {
    // Must be set before Initialize starts the thread, which could otherwise run through to the
    // ready state at once.
    application->released = false;
    ASSERT_EQ(InitializeByText(u"A", u"/DEMO"), S_OK);
    CComBSTR key(u"x");
    // A marker that is never dereferenced: if it is still there after the call, the refused call
    // did not write its output. A smart pointer would try to release it.
    IDispatch* untouched = reinterpret_cast<IDispatch*>(0x1);
    EXPECT_EQ(instrument->GetInterfaceInstance(key, &untouched), E_FAIL);
    EXPECT_EQ(ErrorText(), "The instrument is not ready. Either it is still initializing or it is defective.");
    EXPECT_EQ(untouched, reinterpret_cast<IDispatch*>(0x1));

    // The same refusal through late binding, where it arrives as DISP_E_EXCEPTION with the text in
    // EXCEPINFO. The variant only borrows the key's string, so it must not be cleared.
    VARIANT argument;
    argument.vt = VT_BSTR;
    argument.bstrVal = key;
    DISPPARAMS params{&argument, nullptr, 1, 0};
    EXCEPINFO exception{};
    VARIANT result{};
    EXPECT_EQ(instrument->Invoke(1, IID_NULL, 0, DISPATCH_METHOD, &params, &result, &exception, nullptr),
              DISP_E_EXCEPTION);
    EXPECT_EQ(WideToAnsi(quor::com::bstr_view(exception.bstrDescription)),
              "The instrument is not ready. Either it is still initializing or it is defective.");
    // The caller owns the three strings of EXCEPINFO; SysFreeString accepts null for those that
    // were not filled in.
    SysFreeString(exception.bstrDescription);
    SysFreeString(exception.bstrSource);
    SysFreeString(exception.bstrHelpFile);

    application->Release();
    ASSERT_TRUE(states->WaitForState(2));
    // Once ready, an unknown key is not an error: the call succeeds and overwrites the marker with
    // null.
    IDispatch* found = reinterpret_cast<IDispatch*>(0x1);
    EXPECT_EQ(instrument->GetInterfaceInstance(key, &found), S_OK);
    EXPECT_EQ(found, nullptr);
}

TEST_F(InstrumentTest, ProgressOfTheStartReachesIPirrowEvents) {
    // Runs on the initialization thread, so it has to be in place before Initialize. Of the three
    // notifications the plain Argument is not relayed, which leaves two calls.
    application->start = [](ScriptedApplication& self) {
        FwUpgradeProgressNotification firmware;
        firmware.state = OperationInProgress;
        firmware.progress = 40;
        PowerUpProgressNotification power(PowerUpOperationValidation);
        Argument other;
        self.Notify(&firmware, 0xFF);
        self.Notify(&power, 0xFF);
        self.Notify(&other, 0xFF);
    };
    ASSERT_EQ(InitializeByText(u"A", u"/DEMO"), S_OK);
    // The script has finished before the ready state is fired, so after this wait the list of
    // progress calls is complete.
    ASSERT_TRUE(states->WaitForState(2));
    const auto calls = progress->Calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].id, DISPID_NotifyFwUpdateProgress);
    EXPECT_EQ(calls[0].args, (std::vector<LONG>{OperationInProgress, 40}));
    EXPECT_EQ(calls[1].id, DISPID_NotifyPwUpUpdateProgress);
    // The notification was given only its operation; the second value arrives as 0.
    EXPECT_EQ(calls[1].args, (std::vector<LONG>{PowerUpOperationValidation, 0}));
}

TEST_F(InstrumentTest, FailedStartStaysInitializingWithItsTrace) {
    quor::win::clear_trace();
    application->start = [](ScriptedApplication&) {
        throw ExceptionConnectionFailure("Fail to open connection to module", "Host.cpp", 12);
    };
    // The call itself succeeds, because the failure happens later on the initialization thread and
    // shows only in the trace and in the absent state 2.
    ASSERT_EQ(InitializeByText(u"A", u"/IP:127.0.0.1"), S_OK);
    // The count rises before the script throws, so this shows only that the start was entered; the
    // trace wait below covers the failure itself.
    ASSERT_TRUE(application->happenings.WaitFor([&] { return application->initializations == 1; }));
    EXPECT_TRUE(quor::win::wait_for_trace(
        "ERROR: Host.cpp(12) ExceptionConnectionFailure: Fail to open connection to module from Instrument "
        "Initialization Task, ending task",
        10000));
    EXPECT_EQ(states->States(), std::vector<LONG>{1});
}

TEST_F(InstrumentTest, FaultySinksKeepNoEventFromTheOthers) {
    // The sinks are connected in the order throwing, failing, leaving and well-behaved. The last
    // one hears the event only if the firing goes on past all three before it.
    states->fault = StateSink::Fault::throws;
    auto failing = Advise<Tavrick::IInstrumentEvents>();
    failing->fault = StateSink::Fault::fail;
    auto leaving = Advise<Tavrick::IInstrumentEvents>();
    leaving->fault = StateSink::Fault::unadvise;
    auto last = Advise<Tavrick::IInstrumentEvents>();
    instrument->SetInstrumentState(Tavrick::IS_BUSY);
    // The leaving sink is not compared, since it disconnects itself during its first event.
    for (StateSink* sink : {states.p, failing.p, last.p}) EXPECT_EQ(sink->States(), std::vector<LONG>{3});
    EXPECT_EQ(last->Texts(), std::vector<std::string>{"The module is busy."});
    // These sinks hold their connection point; letting it go lets the instrument be destroyed,
    // which TearDown waits for. It does the same itself for the fixture's own state sink.
    for (StateSink* sink : {failing.p, leaving.p, last.p}) sink->point.Release();
}

TEST_F(InstrumentTest, ReleaseDuringInitializationLeavesTheObjectToItsThread) {
    application->released = false;
    ASSERT_EQ(InitializeByText(u"A", u"/DEMO"), S_OK);
    ScriptedApplication* running = application;
    // The thread must be inside the held start before the references go, so that the release
    // really falls into the initialization.
    ASSERT_TRUE(running->happenings.WaitFor([&] { return running->initializations == 1; }));
    states->point.Release();
    instrument.Release();
    EXPECT_EQ(quor::com::ModuleCanUnloadNow(), S_FALSE);
    running->Release();
    // Once released, the thread may finish and destroy the application together with the object,
    // so TearDown must not find the old pointer.
    application = nullptr;
    // The sink is still connected and hears the ready state although the test has given up its own
    // reference to the instrument.
    EXPECT_TRUE(states->WaitForState(2));
}
