/*
 * Drives ApplicationZq90Host through Initialize and Shutdown and checks how far each start gets.
 * HostTest supplies a scripted console, firmware update, clock and hardware client, and a peer
 * that plays the module. A full start adds the console menu, checks the firmware on a platform
 * link, reserves power, opens the connection, restores the power-up state and starts the console
 * server. A refused step raises an exception, and the tests tell the step from its text and from
 * what was or was not logged, reserved and notified by then.
 */
#include "instruments/transport/server/host/application_zq90_host.h"

#include <gtest/gtest.h>

#include <cstring>

#include "instruments/transport/link/db_host_platform_specific.h"
#include "instruments/transport/application/apf_sub_app_factory.h"
#include "instruments/transport/runtime/exceptions.h"
#include "instruments/transport/server/host/tests/host_fixture.h"
#include "instruments/transport/test_case/handler/test_case_handler.h"
#include "platform/win/registry.h"

namespace {

using host_testing::HostTest;
using host_testing::Script;
using Lines = std::vector<std::string>;

// The message of what Initialize raised, or "none".
std::string InitializeFailure(ApplicationZq90Host& host) {
    // Turns the outcome into a text, so a table row can compare success and failure alike. Only
    // ExceptionBase is caught; an exception of another type passes through and fails the test.
    try {
        host.Initialize();
    } catch (const ExceptionBase& error) {
        return error.what();
    }
    return "none";
}

// Returns void because ASSERT_EQ leaves the function with a plain return.
void SetAutoFirmwareUpdate(const char* text) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, QoPirrowConnection::kSettingsKey, 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    // A REG_SZ value is stored with its terminating zero, hence the + 1: "0" is written as 2
    // bytes.
    RegSetValueExA(key, "AutoFirmwareUpdate", 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                   static_cast<DWORD>(std::strlen(text) + 1));
    RegCloseKey(key);
}

}  // namespace

TEST_F(HostTest, DemoModeStartsOnlyTheUnitsAndTheConsole) {
    ApplicationZq90Host& app = MakeHost();
    // The mode has to be set before Initialize, which decides by it what to start.
    app.SetDemoMode(true);
    app.Initialize();
    ASSERT_NE(app.GetDbPlatformSpecific(), nullptr);
    EXPECT_EQ(dynamic_cast<DbHostPlatformSpecific*>(app.GetDbPlatformSpecific()), nullptr) << "a local platform";
    EXPECT_FALSE(app.GetConnection()->LayersBuilt());
    EXPECT_FALSE(app.GetConnection()->IsOpen());
    EXPECT_EQ(client.GetReserved(0), 0) << "no power reserved";
    EXPECT_EQ(progress.lines, Lines{}) << "no firmware check, no power-up restoration";
    EXPECT_EQ(console_log, (Lines{"AddDbMenu db \"db            - DbManager commands\" with manager", "StartServer"}));
    EXPECT_EQ(app.GetInstrumentFileName(), "Pirrow.dll");
    EXPECT_NE(app.GetSubAppFactory()->Find(ApfIdentifier("FaultMonitoring", 0)), nullptr);

    // Drops the lines of the start, so the next comparison sees those of Shutdown alone. The
    // console is taken down in reverse: server first, then menu.
    console_log.clear();
    app.Shutdown();
    EXPECT_EQ(console_log, (Lines{"StopServer", "RemoveDbMenu"}));
    EXPECT_EQ(app.GetDbPlatformSpecific(), nullptr);
    // After Shutdown the factory getter throws, whereas the platform getter above answers null.
    EXPECT_THROW(app.GetSubAppFactory(), ExceptionRuntimeError);
}

TEST_F(HostTest, WithoutAConsoleMakerThereIsNoConsole) {
    // Built without MakeHost, which would supply a console maker. Both Initialize and Shutdown
    // must then cope with a null console.
    host = std::make_unique<ApplicationZq90Host>();
    host->SetDemoMode(true);
    host->Initialize();
    EXPECT_EQ(host->GetDebugConsole(), nullptr);
    host->Shutdown();
}

TEST_F(HostTest, AnIpLinkReservesPowerOpensTheSessionAndRestoresThePowerUpState) {
    ApplicationZq90Host& app = MakeHost();
    PointAtPeer();
    EXPECT_EQ(InitializeFailure(app), "none");
    // The four values are compared as one list of texts, so a mismatch prints them all together.
    EXPECT_EQ((Lines{std::to_string(client.GetReserved(0)), std::to_string(client.GetReserved(1)),
                     std::to_string(client.GetReserved(2)), std::to_string(client.GetReserved(3))}),
              (Lines{"5750", "200", "650", "0"}));
    EXPECT_TRUE(app.GetConnection()->IsOpen());
    // Indexing the first datagram below needs at least one to have arrived.
    ASSERT_TRUE(peer.WaitForDatagrams(1, 5000));
    const std::string open = ModulePeer::ToHex(peer.Datagrams()[0]);
    EXPECT_NE(open.find(link_testing::TextHex("Borel") + " 00 47 6A 77 60 69 00"), std::string::npos) << open;
    EXPECT_NE(open.find(link_testing::TextHex("Pirrow") + " 00"), std::string::npos) << open;
    EXPECT_NE(dynamic_cast<DbHostPlatformSpecific*>(app.GetDbPlatformSpecific()), nullptr);
    // The first event to the module: the inventory copy made visible.
    const std::string visible = "CA " + link_testing::TextHex("ModInv") + " A7 " +
                                link_testing::TextHex("ModuleInventoryInternal") + " 00 03";
    std::string first_event = "none";
    // Keeps the first event and passes over messages of other operations: once first_event is no
    // longer "none", later events leave it alone.
    for (const ModulePeer::Message& message : peer.Messages())
        if (message.operation == ModulePeer::Event && first_event == "none") first_event = ModulePeer::ToHex(message.bytes);
    EXPECT_EQ(first_event, visible);
    EXPECT_EQ(progress.lines, (Lines{"powerup 1", "powerup 0"})) << "no firmware check over IP";
    EXPECT_EQ(app.GetTimeSynchronizer(), nullptr) << "the handler hands out no time subject yet";
    EXPECT_TRUE(quor::win::wait_for_trace("no time synchronisation subject", 0));
    EXPECT_EQ(console_log.back(), "StartServer");

    app.Shutdown();
    EXPECT_FALSE(app.GetConnection()->IsOpen()) << "logged out";
}

// The reserved amount shows how far the start came. With a silent module the 5750 is already
// reserved when opening fails; a refused threshold or refused power leaves 0.
TEST_F(HostTest, EachRefusalOfTheStartEndsItWithItsText) {
    const struct {
        const char* name;
        bool silent, refuse_threshold, refuse_power;
        const char* failure;
        std::uint16_t reserved;
    } cases[] = {
        {"module silent", true, false, false, "Fail to open connection to module", 5750},
        {"threshold", false, true, false, "Fail to set fan threshold", 0},
        {"power", false, false, true, "Fail to reserve minimum power for module", 0},
    };
    for (const auto& c : cases) {
        // All three switches are set anew for each row because the client and the peer are shared
        // by the whole test.
        client.refuse_threshold = c.refuse_threshold;
        client.refuse_power = c.refuse_power;
        peer.SetSilent(c.silent);
        ApplicationZq90Host& app = MakeHost();
        PointAtPeer();
        EXPECT_EQ(InitializeFailure(app), c.failure) << c.name;
        EXPECT_EQ(client.GetReserved(0), c.reserved) << c.name;
        EXPECT_EQ(progress.lines, Lines{}) << c.name;
        // The menu is already added when the start fails, and the server, which comes last, is not
        // started.
        EXPECT_EQ(console_log.back(), "AddDbMenu db \"db            - DbManager commands\" with manager") << c.name;
        app.Shutdown();
        // The fixture's destructor detaches the observer only from the host it still holds, so
        // each row does this for its own host before deleting it.
        host->Unregister(&progress);
        host.reset();
        // The client outlives the host. Without this release the 5750 of the first row would still
        // be counted in the next ones, which expect 0.
        client.ReleasePower(client.GetReserved(0), client.GetReserved(1), client.GetReserved(2), 0);
        console_log.clear();
    }
}

// A script's last step repeats for ever. In the "completed" row the analysing step notifies
// nothing, then 40 and 80 percent give "fw 1 40" and "fw 1 80", and completion gives "fw 0 100".
TEST_F(HostTest, TheFirmwareCheckNotifiesWhatItPolls) {
    const struct {
        const char* name;
        Script script;
        Lines notified;
        // "Fail to open connection to module" means the firmware check was passed, as opening
        // comes after it. The refused start reports "fw 2 0", a state that comes from the host,
        // since the row's only step is OperationCompleted.
        const char* failure;
    } cases[] = {
        {"completed",
         {true, {{OperationAnalyzingRequest}, {OperationInProgress, 40}, {OperationInProgress, 80}, {OperationCompleted, 100}}},
         {"fw 1 40", "fw 1 80", "fw 0 100"},
         "Fail to open connection to module"},
        {"nothing to do", {true, {{OperationAnalyzingRequest}, {OperationNoUpdate}}}, {}, "Fail to open connection to module"},
        {"refused start", {false, {{OperationCompleted}}}, {"fw 2 0"}, "Fail to update firmware"},
        {"failed", {true, {{OperationInProgress, 10}, {OperationFileCompareFailed, 10}}}, {"fw 1 10", "fw 5 10"},
         "Fail to update firmware"},
        {"never ends", {true, {{OperationInProgress, 5}}}, {}, "Fail to update firmware"},
    };
    for (const auto& c : cases) {
        ApplicationZq90Host& app = MakeHost(c.script);
        PlatformLinkWithSocket();
        // The clock runs on from row to row, so the limit is measured as a difference.
        const unsigned long long started = clock.Now();
        EXPECT_EQ(InitializeFailure(app), c.failure) << c.name;
        // The number of "fw 1 5" lines depends on the polling interval, so only the last line is
        // compared. State 3 with the last progress, 5, marks the time-out, and the stepping clock
        // makes the elapsed time exact.
        if (std::string(c.name) == "never ends") {
            EXPECT_EQ(progress.lines.back(), "fw 3 5") << "given up as timed out";
            EXPECT_EQ(clock.Now() - started, ApplicationZq90Host::kFirmwarePollLimit);
        } else {
            EXPECT_EQ(progress.lines, c.notified) << c.name;
        }
        EXPECT_EQ(updates_made, 1) << c.name;
        app.Shutdown();
        host->Unregister(&progress);
        host.reset();
        progress.lines.clear();
        updates_made = 0;
        client.ReleasePower(client.GetReserved(0), client.GetReserved(1), client.GetReserved(2), 0);
    }
}

TEST_F(HostTest, DisabledAutomaticUpdateChecksNothing) {
    SetAutoFirmwareUpdate("0");
    // This script never completes. Had the check run, the start would end with "Fail to update
    // firmware" and not at the connection.
    ApplicationZq90Host& app = MakeHost(Script{true, {{OperationInProgress}}});
    PlatformLinkWithSocket();
    EXPECT_EQ(InitializeFailure(app), "Fail to open connection to module");
    EXPECT_EQ(updates_made, 0);
    EXPECT_EQ(progress.lines, Lines{});
    app.Shutdown();
}

// Without the platform's module transport the link has no socket layer: the
// sub-applications are built all the same, and the start stops at the
// firmware check, which finds no layer to update through.
TEST_F(HostTest, APlatformLinkWithoutItsTransportStopsAtTheFirmwareCheck) {
    // The scripted update would succeed at once, so the failure must come before the maker is
    // called, as updates_made confirms.
    ApplicationZq90Host& app = MakeHost(Script{true, {{OperationCompleted}}});
    app.GetConnection()->SetTransport(QoConnection::kPlatformTransport, "0.0.1.0");
    EXPECT_EQ(InitializeFailure(app), "Fail to update firmware");
    EXPECT_EQ(progress.lines, Lines{"fw 2 0"});
    EXPECT_EQ(updates_made, 0);
    EXPECT_EQ(client.GetReserved(0), 0) << "nothing reserved after the check";
    app.Shutdown();
}

namespace {

// A sub-application whose name comes before the test handler's, as every
// layer's does, that notes at stop whether the handler still places layers.
class StopWitness : public ApfSubApplication {
public:
    StopWitness(ApfSubAppFactory& factory, bool& placing)
        : ApfSubApplication(ApfIdentifier("SdhStopWitness", 250)), factory_(factory), placing_(placing) {}
    void DestroyControllers() override {
        // Looks the handler up at the moment of the call. Both a handler already gone and one
        // without its processor count as no longer placing.
        auto* handler = dynamic_cast<TestCaseHandler*>(factory_.Find(ApfIdentifier("TestCaseHandler", 0)));
        placing_ = handler && handler->GetTestStructureProcessor();
    }

private:
    ApfSubAppFactory& factory_;
    // Refers to a local of the test and is written during Shutdown, so that local must live until
    // then.
    bool& placing_;
};

}  // namespace

// The handler's structure processor joins, relates and leaves the layers:
// it stops before any layer's controllers go.
TEST_F(HostTest, TheTestHandlerStopsPlacingLayersBeforeTheirControllersGo) {
    ApplicationZq90Host& app = MakeHost();
    app.SetDemoMode(true);
    app.Initialize();
    auto* handler = dynamic_cast<TestCaseHandler*>(app.GetSubAppFactory()->Find(ApfIdentifier("TestCaseHandler", 0)));
    ASSERT_TRUE(handler && handler->GetTestStructureProcessor());
    // Starts as true, so the test also fails if the witness is never asked to destroy its
    // controllers.
    bool placing = true;
    // Added after Initialize, so the witness takes part in the stop without having been there for
    // the start.
    app.GetSubAppFactory()->Add(new StopWitness(*app.GetSubAppFactory(), placing));
    app.Shutdown();
    EXPECT_FALSE(placing);
}
