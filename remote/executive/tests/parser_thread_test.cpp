// The road from a program message to its response: the parser thread over
// the executive's stack (executive_stack.h) with a channel that keeps
// message available as the COM channel does, and a fake instrument at
// logical index 2 that records what it is asked.
#include "remote/executive/parser.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>

#include "ErrorHandling/Common/tests/log_viewer.h"
#include "outside/drummel/drummel_lib.h"
#include "outside/vesk/platform_stand_in.h"
#include "outside/vesk/vesk.h"
#include "platform/com/bstr.h"
#include "platform/com/class_factory.h"
#include "platform/com/guid_text.h"
#include "platform/win/library.h"
#include "platform/win/process.h"
#include "platform/win/registry.h"
#include "remote/exchange/tests/fake_monitor.h"
#include "remote/exchange/tests/loopback_channel.h"
#include "remote/executive/kv4882_msg_exch.h"
#include "remote/executive/kv_exec_ctrl.h"
#include "remote/executive/kv_res_provider.h"
#include "remote/executive/tests/executive_fixture.h"
#include "remote/executive/tests/executive_stack.h"
#include "remote/executive/tests/fake_settings.h"
#include "remote/parser/command_tree_setup.h"
#include "remote/parser/executive_messages.h"
#include "remote/settings/settings_interfaces.h"

namespace quor::remote::testing {
namespace {

namespace vesk = quor::outside::vesk;
using namespace std::chrono_literals;

// The executive's texts, as its module carries them.
const quor::com::ModuleResources kParserThreadMessages = ExecutiveMessageResources();

constexpr CLSID kInstrumentClass = "{0E6B3F41-8C2D-4A97-B5E1-3D7F9A2C6B58}"_guid;
constexpr DISPID kPowerDispId = 5;

// MEASure<n>:POWer <value> and its query, on the instrument's property 5;
// STATus<n>:... the standard instrument commands 200 to 213.
constexpr char kInstrumentTreeHead[] = R"(<KvCommandTree><cmdtree>
  <header short="MEAS" long="MEASURE" suffix="1" level="0">
    <header short="POW" long="POWER" level="1" id="20"/>
  </header>
  <header short="STAT" long="STATUS" level="0">
    <header short="IDN" long="IDENTIFY" level="1" id="30"/>
    <header short="OPT" long="OPTIONS" level="1" id="31"/>
    <header short="TST" long="TEST" level="1" id="32"/>
    <header short="OPER" long="OPERATION" level="1">
      <header short="COND" long="CONDITION" level="2" id="33"/>
      <header short="EVEN" long="EVENT" level="2" id="34"/>
      <header short="ENAB" long="ENABLE" level="2" id="35"/>
      <header short="PTR" long="PTRANSITION" level="2" id="36"/>
      <header short="NTR" long="NTRANSITION" level="2" id="37"/>
    </header>
    <header short="QUES" long="QUESTIONABLE" level="1">
      <header short="COND" long="CONDITION" level="2" id="38"/>
      <header short="EVEN" long="EVENT" level="2" id="39"/>
      <header short="ENAB" long="ENABLE" level="2" id="40"/>
      <header short="PTR" long="PTRANSITION" level="2" id="41"/>
      <header short="NTR" long="NTRANSITION" level="2" id="42"/>
    </header>
    <header short="PRES" long="PRESET" level="1" id="43"/>
  </header></cmdtree><cmds>
  <cmd><data><id>20</id><form_query>2</form_query><type>0</type><type_disp>2</type_disp>
    <disp_cmd>5</disp_cmd><disp_query>5</disp_query></data>
    <param><data><type4882>5</type4882><variant_type>5</variant_type><opt>1</opt></data></param>
    <response_format><type4882>5</type4882><variant_type>5</variant_type></response_format></cmd>
)";

// The standard commands of the tree: definition id, command number, forms
// (0 command, 1 query, 2 both); the settable ones take one integer.
struct StandardDefinition {
    int id;
    int number;
    int forms;
};
constexpr StandardDefinition kStandardDefinitions[] = {
    {30, 200, 1}, {31, 201, 1}, {32, 202, 1}, {33, 203, 1}, {34, 204, 1}, {35, 205, 2}, {36, 206, 2},
    {37, 207, 2}, {38, 208, 1}, {39, 209, 1}, {40, 210, 2}, {41, 211, 2}, {42, 212, 2}, {43, 213, 0},
};

std::string InstrumentTree() {
    std::string tree = kInstrumentTreeHead;
    for (const StandardDefinition& d : kStandardDefinitions) {
        const std::string number = std::to_string(d.number);
        tree += "<cmd><data><id>" + std::to_string(d.id) + "</id><form_query>" + std::to_string(d.forms) +
                "</form_query><type>1</type><disp_cmd>" + number + "</disp_cmd><disp_query>" + number +
                "</disp_query></data>";
        if (d.forms == 2) tree += "<param><data><type4882>4</type4882><variant_type>2</variant_type></data></param>";
        tree += "</cmd>\n";
    }
    return tree + "</cmds></KvCommandTree>";
}

// What the instrument was asked, one line per Invoke: dispid, flags, the
// arguments as numbers in call order, and the named arguments.
struct InvokeRecord {
    DISPID dispid;
    WORD flags;
    std::vector<double> arguments;
    std::vector<DISPID> named;
};

// Error information with an empty source that cannot be changed.
class FixedErrorInfo : public quor::com::ComObject<FixedErrorInfo, IErrorInfo> {
public:
    HRESULT GetGUID(GUID* guid) override {
        *guid = GUID{};
        return S_OK;
    }
    HRESULT GetSource(BSTR* source) override { return Text(source, nullptr); }
    HRESULT GetDescription(BSTR* description) override { return Text(description, u"Lamp broken"); }
    HRESULT GetHelpFile(BSTR* file) override { return Text(file, nullptr); }
    HRESULT GetHelpContext(DWORD* context) override {
        *context = 0;
        return S_OK;
    }

private:
    static HRESULT Text(BSTR* text, const char16_t* value) {
        *text = value ? SysAllocString(value) : nullptr;
        return S_OK;
    }
};

struct InstrumentScript {
    std::mutex lock;
    std::vector<InvokeRecord> calls;
    double power = 1.5;
    // Raised as an IDispatch exception with this source when set.
    std::optional<std::u16string> exception_source;
    // The remote-server and status-model calls, one line each ("Reset",
    // "put_Enable1:7").
    std::vector<std::string> server_calls;
    HRESULT reset_result = S_OK;
    HRESULT self_test_result = S_OK;
    const char16_t* self_test_text = nullptr;
    // get_Options fails with error information that has no source and
    // cannot take one.
    bool options_fail_unchangeably = false;
    // Set 1 and set 2: condition, event, enable, positive and negative transition.
    SHORT registers[2][5] = {{3, 4, 0, 0, 0}, {-5, 6, 0, 0, 0}};
};
InstrumentScript& script() {
    static InstrumentScript s;
    return s;
}

enum Register { kCondition, kEvent, kEnable, kPositive, kNegative };

class FakeInstrumentServer
    : public quor::remote::testing::FakeInstrumentBase<FakeInstrumentServer, DrummelLib::IKvRemoteServer,
                                                       DrummelLib::IKvScpiModel, ISupportErrorInfo> {
public:
    HRESULT get_State(LONG* state) override {
        *state = Tavrick::IS_READY;
        return S_OK;
    }
    HRESULT get_CommandTreeFile(BSTR* file) override {
        *file = SysAllocString(kStackInstrumentTree);
        return S_OK;
    }
    HRESULT get_Identification(BSTR* text) override {
        *text = SysAllocString(u"Fake Instruments,FI-1,17,2.0");
        return Record("get_Identification");
    }
    HRESULT get_Options(BSTR* text) override {
        if (script().options_fail_unchangeably) {
            CComPtr<FixedErrorInfo> info;
            FixedErrorInfo::CreateInstance(&info);
            SetErrorInfo(0, info);
            *text = nullptr;
            return E_FAIL;
        }
        *text = SysAllocString(u"OPT-A,OPT-B");
        return Record("get_Options");
    }
    HRESULT SelfTest(BSTR* text) override {
        std::lock_guard guard(script().lock);
        script().server_calls.push_back("SelfTest");
        *text = script().self_test_text ? SysAllocString(script().self_test_text) : nullptr;
        return script().self_test_result;
    }
    HRESULT Reset() override {
        std::lock_guard guard(script().lock);
        script().server_calls.push_back("Reset");
        return script().reset_result;
    }
    HRESULT PopPendingError(BSTR* message, LONG* code) override {
        *message = nullptr;
        *code = 0;
        return S_OK;
    }

    HRESULT Clear() override { return S_OK; }
    HRESULT ClearEnables() override {
        std::lock_guard guard(script().lock);
        script().registers[0][kEnable] = script().registers[1][kEnable] = 0;
        script().server_calls.push_back("ClearEnables");
        return S_OK;
    }
    HRESULT get_Condition1(SHORT* value) override { return Get(0, kCondition, value); }
    HRESULT ReadEvent1(SHORT* value) override { return Get(0, kEvent, value, true); }
    HRESULT get_Enable1(SHORT* value) override { return Get(0, kEnable, value); }
    HRESULT put_Enable1(SHORT value) override { return Put(0, kEnable, value, "put_Enable1"); }
    HRESULT get_PositiveTransition1(SHORT* value) override { return Get(0, kPositive, value); }
    HRESULT put_PositiveTransition1(SHORT value) override { return Put(0, kPositive, value, "put_PositiveTransition1"); }
    HRESULT get_NegativeTransition1(SHORT* value) override { return Get(0, kNegative, value); }
    HRESULT put_NegativeTransition1(SHORT value) override { return Put(0, kNegative, value, "put_NegativeTransition1"); }
    HRESULT get_Condition2(SHORT* value) override { return Get(1, kCondition, value); }
    HRESULT ReadEvent2(SHORT* value) override { return Get(1, kEvent, value, true); }
    HRESULT get_Enable2(SHORT* value) override { return Get(1, kEnable, value); }
    HRESULT put_Enable2(SHORT value) override { return Put(1, kEnable, value, "put_Enable2"); }
    HRESULT get_PositiveTransition2(SHORT* value) override { return Get(1, kPositive, value); }
    HRESULT put_PositiveTransition2(SHORT value) override { return Put(1, kPositive, value, "put_PositiveTransition2"); }
    HRESULT get_NegativeTransition2(SHORT* value) override { return Get(1, kNegative, value); }
    HRESULT put_NegativeTransition2(SHORT value) override { return Put(1, kNegative, value, "put_NegativeTransition2"); }

    HRESULT Invoke(DISPID dispid, REFIID, LCID, WORD flags, DISPPARAMS* parameters, VARIANT* result,
                   EXCEPINFO* exception, UINT*) override {
        std::lock_guard guard(script().lock);
        InvokeRecord record{dispid, flags, {}, {}};
        for (UINT i = parameters->cArgs; i-- > 0;) {
            CComVariant number;
            VariantChangeType(&number, &parameters->rgvarg[i], 0, VT_R8);
            record.arguments.push_back(number.dblVal);
        }
        record.named.assign(parameters->rgdispidNamedArgs, parameters->rgdispidNamedArgs + parameters->cNamedArgs);
        script().calls.push_back(record);
        if (script().exception_source) {
            *exception = {};
            exception->scode = E_FAIL;
            exception->bstrDescription = SysAllocString(u"Out of light");
            exception->bstrSource = SysAllocString(script().exception_source->c_str());
            return DISP_E_EXCEPTION;
        }
        if (flags & DISPATCH_PROPERTYGET) {
            result->vt = VT_R8;
            result->dblVal = script().power;
        }
        return S_OK;
    }

private:
    static HRESULT Record(std::string call) {
        std::lock_guard guard(script().lock);
        script().server_calls.push_back(std::move(call));
        return S_OK;
    }
    static HRESULT Get(int set, Register r, SHORT* value, bool clears = false) {
        std::lock_guard guard(script().lock);
        *value = script().registers[set][r];
        if (clears) script().registers[set][r] = 0;
        return S_OK;
    }
    static HRESULT Put(int set, Register r, SHORT value, const char* name) {
        std::lock_guard guard(script().lock);
        script().registers[set][r] = value;
        script().server_calls.push_back(std::string(name) + ":" + std::to_string(value));
        return S_OK;
    }
};

// The loopback channel with message available as the COM channel keeps it:
// set when a program message's response ends with bytes waiting, cleared by
// the read. Each ended response is counted for the test to wait on.
class ComLikeChannel : public LoopbackChannel {
public:
    void SendResponse(ULONG count, const BYTE* bytes, bool end) override {
        LoopbackChannel::SendResponse(count, bytes, end);
        if (!end) return;
        if (OutputLength() > 0) Owner()->SetMessageAvailable(true);
        std::lock_guard guard(lock_);
        ++ended_;
        ended_changed_.notify_all();
    }
    // The response of the next `messages` program messages, read as the
    // controller reads it.
    std::string Response(int messages = 1) {
        std::unique_lock guard(lock_);
        const bool ended = ended_changed_.wait_for(guard, 10s, [&] { return ended_ - read_ >= messages; });
        EXPECT_TRUE(ended) << "no end of response within the bound";
        read_ += messages;
        guard.unlock();
        std::string output = TakeOutput();
        try {
            Owner()->SetMessageAvailable(false);
        } catch (const QuorError::ECOMError&) {
            // A test's failing monitor fails the read's status copy too.
        }
        return output;
    }
    std::string Ask(const std::string& message) {
        Feed(message + "\n", true);
        return Response();
    }

private:
    std::mutex lock_;
    std::condition_variable ended_changed_;
    int ended_ = 0;
    int read_ = 0;
};

void WriteVersion(const char* version) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, kPlatformVersionKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                              nullptr),
              ERROR_SUCCESS);
    RegSetValueExA(key, kPlatformVersionValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(version),
                   static_cast<DWORD>(std::strlen(version) + 1));
    RegCloseKey(key);
}

class ParserThreadTest : public ExecutiveTest {
protected:
    void SetUp() override {
        ExecutiveTest::SetUp();
        {
            std::lock_guard guard(script().lock);
            script().calls.clear();
            script().exception_source.reset();
            script().server_calls.clear();
            script().reset_result = S_OK;
            script().self_test_result = S_OK;
            script().self_test_text = nullptr;
            script().options_fail_unchangeably = false;
            const SHORT registers[2][5] = {{3, 4, 0, 0, 0}, {-5, 6, 0, 0, 0}};
            std::memcpy(script().registers, registers, sizeof registers);
        }
        WriteVersion("4.2");
        stack_ = std::make_unique<ExecutiveStack<FakeInstrumentServer, ComLikeChannel>>(root_, kInstrumentClass,
                                                                                        InstrumentTree());
        settings_ = stack_->settings;
        monitor_ = stack_->monitor;
        channel_ = stack_->channel;
        parser_ = stack_->parser.get();
    }
    void TearDown() override {
        settings_.Release();
        monitor_.Release();
        stack_.reset();
        QuorError::testing::CloseLogViewer();
        ExecutiveTest::TearDown();
    }
    std::vector<InvokeRecord> Calls() {
        std::lock_guard guard(script().lock);
        return script().calls;
    }
    static std::vector<std::string> ServerCalls() {
        std::lock_guard guard(script().lock);
        std::vector<std::string> calls;
        calls.swap(script().server_calls);
        return calls;
    }
    // The next error-queue entry, checked to begin with `prefix`.
    void ExpectError(const std::string& prefix, const std::string& context = {}) {
        const std::string entry = channel_->Ask("SYST:ERR?");
        EXPECT_EQ(entry.rfind(prefix, 0), 0u) << context << ": " << entry;
    }
    // The power-on event status is read, so that later reads show only
    // what the test did.
    void ReadPowerOn() { ASSERT_EQ(channel_->Ask("*ESR?"), "128"); }

    std::unique_ptr<ExecutiveStack<FakeInstrumentServer, ComLikeChannel>> stack_;
    CComPtr<FakeSettings> settings_;
    CComPtr<FakeMonitor> monitor_;
    ComLikeChannel* channel_ = nullptr;
    CKvParser* parser_ = nullptr;
};

TEST_F(ParserThreadTest, CommonCommandsAndTheErrorQueue) {
    ReadPowerOn();
    EXPECT_EQ(channel_->Ask("*ESE 32;*ESE?;*STB?"), "32;0");
    EXPECT_EQ(channel_->Ask("*SRE 255;*SRE?"), "191");
    EXPECT_EQ(channel_->Ask("*ESE 256;*ESE?"), "");
    EXPECT_EQ(channel_->Ask("*ESR?"), "16") << "an execution error (-222)";
    const std::string entry = channel_->Ask("SYST:ERR?");
    EXPECT_EQ(entry.rfind("-222,\"Data out of range;Parameter out of range. (", 0), 0u) << entry;
    EXPECT_EQ(channel_->Ask("SYST:ERR?"), "0,\"No error\"");
}

// An integer parameter takes every numeric form by its value: decimal with
// fraction and exponent (rounded to the nearest integer, halves away from
// zero) and the "#H", "#Q" and "#B" numbers; a value the register cannot hold
// is out of range (-222), and no error text carries a line break.
TEST_F(ParserThreadTest, IntegerParametersReadEveryNumericFormByItsValue) {
    struct Case {
        const char* message;
        const char* answer;
        const char* error;  // the prefix of the entry queued, or null
    };
    const Case cases[] = {
        {"*ESE #H20;*ESE?", "32", nullptr},
        {"*ESE #hff;*ESE?", "255", nullptr},
        {"*ESE #Q40;*ESE?", "32", nullptr},
        {"*ESE #B100000;*ESE?", "32", nullptr},
        {"*ESE 3.2E+1;*ESE?", "32", nullptr},
        {"*ESE 1E1;*ESE?", "10", nullptr},
        {"*ESE 0.5E2;*ESE?", "50", nullptr},
        {"*ESE 25e-1;*ESE?", "3", nullptr},
        {"*ESE 4.49;*ESE?", "4", nullptr},
        {"*ESE .5E1;*ESE?", "5", nullptr},
        {"*ESE +7.5;*ESE?", "8", nullptr},
        {"*ESE 12 E 1;*ESE?", "120", nullptr},
        {"*ESE 0.0000128E7;*ESE?", "128", nullptr},
        {"*SRE 1.6e1;*SRE?", "16", nullptr},
        {"*ESE 255.4;*ESE?", "255", nullptr},
        {"*ESE 255.5;*ESE?", "", "-222,\"Data out of range;"},
        {"*ESE 2.56E2;*ESE?", "", "-222,\"Data out of range;"},
        {"*ESE -0.6;*ESE?", "", "-222,\"Data out of range;"},
        {"*ESE #H100;*ESE?", "", "-222,\"Data out of range;"},
        {"*ESE #B100000000000000000;*ESE?", "", "-222,\"Data out of range;"},
        {"*SRE 1E5;*SRE?", "", "-222,\"Data out of range;"},
        {"*ESE 1E10;*ESE?", "", "-222,\"Data out of range;"},
        {"*ESE 1E400;*ESE?", "", "-222,\"Data out of range;"},
        {"*ESE #HFFFFFFFFF;*ESE?", "", "-222,\"Data out of range;"},
        {"*ESE #Q77777777777777;*ESE?", "", "-222,\"Data out of range;"},
        {"*ESE 1E40000;*ESE?", "", "-123,"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(channel_->Ask("*ESE 0;*SRE 0"), "");
        EXPECT_EQ(channel_->Ask(c.message), c.answer) << c.message;
        const std::string entry = channel_->Ask("SYST:ERR?");
        if (c.error == nullptr) {
            EXPECT_EQ(entry, "0,\"No error\"") << c.message;
            continue;
        }
        EXPECT_EQ(entry.rfind(c.error, 0), 0u) << c.message << ": " << entry;
        EXPECT_EQ(entry.find_first_of("\r\n"), std::string::npos) << c.message << ": " << entry;
        EXPECT_EQ(channel_->Ask("*ESE?;*SRE?"), "0;0") << c.message << ": the register keeps its value";
    }
}

TEST_F(ParserThreadTest, IdentificationIsIndefinite) {
    EXPECT_EQ(channel_->Ask("*IDN?"), "Quor Engineering,YVS-81P,R-17,4.2") << "the first unit of a known type";
    EXPECT_EQ(channel_->Ask("*IDN?;*OPC?"), "");
    const std::string entry = channel_->Ask("SYST:ERR?");
    EXPECT_NE(entry.find("Unterminated query error after indefinite response."), std::string::npos) << entry;
}

// The version is kept between queries, and read again once the registry changes.
TEST_F(ParserThreadTest, IdentificationFollowsAChangedVersion) {
    EXPECT_EQ(channel_->Ask("*IDN?"), "Quor Engineering,YVS-81P,R-17,4.2");
    EXPECT_EQ(channel_->Ask("*IDN?"), "Quor Engineering,YVS-81P,R-17,4.2");
    WriteVersion("4.3");
    EXPECT_EQ(channel_->Ask("*IDN?"), "Quor Engineering,YVS-81P,R-17,4.3");
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, kPlatformVersionKey, 0, KEY_SET_VALUE, &key), ERROR_SUCCESS);
    RegDeleteValueA(key, kPlatformVersionValue);
    RegCloseKey(key);
    EXPECT_EQ(channel_->Ask("*IDN?"), "Quor Engineering,YVS-81P,R-17,0") << "a version that is gone";
    // Set by another process: seen by the next query all the same.
    HANDLE tool = quor::win::start_process(QUOR_REG_TOOL, {"add", std::string("HKLM\\") + kPlatformVersionKey,
                                                           kPlatformVersionValue, "4.4"});
    ASSERT_NE(tool, nullptr);
    ASSERT_EQ(WaitForSingleObject(tool, 10000), WAIT_OBJECT_0);
    DWORD code = 99;
    GetExitCodeProcess(tool, &code);
    CloseHandle(tool);
    ASSERT_EQ(code, 0u);
    EXPECT_EQ(channel_->Ask("*IDN?"), "Quor Engineering,YVS-81P,R-17,4.4");
}

// The first unit of a known type names the instrument, read again from the
// chassis each time; a serial of "0" leaves the walk going.
TEST_F(ParserThreadTest, IdentificationNamesTheFirstKnownUnitOfTheChassisServed) {
    namespace vesk = quor::outside::vesk;
    struct Case {
        std::vector<vesk::ChassisUnit> units;
        const char* answer;
    };
    const Case cases[] = {
        {{{6, u"VK-7"}, {0, u"R-1"}}, "Quor Engineering,VKT-70,VK-7,4.2"},
        {{{5, u"X-9"}, {7, u"V-7"}}, "Quor Engineering,VKT-70,V-7,4.2"},
        {{{3, u"Q-9"}}, "Quor Engineering,YVS-85P,Q-9,4.2"},
        {{{4, u"D-2"}}, "Quor Engineering,0,D-2,4.2"},
        {{{0, u"0"}, {3, u"Q-9"}}, "Quor Engineering,YVS-85P,Q-9,4.2"},
        {{{0, u"0"}, {5, u"X-9"}}, "Quor Engineering,YVS-81P,0,4.2"},
        {{{0, u"00"}, {3, u"Q-9"}}, "Quor Engineering,YVS-81P,00,4.2"},
        {{{0, u""}, {3, u"Q-9"}}, "Quor Engineering,YVS-81P,,4.2"},
        {{{5, u"X-9"}, {1, u"Y-1"}}, ",4.2"},
        {{}, ",4.2"},
        // The response's code page: one byte a character, '?' where it has none.
        {{{0, u"R-\u00e9\u4e2d-1"}}, "Quor Engineering,YVS-81P,R-\xe9?-1,4.2"},
    };
    for (const Case& c : cases) {
        vesk::Chassis chassis = vesk::CurrentChassis();
        chassis.units = c.units;
        vesk::SetChassis(std::move(chassis));
        EXPECT_EQ(channel_->Ask("*IDN?"), c.answer);
    }
}

TEST_F(ParserThreadTest, InstrumentCommandsReachTheRecipient) {
    EXPECT_EQ(channel_->Ask("MEAS2:POW 3"), "");
    std::vector<InvokeRecord> calls = Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].dispid, kPowerDispId);
    EXPECT_EQ(calls[0].flags, DISPATCH_PROPERTYPUT);
    // The first numeric suffix chose the recipient and was taken off, so the
    // instrument sees its own header's default suffix, then the value.
    EXPECT_EQ(calls[0].arguments, (std::vector<double>{1.0, 3.0}));
    EXPECT_EQ(calls[0].named, std::vector<DISPID>{DISPID_PROPERTYPUT});

    EXPECT_EQ(channel_->Ask("MEAS2:POW?;POW?"), "1.500000;1.500000");
    calls = Calls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[2].flags, DISPATCH_PROPERTYGET);
    EXPECT_EQ(channel_->Ask("SYST:ERR?"), "0,\"No error\"");
}

TEST_F(ParserThreadTest, ServerExceptionsKeepOrGetTheirSource) {
    script().exception_source = u"";
    EXPECT_EQ(channel_->Ask("MEAS2:POW 1"), "");
    std::string entry = channel_->Ask("SYST:ERR?");
    EXPECT_NE(entry.find("Out of light (Telemand)"), std::string::npos)
        << "put down to the instruments' source: " << entry;

    script().exception_source = u"Other.Server";
    EXPECT_EQ(channel_->Ask("MEAS2:POW 1"), "");
    entry = channel_->Ask("SYST:ERR?");
    EXPECT_NE(entry.find("(compo:OTHER.SERVER)"), std::string::npos) << entry;
}

TEST_F(ParserThreadTest, DateChecksAndRefusals) {
    const auto offset = root_ / "clock_offset";
    EXPECT_EQ(channel_->Ask("SYST:DATE 2004,13,1"), "");
    EXPECT_NE(channel_->Ask("SYST:ERR?").find("Parameter out of range."), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(offset)) << "the clock is untouched";

    std::ofstream(root_ / "clock_locked") << "";
    EXPECT_EQ(channel_->Ask("SYST:DATE 2004,2,29"), "");
    EXPECT_NE(channel_->Ask("SYST:ERR?").find("Cannot change date or time system."), std::string::npos);
    std::filesystem::remove(root_ / "clock_locked");

    EXPECT_EQ(channel_->Ask("SYST:DATE 2004,2,29;DATE?"), "2004,2,29") << "relative to SYST after the first";
}

TEST_F(ParserThreadTest, PlatformListsFormatsAndLockout) {
    EXPECT_EQ(channel_->Ask("INST:CAT?"), "\"Power Meter\"");
    EXPECT_EQ(channel_->Ask("INST:CAT:FULL?"), "\"Power Meter\",2");
    EXPECT_EQ(channel_->Ask("FORM:SREG HEX;*ESE 255;*ESE?"), "ff");
    EXPECT_EQ(channel_->Ask("SYST:OPT ON;OPT?"), "1");
    EXPECT_TRUE(vesk::OptionEnabled());
    EXPECT_EQ(channel_->Ask("SYST:KLOC ON"), "");
    EXPECT_NE(channel_->Ask("SYST:ERR?").find("Undefined header"), std::string::npos) << "not on a COM channel";
    settings_->type = LINDRELLib::COMM_RS232;
    EXPECT_EQ(channel_->Ask("SYST:KLOC ON;KLOC?"), "1");
    EXPECT_TRUE(channel_->IsLockout());
}

TEST_F(ParserThreadTest, AFailureSkipsTheRestOfItsProgramMessageOnly) {
    ReadPowerOn();
    EXPECT_EQ(channel_->Ask("NOSUCH:HEADER;*ESE 4;*ESE?"), "");
    EXPECT_EQ(channel_->Ask("*ESE?"), "0") << "the units after the failure were not executed";
    EXPECT_EQ(channel_->Ask("*ESR?"), "32") << "a command error";
}

// Program messages that arrive while the input queue is full are dropped
// under one overrun unit, and each leaves its error, as a message dropped on
// its own does: here "A" fills the queue to its last bytes, "BB" is in A's
// program message, the quote's line and "C" are dropped whole.
TEST_F(ParserThreadTest, EveryProgramMessageDroppedOnAFullQueueLeavesItsError) {
    ReadPowerOn();
    channel_->Feed("A " + std::string(2'096'400, 'x') + ";BB\n\"*IDN?\nC\n");
    EXPECT_EQ(channel_->Response(), "");
    ExpectError("-113,");
    ExpectError("-363,\"Input buffer overrun");
    ExpectError("-363,\"Input buffer overrun");
    EXPECT_EQ(channel_->Ask("SYST:ERR?"), "0,\"No error\"");
}

TEST_F(ParserThreadTest, StandardCommandsReachTheServersRemoteAndStatusInterfaces) {
    struct Case {
        const char* message;
        const char* response;
    };
    const Case cases[] = {
        {"STAT2:IDN?", "Fake Instruments,FI-1,17,2.0"},
        {"STAT2:OPT?", "OPT-A,OPT-B"},
        {"STAT2:TST?", "0"},
        {"STAT2:OPER:COND?", "3"},
        {"STAT2:OPER:EVEN?;EVEN?", "4;0"},
        {"STAT2:OPER:ENAB 7;ENAB?", "7"},
        {"STAT2:OPER:PTR 8;PTR?", "8"},
        {"STAT2:OPER:NTR -9;NTR?", "-9"},
        {"STAT2:QUES:COND?", "-5"},
        {"STAT2:QUES:EVEN?;EVEN?", "6;0"},
        {"STAT2:QUES:ENAB 10;ENAB?", "10"},
        {"STAT2:QUES:PTR 11;PTR?", "11"},
        {"STAT2:QUES:NTR 12;NTR?", "12"},
        {"STAT2:PRES;:STAT2:OPER:ENAB?;:STAT2:QUES:ENAB?", "0;0"},
    };
    for (const Case& c : cases) EXPECT_EQ(channel_->Ask(c.message), c.response) << c.message;
    EXPECT_EQ(ServerCalls(), (std::vector<std::string>{
                                 "get_Identification", "get_Options", "SelfTest", "put_Enable1:7",
                                 "put_PositiveTransition1:8", "put_NegativeTransition1:-9", "put_Enable2:10",
                                 "put_PositiveTransition2:11", "put_NegativeTransition2:12", "ClearEnables"}));
    EXPECT_EQ(channel_->Ask("SYST:ERR?"), "0,\"No error\"");

    script().self_test_result = E_NOTIMPL;
    EXPECT_EQ(channel_->Ask("STAT2:TST?"), "") << "the server's failure is the command's";
    ExpectError("-300,", "a failed self-test");
}

TEST_F(ParserThreadTest, ResetAndSelfTestWalkTheStartedServers) {
    ReadPowerOn();
    EXPECT_EQ(channel_->Ask("FORM:SREG HEX;:FORM REAL,32;*ESE 255;*ESE?"), "ff");
    EXPECT_EQ(channel_->Ask("*RST;*ESE?;:FORM?"), "255;ASCII,0") << "radix and format back to their defaults";
    EXPECT_EQ(ServerCalls(), std::vector<std::string>{"Reset"});

    script().reset_result = E_FAIL;
    EXPECT_EQ(channel_->Ask("*RST;*ESE?"), "");
    ExpectError("-300,", "the server's failed reset ends the command");

    struct Case {
        HRESULT result;
        const char16_t* text;
        const char* answer;
    };
    const Case cases[] = {{S_OK, nullptr, "0"}, {S_OK, u"lamp", "1"}, {E_NOTIMPL, nullptr, "1"}};
    for (const Case& c : cases) {
        script().self_test_result = c.result;
        script().self_test_text = c.text;
        EXPECT_EQ(channel_->Ask("*TST?"), c.answer);
    }
}

TEST_F(ParserThreadTest, SystemTimeIsSetAndReadThroughTheClock) {
    EXPECT_EQ(channel_->Ask("SYST:TIME 24,0,0;:SYST:TIME 12,60,0"), "");
    ExpectError("-222,\"Data out of range;Parameter out of range.", "hour 24");
    EXPECT_EQ(channel_->Ask("SYST:ERR?"), "0,\"No error\"") << "the rest of the message was skipped";
    const std::string time = channel_->Ask("SYST:TIME 12,30,15;TIME?");
    EXPECT_TRUE(time == "12,30,15" || time == "12,30,16") << time;
    EXPECT_EQ(channel_->Ask("SYST:TIME 7"), "");
    ExpectError("-109,", "missing parameters");
}

// FORMat[:DATA] takes the tokens of the data formats, some of which are
// spelled as radix tokens too.
TEST_F(ParserThreadTest, DataFormatsByTheirTokens) {
    struct Case {
        const char* format;
        const char* answer;
    };
    const Case cases[] = {
        {"FORM ASC", "ASCII,0"},           {"FORM HEX", "HEXADECIMAL,0"}, {"FORM:DATA OCT", "OCTAL,0"},
        {"FORM:DATA BIN,8", "BINARY,8"},   {"FORM BINARY", "BINARY,8"},   {"FORM:DATA hexadecimal", "HEXADECIMAL,0"},
        {"FORM INT", "INTEGER,16"},        {"FORM INT,70", "INTEGER,16"}, {"FORM PACK", "PACKED,0"},
        {"FORM:DATA REAL,32", "REAL,32"},  {"FORM UINT", "UINTEGER,16"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(channel_->Ask(c.format), "") << c.format;
        EXPECT_EQ(channel_->Ask("FORM?"), c.answer) << c.format;
    }
    EXPECT_EQ(channel_->Ask("SYST:ERR?"), "0,\"No error\"");
    EXPECT_EQ(channel_->Ask("FORM:SREG BIN;*ESE 5;*ESE?"), "101") << "the radix tokens keep their own values";
    EXPECT_EQ(channel_->Ask("FORM DEC"), "");
    ExpectError("-141,\"Invalid character data", "a radix only");
    EXPECT_EQ(channel_->Ask("FORM?"), "UINTEGER,16");
}

// A device clear (a bus's, or a break on a serial line, which the channel
// turns into one) clears the queues, and the parser thread forgets the
// program message it was in the middle of: what comes next is a program
// message of its own, not skipped for the error before the clear nor
// joined to the response the clear discarded.
TEST_F(ParserThreadTest, ADeviceClearStartsANewProgramMessage) {
    EXPECT_EQ(channel_->Ask("*ESE 8;*ESE?"), "8");
    channel_->Feed("*ESE?;NOSUCH;*ESE 0;");
    ASSERT_TRUE(quor::win::testing::wait_until([&] { return (stack_->exchange->GetStatusByte() & 0x04) != 0; }))
        << "the units before the clear are taken";
    stack_->exchange->DeviceClear();
    parser_->RequestClear();  // what the exchange does for the parser it started
    EXPECT_EQ(channel_->Ask("*ESE?"), "8");
}

// The first numeric suffix names the recipient only within 32 bits: read
// with wrapping, 4294967298 would name instrument 2.
TEST_F(ParserThreadTest, ARecipientBeyond32BitsReachesNobody) {
    struct Case {
        const char* message;
        bool reaches;
        const char* error;  // the entry that follows, or null for none
    };
    const Case cases[] = {
        {"MEAS2:POW 1", true, nullptr},
        {"MEAS000000000000000000002:POW 1", true, nullptr},
        {"MEAS4294967298:POW 1", false, "-114,\"Header suffix out of range;Header suffix out of range"},
        {"MEAS2147483648:POW 1", false, "-114,"},
        {"MEAS99999999999999999999:POW 1", false, "-114,"},
        {"MEAS2147483647:POW 1", false,
         "-113,\"Undefined header;The command tree file can't be found: the header MEAS2147483647:POW is unknown."},
    };
    for (const Case& c : cases) {
        const std::size_t before = Calls().size();
        EXPECT_EQ(channel_->Ask(c.message), "") << c.message;
        EXPECT_EQ(Calls().size(), before + (c.reaches ? 1 : 0)) << c.message;
        if (c.error)
            ExpectError(c.error, c.message);
        else
            EXPECT_EQ(channel_->Ask("SYST:ERR?"), "0,\"No error\"") << c.message;
    }
}

// A failure while a failure is queued still leaves an entry, and the thread
// goes on: error information that can take no source, and a monitor that
// fails every call.
TEST_F(ParserThreadTest, AFailureWhileQueuingAFailureStillQueuesIt) {
    script().options_fail_unchangeably = true;
    EXPECT_EQ(channel_->Ask("STAT2:OPT?"), "");
    EXPECT_EQ(channel_->Ask("*OPC?"), "1");
    ExpectError("-300,\"Device-specific error;", "error information without a settable source");

    // The viewer's copy of the error fails, then the monitor's copy of the
    // registers that follows the queuing.
    monitor_->client_present = true;
    monitor_->failure = E_FAIL;
    for (const char* failing : {"MessageUnitResponse", "StatusBytes"}) {
        monitor_->failing = failing;
        EXPECT_EQ(channel_->Ask("NOSUCH:HEADER"), "") << failing;
    }
    monitor_->failure = S_OK;
    EXPECT_EQ(channel_->Ask("*OPC?"), "1");
    ExpectError("-113,\"Undefined header", "the viewer's copy failed");
    ExpectError("-113,\"Undefined header", "the monitor's register copy failed");
    EXPECT_EQ(channel_->Ask("SYST:ERR?"), "0,\"No error\"") << "each error once";
}

// A command of type 0 that has no server fails as a call through a null
// interface does, instead of calling through it.
TEST_F(ParserThreadTest, AnInstrumentCommandWithoutAServerFails) {
    CKvParsedCommand command;
    command.SetCommand(KV_CMD_INSTRUMENT, 2, kPowerDispId, true, nullptr, nullptr);
    try {
        parser_->GetExecCtrl()->InvokeInstrumentCommand(command);
        ADD_FAILURE() << "no failure";
    } catch (const _com_error& error) {
        EXPECT_EQ(error.Error(), E_POINTER);
    }
}

}  // namespace
}  // namespace quor::remote::testing
