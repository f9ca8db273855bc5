/*
 * Keeps a mounted test on disk and brings it back after a power cut. A worker thread runs Pass at
 * a fixed rhythm, refreshing the last-alive files while tests are active and saving the tree once
 * changes settle. Other threads steer it through atomic fields: Update asks for a save, Activate
 * and Deactivate count running tests. Restore loads the saved tree, and OnMonitoringStopped then
 * completes the return by restarting the test if it was running. Tree access happens under a
 * DbAccessKey, while file writes happen outside it.
 */
#include "instruments/transport/server/test_case_host/processor_power_restoration.h"

#include <filesystem>
#include <memory>

#include "instruments/transport/database/db_access_lock.h"
#include "instruments/transport/database/db_manager.h"
#include "instruments/transport/database/db_text_stream.h"
#include "instruments/transport/runtime/exceptions.h"
#include "instruments/transport/runtime/file_utilities.h"
#include "instruments/transport/runtime/trace.h"
#include "instruments/transport/test_case/db_test_inject.h"
#include "instruments/transport/test_case/db_test_state.h"
#include "instruments/transport/server/test_case_host/test_case_handler_host.h"
#include "instruments/transport/test_case/regular_file.h"
#include "instruments/transport/test_model/tm_saved_test.h"
#include "instruments/transport/test_model/tm_test_services.h"
#include "platform/win/file_io.h"
#include "platform/win/machine_root.h"
#include "platform/win/model_clock.h"
#include "platform/win/thread.h"

namespace fs = std::filesystem;

namespace {

// A path that cannot be mapped becomes empty, and an empty path does not exist, so the existence
// checks skip it.
fs::path HostPath(const std::string& windows_path) { return quor::win::map_path(windows_path).value_or(fs::path()); }

// States whose test is not kept: not mounted, in its tree, mounting,
// loading or clearing. Reports, saves and scans keep what was saved.
bool DropsSavedTest(unsigned char state) { return state <= 2 || state == 8 || state == 9; }

std::string TemporaryOf(const std::string& windows_path) { return windows_path + ".tmp"; }

}  // namespace

ProcessorPowerRestoration::ProcessorPowerRestoration(TestCaseHandlerHost& handler, const std::string& suffix)
    : ProcessorPowerRestoration(handler, suffix, CModelClock::System(), Timing{}) {}

ProcessorPowerRestoration::ProcessorPowerRestoration(TestCaseHandlerHost& handler, const std::string& suffix,
                                                     CModelClock& clock, Timing timing)
    : handler_(handler), clock_(clock), timing_(timing), quiet_countdown_(timing.quiet) {
    const std::string folder = GetConfigPath("DirovAduZizerode");
    main_alive_ = folder + "\\mainLastAlive" + suffix;
    backup_alive_ = folder + "\\backupLastAlive" + suffix;
    persistency_ = folder + "\\InstrumentPersistencyBoot" + suffix + ".cfg";
    std::error_code ignored;
    fs::create_directories(HostPath(folder), ignored);
    const auto alive = [](const std::string& path) {
        return fs::exists(HostPath(path)) ? GetFileModificationTime(path) : DWORD{0};
    };
    // A missing file counts as 0, so one surviving file is enough to give the time; 0 from both
    // means no outage while a test ran. The times must be read before the files are deleted below.
    last_alive_time_ = std::max(alive(main_alive_), alive(backup_alive_));
    DeleteFileChecked(main_alive_);
    DeleteFileChecked(backup_alive_);
    // What a save killed before its rename left.
    if (fs::exists(HostPath(TemporaryOf(persistency_)))) DeleteFileChecked(TemporaryOf(persistency_));
    // Started last, because Run uses the paths and counters set above at once.
    worker_ = std::thread([this] { Run(); });
}

ProcessorPowerRestoration::~ProcessorPowerRestoration() {
    {
        // Setting the flag under the wait's mutex keeps the worker from testing it, missing the
        // notification and then sleeping a whole pass.
        std::lock_guard<std::mutex> hold(wake_mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    // The worker must be gone before the files are deleted, or its last pass could create them
    // again.
    if (worker_.joinable()) worker_.join();
    for (const std::string& path : {main_alive_, backup_alive_, persistency_, TemporaryOf(persistency_)})
        if (fs::exists(HostPath(path))) DeleteFileChecked(path);
}

void ProcessorPowerRestoration::Update(Subject*, Argument*) {
    save_requested_ = true;
    // Each change restarts the quiet period, so a burst of changes ends in one save; the limit in
    // Pass bounds how long that can put it off.
    quiet_countdown_ = timing_.quiet;
}

void ProcessorPowerRestoration::Activate() {
    ++activations_;
    // With the time cleared, OnMonitoringStopped no longer restarts a test on account of the old
    // outage.
    last_alive_time_ = 0;
    RefreshAlive();
}

void ProcessorPowerRestoration::Deactivate() {
    std::uint32_t count = activations_;
    // Lowers the count without passing below zero, even when several threads call at once; a
    // failed exchange reloads `count`. It ends up holding the value before the decrement: 2 leaves
    // the files, 1 was the last test and deletes them, 0 does nothing.
    while (count > 0 && !activations_.compare_exchange_weak(count, count - 1)) {
    }
    if (count == 1) {
        DeleteFileChecked(main_alive_);
        DeleteFileChecked(backup_alive_);
    }
}

void ProcessorPowerRestoration::RefreshAlive() {
    TouchFile(main_alive_);
    TouchFile(backup_alive_);
}

void ProcessorPowerRestoration::DeletePersistency() {
    if (fs::exists(HostPath(persistency_))) DeleteFileChecked(persistency_);
    // Without a written file, Pass treats a save as due even if nothing asks for one.
    written_ = false;
}

bool ProcessorPowerRestoration::Restore(const std::function<void()>& found) {
    const fs::path file = HostPath(persistency_);
    RegularFileRead read = ReadRegularFile(file, kFileLimit);
    if (read.error == 0 && read.longer) {
        // A file over the limit is refused but left in place, unlike one the tree refuses.
        TraceWarning("ProcessorPowerRestoration - %s is too long to restore", persistency_.c_str());
        return false;
    }
    if (read.error == EINVAL) TraceWarning("ProcessorPowerRestoration - %s is not a regular file", persistency_.c_str());
    if (read.error) return false;
    if (found) found();
    TmTestServices* node = handler_.GetTestNode();
    // Starts as a refusal, so a missing node or an exception below ends on the path that moves the
    // file aside.
    int result = 1;
    if (node) {
        std::string text = std::move(read.bytes);
        DbTextStream stream(text.data(), static_cast<std::uint32_t>(text.size()));
        DbAccessKey key(&handler_.GetDbManager());
        // Known before the lock goes: the module's report of the mount may
        // bring the test to its stopped state at once.
        restored_ = true;
        try {
            // The nesting is checked before the tree starts to read the text.
            TmSavedTest::CheckDepth(text);
            result = node->Restore(stream, 2, 0);
        } catch (const ExceptionBase& failure) {
            TraceWarning("ProcessorPowerRestoration - restore refused: %s", failure.what());
        }
        // The file stands for the last save once the test is back (the
        // states on the way would delete a save of this run).
        if (result == 0) save_requested_ = false;
        else restored_ = false;
    }
    if (result != 0) {
        // Kept aside for a look, never restored again.
        std::error_code ignored;
        // The rename replaces a ".bad" file left from an earlier refusal.
        fs::rename(file, fs::path(file.string() + ".bad"), ignored);
        TraceWarning("ProcessorPowerRestoration - %s was refused and moved aside", persistency_.c_str());
        return false;
    }
    return true;
}

void ProcessorPowerRestoration::OnMonitoringStopped() {
    // The exchange lets the first stop after a restore through and turns later ones away.
    if (!restored_.exchange(false)) return;
    // The restored file now counts as the last save, so with no change since, Pass has nothing to
    // write.
    written_ = true;
    if (last_alive_time_ == 0) return;
    if (DbTestInject* injection = handler_.GetInjection()) injection->Start();
}

bool ProcessorPowerRestoration::Save(TmTestServices& node) {
    // The stream is offered 4,999,999 bytes of a 5,000,000 byte buffer, so a zero always follows
    // its text, and a full save stays below the limit that Restore accepts.
    std::string text(kSaveCapacity + 1, '\0');
    DbTextStream stream(text.data(), static_cast<std::uint32_t>(kSaveCapacity));
    {
        // The key covers the copy into memory alone, so a slow disk does not hold up users of the
        // tree.
        DbAccessKey key(&handler_.GetDbManager());
        if (node.Save(stream, 2, 0) != 0) return false;
    }
    text.resize(stream.GetSize());
    quor::win::io::AtomicWrite how;
    how.mode = 0644;
    how.temporary = HostPath(TemporaryOf(persistency_));
    if (const int error = quor::win::io::write_atomically(HostPath(persistency_), text, how)) {
        TraceWarning("ProcessorPowerRestoration - cannot write %s (errno %d)", persistency_.c_str(), error);
        return false;
    }
    return true;
}

void ProcessorPowerRestoration::Pass() {
    if (activations_ > 0) {
        // With the default timing, thirty passes raise the timer to 30000 and the thirty-first
        // refreshes the files and resets it.
        if (alive_timer_ < timing_.alive) {
            alive_timer_ += timing_.pass;
        } else {
            alive_timer_ = 0;
            RefreshAlive();
        }
    }
    DbTestState* state = handler_.GetTestState();
    if (!state) return;
    {
        // The state and whether the file stands for this test are read
        // together: a restored test is written once it is stopped, which
        // the message task tells under this lock.
        DbAccessKey key(&handler_.GetDbManager());
        const unsigned char current = state->TestState().GetValue();
        if (current != TestStateMonitoringStopped && current != TestStateMonitoringStarted) {
            // A file this run has neither written nor confirmed is left alone: it may be the one
            // still waiting for Restore.
            if (DropsSavedTest(current) && written_) DeletePersistency();
            return;
        }
    }
    if (!save_requested_ && written_) return;
    // By default ten quiet passes count 10000 down to 0 and the eleventh saves. If changes keep
    // resetting the countdown, sixty passes bring the pending time to 60000 and the next one saves
    // regardless.
    if (quiet_countdown_ != 0 && pending_time_ < timing_.limit) {
        quiet_countdown_ = quiet_countdown_ > timing_.pass ? quiet_countdown_ - timing_.pass : 0;
        pending_time_ += timing_.pass;
        return;
    }
    // Cleared before the tree is read, so a change arriving during the save asks for another one.
    save_requested_ = false;
    pending_time_ = 0;
    TmTestServices* node = handler_.GetTestNode();
    if (node && Save(*node)) written_ = true;
}

void ProcessorPowerRestoration::Run() {
    quor::win::set_thread_name("Auto Power Restoration");
    // The worker begins with a save due and a full quiet period ahead of it.
    Update(nullptr, nullptr);
    while (!stop_) {
        // A known exception costs one pass and the loop goes on; an unknown one ends the worker,
        // and with it the saves and refreshes.
        try {
            Pass();
        } catch (const ExceptionBase& failure) {
            TraceError("WARNING: %s(%d) %s: %s from ProcessorPowerRestoration task", failure.GetFile(),
                       failure.GetLine(), typeid(failure).name(), failure.what());
        } catch (...) {
            TraceError("ERROR: Unknown software exception catched in ProcessorPowerRestoration task, ending task");
            break;
        }
        clock_.WaitFor(wake_mutex_, wake_, timing_.pass, [this] { return stop_.load(); });
    }
}
