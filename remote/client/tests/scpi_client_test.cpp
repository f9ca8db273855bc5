// The client program across processes: the platform application stand-in
// serves the executive in a process of its own, the client program talks to
// it from another, directly or through the surrogate of remote access over
// loopback TCP. Every program is the real one of this build.
#include "remote/client/tests/platform_process.h"

#include "platform/com/moniker.h"
#include "platform/com/remote_access.h"
#include "platform/com/rpc_channel.h"
#include "platform/com/safearray.h"
#include "platform/win/machine_root.h"
#include "remote/client/zoltrane_bind_lock.h"
#include "remote/executive/telemand_interfaces.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <thread>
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

// A carriage return before the line's end is dropped, an empty line skipped,
// and a last line without its end is still a message.
TEST_F(ScpiClient, AnswersThroughTheExecutiveOfThePlatformsProcess) {
    const Outcome run = RunProgram({QUOR_SCPI_PROGRAM}, "*IDN?\r\n\nSYST:ERR?");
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

// Failed queries in a row: each is known to have no
// response as soon as its program message ends, whatever errors were queued
// before it, and the session goes on at once (the time-out, 10 s, is for an
// executive that says nothing at all). The same from standard input.
class StandardInputClient : public PlatformProcessTest {
protected:
    void SetUp() override { InstallPlatform(); }
};

const char kFailedQueries[] = "BOGUS?\nBOGUS?\nSYST:ERR?\nSYST:ERR?\n";

void ExpectFailedQueriesWithoutStall(const std::vector<std::string>& command) {
    Child child(command, true);
    child.Send(kFailedQueries);
    child.CloseInput();
    std::vector<std::string> lines;
    std::vector<std::string> answers;
    std::optional<Clock::time_point> first_failure;
    Clock::duration took{};
    while (auto line = child.Line()) {
        lines.push_back(*line);
        if (line->find("no response to") != std::string::npos && !first_failure) {
            first_failure = Clock::now();
            EXPECT_TRUE(
                line->ends_with(": no response to \"BOGUS?\": the executive queued its error (SYST:ERR? reads it)"))
                << *line << ": the user learns why";
        }
        if (line->starts_with("-")) answers.push_back(*line);
        if (first_failure && answers.size() == 2) took = Clock::now() - *first_failure;
    }
    child.Wait();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& line) { return line.find("no response to") != std::string::npos; }),
              2)
        << ::testing::PrintToString(lines);
    ASSERT_EQ(answers.size(), 2u) << ::testing::PrintToString(lines);
    for (const std::string& answer : answers) EXPECT_TRUE(answer.starts_with("-113,")) << answer;
    EXPECT_LT(took, std::chrono::seconds(5)) << "the second failed query waited for the time-out";
}

TEST_F(ScpiClient, FailedQueriesInARowGoOnAtOnce) { ExpectFailedQueriesWithoutStall({QUOR_SCPI_PROGRAM}); }

TEST_F(StandardInputClient, FailedQueriesInARowGoOnAtOnce) {
    ExpectFailedQueriesWithoutStall({QUOR_PLATFORM_PROGRAM});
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
    const Outcome second = RunProgram({QUOR_PLATFORM_PROGRAM, "--serve"}, "", true);
    EXPECT_EQ(std::count(second.lines.begin(), second.lines.end(), "ready"), 0) << "never ready";
    EXPECT_TRUE(std::any_of(second.lines.begin(), second.lines.end(), [](const std::string& line) {
        return line.starts_with("quor-platform: another process of this machine root already runs the executive "
                                "(process ") &&
               line.ends_with(" (quor-platform))");
    })) << ::testing::PrintToString(second.lines);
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

    ::chmod(wrong_file.c_str(), 0644);  // a secret others may read is not used, and said once
    const Outcome exposed =
        RunProgram({QUOR_SCPI_PROGRAM, "--remote", server, "--secret", wrong_file}, "*IDN?\n", true);
    EXPECT_EQ(exposed.status, 1);
    ASSERT_EQ(exposed.lines.size(), 1u) << ::testing::PrintToString(exposed.lines);
    EXPECT_TRUE(exposed.lines[0].starts_with("quor-scpi: the secret file " + wrong_file + " cannot be used"))
        << exposed.lines[0];
}

// The executive of the platform's process bound late from this one,
// through each of its dual interfaces.
TEST_F(ScpiClient, TheExecutiveOfThePlatformsProcessIsBoundLate) {
    ASSERT_TRUE(SUCCEEDED(quor::com::share_running_object_table()));
    struct Case {
        const IID* iid;
        const char16_t* name;
        VARTYPE type;
    } const cases[] = {
        {&MorvaneLib::IGorsatt::iid, u"StatusByte", VT_UI1},
        {&MorvaneLib::IKvTelemand::iid, u"SubsystemState", VT_BOOL},
    };
    for (const Case& c : cases) {
        CComPtr<IDispatch> dual;
        ASSERT_EQ(CoGetObject(u"Quor.Zoltrane:QUOR.Morvane.KvMain", nullptr, *c.iid, reinterpret_cast<void**>(&dual)),
                  S_OK);
        LPOLESTR name = const_cast<LPOLESTR>(c.name);
        DISPID id = DISPID_UNKNOWN;
        ASSERT_EQ(dual->GetIDsOfNames(IID_NULL, &name, 1, 0, &id), S_OK);
        DISPPARAMS none{};
        VARIANT value;
        VariantInit(&value);
        EXPECT_EQ(dual->Invoke(id, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &value, nullptr, nullptr), S_OK);
        EXPECT_EQ(value.vt, c.type);
        VariantClear(&value);
    }
}

// The secret file of remote access, checked as remote access checks it.
HRESULT CheckSecretFile() {
    std::string secret;
    return quor::com::read_secret_file(*quor::win::map_path("C:\\Quor\\Remote\\RemoteAccess.key"), &secret);
}

bool Holds(const std::vector<std::string>& lines, const std::string& part) {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) { return line.find(part) != line.npos; });
}

// A secret file the surrogate cannot use is named when it starts, with
// what is wrong with it.
TEST_F(ScpiClient, TheSurrogateNamesTheSecretFileItCannotUse) {
    ASSERT_EQ(RunProgram({QUOR_SURROGATE_PROGRAM, "--configure", "on", "--port", "0"}, "").status, 0);
    const std::string secret_file = *quor::win::map_path("C:\\Quor\\Remote\\RemoteAccess.key");
    const std::string elsewhere = (quor::win::machine_root() / "elsewhere.key").string();
    std::filesystem::copy_file(secret_file, elsewhere);
    ::chmod(elsewhere.c_str(), 0600);
    struct Case {
        const char* what;
        std::function<void()> make;
        std::string reason;
    } const cases[] = {
        {"empty",
         [&] {
             std::ofstream(secret_file, std::ios::trunc).flush();
             ::chmod(secret_file.c_str(), 0600);
         },
         "it holds no secret of the right length (0x8007000D)"},
        {"a link",
         [&] {
             std::filesystem::remove(secret_file);
             std::filesystem::create_symlink(elsewhere, secret_file);
         },
         "it is a symbolic link; the secret must be in a file of its own (0x800702A9)"},
        {"readable by others",
         [&] {
             std::filesystem::remove(secret_file);
             std::filesystem::copy_file(elsewhere, secret_file);
             ::chmod(secret_file.c_str(), 0644);
         },
         "group or others may read it (mode 0644); fix it with chmod 600 " + secret_file + " (0x80070005)"},
    };
    for (const Case& c : cases) {
        c.make();
        const Outcome started = RunProgram({QUOR_SURROGATE_PROGRAM}, "", true);
        EXPECT_EQ(started.status, 2) << c.what;
        EXPECT_EQ(started.lines, std::vector<std::string>{"quor-surrogate: remote access could not start: the secret "
                                                          "file " + secret_file + " cannot be used: " + c.reason})
            << c.what;
    }
}

// A listening socket on the loopback that no server answers on.
class LoopbackListener {
public:
    LoopbackListener() {
        HRESULT result = S_OK;
        fd_ = quor::com::rpc::listen_tcp("127.0.0.1", 0, &result);
        sockaddr_in bound{};
        socklen_t size = sizeof bound;
        if (fd_ >= 0) ::getsockname(fd_, reinterpret_cast<sockaddr*>(&bound), &size);
        address_ = "127.0.0.1:" + std::to_string(ntohs(bound.sin_port));
    }
    ~LoopbackListener() {
        if (fd_ >= 0) ::close(fd_);
    }
    int fd() const { return fd_; }
    const std::string& address() const { return address_; }

private:
    int fd_ = -1;
    std::string address_;
};

// A remote host that turns the link away unheard is busy, and the client
// program says so rather than doubting the secret.
TEST_F(ScpiClient, TheClientSaysWhenTheRemoteHostIsBusy) {
    ASSERT_EQ(RunProgram({QUOR_SURROGATE_PROGRAM, "--configure", "on", "--port", "0"}, "").status, 0);
    const LoopbackListener listener;
    ASSERT_GE(listener.fd(), 0);
    std::thread turning_away([&listener] {
        std::string peer;
        const int fd = quor::com::rpc::accept_tcp(listener.fd(), &peer);
        if (fd >= 0) ::close(fd);
    });
    const Outcome asked = RunProgram({QUOR_SCPI_PROGRAM, "--remote", listener.address()}, "*IDN?\n", true);
    turning_away.join();
    EXPECT_EQ(asked.status, 1);
    EXPECT_TRUE(Holds(asked.lines, "quor-scpi: making the SCPI access at the remote host (it is busy with other "
                                   "connections; try again)"))
        << ::testing::PrintToString(asked.lines);
}

// Where the TLS module cannot be loaded, the surrogate and the client name
// the module and why, rather than doubting the secret or the remote host.
TEST_F(ScpiClient, AMissingTlsModuleIsNamedByTheSurrogateAndTheClient) {
    ASSERT_EQ(RunProgram({QUOR_SURROGATE_PROGRAM, "--configure", "on", "--port", "0"}, "").status, 0);
    // The object model's libraries, where no TLS module lies beside them,
    // found before those of the build.
    const std::filesystem::path alone = quor::win::machine_root() / "alone";
    const std::filesystem::path built =
        std::filesystem::path(QUOR_SURROGATE_PROGRAM).parent_path().parent_path() / "lib";
    std::filesystem::create_directories(alone);
    for (const char* library : {"libplatform_com.so", "libplatform_win.so"})
        std::filesystem::copy_file(built / library, alone / library);
    const LoopbackListener listener;
    ASSERT_GE(listener.fd(), 0);
    ::setenv("LD_LIBRARY_PATH", alone.c_str(), 1);
    const Outcome started = RunProgram({QUOR_SURROGATE_PROGRAM}, "", true);
    const Outcome asked = RunProgram({QUOR_SCPI_PROGRAM, "--remote", listener.address()}, "*IDN?\n", true);
    ::unsetenv("LD_LIBRARY_PATH");
    const std::string missing = "the TLS module " + (alone / "libplatform_tls.so").string() +
                                " could not be loaded (no such file)";
    EXPECT_EQ(started.status, 2);
    EXPECT_EQ(started.lines,
              std::vector<std::string>{"quor-surrogate: remote access could not start: " + missing + " (0x8007007E)"});
    EXPECT_EQ(asked.status, 1);
    EXPECT_TRUE(Holds(asked.lines, "quor-scpi: making the SCPI access at the remote host (this machine cannot speak "
                                   "TLS: " + missing + ")"))
        << ::testing::PrintToString(asked.lines);
}

// The surrogate of remote access configured and started: "host:port", or
// empty when it did not start.
std::string StartSurrogate(std::optional<Child>& surrogate) {
    if (RunProgram({QUOR_SURROGATE_PROGRAM, "--configure", "on", "--port", "0"}, "").status != 0) return "";
    surrogate.emplace(std::vector<std::string>{QUOR_SURROGATE_PROGRAM});
    const std::optional<std::string> listening = surrogate->Line();
    const std::string told = "listening on ";
    return listening && listening->starts_with(told) ? listening->substr(told.size()) : "";
}

std::string BytesOf(SAFEARRAY* array) {
    void* data = nullptr;
    if (!array || FAILED(SafeArrayAccessData(array, &data))) return "no array";
    std::string bytes(static_cast<const char*>(data), array->rgsabound[0].cElements);
    SafeArrayUnaccessData(array);
    return bytes;
}

// Byte arrays cross remote access both ways: a program message written as
// bytes through the surrogate, and its response read back as bytes. The
// caller's array is left as it was.
TEST_F(ScpiClient, BinaryMessagesCrossRemoteAccess) {
    std::optional<Child> surrogate;
    const std::string server = StartSurrogate(surrogate);
    ASSERT_FALSE(server.empty());
    std::string secret;
    ASSERT_EQ(quor::com::read_secret_file(*quor::win::map_path("C:\\Quor\\Remote\\RemoteAccess.key"), &secret),
              S_OK);
    CComPtr<GorsattLib::IKvSCPIAccess> access;
    ASSERT_EQ(quor::com::create_remote_instance(server, secret, GorsattLib::CLSID_KvSCPIAccess,
                                                GorsattLib::IKvSCPIAccess::iid, reinterpret_cast<void**>(&access.p)),
              S_OK);
    const std::string message = "*IDN?\n";
    SAFEARRAY* bytes = quor::com::safe_array_of(VT_UI1, message.data(), static_cast<ULONG>(message.size()));
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(access->WriteBinary(&bytes), S_OK);
    EXPECT_EQ(BytesOf(bytes), message);
    SafeArrayDestroy(bytes);
    BYTE status = 0;
    const auto deadline = Clock::now() + kBound;
    while (access->get_StatusByte(&status) == S_OK && !(status & 0x10) && Clock::now() < deadline) ::poll(nullptr, 0, 5);
    ASSERT_TRUE(status & 0x10) << "a response waits";
    SAFEARRAY* answer = nullptr;
    ASSERT_EQ(access->get_ReadBinary(&answer), S_OK);
    EXPECT_TRUE(BytesOf(answer).starts_with(kIdentity[0])) << BytesOf(answer);
    SafeArrayDestroy(answer);
}

// Through the remote access of another machine, whose monitor the client
// cannot view, the status byte is polled: failed queries in a row still go
// on at once, though the errors queued before the second hide its own.
TEST_F(ScpiClient, FailedQueriesInARowGoOnAtOnceOverRemoteAccess) {
    std::optional<Child> surrogate;
    const std::string server = StartSurrogate(surrogate);
    ASSERT_FALSE(server.empty());
    ExpectFailedQueriesWithoutStall({QUOR_SCPI_PROGRAM, "--remote", server});
}

// Over remote access each link is a controller: a second link is refused
// while the first is in charge, naming it, and a link lost in the middle of
// its queries (its client killed) leaves nothing for the next one.
TEST_F(ScpiClient, RemoteLinksAreControllersOneAtATime) {
    std::optional<Child> surrogate;
    const std::string server = StartSurrogate(surrogate);
    ASSERT_FALSE(server.empty());
    const std::vector<std::string> remote = {QUOR_SCPI_PROGRAM, "--remote", server};
    std::string queries;
    for (int i = 0; i < 500; ++i) queries += "*IDN?\n";
    Child first(remote, true);
    first.Send(queries);
    for (int i = 0; i < 3; ++i) ASSERT_EQ(first.Line(), kIdentity[0]);
    const Outcome refused = RunProgram(remote, "*IDN?\n", true);
    ASSERT_EQ(refused.lines.size(), 1u) << ::testing::PrintToString(refused.lines);
    EXPECT_TRUE(refused.lines[0].starts_with("quor-scpi: the executive is controlled by remote-access link ") &&
                refused.lines[0].ends_with(" (quor-surrogate); one controller at a time"))
        << refused.lines[0];
    EXPECT_EQ(refused.status, 1);
    first.Kill();
    const Outcome next = RunProgram(remote, queries.substr(0, 50 * 6), true);
    EXPECT_EQ(next.lines, std::vector<std::string>(50, kIdentity[0]));
    EXPECT_EQ(next.status, 0);
}

// The processes whose entries in the shared running object table name the
// executive or its monitor.
std::vector<std::string> ExecutiveHolders() {
    std::vector<std::string> processes;
    std::error_code error;
    for (const auto& item : std::filesystem::directory_iterator(
             std::filesystem::path(quor::com::rpc::endpoint_folder()) / "rot", error)) {
        const std::string name = item.path().filename().string();
        std::ifstream file(item.path(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        if (!name.starts_with('.') && bytes.find("QUOR.Morvane.KvMain") != std::string::npos)
            processes.push_back(name.substr(0, name.find('-')));
    }
    return processes;
}

// Whether the bind mutex is free this moment (taken and given back).
bool BindMutexFree() {
    HANDLE mutex = CreateMutexW(nullptr, FALSE, kZoltraneBindMutex);
    const bool free = mutex && WaitForSingleObject(mutex, 0) == WAIT_OBJECT_0;
    if (free) ReleaseMutex(mutex);
    if (mutex) CloseHandle(mutex);
    return free;
}

// A remote client while the platform is down leaves a stand-alone
// executive of the surrogate's in the shared table; the platform started
// then takes its names over, and the next remote client reaches the
// platform's executive. From the moment the surrogate's entries go until
// the platform's own are there, the platform holds the bind mutex, so that
// no bind of another process can register an executive in between.
TEST_F(ScpiClient, APlatformStartedAfterARemoteClientTakesTheExecutiveOver) {
    platform_.reset();
    std::optional<Child> surrogate;
    const std::string server = StartSurrogate(surrogate);
    ASSERT_FALSE(server.empty());
    const Outcome early = RunProgram({QUOR_SCPI_PROGRAM, "--remote", server}, "*IDN?\n", true);
    EXPECT_EQ(early.status, 1) << "no platform yet";
    // Remote access took the secret: the client says that no executive serves there.
    EXPECT_EQ(early.lines, std::vector<std::string>{"quor-scpi: no executive serves over COM at " + server +
                                                    ": start ./run.sh --serve there first (0xC0040400)"});
    const std::vector<std::string> stand_alone = ExecutiveHolders();
    ASSERT_FALSE(stand_alone.empty());
    platform_.emplace(std::vector<std::string>{QUOR_PLATFORM_PROGRAM, "--serve"}, true);
    const auto deadline = Clock::now() + kBound;
    std::vector<std::string> now = stand_alone;
    while (std::find(now.begin(), now.end(), stand_alone[0]) != now.end() && Clock::now() < deadline)
        now = ExecutiveHolders();
    // Gone, with no new holder yet: taken over, and the bind mutex held
    // (free only once the platform's own names are there).
    if (now.empty() && BindMutexFree()) {
        EXPECT_FALSE(ExecutiveHolders().empty()) << "names taken over without the bind mutex";
    }
    std::vector<std::string> lines;
    bool ready = false;
    while (!ready) {
        const std::optional<std::string> line = platform_->Line();
        if (!line) break;
        ready = *line == "ready";
        lines.push_back(*line);
    }
    ASSERT_TRUE(ready) << ::testing::PrintToString(lines);
    EXPECT_TRUE(Holds(lines, "quor-platform: took the executive's names over from the stand-alone executive of "
                             "process "))
        << ::testing::PrintToString(lines);
    const Outcome later = RunProgram({QUOR_SCPI_PROGRAM, "--remote", server}, "*IDN?\nSYST:ERR?\n");
    EXPECT_EQ(later.lines, kIdentity);
    EXPECT_EQ(later.status, 0);
}

// An orderly stop of the platform takes its entries out of the shared
// running object table: no client finds an executive that no longer serves.
TEST_F(ScpiClient, AnOrderlyStopLeavesNoRunningObjectEntries) {
    const std::vector<std::string> holders = ExecutiveHolders();  // the executive and its monitor
    ASSERT_FALSE(holders.empty());
    const std::filesystem::path table = std::filesystem::path(quor::com::rpc::endpoint_folder()) / "rot";
    const auto entries_of_platform = [&] {
        std::vector<std::string> names;
        for (const auto& item : std::filesystem::directory_iterator(table))
            if (item.path().filename().string().starts_with(holders[0] + "-"))
                names.push_back(item.path().filename().string());
        return names;
    };
    EXPECT_GE(entries_of_platform().size(), 2u) << "the executive and its monitor";
    platform_.reset();  // SIGTERM, as the user stops it
    EXPECT_EQ(entries_of_platform(), std::vector<std::string>{});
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
                                          " cannot be used: it holds no secret of the right length (0x8007000D)"))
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
