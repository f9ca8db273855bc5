// The client program across processes: the platform application stand-in
// serves the executive in a process of its own, the client program talks to
// it from another, directly or through the surrogate of remote access over
// loopback TCP. Every program is the real one of this build.
#include "remote/client/tests/platform_process.h"

#include <sys/stat.h>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace quor::remote::testing {

namespace {

// All the output of a program run on `input`, and its exit status.
struct Outcome {
    std::vector<std::string> lines;
    std::optional<int> status;
};
Outcome RunProgram(const std::vector<std::string>& command, const std::string& input) {
    Child child(command);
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

}  // namespace

}  // namespace quor::remote::testing
