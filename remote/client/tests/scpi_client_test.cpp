// The client program across processes: the platform application stand-in
// serves the executive in a process of its own, the client program talks to
// it from another, directly or through the surrogate of remote access over
// loopback TCP. Every program is the real one of this build.
#include "remote/client/tests/platform_process.h"

#include "platform/com/remote_access.h"
#include "platform/win/machine_root.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace quor::remote::testing {

namespace {

// All the output of a program run on `input`, and its exit status.
struct Outcome {
    std::vector<std::string> lines;
    std::optional<int> status;
};
Outcome RunProgram(const std::vector<std::string>& command, const std::string& input, bool errors_too = false) {
    Child child(command, errors_too);
    child.Send(input);
    child.CloseInput();
    Outcome run;
    while (auto line = child.Line()) run.lines.push_back(*line);
    run.status = child.Wait();
    return run;
}

const std::vector<std::string> kIdentity = {"Quor Engineering,YVS-81P,DEMO-0001,1.0", "0,\"No error\""};

class ScpiClient : public PlatformProcessTest {};

TEST_F(ScpiClient, AnswersThroughTheExecutiveOfThePlatformsProcess) {
    const Outcome run = RunProgram({QUOR_SCPI_PROGRAM}, "*IDN?\r\n\nSYST:ERR?\n");
    EXPECT_EQ(run.lines, kIdentity);
    EXPECT_EQ(run.status, 0);
}

// The failed query is not read, so it leaves exactly its own error.
TEST_F(ScpiClient, AFailedQueryLeavesOnlyItsOwnError) {
    const Outcome run = RunProgram({QUOR_SCPI_PROGRAM}, "NOSUCH:HEADER?\nSYST:ERR?\nSYST:ERR?\n");
    ASSERT_EQ(run.lines.size(), 2u);
    EXPECT_TRUE(run.lines[0].starts_with("-113,")) << run.lines[0];
    EXPECT_EQ(run.lines[1], kIdentity[1]);
    EXPECT_EQ(run.status, 1) << "the query without response counts as failed";
}

// A "?" inside block data is data: the line is sent as a command, with a
// warning, and not waited on as a query; the block's length is honoured.
TEST_F(ScpiClient, AQuestionMarkInsideBlockDataIsData) {
    const Outcome run = RunProgram({QUOR_SCPI_PROGRAM}, "*ESE #14;?ab\nSYST:ERR?\n", true);
    ASSERT_EQ(run.lines.size(), 2u) << ::testing::PrintToString(run.lines);
    EXPECT_EQ(run.lines[0], "quor-scpi: warning: the \"?\" inside block data of \"*ESE #14;?ab\" is data, not a query");
    EXPECT_FALSE(run.lines[1].starts_with("0,")) << "the block is no integer: " << run.lines[1];
    EXPECT_EQ(run.status, 0) << "no query went unanswered";
}

TEST_F(ScpiClient, ASecondPlatformOfTheRootIsRefused) {
    const Outcome second = RunProgram({QUOR_PLATFORM_PROGRAM, "--serve"}, "");
    EXPECT_TRUE(second.lines.empty()) << "never ready";
    EXPECT_EQ(second.status, 1);
    EXPECT_EQ(RunProgram({QUOR_SCPI_PROGRAM}, "*IDN?\n").lines, std::vector<std::string>{kIdentity[0]});
}

TEST_F(ScpiClient, RemoteClientNeedsTheSecret) {
    const Outcome off = RunProgram({QUOR_SURROGATE_PROGRAM}, "");
    EXPECT_EQ(off.lines, std::vector<std::string>{"quor-surrogate: remote access is off"});
    const Outcome configured = RunProgram({QUOR_SURROGATE_PROGRAM, "--configure", "on", "--port", "0"}, "");
    ASSERT_EQ(configured.status, 0);
    const std::string secret_file = *quor::win::map_path("C:\\Quor\\Remote\\RemoteAccess.key");
    struct stat status {};
    ASSERT_EQ(::stat(secret_file.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    std::string secret;
    std::getline(std::ifstream(secret_file), secret);
    EXPECT_EQ(configured.lines.at(0).find(secret), std::string::npos) << "the secret is never shown";

    Child surrogate({QUOR_SURROGATE_PROGRAM});
    const std::optional<std::string> listening = surrogate.Line();
    ASSERT_TRUE(listening && listening->starts_with("listening on 127.0.0.1:")) << listening.value_or("");
    const std::string server = listening->substr(std::string("listening on ").size());

    const Outcome right = RunProgram({QUOR_SCPI_PROGRAM, "--remote", server}, "*IDN?\nSYST:ERR?\n");
    EXPECT_EQ(right.lines, kIdentity);
    EXPECT_EQ(right.status, 0);

    const std::string wrong_file = (quor::win::machine_root() / "wrong.key").string();
    std::ofstream(wrong_file) << "not the secret of this machine\n";
    ::chmod(wrong_file.c_str(), 0600);
    const Outcome wrong = RunProgram({QUOR_SCPI_PROGRAM, "--remote", server, "--secret", wrong_file}, "*IDN?\n");
    EXPECT_TRUE(wrong.lines.empty());
    EXPECT_EQ(wrong.status, 1);
    std::ifstream log(quor::win::machine_root() / "logs" / "eventlog.txt");
    const std::string logged((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    EXPECT_NE(logged.find("refused: the secret does not match."), std::string::npos) << logged;
    EXPECT_EQ(logged.find(secret), std::string::npos);
    EXPECT_EQ(logged.find("not the secret"), std::string::npos);

    ::chmod(wrong_file.c_str(), 0644);  // a secret others may read is not used
    EXPECT_EQ(RunProgram({QUOR_SCPI_PROGRAM, "--remote", server, "--secret", wrong_file}, "*IDN?\n").status, 1);
}

// The secret file of remote access, checked as remote access checks it.
HRESULT CheckSecretFile() {
    std::string secret;
    return quor::com::read_secret_file(*quor::win::map_path("C:\\Quor\\Remote\\RemoteAccess.key"), &secret);
}

bool Holds(const std::vector<std::string>& lines, const std::string& part) {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) { return line.find(part) != line.npos; });
}

// A writer stopped at any moment leaves no secret file, or one that passes
// the checks; one left empty by an earlier writer is reported and replaced.
TEST_F(ScpiClient, TheSecretFileIsWholeOrAbsentWhateverMomentItsWriterIsStopped) {
    const std::vector<std::string> configure = {QUOR_SURROGATE_PROGRAM, "--configure", "on", "--port", "0"};
    const std::string secret_file = *quor::win::map_path("C:\\Quor\\Remote\\RemoteAccess.key");
    const auto began = Clock::now();
    ASSERT_EQ(RunProgram(configure, "").status, 0);
    const auto full = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - began);
    std::mt19937 random(28);
    for (int round = 0; round < 10; ++round) {
        std::filesystem::remove(secret_file);
        Child writer(configure);
        writer.CloseInput();
        ::usleep(static_cast<useconds_t>(random() % (full.count() + 1)));  // the moment it is stopped
        writer.Kill();
        ASSERT_TRUE(writer.Wait());
        if (std::filesystem::exists(secret_file)) {
            EXPECT_EQ(CheckSecretFile(), S_OK) << "round " << round;
        }
    }

    std::ofstream(secret_file, std::ios::trunc).flush();  // as a writer stopped in the middle left it
    ::chmod(secret_file.c_str(), 0600);
    const Outcome repaired = RunProgram(configure, "", true);
    EXPECT_EQ(repaired.status, 0);
    EXPECT_TRUE(Holds(repaired.lines, "the secret file " + secret_file +
                                          " cannot be used (it holds no secret of the right length)"))
        << ::testing::PrintToString(repaired.lines);
    EXPECT_EQ(CheckSecretFile(), S_OK);
}

// A damaged registry: each program says which file, what is wrong and where
// the damaged copy is kept.
TEST_F(ScpiClient, ADamagedRegistryIsToldByTheProgramsThatMeetIt) {
    const std::filesystem::path registry = quor::win::machine_root() / "registry.dat";
    std::string kept;
    {
        std::ifstream in(registry, std::ios::binary);
        kept.assign(std::istreambuf_iterator<char>(in), {});
    }
    std::ofstream(registry, std::ios::binary | std::ios::trunc) << "not a registry";
    const std::string told = registry.string() + " is damaged (not a registry file); the damaged copy is kept at " +
                             registry.string();
    const Outcome configured =
        RunProgram({QUOR_SURROGATE_PROGRAM, "--configure", "on", "--port", "0"}, "", true);
    EXPECT_EQ(configured.status, 2);
    EXPECT_TRUE(Holds(configured.lines, "quor-surrogate: " + told)) << ::testing::PrintToString(configured.lines);
    EXPECT_TRUE(Holds(configured.lines, "quor-surrogate: the remote-access settings could not be written"));
    const Outcome asked = RunProgram({QUOR_SCPI_PROGRAM}, "*IDN?\n", true);
    EXPECT_EQ(asked.status, 1);
    EXPECT_TRUE(Holds(asked.lines, "quor-scpi: " + told)) << ::testing::PrintToString(asked.lines);
    std::ofstream(registry, std::ios::binary | std::ios::trunc) << kept;
}

// A damaged settings file: the platform application says which file, what
// is wrong and where it is kept, and serves with the defaults.
TEST_F(ScpiClient, ADamagedSettingsFileIsToldByThePlatform) {
    platform_.reset();
    const std::string settings = *quor::win::map_path(kInstalledSettingsPath);
    std::ofstream(settings, std::ios::trunc) << "<Document><unclosed>";
    Child platform({QUOR_PLATFORM_PROGRAM, "--serve"}, true);
    std::vector<std::string> lines;
    for (auto line = platform.Line(); line && *line != "ready"; line = platform.Line()) lines.push_back(*line);
    EXPECT_TRUE(Holds(lines, "quor-platform: " + settings + " is damaged (it is not a well-formed XML document); "
                             "the damaged copy is kept at " + settings))
        << ::testing::PrintToString(lines);
}

}  // namespace

}  // namespace quor::remote::testing
