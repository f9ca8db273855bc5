// The test run in processes of its own, killed with SIGKILL as a power cut
// would end it and started again in the same machine root.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <pugixml.hpp>

#include <algorithm>
#include <chrono>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "instruments/transport/test_case/db_test_log_file.h"
#include "instruments/transport/server/event_log/event_log_view.h"
#include "instruments/transport/test_case/tests/log_root_fixture.h"

extern char** environ;

namespace {

using Lines = std::vector<std::string>;
using SteadyClock = std::chrono::steady_clock;
constexpr auto kBound = std::chrono::seconds(60);
constexpr char kTest[] = "/Pirrow/Test[@id='1']/";

// quor-test-run with its standard input and output on pipes; every read
// of its output is bounded.
class TestRun {
public:
    explicit TestRun(std::vector<std::string> options) {
        options.insert(options.begin(), QUOR_TEST_RUN_PROGRAM);
        for (const char* word : {"--pass", "20", "--quiet", "200", "--limit", "1000"}) options.push_back(word);
        std::vector<char*> argv;
        for (std::string& word : options) argv.push_back(word.data());
        argv.push_back(nullptr);
        int input[2];
        int output[2];
        if (::pipe2(input, O_CLOEXEC) != 0 || ::pipe2(output, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, input[0], 0);
        posix_spawn_file_actions_adddup2(&actions, output[1], 1);
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(input[0]);
        ::close(output[1]);
        to_ = input[1];
        from_ = output[0];
    }
    ~TestRun() {
        Kill();
        ::close(from_);
    }
    TestRun(const TestRun&) = delete;
    TestRun& operator=(const TestRun&) = delete;

    // Its lines up to the one equal to `last` or starting "failed", both
    // included; fewer when it ends or the bound passes.
    Lines Until(const std::string& last) {
        Lines lines;
        while (const std::optional<std::string> line = Next()) {
            lines.push_back(*line);
            if (*line == last || line->rfind("failed", 0) == 0) break;
        }
        return lines;
    }
    // Ends it at once, whatever it was doing.
    void Kill() {
        if (pid_ > 0 && !status_) {
            ::kill(pid_, SIGKILL);
            Reap();
        }
        CloseInput();
    }
    // The orderly end: its input closes; its exit status.
    std::optional<int> End() {
        CloseInput();
        const auto deadline = SteadyClock::now() + kBound;
        while (!status_ && SteadyClock::now() < deadline) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            else ::poll(nullptr, 0, 5);
        }
        return status_;
    }

private:
    std::optional<std::string> Next() {
        const auto deadline = SteadyClock::now() + kBound;
        std::size_t end;
        while ((end = pending_.find('\n')) == std::string::npos) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now());
            pollfd readable{from_, POLLIN, 0};
            char chunk[1024];
            if (left.count() <= 0 || ::poll(&readable, 1, static_cast<int>(left.count())) <= 0) return std::nullopt;
            const ssize_t got = ::read(from_, chunk, sizeof chunk);
            if (got <= 0) return std::nullopt;
            pending_.append(chunk, static_cast<std::size_t>(got));
        }
        std::string line = pending_.substr(0, end);
        pending_.erase(0, end + 1);
        return line;
    }
    void Reap() {
        int status = 0;
        if (::waitpid(pid_, &status, 0) == pid_) status_ = -1;
    }
    void CloseInput() {
        if (to_ >= 0) ::close(to_);
        to_ = -1;
    }

    pid_t pid_ = -1;
    int to_ = -1;
    int from_ = -1;
    std::string pending_;
    std::optional<int> status_;
};

Lines Starting(const Lines& lines, const std::string& prefix) {
    Lines kept;
    std::copy_if(lines.begin(), lines.end(), std::back_inserter(kept),
                 [&](const std::string& line) { return line.rfind(prefix, 0) == 0; });
    return kept;
}

Lines States(std::initializer_list<int> states) {
    Lines lines;
    for (int state : states) lines.push_back("test state " + std::to_string(state));
    return lines;
}

class TestRunProcess : public log_testing::LogRootTest {
protected:
    std::filesystem::path Log() const { return event_log_view::FindLog(Host("C:\\cfg\\Pirrow"), kTest); }
    std::filesystem::path Saved() const {
        return Host("C:\\cfg\\DirovAduZizerode\\InstrumentPersistencyBoot_C0_L0_U1_S0.cfg");
    }
    // The identifiers of the main file's whole records.
    std::vector<std::uint32_t> FileIdentifiers() const {
        std::vector<std::uint32_t> identifiers;
        for (const LogEventContainer& record : DbTestLogFile::Read(Log()).records)
            identifiers.push_back(record.GetIdentifier());
        return identifiers;
    }
};

TEST_F(TestRunProcess, ARunningTestKilledAfterItsSaveRunsAgainAfterTheRestart) {
    {
        TestRun first({"--keep-running"});
        const Lines before = first.Until("saved");
        ASSERT_FALSE(before.empty());
        ASSERT_EQ(before.back(), "saved");
    }
    TestRun second({});
    const Lines after = second.Until("done");
    ASSERT_FALSE(after.empty());
    ASSERT_EQ(after.back(), "done");
    EXPECT_EQ(Starting(after, "power-up"),
              (Lines{"power-up progress 1", "power-up progress 2", "power-up progress 0"}));
    EXPECT_EQ(Starting(after, "test state"), States({0, 8, 2, 3, 14, 4, 15, 3}));

    // The outage in the file: raised at the last-alive time, cleared at the
    // restart; one record of the logger with their difference.
    std::vector<LogEventContainer> outage;
    for (const LogEventContainer& record : DbTestLogFile::Read(Log()).records)
        if (record.GetEvent() == "PowerFailure") outage.push_back(record);
    ASSERT_EQ(outage.size(), 2u);
    EXPECT_TRUE(outage[0].GetState());
    EXPECT_FALSE(outage[1].GetState());
    EXPECT_LE(outage[0].GetTime(), outage[1].GetTime());
    std::vector<LogEventContainer> logged;
    for (const LogEventContainer& record : event_log_view::ReplayFile(Log()).records)
        if (record.GetEvent() == "PowerFailure") logged.push_back(record);
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0].GetDuration(), outage[1].GetTime() - outage[0].GetTime());
    EXPECT_EQ(second.End(), 0);
}

TEST_F(TestRunProcess, AMountedTestThatNeverStartedComesBackStopped) {
    {
        TestRun first({"--no-start", "--keep-running"});
        ASSERT_EQ(first.Until("saved").back(), "saved");
    }
    TestRun second({"--no-start"});
    const Lines after = second.Until("done");
    ASSERT_EQ(after.back(), "done");
    EXPECT_EQ(Starting(after, "test state"), States({0, 8, 2, 3}));
    EXPECT_EQ(second.End(), 0);
}

// Once a test is saved, each kill comes at a seeded moment after it
// started again, while its next save is due: the saved file is always
// there and whole, the old one or the new.
TEST_F(TestRunProcess, AKillDuringASaveLeavesAWholeFile) {
    {
        TestRun first({"--keep-running"});
        ASSERT_EQ(first.Until("saved").back(), "saved");
    }
    std::mt19937 random(39);
    std::uniform_int_distribution<int> moment(0, 400);
    for (int kill = 0; kill < 3; ++kill) {
        {
            TestRun run({"--keep-running"});
            ASSERT_EQ(run.Until("test state 4").back(), "test state 4");
            std::this_thread::sleep_for(std::chrono::milliseconds(moment(random)));
        }
        pugi::xml_document document;
        std::string files;
        for (const auto& entry : std::filesystem::directory_iterator(Saved().parent_path()))
            files += entry.path().filename().string() + " " + std::to_string(entry.is_regular_file() ? entry.file_size() : 0) + "; ";
        EXPECT_TRUE(document.load_file(Saved().c_str())) << "kill " << kill << ": " << files;
    }
}

// The module streams records; each kill leaves records 0..n-1 whole, and
// the next run goes on from n. Each start of the server takes a second or
// two here, so a few kills stand for many.
TEST_F(TestRunProcess, KillsWhileTheModuleStreamsLoseNoEarlierRecord) {
    std::mt19937 random(39);
    std::uniform_int_distribution<int> extra(0, 20);
    std::size_t kept = 0;
    for (int kill = 0; kill < 5; ++kill) {
        {
            TestRun run({"--stream", "--keep-running"});
            const auto deadline = SteadyClock::now() + kBound;
            while (FileIdentifiers().size() < kept + 5) {
                ASSERT_LT(SteadyClock::now(), deadline) << "kill " << kill;
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(extra(random)));
        }
        const std::vector<std::uint32_t> identifiers = FileIdentifiers();
        ASSERT_GT(identifiers.size(), kept);
        for (std::size_t index = 0; index < identifiers.size(); ++index)
            ASSERT_EQ(identifiers[index], index) << "kill " << kill;
        kept = identifiers.size();
    }
}

}  // namespace
