#pragma once
// Brings a test back after the instrument lost power. While a test is
// mounted its tree is saved to "InstrumentPersistencyBoot<suffix>.cfg" once
// its changes have settled; while it runs two last-alive files are
// refreshed. At start-up the newer last-alive time is when the power went,
// the saved tree is restored, and a test that was running is started again.
//
// Files are replaced whole and durably (temporary file, sync, rename), so a
// power cut during a save leaves the old file or the new one; the
// temporary has one name, which the next save reuses and start-up removes.
// Only a regular file is read, without waiting on it. A restored
// file is kept as the last save; one the tree refuses is moved aside.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "instruments/transport/application/apf_processor.h"
#include "platform/win/wintypes.h"

class CModelClock;
class TestCaseHandlerHost;
class TmTestServices;

class ProcessorPowerRestoration : public ApfProcessor {
public:
    // The worker's rhythm, in milliseconds of its clock.
    struct Timing {
        DWORD pass = 1000;
        DWORD quiet = 10000;  // without changes before a save
        DWORD limit = 60000;  // at most after a save became due
        DWORD alive = 30000;  // between refreshes of the last-alive files
    };
    // The largest persistency file restored, and the room a save has.
    static constexpr std::size_t kFileLimit = 5'000'000;
    static constexpr std::size_t kSaveCapacity = kFileLimit - 1;

    // Reads and deletes the last-alive files, then starts the worker.
    ProcessorPowerRestoration(TestCaseHandlerHost& handler, const std::string& suffix, CModelClock& clock,
                              Timing timing);
    ProcessorPowerRestoration(TestCaseHandlerHost& handler, const std::string& suffix);
    // Stops the worker and deletes all three files.
    ~ProcessorPowerRestoration() override;

    // A watched record changed: a save is due once things are quiet.
    void Update(Subject* subject, Argument* argument) override;
    // A test starts: the outage is reported, the last-alive files refreshed.
    void Activate() override;
    // The last running test stopped: the last-alive files go.
    void Deactivate() override;
    // Restores the saved tree; `found` is told before a readable file is
    // restored. True when the tree took it.
    bool Restore(const std::function<void()>& found = {});
    // The restored test is mounted: it is started again when it was running.
    void OnMonitoringStopped();

    // Seconds since 1970 of the power loss; 0 when none or reported.
    DWORD GetLastAliveTime() const { return last_alive_time_; }
    const std::string& GetMainAlivePath() const { return main_alive_; }
    const std::string& GetBackupAlivePath() const { return backup_alive_; }
    const std::string& GetPersistencyPath() const { return persistency_; }

private:
    void Run();
    void Pass();
    bool Save(TmTestServices& node);
    void RefreshAlive();
    void DeletePersistency();

    TestCaseHandlerHost& handler_;
    CModelClock& clock_;
    const Timing timing_;
    std::string main_alive_;
    std::string backup_alive_;
    std::string persistency_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> save_requested_{false};
    std::atomic<bool> restored_{false};
    std::atomic<std::uint32_t> activations_{0};
    std::atomic<DWORD> last_alive_time_{0};
    std::atomic<DWORD> quiet_countdown_;
    DWORD alive_timer_ = 0;  // the worker's own
    DWORD pending_time_ = 0;
    std::atomic<bool> written_{false};
    std::mutex wake_mutex_;
    std::condition_variable wake_;
    std::thread worker_;
};
