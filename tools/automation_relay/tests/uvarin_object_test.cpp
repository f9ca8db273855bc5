// The relay object in the process: commands, reports, status, answer,
// sinks, bounds and bad input.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "platform/com/guid_text.h"
#include "tools/automation_relay/tests/relay_fixture.h"

namespace {

using namespace UVARINLib;
using relay_testing::Bytes;
using relay_testing::byte_variant;
using relay_testing::RecordingSink;
using relay_testing::RelayTest;
using relay_testing::take_error;

// The relay gives its class id, as text, as the source of its errors.
const std::string kClassSource = quor::com::to_string(CLSID_UvarinObject);

// Call this straight after the failing call: take_error removes the thread's error information, so
// it can be checked once per failure. `code` is only printed when no error is present.
void expect_error(HRESULT code, const std::string& description) {
    const relay_testing::ErrorSeen error = take_error();
    EXPECT_TRUE(error.present) << std::hex << code;
    EXPECT_EQ(error.source, kClassSource);
    EXPECT_EQ(error.iid, IUvarinObject::iid);
    EXPECT_EQ(error.description, description);
}

// The class factory hands out one shared object for as long as anybody holds a reference to it,
// and a new one with fresh state after that.
TEST_F(RelayTest, FreshObjectIsSharedWhileItLivesAndMadeAnewAfter) {
    EXPECT_EQ(status(), STATUS_SUCCESS);
    EXPECT_EQ(read_answer(), "NO ANSWER");
    CComPtr<IUvarinObject> second = create();
    EXPECT_EQ(second.p, relay_.p);

    advise(sink_);
    ASSERT_EQ(send(u"*IDN?"), S_OK);
    // This leaves the answer "A" unread in the old object, so the "NO ANSWER" further down can
    // only come from a new one.
    ASSERT_EQ(response_->ResponseAvailable(byte_variant({'A'}, VT_ARRAY | VT_I1, VT_I1)), S_OK);
    // All three references have to go, response_ included, or create() would return the same
    // object again.
    second.Release();
    response_.Release();
    relay_.Release();
    relay_ = create();
    EXPECT_EQ(status(), STATUS_SUCCESS);
    EXPECT_EQ(read_answer(), "NO ANSWER");

    CComPtr<IClassFactory> factory;
    ASSERT_EQ(quor::com::GetClassObject<UvarinObject>(IClassFactory::iid, reinterpret_cast<void**>(&factory)), S_OK);
    CComPtr<IUnknown> made;
    // A non-null first argument asks to be aggregated into that outer object, which the factory
    // refuses.
    EXPECT_EQ(factory->CreateInstance(relay_, IUnknown::iid, reinterpret_cast<void**>(&made)), CLASS_E_NOAGGREGATION);
}

// Follows one query through: the five characters of "*IDN?" arrive as five unsigned bytes from
// lower bound 0, and the status stays in progress until a report comes.
TEST_F(RelayTest, QueryTravelsAsBytesAndItsAnswerIsReadOnce) {
    advise(sink_);
    ASSERT_EQ(send(u"*IDN?"), S_OK);
    ASSERT_EQ(sink_->commands.size(), 1u);
    EXPECT_EQ(sink_->commands[0], (Bytes{0x2A, 0x49, 0x44, 0x4E, 0x3F}));
    EXPECT_EQ(sink_->command_types[0], VT_ARRAY | VT_UI1);
    EXPECT_EQ(sink_->lower_bounds[0], 0);
    EXPECT_EQ(status(), STATUS_INPROGRESS);

    // A second command while one is under way reaches no sink.
    EXPECT_EQ(send(u"*RST"), E_FAIL);
    expect_error(E_FAIL, "Unspecified error");
    EXPECT_EQ(relay_->ExecuteAsyncBinaryCommand(byte_variant({1})), E_FAIL);
    EXPECT_EQ(sink_->commands.size(), 1u);

    // The answer stops at the first NUL, so these five elements read as "OK". Reading also takes
    // the answer away, and the second read finds none.
    ASSERT_EQ(response_->ResponseAvailable(byte_variant({'O', 'K', 0, 'z', 'z'}, VT_ARRAY | VT_I1, VT_I1)), S_OK);
    EXPECT_EQ(status(), STATUS_SUCCESS);
    EXPECT_EQ(read_answer(), "OK");
    EXPECT_EQ(read_answer(), "NO ANSWER");
}

// An unread answer outlives later commands and error reports: "xy" answers A? and is still there
// after B? and C have failed. Each report also ends its command, without which the next send would
// return E_FAIL.
TEST_F(RelayTest, ErrorReportsSetTheirStatusAndKeepTheAnswer) {
    advise(sink_);
    ASSERT_EQ(send(u"A?"), S_OK);
    ASSERT_EQ(response_->ResponseAvailable(byte_variant({'x', 'y'}, VT_ARRAY | VT_I1, VT_I1)), S_OK);
    ASSERT_EQ(send(u"B?"), S_OK);
    EXPECT_EQ(response_->QueryError(), S_OK);
    EXPECT_EQ(status(), STATUS_ERROR_QUERY);
    ASSERT_EQ(send(u"C"), S_OK);
    EXPECT_EQ(response_->CommandError(), S_OK);
    EXPECT_EQ(status(), STATUS_ERROR);
    EXPECT_EQ(read_answer(), "xy");
    // No command is under way here, since CommandError ended C, yet the report still replaces the
    // error status.
    EXPECT_EQ(response_->OperationComplete(), S_OK);
    EXPECT_EQ(status(), STATUS_SUCCESS);
}

// The length is given apart from the text so that a case can carry a NUL in its middle.
struct TextCase {
    const char16_t* text;
    UINT length;  // in units, a NUL included
    Bytes bytes;
};

TEST_F(RelayTest, TextCommandsAreTheirConvertedBytes) {
    // Each character becomes one byte: U+00B5 becomes 0xB5, while U+03A9 has no such byte and
    // becomes 0x3F, a question mark. Conversion stops at a NUL, so the five units of the fourth
    // case give two bytes. Empty text is still sent, as an empty command.
    const TextCase cases[] = {
        {u"", 0, {}},
        {u"\u00B5", 1, {0xB5}},
        {u"\u03A9", 1, {0x3F}},
        {u"ab\0cd", 5, {0x61, 0x62}},
        {u"\u03A9\u00B5x", 3, {0x3F, 0xB5, 'x'}},
    };
    advise(sink_);
    for (const TextCase& c : cases) {
        CComBSTR command;
        command.Attach(SysAllocStringLen(c.text, c.length));
        ASSERT_EQ(relay_->ExecuteAsyncCommand(command), S_OK);
        EXPECT_EQ(sink_->commands.back(), c.bytes);
        // Ends the command so that the next case is accepted.
        ASSERT_EQ(response_->OperationComplete(), S_OK);
    }
}

// The sink reports completion on the same thread before ExecuteAsyncCommand has returned. The
// relay must take that report during the firing and must not set the status back to in progress
// afterwards; the second command is accepted only because the first one has ended.
TEST_F(RelayTest, AReportFromInsideTheFiringStands) {
    sink_->on_command = [this](const VARIANT&) { return response_->OperationComplete(); };
    advise(sink_);
    ASSERT_EQ(send(u"*RST"), S_OK);
    EXPECT_EQ(status(), STATUS_SUCCESS);
    ASSERT_EQ(relay_->ExecuteAsyncBinaryCommand(byte_variant({'*', 'C', 'L', 'S'})), S_OK);
    EXPECT_EQ(status(), STATUS_SUCCESS);
    EXPECT_EQ(sink_->commands.back(), (Bytes{'*', 'C', 'L', 'S'}));
}

// The array is neither rebased nor cut: three elements from lower bound 5 keep that bound, and the
// leading zero byte does not end the command as a NUL would end a text.
TEST_F(RelayTest, BinaryCommandPassesTheCallersArrayAsItCame) {
    advise(sink_);
    ASSERT_EQ(relay_->ExecuteAsyncBinaryCommand(byte_variant({0, 0xFF, 7}, VT_ARRAY | VT_UI1, VT_UI1, 5)), S_OK);
    EXPECT_EQ(sink_->commands.back(), (Bytes{0, 0xFF, 7}));
    EXPECT_EQ(sink_->lower_bounds.back(), 5);
    EXPECT_EQ(status(), STATUS_INPROGRESS);
}

// Commands need unsigned byte arrays (VT_UI1) and responses signed ones (VT_I1). A refused call
// reaches no sink, stores no answer and leaves the status alone.
TEST_F(RelayTest, WronglyTypedCommandsAndResponsesChangeNothing) {
    advise(sink_);
    EXPECT_EQ(relay_->ExecuteAsyncBinaryCommand(byte_variant({1}, VT_ARRAY | VT_I1, VT_I1)), E_INVALIDARG);
    expect_error(E_INVALIDARG, "The parameter is incorrect.");
    EXPECT_EQ(relay_->ExecuteAsyncBinaryCommand(CComVariant(LONG(3))), E_INVALIDARG);
    // The type word is the right one for a command, so it is the null array that gets this
    // refused.
    CComVariant null_array;
    null_array.vt = VT_ARRAY | VT_UI1;
    null_array.parray = nullptr;
    EXPECT_EQ(relay_->ExecuteAsyncBinaryCommand(null_array), E_INVALIDARG);
    EXPECT_EQ(relay_->ExecuteAsyncCommand(nullptr), E_INVALIDARG);
    EXPECT_TRUE(sink_->commands.empty());
    EXPECT_EQ(status(), STATUS_SUCCESS);

    // With a command under way, the status check below can show that the refused responses did not
    // end it.
    ASSERT_EQ(send(u"Q?"), S_OK);
    EXPECT_EQ(response_->ResponseAvailable(byte_variant({'A'})), E_INVALIDARG);
    expect_error(E_INVALIDARG, "The parameter is incorrect.");
    EXPECT_EQ(response_->ResponseAvailable(null_array), E_INVALIDARG);
    // Elements wider than a byte: refused without error information.
    take_error();
    EXPECT_EQ(response_->ResponseAvailable(byte_variant({1, 2}, VT_ARRAY | VT_I1, VT_I2)), E_INVALIDARG);
    EXPECT_FALSE(take_error().present);
    EXPECT_EQ(status(), STATUS_INPROGRESS);
    // Unsigned elements in a signed-byte VARIANT are one byte wide too.
    EXPECT_EQ(response_->ResponseAvailable(byte_variant({'U'}, VT_ARRAY | VT_I1, VT_UI1)), S_OK);
    EXPECT_EQ(read_answer(), "U");
}

// The limit is inclusive: kMaxBytes is accepted and one more is refused, for binary commands,
// texts and responses alike.
TEST_F(RelayTest, TooLargeCommandsAndResponsesAreRefused) {
    advise(sink_);
    const Bytes large(UvarinObject::kMaxBytes + 1, 'a');
    EXPECT_EQ(relay_->ExecuteAsyncBinaryCommand(byte_variant(large)), E_INVALIDARG);
    CComBSTR text;
    text.Attach(SysAllocStringLen(nullptr, static_cast<UINT>(large.size())));
    // SysAllocStringLen leaves the characters unset when given no source text, so every unit is
    // written here.
    for (UINT i = 0; i < large.size(); ++i) text.m_str[i] = u'a';
    EXPECT_EQ(relay_->ExecuteAsyncCommand(text), E_INVALIDARG);
    EXPECT_TRUE(sink_->commands.empty());
    // Doubles as the command under way for the next check, where an oversized response must not
    // end it.
    ASSERT_EQ(relay_->ExecuteAsyncBinaryCommand(byte_variant(Bytes(UvarinObject::kMaxBytes, 'b'))), S_OK);
    EXPECT_EQ(response_->ResponseAvailable(byte_variant(large, VT_ARRAY | VT_I1, VT_I1)), E_INVALIDARG);
    EXPECT_EQ(status(), STATUS_INPROGRESS);
}

// Trigger and DeviceClear go through while a command is in progress, unlike a second command, and
// neither ends it. Both sinks see the same three events in the same order.
TEST_F(RelayTest, SignalsReachEverySinkAndLeaveTheStatus) {
    CComPtr<RecordingSink> other;
    ASSERT_EQ(RecordingSink::CreateInstance(&other.p), S_OK);
    advise(sink_);
    advise(other);
    ASSERT_EQ(send(u"*IDN?"), S_OK);
    EXPECT_EQ(relay_->Trigger(), S_OK);
    EXPECT_EQ(relay_->DeviceClear(), S_OK);
    EXPECT_EQ(status(), STATUS_INPROGRESS);
    for (RecordingSink* sink : {sink_.p, other.p})
        EXPECT_EQ(sink->events, (std::vector<std::string>{"command", "trigger", "clear"}));
}

// The failing and throwing sinks are connected ahead of sink_, so their faults come first if sinks
// are called in that order. Neither the error code nor the exception may reach the sender or stop
// the round.
TEST_F(RelayTest, FailingSinksKeepTheCommandFromNoOther) {
    CComPtr<RecordingSink> failing;
    CComPtr<RecordingSink> throwing;
    CComPtr<RecordingSink> leaving;
    for (RecordingSink** made : {&failing.p, &throwing.p, &leaving.p})
        ASSERT_EQ(RecordingSink::CreateInstance(made), S_OK);
    failing->on_command = [](const VARIANT&) { return E_FAIL; };
    throwing->on_command = [](const VARIANT&) -> HRESULT { throw std::runtime_error("sink fault"); };
    advise(failing);
    advise(throwing);
    advise(sink_);
    const DWORD leaving_cookie = advise(leaving);
    // Set after advise because the handler needs the cookie. It disconnects its own sink while the
    // command is still being fired, so that sink sees X but not Y.
    leaving->on_command = [&](const VARIANT&) {
        unadvise(leaving_cookie);
        return S_OK;
    };
    ASSERT_EQ(send(u"X"), S_OK);
    EXPECT_EQ(sink_->commands.size(), 1u);
    EXPECT_EQ(leaving->commands.size(), 1u);
    EXPECT_EQ(status(), STATUS_INPROGRESS);
    ASSERT_EQ(response_->OperationComplete(), S_OK);
    ASSERT_EQ(send(u"Y"), S_OK);
    EXPECT_EQ(sink_->commands.size(), 2u);
    EXPECT_EQ(leaving->commands.size(), 1u);
}

// Tries the first, middle and last sink as the one that leaves. Were the live list walked by
// index, sink 0 leaving would move sink 1 into slot 0, and a walk going on to slot 1 would skip
// it.
TEST_F(RelayTest, AResponderLeavingInsideTheCommandHidesItFromNoOther) {
    for (std::size_t leaving_at : {0u, 1u, 2u}) {
        SCOPED_TRACE(leaving_at);
        std::vector<CComPtr<RecordingSink>> sinks(3);
        std::vector<DWORD> cookies;
        for (CComPtr<RecordingSink>& sink : sinks) {
            ASSERT_EQ(RecordingSink::CreateInstance(&sink.p), S_OK);
            cookies.push_back(advise(sink));
        }
        // The cookies are captured by reference and are complete by the time a command is sent.
        sinks[leaving_at]->on_command = [&, leaving_at](const VARIANT&) {
            unadvise(cookies[leaving_at]);
            return S_OK;
        };
        ASSERT_EQ(send(u"X"), S_OK);
        for (const CComPtr<RecordingSink>& sink : sinks) EXPECT_EQ(sink->commands.size(), 1u);
        ASSERT_EQ(response_->OperationComplete(), S_OK);
        // The rest are disconnected so that the next round starts with its own three sinks only.
        // The one that left has already used up its cookie.
        for (std::size_t i = 0; i < cookies.size(); ++i)
            if (i != leaving_at) unadvise(cookies[i]);
    }
}

// With no sink connected nothing could ever report, so the relay ends the command in error instead
// of leaving it in progress. The send itself still returns S_OK.
TEST_F(RelayTest, ACommandNobodyCanAnswerEndsInError) {
    // No sink at the firing.
    ASSERT_EQ(send(u"*IDN?"), S_OK);
    EXPECT_EQ(status(), STATUS_ERROR);
    // The last sink disconnecting while the command is under way.
    const DWORD cookie = advise(sink_);
    ASSERT_EQ(send(u"*IDN?"), S_OK);
    EXPECT_EQ(status(), STATUS_INPROGRESS);
    // Removing the last sink has the same effect on a command already under way.
    unadvise(cookie);
    EXPECT_EQ(status(), STATUS_ERROR);
    // An error status does not block the next command; only one in progress does.
    EXPECT_EQ(send(u"*IDN?"), S_OK);
}

TEST_F(RelayTest, ASilentResponderIsGivenUpAfterTheReportBound) {
    // Both references are dropped so that create() makes a new object. The short bound is set
    // before that and restored right after, which relies on the object taking its bound when it is
    // made.
    response_.Release();
    relay_.Release();
    UvarinObject::SetReportBound(std::chrono::milliseconds(50));
    relay_ = create();
    UvarinObject::SetReportBound(UvarinObject::kReportBound);
    ASSERT_EQ(relay_->QueryInterface(IUvarinObjectResponse::iid, reinterpret_cast<void**>(&response_)), S_OK);
    advise(sink_);
    ASSERT_EQ(send(u"*IDN?"), S_OK);
    // This limit belongs to the test: if the relay never gave up, the loop would end after ten
    // seconds and the status check would fail instead of hanging.
    const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (status() == STATUS_INPROGRESS && std::chrono::steady_clock::now() < bound) {
        std::this_thread::yield();
    }
    EXPECT_EQ(status(), STATUS_ERROR);
    EXPECT_EQ(send(u"*RST"), S_OK);
    // A late report is taken.
    EXPECT_EQ(response_->ResponseAvailable(byte_variant({'L'}, VT_ARRAY | VT_I1, VT_I1)), S_OK);
    EXPECT_EQ(status(), STATUS_SUCCESS);
    EXPECT_EQ(read_answer(), "L");
}

// Checking for a command in progress and starting one must be a single step, or two threads could
// both find the relay idle. Nobody reports here, so the first command accepted keeps the other
// fifteen out.
TEST_F(RelayTest, OneOfSixteenRacingCommandsIsAccepted) {
    advise(sink_);
    std::atomic<int> accepted{0};
    std::vector<std::thread> clients;
    for (int c = 0; c < 16; ++c)
        clients.emplace_back([&] {
            // COM is entered per thread, so each client joins the multithreaded apartment itself
            // and leaves it before it ends.
            CoInitializeEx(nullptr, COINIT_MULTITHREADED);
            if (send(u"*IDN?") == S_OK) ++accepted;
            CoUninitialize();
        });
    for (std::thread& client : clients) client.join();
    EXPECT_EQ(accepted, 1);
    // The sink's vectors have no lock; they are read only after every client has been joined.
    EXPECT_EQ(sink_->commands.size(), 1u);
}

TEST_F(RelayTest, NullOutputsAreRefusedWithErrorInformation) {
    EXPECT_EQ(relay_->GetStatus(nullptr), E_INVALIDARG);
    expect_error(E_INVALIDARG, "The parameter is incorrect.");
    EXPECT_EQ(relay_->ReadCommandAnswer(nullptr), E_INVALIDARG);
    expect_error(E_INVALIDARG, "The parameter is incorrect.");
    // The refused calls left the relay usable and its missing answer unchanged.
    EXPECT_EQ(read_answer(), "NO ANSWER");
}

TEST_F(RelayTest, ItAnswersItsInterfacesAndClaimsErrorsForOneOfThem) {
    CComPtr<ISupportErrorInfo> errors;
    ASSERT_EQ(relay_->QueryInterface(ISupportErrorInfo::iid, reinterpret_cast<void**>(&errors)), S_OK);
    EXPECT_EQ(errors->InterfaceSupportsErrorInfo(IUvarinObject::iid), S_OK);
    // Error information is claimed for IUvarinObject alone, so a caller of the response interface
    // is told not to look for any.
    EXPECT_EQ(errors->InterfaceSupportsErrorInfo(IUvarinObjectResponse::iid), S_FALSE);
    CComPtr<IDispatch> dispatch;
    ASSERT_EQ(relay_->QueryInterface(IDispatch::iid, reinterpret_cast<void**>(&dispatch)), S_OK);
    const char16_t* names[] = {u"ExecuteAsyncCommand", u"ReadCommandAnswer", u"GetStatus",
                               u"ExecuteAsyncBinaryCommand", u"Trigger", u"DeviceClear"};
    // The names stand in the order of their dispatch ids, 1 to 6. Late-bound clients may keep
    // these numbers, so a changed id breaks them even if the name stays.
    for (DISPID expected = 1; const char16_t* name : names) {
        LPOLESTR asked = const_cast<LPOLESTR>(name);
        DISPID id = 0;
        EXPECT_EQ(dispatch->GetIDsOfNames(IID_NULL, &asked, 1, 0, &id), S_OK);
        EXPECT_EQ(id, expected++);
    }
    DISPPARAMS none{};
    CComVariant result;
    // Id 3 is GetStatus. Called through Invoke it takes no arguments, and its output parameter
    // comes back as the result, an enum value carried as VT_I4.
    ASSERT_EQ(dispatch->Invoke(3, IID_NULL, 0, DISPATCH_METHOD, &none, &result, nullptr, nullptr), S_OK);
    EXPECT_EQ(result.vt, VT_I4);
    EXPECT_EQ(result.lVal, STATUS_SUCCESS);
}

}  // namespace
