// The road from a program message to its response: the parser thread over a
// loopback channel, the message-exchange control with the real error
// definitions, the resource provider over the platform stand-in, the
// installed common and platform command files, and a fake instrument at
// logical index 2 that records each Invoke.
#include "remote/parser/parser.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "ErrorHandling/Common/tests/log_viewer.h"
#include "outside/drummel/drummel_lib.h"
#include "outside/vesk/platform_stand_in.h"
#include "outside/vesk/vesk.h"
#include "platform/com/bstr.h"
#include "platform/com/class_factory.h"
#include "platform/com/guid_text.h"
#include "platform/win/library.h"
#include "platform/win/registry.h"
#include "remote/exchange/tests/fake_monitor.h"
#include "remote/exchange/tests/loopback_channel.h"
#include "remote/executive/kv4882_msg_exch.h"
#include "remote/executive/kv_exec_ctrl.h"
#include "remote/executive/kv_res_provider.h"
#include "remote/executive/tests/executive_fixture.h"
#include "remote/executive/tests/fake_settings.h"
#include "remote/parser/command_tree_setup.h"
#include "remote/parser/executive_messages.h"
#include "remote/settings/settings_interfaces.h"

namespace quor::remote::testing {
namespace {

namespace vesk = quor::outside::vesk;
using namespace std::chrono_literals;

// The executive's texts, as its module carries them.
const quor::com::ModuleResources kMessages = ExecutiveMessageResources();

constexpr CLSID kInstrumentClass = "{0E6B3F41-8C2D-4A97-B5E1-3D7F9A2C6B58}"_guid;
constexpr DISPID kPowerDispId = 5;

// MEASure<n>:POWer <value> and its query, on the instrument's property 5.
constexpr char kInstrumentTree[] = R"(<KvCommandTree><cmdtree>
  <header short="MEAS" long="MEASURE" suffix="1" level="0">
    <header short="POW" long="POWER" level="1" id="20"/>
  </header></cmdtree><cmds>
  <cmd><data><id>20</id><form_query>2</form_query><type>0</type><type_disp>2</type_disp>
    <disp_cmd>5</disp_cmd><disp_query>5</disp_query></data>
    <param><data><type4882>5</type4882><variant_type>5</variant_type><opt>1</opt></data></param>
    <response_format><type4882>5</type4882><variant_type>5</variant_type></response_format></cmd>
</cmds></KvCommandTree>)";

// What the instrument was asked, one line per Invoke: dispid, flags, the
// arguments as numbers in call order, and the named arguments.
struct InvokeRecord {
    DISPID dispid;
    WORD flags;
    std::vector<double> arguments;
    std::vector<DISPID> named;
};

struct InstrumentScript {
    std::mutex lock;
    std::vector<InvokeRecord> calls;
    double power = 1.5;
    // Raised as an IDispatch exception with this source when set.
    std::optional<std::u16string> exception_source;
};
InstrumentScript& script() {
    static InstrumentScript s;
    return s;
}

class FakeInstrumentServer
    : public quor::com::ComObject<FakeInstrumentServer, Tavrick::IInstrument, DrummelLib::IKvRemoteServer> {
public:
    HRESULT get_State(LONG* state) override {
        *state = Tavrick::IS_READY;
        return S_OK;
    }
    HRESULT get_CommandTreeFile(BSTR* file) override {
        *file = SysAllocString(u"Instrument.xml");
        return S_OK;
    }
    HRESULT get_Identification(BSTR*) override { return E_NOTIMPL; }
    HRESULT get_Options(BSTR*) override { return E_NOTIMPL; }
    HRESULT SelfTest(BSTR*) override { return E_NOTIMPL; }
    HRESULT Reset() override { return S_OK; }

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
        Owner()->SetMessageAvailable(false);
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

vesk::ChassisModule Module(LONG number, const std::u16string& class_id) {
    return {.logical_number = number,
            .physical_address = u"0.0." + quor::com::to_utf16(std::to_string(number)) + u".0",
            .user_given_name = u"Power Meter",
            .instrument = vesk::ChassisInstrument{.name = u"Power Meter", .identifier = 7, .mono = true,
                                                  .exec_adapter = false, .class_id = class_id, .enable = true}};
}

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
        }
        ASSERT_EQ(InstallCommandTreeFiles(QUOR_DATA_DIR, "C:\\Tree\\"), S_OK);
        std::ofstream(root_ / "C" / "Tree" / "Instrument.xml", std::ios::binary) << kInstrumentTree;
        RegisterNamorel();
        WriteVersion("4.2");
        vesk::SetChassis({.modules = {Module(2, quor::com::to_utf16(quor::com::to_string(kInstrumentClass)))},
                          .units = {{5, u"X-9"}, {0, u"R-17"}},
                          .option_enabled = false});
        ASSERT_EQ(vesk::RegisterPlatformClasses(), S_OK);
        CComPtr<IClassFactory> factory;
        ASSERT_EQ((quor::com::ComObject<quor::com::ClassFactory<FakeInstrumentServer>, IClassFactory>::CreateInstance(
                      factory)),
                  S_OK);
        ASSERT_EQ(CoRegisterClassObject(kInstrumentClass, factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie_),
                  S_OK);
        ASSERT_EQ(vesk::CreatePlatform(&platform_), S_OK);
        FakeSettings::CreateInstance(&settings_);
        settings_->common = u"KvCommonCmdTree.xml";
        settings_->platform = u"KvPlatformCmdTree.xml";
        monitor_ = FakeMonitor::Create();

        provider_ = std::make_unique<CKvResProvider>();
        provider_->SetClearWaits({.settle_limit_ms = 200, .poll_ms = 5, .final_pause_ms = 5});
        ASSERT_EQ(provider_->Initialize(settings_->GetUnknown(), platform_), S_OK);
        ASSERT_EQ(provider_->InitializeStartupServers(), S_OK);
        provider_->SetMonitor(monitor_);
        exchange_ = std::make_unique<CKv4882MsgExch>(provider_.get());
        auto channel = std::make_unique<ComLikeChannel>();
        channel_ = channel.get();
        ASSERT_EQ(channel_->InitiateCommunication(settings_->GetUnknown(), monitor_, exchange_.get()), S_OK);
        exchange_->AttachChannel(std::move(channel));
        provider_->SetComm(channel_);
        provider_->SetMsgExch(exchange_.get());
        parser_ = std::make_unique<CKvParser>();
        ASSERT_EQ(parser_->Initialize(provider_.get()), S_OK);
    }
    void TearDown() override {
        if (parser_) parser_->Uninitialize();
        parser_.reset();
        if (exchange_) {
            if (auto channel = exchange_->DetachChannel()) channel->TerminateCommunication();
        }
        provider_->SetComm(nullptr);
        provider_->SetMsgExch(nullptr);
        exchange_.reset();
        provider_->UnInitialize();
        provider_.reset();
        monitor_.Release();
        settings_.Release();
        platform_.Release();
        CoRevokeClassObject(cookie_);
        vesk::RevokePlatformClasses();
        vesk::SetChassis({});
        if (namorel_) FreeLibrary(namorel_);
        CoFreeUnusedLibraries();
        QuorError::testing::CloseLogViewer();
        ExecutiveTest::TearDown();
    }
    void RegisterNamorel() {
        namorel_ = LoadLibraryA(NAMOREL_MODULE);
        ASSERT_NE(namorel_, nullptr);
        auto do_register = reinterpret_cast<HRESULT (*)()>(
            reinterpret_cast<void (*)()>(GetProcAddress(namorel_, "DllRegisterServer")));
        ASSERT_NE(do_register, nullptr);
        ASSERT_EQ(do_register(), S_OK);
    }
    std::vector<InvokeRecord> Calls() {
        std::lock_guard guard(script().lock);
        return script().calls;
    }
    // The power-on event status is read, so that later reads show only
    // what the test did.
    void ReadPowerOn() { ASSERT_EQ(channel_->Ask("*ESR?"), "128"); }

    HMODULE namorel_ = nullptr;
    DWORD cookie_ = 0;
    CComPtr<IUnknown> platform_;
    CComPtr<FakeSettings> settings_;
    CComPtr<FakeMonitor> monitor_;
    std::unique_ptr<CKvResProvider> provider_;
    std::unique_ptr<CKv4882MsgExch> exchange_;
    ComLikeChannel* channel_ = nullptr;
    std::unique_ptr<CKvParser> parser_;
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

TEST_F(ParserThreadTest, IdentificationIsIndefinite) {
    EXPECT_EQ(channel_->Ask("*IDN?"), "Quor Engineering,YVS-81P,R-17,4.2") << "the first unit of a known type";
    EXPECT_EQ(channel_->Ask("*IDN?;*OPC?"), "");
    const std::string entry = channel_->Ask("SYST:ERR?");
    EXPECT_NE(entry.find("Unterminated query error after indefinite response."), std::string::npos) << entry;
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
