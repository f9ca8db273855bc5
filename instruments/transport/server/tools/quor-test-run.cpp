// A test run of the transport server in one process: the module
// application with its start step, the test case handler, the test tree and
// fault monitoring, over the simulated module on a loopback address (or, with
// --demo, on the local platform with the demo processor).
//
//   quor-test-run [--demo] [--no-start | --keep-running] [--stream]
//                 [--pass MS] [--quiet MS] [--limit MS]
//
// It mounts the smallest test the tree offers, starts it, has the module play
// its script of log records, stops it, and prints each test state and each
// power-up progress as they come ("test state 4", "power-up progress 1"),
// then "done". A test restored after a power failure is not mounted again:
// the restore is shown, a restarted test stopped. It shuts down when its
// standard input ends (an orderly shutdown deletes the test's log and saved
// files: read them before).
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "instruments/transport/database/db_access_lock.h"
#include "instruments/transport/runtime/observer.h"
#include "instruments/transport/runtime/velm_wrapper_stub.h"
#include "instruments/transport/link/qo_pirrow_connection.h"
#include "instruments/transport/server/host/application_zq90_host.h"
#include "instruments/transport/server/host/power_up_progress_notification.h"
#include "instruments/transport/test_case/db_test_state.h"
#include "instruments/transport/test_case/handler/db_tch_app_param.h"
#include "instruments/transport/server/test_case_host/com_test_configuration.h"
#include "instruments/transport/server/test_case_host/com_test_injection.h"
#include "instruments/transport/server/test_case_host/test_case_handler_host.h"
#include "outside/module_peer/module_peer.h"
#include "outside/module_peer/test_case_module.h"
#include "platform/com/activation.h"
#include "platform/win/machine_root.h"
#include "platform/win/program_help.h"

namespace {

constexpr quor::win::ProgramHelp kHelp{
    "usage: quor-test-run [--demo] [--no-start | --keep-running] [--stream] [--pass MS] [--quiet MS] [--limit MS]",
    "Runs a test on the transport server in this process, over a simulated module\n"
    "(--demo: without one): mounts the smallest test, starts it, plays the module's\n"
    "log records, stops it, and prints each test state and power-up progress, then\n"
    "\"done\". A test saved before a power failure is restored and, when it was\n"
    "running, restarted and stopped instead. It shuts down when its input ends.\n"
    "\n"
    "  --no-start      mount only\n"
    "  --keep-running  leave the test running; \"saved\" once its tree is saved\n"
    "  --stream        the module sends log records until the shutdown\n"
    "  --pass, --quiet, --limit  the saving worker's pass, quiet time before a\n"
    "                  save and longest wait, in milliseconds (1000, 10000, 60000)\n"
    "\n"
    "Example: echo | quor-test-run --keep-running"};

constexpr auto kBound = std::chrono::seconds(30);
constexpr BYTE kEveryObserver = 0xFF;
// Told as the record changes, on the writer's thread, so that no state
// is missed.
constexpr BYTE kToldAtOnce = 0x04;

std::mutex g_print_lock;

void Print(const std::string& line) {
    std::lock_guard hold(g_print_lock);
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

struct Options {
    bool demo = false;
    bool start = true;
    bool stop = true;
    bool stream = false;
    ProcessorPowerRestoration::Timing timing;
};

// The module application whose handler saves on the given rhythm and whose
// records are shown to `made` once its controllers own them, before the
// start step runs.
class RunHost : public ApplicationZq90Host {
public:
    RunHost(ProcessorPowerRestoration::Timing timing, std::function<void(TestCaseHandlerHost&)> made)
        : timing_(timing), made_(std::move(made)) {}
    TestCaseHandlerHost* Handler() const {
        return dynamic_cast<TestCaseHandlerHost*>(GetSubAppFactory()->Find(ApfIdentifier("TestCaseHandler", 0)));
    }
    // The rhythm must be known before the controllers make the worker.
    void BuildSubApplications() override {
        ApfSubAppFactory* factory = GetSubAppFactory();
        factory->CreateSubApplications();
        if (TestCaseHandlerHost* handler = Handler()) handler->SetPowerRestorationClock(nullptr, timing_);
        factory->CreateDbObjects();
        factory->CreateComObjects();
        factory->CreateControllers();
        if (TestCaseHandlerHost* handler = Handler()) made_(*handler);
    }

private:
    ProcessorPowerRestoration::Timing timing_;
    std::function<void(TestCaseHandlerHost&)> made_;
};

// Prints the power-up progress of the host.
class ProgressPrinter : public Observer {
public:
    void Update(Subject*, Argument* argument) override {
        if (auto* power = dynamic_cast<PowerUpProgressNotification*>(argument))
            Print("power-up progress " + std::to_string(power->state));
    }
};

// Prints each test state as it is written, and lets the run wait for one.
class StateWatch : public Observer {
public:
    // `entered` hears each new state on the writer's thread, at once.
    StateWatch(DbTestState& state, std::function<void(int)> entered) : state_(state), entered_(std::move(entered)) {}
    void Update(Subject*, Argument*) override { Seen(state_.GetTestState()); }
    void Seen(int state) {
        {
            std::lock_guard hold(lock_);
            if (!seen_.empty() && seen_.back() == state) return;
            seen_.push_back(state);
        }
        Print("test state " + std::to_string(state));
        entered_(state);
        changed_.notify_all();
    }
    // Until `state` comes after the one the last wait found.
    bool WaitFor(int state) {
        std::unique_lock hold(lock_);
        return changed_.wait_for(hold, kBound, [&] {
            for (; next_ < seen_.size(); ++next_)
                if (seen_[next_] == state) {
                    ++next_;
                    return true;
                }
            return false;
        });
    }
    int Last() {
        std::lock_guard hold(lock_);
        return seen_.empty() ? -1 : seen_.back();
    }

private:
    DbTestState& state_;
    std::function<void(int)> entered_;
    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<int> seen_;
    std::size_t next_ = 0;
};

bool ParseMilliseconds(const char* text, DWORD& value) {
    char* end = nullptr;
    const unsigned long read = std::strtoul(text, &end, 10);
    if (!*text || *end || read == 0 || read > 3'600'000) return false;
    value = static_cast<DWORD>(read);
    return true;
}

bool ParseOptions(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        DWORD* timing = word == "--pass"    ? &options.timing.pass
                        : word == "--quiet" ? &options.timing.quiet
                        : word == "--limit" ? &options.timing.limit
                                            : nullptr;
        if (timing) {
            if (++i == argc || !ParseMilliseconds(argv[i], *timing)) return false;
        } else if (word == "--demo") {
            options.demo = true;
        } else if (word == "--no-start") {
            options.start = false;
        } else if (word == "--keep-running") {
            options.stop = false;
        } else if (word == "--stream") {
            options.stream = true;
        } else {
            return false;
        }
    }
    return true;
}

class Run {
public:
    explicit Run(const Options& options)
        : options_(options), host_(options.timing, [this](TestCaseHandlerHost& handler) { Watch(handler); }) {
        host_.SetVelmWrapper(&power_);
        host_.Register(&progress_, kEveryObserver);
        if (options.demo) {
            host_.SetDemoMode(true);
        } else {
            peer_ = std::make_unique<ModulePeer>();
            // Nothing here reads the module's records: a stream that runs for
            // hours must not keep them.
            peer_->KeepRecords(false);
            module_ = std::make_unique<TestCaseModule>(*peer_);
            host_.GetConnection()->SetTransport(QoConnection::kUdpTransport, peer_->Address().c_str());
            host_.GetConnection()->SetEchoNetwork(peer_->EchoNetwork());
        }
    }
    ~Run() {
        if (!shut_down_) Release();
        host_.Unregister(&progress_);
    }

    // The start step; false when the host refused to start.
    bool Start() {
        host_.Initialize();
        return handler_ != nullptr;
    }
    // The walk of a fresh test, or the end of a restored one.
    bool Walk() {
        const bool restored = watch_->Last() != TestStateNotMounted;
        if (restored ? !Restored() : !Mount()) return false;
        if (options_.stream) StartStreaming();
        if (!restored && options_.start && !StartTest()) return false;
        if (!options_.stop) return Saved();
        return StopTest();
    }
    void Shutdown() {
        Release();
        host_.Shutdown();
        shut_down_ = true;
    }

private:
    template <class Body>
    void Db(Body body) {
        DbAccessKey key(host_.GetDbManager());
        body();
    }
    // Before the start step, which may restore a saved test, so that every
    // state is seen.
    void Watch(TestCaseHandlerHost& handler) {
        handler_ = &handler;
        watch_ = std::make_unique<StateWatch>(*handler.GetTestState(), [&handler](int state) {
            // The module takes the tree it is given: a tree being configured
            // or restored may be mounted. Stored here alone, as the module's
            // report would store it.
            if (state != TestStateTestTree && state != TestStateLoadingFromFile) return;
            DbTchAppParam& parameters = *handler.GetTchAppParam();
            const bool automatic = parameters.GetAutoUpdate();
            parameters.SetAutoUpdate(false);
            parameters.SetMountable(true);
            parameters.SetAutoUpdate(automatic);
        });
        handler.GetTestState()->Register(watch_.get(), kToldAtOnce);
        watch_->Seen(handler.GetTestState()->GetTestState());
    }
    // The streaming ends and the watch lets go of the state record.
    void Release() {
        stop_streaming_ = true;
        if (streamer_.joinable()) streamer_.join();
        if (watch_ && handler_) Db([&] { handler_->GetTestState()->Unregister(watch_.get()); });
        handler_ = nullptr;
    }
    bool Failed(const std::string& what) {
        Print("failed: " + what + " (test state " + std::to_string(watch_->Last()) + ")");
        return false;
    }
    bool Mount() {
        quor::transport::ComTestConfiguration& configuration = *handler_->GetComConfiguration();
        if (configuration.ConfigureTestTree() != S_OK || !watch_->WaitFor(TestStateTestTree))
            return Failed("the test tree");
        if (configuration.Mount() != S_OK || !watch_->WaitFor(TestStateMonitoringStopped)) return Failed("the mount");
        return true;
    }
    // The restored test is mounted; one that was running starts again.
    bool Restored() {
        if (!watch_->WaitFor(TestStateMonitoringStopped)) return Failed("the restore");
        // Once the entry of the state is over, a restart has begun or never will.
        Db([] {});
        if (watch_->Last() != TestStateMonitoringStopped && !watch_->WaitFor(TestStateMonitoringStarted))
            return Failed("the restart");
        return true;
    }
    bool StartTest() {
        if (handler_->GetComInjection()->put_RunningStatus(VARIANT_TRUE) != S_OK ||
            !watch_->WaitFor(TestStateMonitoringStarted))
            return Failed("the start");
        if (module_ && !options_.stream) module_->Play(TestCaseModule::RunScript());
        return true;
    }
    bool StopTest() {
        if (watch_->Last() != TestStateMonitoringStarted) return true;
        if (handler_->GetComInjection()->put_RunningStatus(VARIANT_FALSE) != S_OK ||
            !watch_->WaitFor(TestStateMonitoringStopped))
            return Failed("the stop");
        return true;
    }
    // Until the running test's tree is on disk.
    bool Saved() {
        ProcessorPowerRestoration* restoration = handler_->GetPowerRestoration();
        const auto file = restoration ? quor::win::map_path(restoration->GetPersistencyPath()) : std::nullopt;
        const auto deadline = std::chrono::steady_clock::now() + kBound + std::chrono::milliseconds(options_.timing.limit);
        while (!file || !std::filesystem::exists(*file)) {
            if (std::chrono::steady_clock::now() > deadline) return Failed("the save");
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        Print("saved");
        return true;
    }
    // Alarms raised and cleared in turn, as fast as the link takes them.
    void StartStreaming() {
        if (!module_) return;
        streamer_ = std::thread([this] {
            for (bool raised = true; !stop_streaming_; raised = !raised) {
                module_->SendLogEvent({ModuleLogRecord::Alarm, "/Pirrow/Test[@id='1']/Stm16", "AlarmLos", raised, 0, 0,
                                       module_->NextSequence()});
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
    }

    Options options_;
    VelmWrapperStub power_;
    ProgressPrinter progress_;
    std::unique_ptr<ModulePeer> peer_;
    std::unique_ptr<TestCaseModule> module_;
    RunHost host_;
    TestCaseHandlerHost* handler_ = nullptr;
    std::unique_ptr<StateWatch> watch_;
    bool shut_down_ = false;
    std::atomic<bool> stop_streaming_{false};
    std::thread streamer_;
};

void WaitForEndOfInput() {
    char chunk[256];
    while (::read(0, chunk, sizeof chunk) > 0) {
    }
}

}  // namespace

int main(int argc, char** argv) {
    quor::win::answer_help(argc, argv, kHelp);
    Options options;
    if (!ParseOptions(argc, argv, options)) return quor::win::usage_error(kHelp);
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    int status = 0;
    try {
        Run run(options);
        if (!run.Start()) {
            Print("failed: the test case handler is missing");
            status = 1;
        } else if (run.Walk()) {
            Print("done");
        } else {
            status = 1;
        }
        WaitForEndOfInput();
        run.Shutdown();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "quor-test-run: %s\n", error.what());
        status = 1;
    }
    CoUninitialize();
    return status;
}
