/*
 * Runs the power restoration of a real handler on a clock the tests move by hand, and judges it by
 * the files it leaves under a temporary log root. A test puts files in the folder as an earlier
 * run would have left them, starts the application, then drives the worker second by second and
 * looks at which files exist. The application must be reset before files are laid down for another
 * start, since they are looked at when it starts or when a restore is asked for.
 */
#include "instruments/transport/server/test_case_host/processor_power_restoration.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <optional>

#include "instruments/transport/runtime/file_utilities.h"
#include "instruments/transport/test_case/db_test_logger.h"
#include "instruments/transport/test_case/db_test_state.h"
#include "instruments/transport/server/test_case_host/processor_tch_test_inject_host.h"
#include "instruments/transport/server/test_case_host/tests/host_fixture.h"
#include "instruments/transport/test_case/tests/log_root_fixture.h"
#include "platform/win/model_clock.h"
#include "platform/win/tests/fifo_in_place.h"

namespace {

namespace fs = std::filesystem;
using host_testing::HostApplication;

constexpr char kFolder[] = "C:\\cfg\\DirovAduZizerode\\";

// The restoration belongs to the application's handler, so the pointer is good only until the
// application is reset. TearDown resets the application before the base class's own clean-up,
// while the log root is still in place.
class PowerRestoration : public log_testing::LogRootTest {
protected:
    void SetUp() override { LogRootTest::SetUp(); }
    void TearDown() override {
        application.reset();
        LogRootTest::TearDown();
    }
    void Start() {
        application = std::make_unique<HostApplication>();
        application->AddTestNode();
        // The clock is handed over before Start, so that the worker already sleeps on it when its
        // first pass begins.
        application->handler->SetPowerRestorationClock(&clock, {});
        application->Start();
        restoration = application->handler->GetPowerRestoration();
        // Time may be advanced only once the worker sleeps; a second that passed earlier would not
        // wake it and the count of passes would be off by one.
        ASSERT_TRUE(clock.WaitForSleepers(1));
    }
    // Passes of the worker, each one second of its clock.
    void Passes(int count) {
        for (int pass = 0; pass < count; ++pass) {
            clock.Advance(1000);
            // The worker sleeping again means that its pass is over, so a file it wrote or deleted
            // can be checked as soon as this returns. Advancing all seconds at once would not give
            // one pass for each.
            ASSERT_TRUE(clock.WaitForSleepers(1));
        }
    }
    void SetState(unsigned char state) {
        DbAccessKey key(&application->manager);
        application->handler->GetTestState()->SetTestState(state);
    }
    bool Saved() { return fs::exists(Host(restoration->GetPersistencyPath())); }
    static std::string File(const char* name) { return std::string(kFolder) + name + "_C0_L0_U0_S0"; }

    CManualClock clock;
    std::unique_ptr<HostApplication> application;
    ProcessorPowerRestoration* restoration = nullptr;
};

TEST_F(PowerRestoration, TheLastAliveFilesTellWhenThePowerWentAndFollowTheRunningTests) {
    fs::create_directories(Host(kFolder));
    // Left before the start as if the last run had been cut off. The start takes the time from the
    // file and removes it, so the same outage is not found twice.
    TouchFile(File("mainLastAlive"));
    Start();
    EXPECT_EQ(restoration->GetMainAlivePath(), File("mainLastAlive"));
    EXPECT_EQ(restoration->GetBackupAlivePath(), File("backupLastAlive"));
    EXPECT_EQ(restoration->GetPersistencyPath(), File("InstrumentPersistencyBoot") + ".cfg");
    EXPECT_NE(restoration->GetLastAliveTime(), 0u);
    EXPECT_FALSE(fs::exists(Host(File("mainLastAlive"))));

    // Activations are counted: after two of them the first Deactivate leaves the files in place,
    // and the second, which ends the last running test, deletes both.
    restoration->Activate();
    restoration->Activate();
    EXPECT_EQ(restoration->GetLastAliveTime(), 0u);
    EXPECT_TRUE(fs::exists(Host(File("backupLastAlive"))));
    restoration->Deactivate();
    EXPECT_TRUE(fs::exists(Host(File("mainLastAlive"))));
    restoration->Deactivate();
    EXPECT_FALSE(fs::exists(Host(File("mainLastAlive"))));
    EXPECT_FALSE(fs::exists(Host(File("backupLastAlive"))));
}

TEST_F(PowerRestoration, ASaveWaitsForTenQuietSecondsAndNeverMoreThanAMinute) {
    Start();
    SetState(TestStateMonitoringStopped);
    // The change starts the quiet time. After ten passes it is not yet over; the eleventh finds it
    // over and saves.
    restoration->Update(nullptr, nullptr);
    Passes(10);
    EXPECT_FALSE(Saved());
    Passes(1);
    EXPECT_TRUE(Saved());

    fs::remove(Host(restoration->GetPersistencyPath()));
    // A change before each pass keeps the quiet time from ever reaching ten seconds. Sixty such
    // passes save nothing, and the sixty-first saves although the last change is just one second
    // old.
    for (int pass = 0; pass < 60; ++pass) {
        restoration->Update(nullptr, nullptr);
        Passes(1);
    }
    EXPECT_FALSE(Saved());
    restoration->Update(nullptr, nullptr);
    Passes(1);
    EXPECT_TRUE(Saved());
}

TEST_F(PowerRestoration, ReportsAndSavesKeepTheSavedTestAndAClearDeletesIt) {
    Start();
    SetState(TestStateMonitoringStopped);
    // No Update is called by hand here: after the change of state, eleven passes are enough for
    // the save.
    Passes(11);
    ASSERT_TRUE(Saved());
    for (unsigned char keeps : {TestStateGeneratingReport, TestStateSavingTestcaseWhileMonitoring, TestStateStarting}) {
        SetState(keeps);
        Passes(1);
        EXPECT_TRUE(Saved()) << int(keeps);
    }
    SetState(TestStateClearing);
    Passes(1);
    EXPECT_FALSE(Saved());
}

TEST_F(PowerRestoration, ARefusedSavedTestIsMovedAsideAndNothingRestarts) {
    fs::create_directories(Host(kFolder));
    const std::string saved = File("InstrumentPersistencyBoot") + ".cfg";
    // The first text is no XML at all; the second is well formed but holds no test. Both take the
    // same way out. The second round also shows that an older .bad file is replaced, as it must
    // then hold the second text.
    for (const std::string& text : {std::string("\x01\xff garbage"),
                                    std::string("<Pirrow Version=\"1.0.0\"/>")}) {
        LogRootTest::WriteText(Host(saved), text);
        Start();
        int progress = 0;
        EXPECT_FALSE(restoration->Restore([&] { ++progress; }));
        EXPECT_EQ(progress, 1);
        EXPECT_FALSE(fs::exists(Host(saved)));
        EXPECT_EQ(ReadText(Host(saved + ".bad")), text);
        application.reset();
    }
    // The saved file is gone by now and just the .bad one remains. The callback counts saved files
    // that were taken up, so it stays at 0.
    Start();
    int progress = 0;
    EXPECT_FALSE(restoration->Restore([&] { ++progress; }));
    EXPECT_EQ(progress, 0);
}

// Up to 5,000,000 bytes of a regular file are read, and nothing waits on
// a FIFO; a text nested deeper than a tree can be is refused before the
// tree walks it, and moved aside as any refused file.
TEST_F(PowerRestoration, OnlyARegularFileWithinTheBoundIsReadAndADeepTextIsMovedAside) {
    fs::create_directories(Host(kFolder));
    const std::string saved = File("InstrumentPersistencyBoot") + ".cfg";
    std::string deep;
    // Three bytes to open and four to close make 70,000 bytes for 10,000 levels, far below the
    // size limit, so it is the depth that gets this text refused.
    for (int level = 0; level < 10'000; ++level) deep += "<a>";
    for (int level = 0; level < 10'000; ++level) deep += "</a>";
    struct Case {
        const char* what;
        std::string text;
        bool fifo;
        // How often the restore calls back: 1 when the file was read and then refused, 0 when it
        // was turned down unread.
        int found;
        const char* traced;
    };
    const Case cases[] = {
        {"at the bound", std::string(ProcessorPowerRestoration::kFileLimit, ' '), false, 1, "was refused and moved aside"},
        {"past the bound", std::string(ProcessorPowerRestoration::kFileLimit + 1, ' '), false, 0, "is too long to restore"},
        {"a FIFO", "", true, 0, "is not a regular file"},
        {"nested 10,000 deep", deep, false, 1, "restore refused: The saved test is nested deeper than a test tree can be"},
    };
    for (const Case& one : cases) {
        SCOPED_TRACE(one.what);
        // The case before may have left either file, and a stale .bad would pass for this case's
        // own.
        fs::remove(Host(saved));
        fs::remove(Host(saved + ".bad"));
        std::optional<quor::win::testing::FifoInPlace> fifo;
        if (one.fifo) {
            fifo.emplace(Host(saved));
        } else {
            LogRootTest::WriteText(Host(saved), one.text);
        }
        // The trace is shared by the cases, so it is emptied for Traced to find this case's
        // message.
        quor::win::clear_trace();
        Start();
        int found = 0;
        EXPECT_FALSE(restoration->Restore([&] { ++found; }));
        EXPECT_EQ(found, one.found);
        EXPECT_TRUE(Traced(one.traced));
        if (one.found) {
            EXPECT_EQ(fs::file_size(Host(saved + ".bad")), one.text.size());
        }
        if (fifo) {
            EXPECT_FALSE(fifo->WaitedOn()) << "the restore waited for a writer";
        }
        application.reset();
    }
}

// A save killed before its rename leaves one temporary of a fixed name,
// which the next start removes; saves and an orderly end leave none.
TEST_F(PowerRestoration, NoSaveLeavesATemporaryFileBehind) {
    fs::create_directories(Host(kFolder));
    const std::string saved = File("InstrumentPersistencyBoot") + ".cfg";
    LogRootTest::WriteText(Host(saved + ".tmp"), "killed before its rename");
    // Counts by the name's ending text anywhere in it, so a temporary under another name than the
    // one laid down here is found as well.
    const auto temporaries = [&] {
        int count = 0;
        for (const fs::directory_entry& entry : fs::directory_iterator(Host(kFolder)))
            count += entry.path().filename().string().find(".tmp") != std::string::npos;
        return count;
    };
    Start();
    EXPECT_EQ(temporaries(), 0);
    SetState(TestStateMonitoringStopped);
    for (int save = 0; save < 3; ++save) {
        restoration->Update(nullptr, nullptr);
        Passes(11);
        ASSERT_TRUE(Saved());
        EXPECT_EQ(temporaries(), 0);
    }
    application.reset();
    EXPECT_EQ(temporaries(), 0);
}

TEST_F(PowerRestoration, AStartAfterAPowerFailureLogsTheOutage) {
    fs::create_directories(Host(kFolder));
    // Only the backup file is there this time: it is enough to tell when the power went.
    TouchFile(File("backupLastAlive"));
    Start();
    const DWORD lost = restoration->GetLastAliveTime();
    ASSERT_NE(lost, 0u);
    TestCaseHandlerHost& handler = *application->handler;
    {
        DbAccessKey key(&application->manager);
        handler.OpenLog("/Pirrow/Test[@id='1']/");
    }
    // OnStart is called directly, with no module to report a start; the log has to be open by then
    // to take the record.
    static_cast<ProcessorTchTestInjectHost*>(handler.GetTestInjectProcessor())->OnStart();
    DbAccessKey key(&application->manager);
    const DbTestLogger& logger = *handler.GetLogger();
    ASSERT_EQ(logger.GetRecordCount(), 1u);
    const LogEventContainer& outage = logger.Records()[0];
    EXPECT_EQ(outage.GetEvent(), "PowerFailure");
    EXPECT_EQ(outage.GetTime(), lost);
    EXPECT_FALSE(outage.GetState());
    // The duration runs from the last sign of life to the start of the test. The clock may tick
    // between the record and this line, so one second of difference is allowed.
    const auto lasted = static_cast<std::int64_t>(std::time(nullptr)) - lost;
    EXPECT_LE(std::abs(static_cast<std::int64_t>(outage.GetDuration()) - lasted), 1);
    // Logging the outage uses the time up; at 0 there is no outage left for a later start to log.
    EXPECT_EQ(restoration->GetLastAliveTime(), 0u);
}

}  // namespace
