// The executive main object as the platform and a COM client use it: every
// server registered from its module in a temporary machine root, the
// settings file and the command-tree files installed as set-up does, the
// platform stand-in's object given to InitializeSubsystem.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <condition_variable>
#include <fstream>
#include <future>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

#include "ErrorHandling/Common/tests/log_viewer.h"
#include "outside/drummel/drummel_lib.h"
#include "outside/event_manager/event_manager.h"
#include "outside/tavrick/instrument.h"
#include "outside/ni_device/ni_controller.h"
#include "outside/vesk/platform_stand_in.h"
#include "outside/vesk/vesk.h"
#include "platform/com/activation.h"
#include "platform/com/class_factory.h"
#include "platform/com/guid_text.h"
#include "platform/com/connection_point.h"
#include "platform/com/safearray.h"
#include "platform/win/tests/pty_pair.h"
#include "platform/win/tests/temp_root.h"
#include "remote/executive/telemand_interfaces.h"
#include "remote/executive/tests/event_sink.h"
#include "remote/executive/tests/executive_fixture.h"
#include "remote/executive/tests/executive_installation.h"
#include "remote/executive/tests/program_bytes.h"
#include "remote/parser/executive_messages.h"
#include "remote/settings/settings_interfaces.h"

namespace quor::remote::testing {
namespace {

namespace vesk = quor::outside::vesk;
using namespace MorvaneLib;
using namespace std::chrono_literals;

// An instrument whose every Invoke waits until the test lets it go, so that
// a unit is still executing when message control stops.
constexpr CLSID kBlockingInstrumentClass = "{7A41C2E8-5D93-4B06-A1F7-2E8C9B3D6F50}"_guid;
// The header path and the command definition meet in the shared id 20. The test below sends the
// short forms, MEAS2:POW?, where the 2 is the logical number of its chassis module.
constexpr char kBlockingTree[] = R"(<KvCommandTree><cmdtree>
  <header short="MEAS" long="MEASURE" level="0"><header short="POW" long="POWER" level="1" id="20"/></header>
</cmdtree><cmds>
  <cmd><data><id>20</id><form_query>1</form_query><type>0</type><type_disp>2</type_disp>
    <disp_cmd>5</disp_cmd><disp_query>5</disp_query></data>
    <response_format><type4882>5</type4882><variant_type>5</variant_type></response_format></cmd>
</cmds></KvCommandTree>)";

// A handshake between the thread that runs Invoke and the test: the instrument sets entered, the
// test sets open. Both flags are guarded by lock, and the one condition variable serves both
// directions, which is why each waiter passes a predicate.
struct Gate {
    std::mutex lock;
    std::condition_variable changed;
    bool entered = false;
    bool open = false;
};
// The class factory creates the instrument, so the test has no pointer to it and reaches it
// through this one shared gate. The flags outlive a test and have to be reset before use.
Gate& gate() {
    static Gate g;
    return g;
}

class BlockingInstrument
    : public quor::remote::testing::FakeInstrumentBase<BlockingInstrument, DrummelLib::IKvRemoteServer> {
public:
    HRESULT get_State(LONG* state) override {
        *state = Tavrick::IS_READY;
        return S_OK;
    }
    // The test writes its tree under this same name into the command-tree directory; the two names
    // have to stay equal.
    HRESULT get_CommandTreeFile(BSTR* file) override {
        *file = SysAllocString(u"Blocking.xml");
        return S_OK;
    }
    HRESULT get_Identification(BSTR*) override { return E_NOTIMPL; }
    HRESULT get_Options(BSTR*) override { return E_NOTIMPL; }
    HRESULT SelfTest(BSTR*) override { return E_NOTIMPL; }
    HRESULT Reset() override { return S_OK; }
    HRESULT PopPendingError(BSTR* message, LONG* code) override {
        *message = nullptr;
        *code = 0;
        return S_OK;
    }
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT* result, EXCEPINFO*, UINT*) override {
        // Setting entered under the lock means the test cannot miss it, and the wait gives the
        // lock up so that the test can open the gate. The ten-second bound keeps a test that fails
        // before opening the gate from blocking this thread for good; after it the value is
        // returned all the same.
        std::unique_lock guard(gate().lock);
        gate().entered = true;
        gate().changed.notify_all();
        gate().changed.wait_for(guard, std::chrono::seconds(10), [] { return gate().open; });
        result->vt = VT_R8;
        result->dblVal = 1.5;
        return S_OK;
    }
};

class KvMainTest : public quor::win::testing::TempRootTest {
protected:
    void SetUp() override {
        TempRootTest::SetUp();
        // COM is joined before the installation and left again in TearDown. The apartment is
        // multithreaded, so the interface pointers can be used from the other threads that some
        // tests start.
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
        ASSERT_EQ(InstallExecutive(), S_OK);
        // The text R-5 of unit 0 comes back as the third field of the *IDN? answer, Quor
        // Engineering,YVS-81P,R-5,0, in the tests below.
        vesk::SetChassis({.modules = {}, .units = {{0, u"R-5"}}, .option_enabled = false, .hardware = {}});
        ASSERT_EQ(vesk::CreatePlatform(&platform_), S_OK);
    }
    void TearDown() override {
        // The platform pointer is released while COM is still initialised; after CoUninitialize
        // its Release could run into an unloaded server. The log viewer closes before the base
        // class ends the temporary root, because its log file lies below that root.
        platform_.Release();
        vesk::SetChassis({});
        CoFreeUnusedLibraries();
        CoUninitialize();
        QuorError::testing::CloseLogViewer();
        TempRootTest::TearDown();
    }
    // Uses EXPECT because a gtest ASSERT cannot return from a function with a result. A failed
    // creation therefore gives a null pointer, which the caller has to check.
    static CComPtr<IKvTelemand> NewMain() {
        CComPtr<IKvTelemand> main;
        EXPECT_EQ(main.CoCreateInstance(CLSID_KvMain, nullptr, CLSCTX_INPROC_SERVER), S_OK);
        return main;
    }
    // The executive, initialised with message control running.
    CComPtr<IKvTelemand> Started() {
        // A failed initialisation is recorded but the object is still returned, so the test goes
        // on with it. With the autostart setting off, the initialisation succeeds too but leaves
        // message control stopped.
        CComPtr<IKvTelemand> main = NewMain();
        if (main) {
            EXPECT_EQ(main->InitializeSubsystem(platform_), S_OK);
        }
        return main;
    }

    CComPtr<IUnknown> platform_;
};

TEST_F(KvMainTest, ScpiAccessThroughCom) {
    CComPtr<IKvTelemand> main = Started();
    CComQIPtr<IGorsatt> access(main);
    ASSERT_TRUE(access);
    EXPECT_EQ(Ask(access, "*IDN?\n"), "Quor Engineering,YVS-81P,R-5,0");
    SAFEARRAY* nothing = nullptr;
    // No query has been sent since the last answer was read, so there is nothing to read. The call
    // fails at once and also queues error -420, which the next query fetches.
    EXPECT_EQ(access->get_ReadBinary(&nothing), KV_E_UNTERMINATED_QUERY);
    const std::string entry = Ask(access, "SYST:ERR?\n");
    EXPECT_EQ(entry.rfind("-420,\"Query UNTERMINATED;Unterminated query error occured.", 0), 0u) << entry;

    // The answer to *STB? is left unread on purpose. The next message drops it and queues -410, so
    // *ESE? gets its own answer, 0, and not the older one.
    SafeArrayHolder first(ProgramBytes("*STB?\n"));
    EXPECT_EQ(access->WriteBinary(first.array), S_OK);
    EXPECT_EQ(Ask(access, "*ESE?\n"), "0") << "the unread response was dropped";
    EXPECT_EQ(Ask(access, "SYST:ERR?").rfind("-410,", 0), 0u) << "an interrupted query";

    // An array of no bytes is accepted and changes nothing, whereas a null array is an invalid
    // argument.
    SafeArrayHolder empty(ProgramBytes(""));
    EXPECT_EQ(access->WriteBinary(empty.array), S_OK);
    EXPECT_EQ(Ask(access, "*OPC?\n"), "1") << "an empty message leaves no command waiting";
    EXPECT_EQ(access->WriteBinary(nullptr), E_INVALIDARG);

    // A message beyond the input bound ends with that error, and the next
    // message is answered.
    SafeArrayHolder huge(ProgramBytes("SYST:DATE " + std::string(5 << 20, '1') + "\n"));
    EXPECT_EQ(access->WriteBinary(huge.array), S_OK);
    const std::string overrun = Ask(access, "SYST:ERR?\n");
    EXPECT_EQ(overrun.rfind("-363,\"Input buffer overrun", 0), 0u) << overrun.substr(0, 80);
    EXPECT_EQ(Ask(access, "*ESE?\n"), "0");
    EXPECT_EQ(main->UninitializeSubsystem(), S_OK);
}

// A device clear abandons the message in progress between two of its units
// rather than waiting for the rest of it: the next message is answered at
// once, and nothing of the abandoned one is left to read.
TEST_F(KvMainTest, ADeviceClearAbandonsTheMessageBetweenItsUnits) {
    CComPtr<IKvTelemand> main = Started();
    CComQIPtr<IGorsatt> access(main);
    ASSERT_TRUE(access);
    std::string message;
    // A thousand units of 7 bytes and a closing query of 6 make 7006 bytes, enough work for the
    // clear to arrive while the message is still being executed.
    for (int i = 0; i < 1000; ++i) message += "*ESE 4;";
    SafeArrayHolder compound(ProgramBytes(message + "*ESE?\n"));
    ASSERT_EQ(access->WriteBinary(compound.array), S_OK);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(access->DeviceClear(), S_OK);
    // Had the abandoned *ESE? still produced its 4, that answer would be read here in place of the
    // identification, or be interrupted and leave -410 in the queue checked next.
    EXPECT_EQ(Ask(access, "*IDN?\n"), "Quor Engineering,YVS-81P,R-5,0");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1)) << "the clear waited for the message";
    EXPECT_EQ(Ask(access, "SYST:ERR?\n"), "0,\"No error\"") << "the abandoned query left no error";
    BYTE status = 0;
    EXPECT_EQ(access->get_StatusByte(&status), S_OK);
    // Bit 0x10 of the IEEE 488.2 status byte is message available; it has to be clear once the
    // answer to SYST:ERR? has been read.
    EXPECT_EQ(status & 0x10, 0) << "nor a response";
    EXPECT_EQ(main->UninitializeSubsystem(), S_OK);
}

// A program message is a vector of bytes: any other array is refused before
// anything happens, so the pending response is neither interrupted nor lost.
TEST_F(KvMainTest, WriteBinaryTakesOnlyAVectorOfBytes) {
    CComPtr<IKvTelemand> main = Started();
    CComQIPtr<IGorsatt> access(main);
    ASSERT_TRUE(access);
    // The unread answer 0 is the witness for the whole test: a refused write that had reached the
    // parser would drop it and queue -410. It is read, and the queue checked, after the three
    // refusals.
    SafeArrayHolder pending(ProgramBytes("*ESE?\n"));
    ASSERT_EQ(access->WriteBinary(pending.array), S_OK);
    // Right element type, wrong shape: two dimensions of 3 and 2 bytes. The shape is answered with
    // E_INVALIDARG, a wrong element type with DISP_E_TYPEMISMATCH.
    SAFEARRAYBOUND square[2] = {{3, 0}, {2, 0}};
    SafeArrayHolder matrix(SafeArrayCreate(VT_UI1, 2, square));
    SafeArrayHolder words(SafeArrayCreateVector(VT_I2, 0, 3));
    void* data = nullptr;
    ASSERT_EQ(SafeArrayAccessData(words.array, &data), S_OK);
    // Three 16-bit words hold exactly these six bytes, the five of the reset command with its line
    // feed and one zero. Without the check of the element type they would run as a command.
    std::memcpy(data, "*RST\n\0", 6);  // what the bytes of the words would spell
    SafeArrayUnaccessData(words.array);
    // Signed bytes have the same element size as unsigned ones, so a check of the size alone would
    // let them through.
    SafeArrayHolder signed_bytes(SafeArrayCreateVector(VT_I1, 0, 4));
    EXPECT_EQ(access->WriteBinary(matrix.array), E_INVALIDARG);
    EXPECT_EQ(access->WriteBinary(words.array), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(access->WriteBinary(signed_bytes.array), DISP_E_TYPEMISMATCH);
    SAFEARRAY* response = nullptr;
    ASSERT_EQ(access->get_ReadBinary(&response), S_OK);
    EXPECT_EQ(ResponseText(response), "0");
    EXPECT_EQ(Ask(access, "SYST:ERR?\n"), "0,\"No error\"");
    access.Release();
    EXPECT_EQ(main->UninitializeSubsystem(), S_OK);
}

TEST_F(KvMainTest, TheAccessIsThereOnlyForTheComType) {
    CComPtr<IKvTelemand> main = Started();
    CComPtr<IUnknown> config;
    ASSERT_EQ(main->get_ConfigObject(&config), S_OK);
    CComQIPtr<LINDRELLib::IKvCommConfig> comm(config);
    ASSERT_TRUE(comm);
    // The type is changed in the live settings object with no restart in between, so the next
    // QueryInterface shows that the answer follows the current setting and is not fixed at
    // initialisation.
    ASSERT_EQ(comm->put_ActiveType(LINDRELLib::COMM_RS232), S_OK);
    CComPtr<IGorsatt> access;
    EXPECT_EQ(main->QueryInterface(IGorsatt::iid, reinterpret_cast<void**>(&access)), E_NOINTERFACE);
    ASSERT_EQ(comm->put_ActiveType(LINDRELLib::COMM_ACTIVEX), S_OK);
    EXPECT_EQ(main->QueryInterface(IGorsatt::iid, reinterpret_cast<void**>(&access)), S_OK);
    access.Release();
    EXPECT_EQ(main->UninitializeSubsystem(), S_OK);
}

TEST_F(KvMainTest, LifeCycle) {
    CComPtr<IKvTelemand> main = NewMain();
    ASSERT_TRUE(main);
    EXPECT_EQ(main, NewMain()) << "one live object per process";
    // A null platform is refused and leaves the object uninitialised, as the state read next
    // shows. UpdateConfig then fails with E_POINTER because there is no resource provider yet.
    EXPECT_EQ(main->InitializeSubsystem(nullptr), E_UNEXPECTED);
    VARIANT_BOOL state = VARIANT_TRUE;
    ASSERT_EQ(main->get_SubsystemState(&state), S_OK);
    EXPECT_EQ(state, VARIANT_FALSE);
    EXPECT_EQ(main->UpdateConfig(), E_POINTER);

    ASSERT_EQ(main->InitializeSubsystem(platform_), S_OK);
    // A second initialisation is an error and is not counted, so one UninitializeSubsystem is
    // enough at the end.
    EXPECT_EQ(main->InitializeSubsystem(platform_), E_UNEXPECTED);
    // S_FALSE means nothing had to be done: the initialisation already started message control. A
    // stop when it is stopped answers the same way, so callers can repeat either call.
    EXPECT_EQ(main->StartMessageControl(), S_FALSE);
    EXPECT_EQ(main->StopMessageControl(), S_OK);
    EXPECT_EQ(main->StopMessageControl(), S_FALSE);
    EXPECT_EQ(main->StartMessageControl(), S_OK);
    EXPECT_EQ(main->UpdateConfig(), S_OK);
    EXPECT_EQ(main->StopMessageControl(), S_OK);
    EXPECT_EQ(main->StartMessageControl(), S_OK) << "a restart after UpdateConfig";
    CComQIPtr<IGorsatt> access(main);
    ASSERT_TRUE(access);
    EXPECT_EQ(Ask(access, "*ESE 4;*ESE?\n"), "4");
    access.Release();

    EXPECT_EQ(main->UninitializeSubsystem(), S_OK);
    CComPtr<IKvServers> servers;
    // With the subsystem ended there is no server collection to hand out. The codes for a null
    // argument differ by method: E_INVALIDARG from get_RemoteServers, E_POINTER from
    // get_SubsystemState.
    EXPECT_EQ(main->get_RemoteServers(&servers), E_POINTER);
    EXPECT_EQ(main->get_RemoteServers(nullptr), E_INVALIDARG);
    EXPECT_EQ(main->get_SubsystemState(nullptr), E_POINTER);
}

// The class object hands out its one live object; a creation that meets
// the last release of that object gets a new one, never the one being torn
// down. The threads create only once the teardown has begun (the platform
// event subscription is the first thing it ends) and use what they got
// after it is over.
TEST_F(KvMainTest, ACreationMeetingTheLastReleaseGetsALiveObject) {
    constexpr DISPID kUnheededEvent = 999;
    CComPtr<IKvTelemand> first = NewMain();
    ASSERT_TRUE(first);
    ASSERT_EQ(first->InitializeSubsystem(platform_), S_OK);
    // Firing an event that the executive ignores serves as a probe: the result is 1 while its
    // subscription lives and 0 once the teardown has ended it. Asserting the 1 first makes sure
    // that the threads do not start too early.
    ASSERT_EQ(quor::outside::fire_event(kPlatformEventSource, kUnheededEvent), 1);
    std::atomic<bool> released{false};
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t) {
        threads.emplace_back([&] {
            // Apartment membership belongs to a thread, so each one enters and leaves COM for
            // itself.
            CoInitializeEx(nullptr, COINIT_MULTITHREADED);
            while (quor::outside::fire_event(kPlatformEventSource, kUnheededEvent) != 0) std::this_thread::yield();
            // Holding on to what was created keeps the successor alive. If each turn dropped its
            // object, the threads would mostly meet teardowns of their own new objects and not the
            // one under test.
            std::vector<CComPtr<IKvTelemand>> got;
            while (!released) {
                CComPtr<IKvTelemand> main;
                if (FAILED(main.CoCreateInstance(CLSID_KvMain, nullptr, CLSCTX_INPROC_SERVER))) ++failures;
                if (got.empty() || got.back() != main) got.push_back(main);  // each object once
            }
            // Checked after the release has finished: an object that was being torn down would be
            // gone by now, and a new one answers that it is not initialised. A thread that gets
            // going after released is set has created nothing and counts no failure.
            for (const CComPtr<IKvTelemand>& main : got) {
                VARIANT_BOOL state = VARIANT_TRUE;
                if (!main || main->get_SubsystemState(&state) != S_OK || state != VARIANT_FALSE) ++failures;
            }
            // The references have to go before CoUninitialize; left to the end of the scope, the
            // vector would release them after it.
            got.clear();
            CoUninitialize();
        });
    }
    first.Release();  // the last reference: the teardown runs here
    released = true;
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(failures, 0);
}

// Each failing method leaves its exception record in the viewer.
TEST_F(KvMainTest, FailuresAreRecordedInTheExceptionLog) {
    CComPtr<IKvTelemand> main = NewMain();
    ASSERT_TRUE(main);
    struct Case {
        HRESULT result;
        HRESULT expected;
        const char* comment;  // of the method, or the failed check's message
        const char* check;
    };
    // The calls run while the array is built, in the order written, and so before the log is read
    // below. The last two rely on the object never having been initialised.
    const Case cases[] = {
        {main->get_SubsystemState(nullptr), E_POINTER, "Error getting KV subsystem state.", "pVal != NULL"},
        {main->get_MessageControlState(nullptr), E_POINTER, "COM Exception in get_MessageControlState().",
         "pVal != NULL"},
        {main->UpdateConfig(), E_POINTER, "COM Exception in UpdateConfig().", "m_pResProv != NULL"},
        {main->UninitializeSubsystem(), E_UNEXPECTED, "Error Message = 'KV subsystem must be Initialized.'",
         "m_bInitialized == VARIANT_TRUE"},
    };
    std::ifstream file(root_ / "logs" / "Felmark.log");
    std::stringstream log;
    log << file.rdbuf();
    for (const Case& c : cases) {
        EXPECT_EQ(c.result, c.expected) << c.comment;
        EXPECT_NE(log.str().find(c.comment), std::string::npos) << c.comment;
        EXPECT_NE(log.str().find(c.check), std::string::npos) << c.check;
    }
    EXPECT_NE(log.str().find(" EXCEPTION LOG (CDBCException-derived):"), std::string::npos) << log.str();
}

// The demonstration chassis with its one enabled instrument (the transport
// server, which this installation lacks) disabled: no instrument server is
// started, the walks of *TST? and *RST skip those entries, so *TST? answers,
// and neither the commands nor the end of the subsystem record an exception.
TEST_F(KvMainTest, SelfTestAndResetSkipTheEntriesOfServersNotStarted) {
    vesk::Chassis demo;
    ASSERT_EQ(vesk::LoadChassis(vesk::DemoChassisPath(), &demo), S_OK);
    ASSERT_FALSE(demo.modules.empty());
    // Modules without an instrument have nothing to disable. The change is made before SetChassis,
    // since the executive reads the chassis when it starts.
    for (vesk::ChassisModule& module : demo.modules)
        if (module.instrument) module.instrument->enable = false;
    vesk::SetChassis(demo);
    CComPtr<IKvTelemand> main = Started();
    CComQIPtr<IGorsatt> access(main);
    ASSERT_TRUE(access);
    EXPECT_EQ(Ask(access, "*TST?\n"), "0");
    // Both walks in one message: *RST answers nothing, so the single 0 is from *TST?, and the
    // error query after it shows that neither walk queued an error.
    EXPECT_EQ(Ask(access, "*RST;*TST?\n"), "0");
    EXPECT_EQ(Ask(access, "SYST:ERR?\n"), "0,\"No error\"");
    EXPECT_EQ(main->UninitializeSubsystem(), S_OK);
    // The log is read after UninitializeSubsystem so that a record made while shutting down would
    // be found too.
    std::ifstream file(root_ / "logs" / "Felmark.log");
    std::stringstream log;
    log << file.rdbuf();
    EXPECT_EQ(log.str().find("EXCEPTION LOG"), std::string::npos) << log.str();
}

TEST_F(KvMainTest, WithoutErrorDefinitionsMessageControlDoesNotStart) {
    // Taken away after SetUp has installed it and before the object exists. The path is a Windows
    // one and has to be mapped to its place in the temporary root before the file can be removed.
    std::filesystem::remove(*quor::win::map_path(std::string(kDefaultCommandTreeDirectory) + "KvErrorDesc.xml"));
    CComPtr<IKvTelemand> main = NewMain();
    EXPECT_TRUE(FAILED(main->InitializeSubsystem(platform_)));
    VARIANT_BOOL state = VARIANT_FALSE;
    ASSERT_EQ(main->get_SubsystemState(&state), S_OK);
    // A failed InitializeSubsystem does not mean an uninitialised subsystem: here the object
    // counts as initialised, so the caller still owes the UninitializeSubsystem that ends the test
    // with S_OK.
    EXPECT_EQ(state, VARIANT_TRUE) << "initialised without message control";
    ASSERT_EQ(main->get_MessageControlState(&state), S_OK);
    EXPECT_EQ(state, VARIANT_FALSE);
    EXPECT_EQ(main->UninitializeSubsystem(), S_OK);
}

TEST_F(KvMainTest, WithoutAutoStartNothingRuns) {
    // The second argument is the autostart flag, 0 here and -1 (VARIANT_TRUE) in the tests that
    // want a start. The file has to be written before Started for the initialisation to see it.
    WriteSettings(SettingsFile(LINDRELLib::COMM_ACTIVEX, 0));
    CComPtr<IKvTelemand> main = Started();
    VARIANT_BOOL running = VARIANT_TRUE;
    ASSERT_EQ(main->get_MessageControlState(&running), S_OK);
    EXPECT_EQ(running, VARIANT_FALSE);
    // S_OK and not S_FALSE: this call really starts message control, which confirms that nothing
    // was running.
    EXPECT_EQ(main->StartMessageControl(), S_OK);
    EXPECT_EQ(main->StopMessageControl(), S_OK);
    EXPECT_EQ(main->UninitializeSubsystem(), S_OK);
}

TEST_F(KvMainTest, EventsReachTheClients) {
    CComPtr<IKvTelemand> main = Started();
    CComQIPtr<IGorsatt> access(main);
    CComQIPtr<IConnectionPointContainer> container(main);
    ASSERT_TRUE(access && container);
    CComPtr<IConnectionPoint> point;
    ASSERT_EQ(container->FindConnectionPoint(DIID__IGorsattEvents, &point), S_OK);
    CComPtr<EventSink> sink;
    EventSink::CreateInstance(&sink, DIID__IGorsattEvents);
    DWORD cookie = 0;
    ASSERT_EQ(point->Advise(sink->GetUnknown(), &cookie), S_OK);

    // The chain in numbers: *OPC sets bit 0 of the event status register, *ESE 1 lets it through
    // to the summary bit 32 of the status byte, and *SRE 32 lets that raise the request bit 64.
    // The status byte read below therefore holds 32 + 64 = 96, or 0x60.
    EXPECT_EQ(Ask(access, "*SRE 32;*ESE 1;*OPC;*OPC?\n"), "1");
    EXPECT_TRUE(sink->WaitFor(DISPID_RequestService)) << "the event-status summary asked for service";
    BYTE status = 0;
    ASSERT_EQ(access->get_StatusByte(&status), S_OK);
    EXPECT_EQ(status & 0x60, 0x60);

    // Remote is switched on first so that the local key has a state to change; otherwise the final
    // VARIANT_FALSE would prove nothing.
    ASSERT_EQ(access->put_RemoteState(VARIANT_TRUE), S_OK);
    VARIANT_BOOL remote = VARIANT_FALSE;
    ASSERT_EQ(access->get_RemoteState(&remote), S_OK);
    EXPECT_EQ(remote, VARIANT_TRUE);
    EXPECT_EQ(quor::outside::fire_event(kPlatformEventSource, DISPID_PlatformLocalEvent), 1);
    EXPECT_TRUE(sink->WaitFor(DISPID_ReturnToLocal)) << "the platform's local key";
    ASSERT_EQ(access->get_RemoteState(&remote), S_OK);
    EXPECT_EQ(remote, VARIANT_FALSE);

    EXPECT_EQ(point->Unadvise(cookie), S_OK);
    access.Release();
    EXPECT_EQ(main->UninitializeSubsystem(), S_OK);
    EXPECT_EQ(quor::outside::fire_event(kPlatformEventSource, DISPID_PlatformLocalEvent), 0)
        << "the subscription ended with message control";
}

// A unit that ends while message control stops still raises its service
// request: the events it signals close only after the parser has stopped.
TEST_F(KvMainTest, AStopWaitsForTheLastUnitBeforeClosingItsEvents) {
    constexpr DISPID kUnheededEvent = 999;
    // The stream is a temporary, so the file is complete and closed at the end of this statement,
    // before the executive starts and reads it.
    std::ofstream(*quor::win::map_path(std::string(kDefaultCommandTreeDirectory) + "Blocking.xml"), std::ios::binary)
        << kBlockingTree;
    CComPtr<IClassFactory> factory;
    ASSERT_EQ((quor::com::ComObject<quor::com::ClassFactory<BlockingInstrument>, IClassFactory>::CreateInstance(
                  factory)),
              S_OK);
    DWORD cookie = 0;
    ASSERT_EQ(CoRegisterClassObject(kBlockingInstrumentClass, factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE,
                                    &cookie),
              S_OK);
    // The logical number 2 is the suffix in MEAS2, and the class text is the one registered above,
    // so the start binds the blocking instrument in this process.
    vesk::SetChassis(
        {.modules = {{.logical_number = 2,
                      .physical_address = u"0.0.2.0",
                      .user_given_name = u"Slow",
                      .instrument = vesk::ChassisInstrument{
                          .name = u"Slow", .identifier = 7, .mono = true, .exec_adapter = false,
                          .class_id = quor::com::to_utf16(quor::com::to_string(kBlockingInstrumentClass)),
                          .enable = true}}},
         .units = {{0, u"R-5"}},
         .option_enabled = false, .hardware = {}});
    ASSERT_EQ(vesk::RegisterPlatformClasses(), S_OK);  // the instrument moniker
    {
        std::lock_guard guard(gate().lock);
        gate().entered = gate().open = false;
    }
    CComPtr<IKvTelemand> main = Started();
    CComQIPtr<IGorsatt> access(main);
    CComQIPtr<IConnectionPointContainer> container(main);
    ASSERT_TRUE(access && container);
    CComPtr<IConnectionPoint> point;
    ASSERT_EQ(container->FindConnectionPoint(DIID__IGorsattEvents, &point), S_OK);
    CComPtr<EventSink> sink;
    EventSink::CreateInstance(&sink, DIID__IGorsattEvents);
    DWORD advised = 0;
    ASSERT_EQ(point->Advise(sink->GetUnknown(), &advised), S_OK);

    // The response that ends the message makes message available, which
    // the service request enable turns into a request.
    SafeArrayHolder message(ProgramBytes("*SRE 16;:MEAS2:POW?\n"));
    ASSERT_EQ(access->WriteBinary(message.array), S_OK);
    {
        std::unique_lock guard(gate().lock);
        // Waits until the unit is inside Invoke; a stop begun earlier could end the message before
        // the unit had started.
        ASSERT_TRUE(gate().changed.wait_for(guard, std::chrono::seconds(10), [] { return gate().entered; }));
    }
    // The stop waits for the unit, and the unit waits for this test, so the stop needs a thread of
    // its own. Called here it would hang until the ten seconds in Invoke had run out.
    auto stop = std::async(std::launch::async, [&] { return main->StopMessageControl(); });
    // The stop has begun once the platform's events no longer reach the
    // executive; only then does the unit end.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Opening the gate before the stop has begun would let the unit end normally and test nothing.
    // The deadline keeps a subscription that never ends from looping for ever.
    while (quor::outside::fire_event(kPlatformEventSource, kUnheededEvent) != 0 &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    {
        std::lock_guard guard(gate().lock);
        gate().open = true;
        gate().changed.notify_all();
    }
    ASSERT_EQ(stop.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_EQ(stop.get(), S_OK);
    // Read without waiting: the stop has returned, so the event has to have been delivered by
    // then. Exactly one also rules out a repeated request.
    EXPECT_EQ(sink->Counts()[DISPID_RequestService], 1) << "the request of the last unit reached the client";

    EXPECT_EQ(point->Unadvise(advised), S_OK);
    access.Release();
    EXPECT_EQ(main->UninitializeSubsystem(), S_OK);
    CoRevokeClassObject(cookie);
    vesk::RevokePlatformClasses();
}

TEST_F(KvMainTest, ProgramMessagesOverASerialLine) {
    quor::win::testing::PtyPair line;
    ASSERT_TRUE(line.ok());
    // The link has to exist before the start, because the channel opens COM1 when message control
    // starts.
    line.link_as(root_, "COM1");
    WriteSettings(SettingsFile(LINDRELLib::COMM_RS232, -1));
    CComPtr<IKvTelemand> main = Started();
    ASSERT_TRUE(line.write("*IDN?\n"));
    const std::string identification = "Quor Engineering,YVS-81P,R-5,0\r\n";
    // The read asks for the exact length, 30 characters and CR LF, 32 bytes in all, so nothing is
    // left on the line to shift the next answer.
    EXPECT_EQ(line.read(identification.size()), identification) << "ended as EOS CR LF says";
    // Two messages in a single write, split at the line feeds. If *CLS or *ESE 8 wrote anything,
    // the three bytes read next would not be 8, CR, LF.
    ASSERT_TRUE(line.write("*CLS\n*ESE 8;*ESE?\n"));
    EXPECT_EQ(line.read(3), "8\r\n") << "a command writes nothing";
    EXPECT_EQ(main->UninitializeSubsystem(), S_OK);
}

// The channel logs why it could not open; message control still runs, as
// the platform expects, and parses nothing until it is started again.
TEST_F(KvMainTest, APortThatDoesNotOpenStillStartsMessageControl) {
    WriteSettings(SettingsFile(LINDRELLib::COMM_RS232, -1));  // COM1 links to nothing
    CComPtr<IKvTelemand> main = Started();
    VARIANT_BOOL running = VARIANT_FALSE;
    ASSERT_EQ(main->get_MessageControlState(&running), S_OK);
    // A caller cannot tell from the state or from the result of InitializeSubsystem that the port
    // is closed; both look like a normal start.
    EXPECT_EQ(running, VARIANT_TRUE);
    EXPECT_EQ(main->StopMessageControl(), S_OK);
    EXPECT_EQ(main->UninitializeSubsystem(), S_OK);
}

TEST_F(KvMainTest, ProgramMessagesOverGpib) {
    WriteSettings(SettingsFile(LINDRELLib::COMM_GPIB, -1));
    CComPtr<IKvTelemand> main = Started();
    // The test plays the bus controller through an export of this library, against the device side
    // that the executive opened in Started.
    HMODULE library = LoadLibraryA("NiDMngr.dll");
    ASSERT_NE(library, nullptr);
    auto* bus = reinterpret_cast<nidevice::ControllerFunction*>(
        reinterpret_cast<void (*)()>(GetProcAddress(library, nidevice::kControllerFunction)))();
    ASSERT_TRUE(bus && bus->DeviceExists());
    ASSERT_TRUE(bus->Write("*IDN?", true));
    const nidevice::ReadResult answer = bus->Read(1024, 10000);
    // Unlike on the serial line, no CR LF follows the answer; its end is told by the end flag
    // checked next.
    EXPECT_EQ(answer.bytes, "Quor Engineering,YVS-81P,R-5,0");
    EXPECT_TRUE(answer.end);
    ASSERT_TRUE(bus->Write("*SRE 16;*ESE?", true));
    BYTE status = 0;
    // The poll comes after the bus has gone idle; polled at once, the status could be read before
    // the answer was queued. The expected 0x50 is message available, 0x10, plus the request, 0x40.
    ASSERT_TRUE(bus->WaitIdle(10000));
    ASSERT_TRUE(bus->SerialPoll(&status, 10000));
    EXPECT_EQ(status & 0x50, 0x50) << "a response waits: MAV, and the request it enabled";
    EXPECT_EQ(bus->Read(1024, 10000).bytes, "0");
    EXPECT_EQ(main->UninitializeSubsystem(), S_OK);
    FreeLibrary(library);
}

}  // namespace
}  // namespace quor::remote::testing
