/*
 * Exercises the Win32 service manager and event log calls with a helper program,
 * QUOR_SERVICE_PROGRAM, as the service. The fixture opens the manager on a fresh machine root; a
 * test installs kName, starts it and polls its state, since the service starts and stops in a
 * process of its own. Further evidence comes from the registry and from files under root_: the
 * service's pid, the event log and the service's output. TearDown kills the process named in
 * service.pid, so a test that stops halfway leaves no service running.
 */
#include "platform/win/service.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>

#include "platform/win/reg_key.h"
#include "platform/win/tests/root_helpers.h"
#include "platform/win/tests/temp_root.h"

namespace {

namespace fs = std::filesystem;
using quor::test::kChildBound;

// The registry path and the expected log lines below spell this name out again, so a change here
// has to be made there too.
constexpr const char16_t* kName = u"QuorTestService";

class ServiceTest : public quor::test::TempRootTest {
protected:
    void SetUp() override {
        TempRootTest::SetUp();
        manager_ = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
        ASSERT_NE(manager_, nullptr);
    }
    void TearDown() override {
        // The test for a positive pid matters: service_pid gives 0 without a file, and kill with 0
        // would signal the test's own process group.
        if (pid_t pid = service_pid(); pid > 0) ::kill(pid, SIGKILL);  // nothing outlives the test
        CloseServiceHandle(manager_);
        TempRootTest::TearDown();
    }

    // Returns a handle the caller closes, or null with the reason in GetLastError, for instance
    // when kName is already installed.
    SC_HANDLE install(const std::u16string& image, DWORD start = SERVICE_DEMAND_START,
                      const char16_t* dependencies = nullptr) {
        return CreateServiceW(manager_, kName, u"Quor test service", SERVICE_ALL_ACCESS, SERVICE_WIN32_OWN_PROCESS,
                              start, SERVICE_ERROR_NORMAL, image.c_str(), nullptr, nullptr, dependencies, nullptr,
                              u"secret-password");
    }
    // Quotes the path so that a space in it does not split it from the arguments. Text is widened
    // byte by byte, which is right for ASCII alone.
    static std::u16string program(const char* arguments = "") {
        return u"\"" + std::u16string(QUOR_SERVICE_PROGRAM, QUOR_SERVICE_PROGRAM + std::strlen(QUOR_SERVICE_PROGRAM)) +
               u"\" " + std::u16string(arguments, arguments + std::strlen(arguments));
    }
    // A failed query gives 0, which is no service state (SERVICE_STOPPED is 1), so it matches none
    // that a test waits for.
    static DWORD state(SC_HANDLE service) {
        SERVICE_STATUS status{};
        return QueryServiceStatus(service, &status) ? status.dwCurrentState : 0;
    }
    static bool wait_for(SC_HANDLE service, DWORD wanted) {
        return quor::win::testing::wait_until([&] { return state(service) == wanted; }, kChildBound);
    }
    // Gives 0 while the file is absent or empty; callers check for that before they signal the
    // pid.
    pid_t service_pid() {
        std::ifstream in(root_ / "service.pid");
        pid_t pid = 0;
        in >> pid;
        return pid;
    }
    std::string event_log() { return quor::test::read_bytes(root_ / "logs/eventlog.txt"); }

    SC_HANDLE manager_ = nullptr;
};

TEST_F(ServiceTest, InstallQueryAndDelete) {
    // Starts at 7 so that the 0 below must have been written by the call.
    DWORD tag = 7;
    // The null display name and null account are filled in with the service name and LocalSystem,
    // as the registry shows below. The literal's own terminator supplies the second zero that ends
    // the dependency list.
    SC_HANDLE service = CreateServiceW(manager_, kName, nullptr, SERVICE_ALL_ACCESS, SERVICE_WIN32_OWN_PROCESS,
                                       SERVICE_AUTO_START, SERVICE_ERROR_NORMAL, u"/opt/quor/bin/hwaccess -Service",
                                       nullptr, &tag, u"RpcSs\0EventLog\0", nullptr, u"secret-password");
    ASSERT_NE(service, nullptr);
    EXPECT_EQ(tag, 0u);

    CRegKey key;
    // Read through the registry and not through the service calls, so the check covers what was
    // stored.
    ASSERT_EQ(key.Open(HKEY_LOCAL_MACHINE, u"SYSTEM\\CurrentControlSet\\Services\\QuorTestService", KEY_READ),
              ERROR_SUCCESS);
    char16_t text[64];
    ULONG chars = 64;
    EXPECT_EQ(key.QueryStringValue(u"ImagePath", text, &chars), ERROR_SUCCESS);
    EXPECT_EQ(std::u16string(text), u"/opt/quor/bin/hwaccess -Service");
    DWORD start = 0;
    EXPECT_EQ(key.QueryDWORDValue(u"Start", start), ERROR_SUCCESS);
    EXPECT_EQ(start, SERVICE_AUTO_START);
    // The count goes in as the buffer's size and comes back as the length found, so it is set to
    // 64 again for the next value.
    chars = 64;
    EXPECT_EQ(key.QueryStringValue(u"ObjectName", text, &chars), ERROR_SUCCESS);
    EXPECT_EQ(std::u16string(text), u"LocalSystem");
    chars = 64;
    EXPECT_EQ(key.QueryStringValue(u"DisplayName", text, &chars), ERROR_SUCCESS);
    EXPECT_EQ(std::u16string(text), kName);
    chars = 64;
    EXPECT_EQ(key.QueryMultiStringValue(u"DependOnService", text, &chars), ERROR_SUCCESS);
    // The count covers every terminator: RpcSs 5 + 1, EventLog 8 + 1 and the closing zero make 16.
    // Lengths are explicit because a plain comparison would end at the first zero.
    EXPECT_EQ(std::u16string(text, chars), std::u16string(u"RpcSs\0EventLog\0\0", 16));
    // The password goes nowhere.
    const std::string registry = quor::test::read_bytes(quor::win::registry_file());
    const std::u16string secret = u"secret-password";
    // Looked for as the raw bytes of its UTF-16 form: 15 characters, so 30 bytes.
    EXPECT_EQ(registry.find(std::string(reinterpret_cast<const char*>(secret.data()), secret.size() * 2)),
              std::string::npos);

    SERVICE_DESCRIPTIONW description{const_cast<LPWSTR>(u"Arbitrates the chassis")};
    ASSERT_TRUE(ChangeServiceConfig2W(service, SERVICE_CONFIG_DESCRIPTION, &description));
    chars = 64;
    EXPECT_EQ(key.QueryStringValue(u"Description", text, &chars), ERROR_SUCCESS);
    EXPECT_EQ(std::u16string(text), u"Arbitrates the chassis");
    // An empty description removes the value; it is not stored as an empty string.
    description.lpDescription = const_cast<LPWSTR>(u"");
    ASSERT_TRUE(ChangeServiceConfig2W(service, SERVICE_CONFIG_DESCRIPTION, &description));
    EXPECT_EQ(key.QueryStringValue(u"Description", text, &chars), ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(ChangeServiceConfig2W(service, 2, &description));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_LEVEL);
    key.Close();

    SERVICE_STATUS status{};
    ASSERT_TRUE(QueryServiceStatus(service, &status));
    EXPECT_EQ(status.dwCurrentState, SERVICE_STOPPED);
    EXPECT_FALSE(ControlService(service, SERVICE_CONTROL_STOP, &status));
    EXPECT_EQ(GetLastError(), ERROR_SERVICE_NOT_ACTIVE);

    // The name is taken, so the creation fails whatever the image is.
    EXPECT_EQ(install(u"/x"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_SERVICE_EXISTS);
    // Names compare without regard to case. The handle gets query rights alone, which the start
    // below runs into.
    SC_HANDLE again = OpenServiceW(manager_, u"QUORTESTSERVICE", SERVICE_QUERY_STATUS);
    ASSERT_NE(again, nullptr);
    EXPECT_FALSE(StartServiceW(again, 0, nullptr));  // opened for queries only
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_TRUE(CloseServiceHandle(again));
    // The second close has to fail: a closed handle is recognised as stale.
    EXPECT_FALSE(CloseServiceHandle(again));

    // Deletion takes effect at two levels while this handle stays open: calls through the handle
    // report the mark, whereas opening by name already finds nothing.
    ASSERT_TRUE(DeleteService(service));
    EXPECT_FALSE(DeleteService(service));
    EXPECT_EQ(GetLastError(), ERROR_SERVICE_MARKED_FOR_DELETE);
    EXPECT_FALSE(StartServiceW(service, 0, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_SERVICE_MARKED_FOR_DELETE);
    EXPECT_EQ(OpenServiceW(manager_, kName, SERVICE_ALL_ACCESS), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_SERVICE_DOES_NOT_EXIST);
    CloseServiceHandle(service);
}

TEST_F(ServiceTest, BadRequestsGetClearErrors) {
    // Each row has one thing wrong, so the error points at its cause. A backslash separates
    // registry keys, which is why it cannot stand in a service name.
    struct Case {
        const char16_t* name;
        DWORD type;
        DWORD start;
        const char16_t* path;
        DWORD error;
    } cases[] = {
        {u"", SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START, u"/x", ERROR_INVALID_NAME},
        {u"a\\b", SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START, u"/x", ERROR_INVALID_NAME},
        {u"Driver", 1, SERVICE_DEMAND_START, u"/x", ERROR_INVALID_PARAMETER},  // a kernel driver
        {u"Boot", SERVICE_WIN32_OWN_PROCESS, SERVICE_BOOT_START, u"/x", ERROR_INVALID_PARAMETER},
        {u"NoPath", SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START, nullptr, ERROR_INVALID_PARAMETER},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CreateServiceW(manager_, c.name, nullptr, SERVICE_ALL_ACCESS, c.type, c.start, SERVICE_ERROR_NORMAL,
                                 c.path, nullptr, nullptr, nullptr, nullptr, nullptr),
                  nullptr);
        EXPECT_EQ(GetLastError(), c.error) << std::string(c.name, c.name + std::char_traits<char16_t>::length(c.name));
    }
    EXPECT_EQ(OpenServiceW(manager_, u"Missing", SERVICE_ALL_ACCESS), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_SERVICE_DOES_NOT_EXIST);
    EXPECT_EQ(OpenSCManagerW(u"OTHERHOST", nullptr, SC_MANAGER_ALL_ACCESS), nullptr);
    EXPECT_EQ(GetLastError(), RPC_S_SERVER_UNAVAILABLE);
    // A number that was not handed out as a handle must be recognised as such, not followed as a
    // pointer.
    EXPECT_EQ(OpenServiceW(reinterpret_cast<SC_HANDLE>(std::uintptr_t{0x4242}), kName, SERVICE_ALL_ACCESS), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);

    // These services are accepted at creation, and the fault in them comes out at the start.
    struct Start {
        std::u16string image;
        DWORD start_type;
        DWORD error;
    } starts[] = {
        {program(), SERVICE_DISABLED, ERROR_SERVICE_DISABLED},
        {u"/no/such/program", SERVICE_DEMAND_START, ERROR_FILE_NOT_FOUND},
        {u"relative/program", SERVICE_DEMAND_START, ERROR_BAD_PATHNAME},
        {u"/bin/true", SERVICE_DEMAND_START, ERROR_SERVICE_REQUEST_TIMEOUT},  // ends without a dispatcher
    };
    for (const auto& s : starts) {
        SC_HANDLE service = install(s.image, s.start_type);
        ASSERT_NE(service, nullptr);
        EXPECT_FALSE(StartServiceW(service, 0, nullptr));
        EXPECT_EQ(GetLastError(), s.error) << std::string(s.image.begin(), s.image.end());
        // A failed start must leave the service stopped and not hanging in a pending state.
        EXPECT_EQ(state(service), SERVICE_STOPPED);
        // Each round installs kName again, so the service has to be gone by then; a leftover would
        // make the next install fail with ERROR_SERVICE_EXISTS.
        DeleteService(service);
        CloseServiceHandle(service);
    }
}

TEST_F(ServiceTest, StartAndStopAServiceSeenByEveryProcess) {
    SC_HANDLE service = install(program());
    ASSERT_NE(service, nullptr);
    ASSERT_TRUE(StartServiceW(service, 0, nullptr));
    // A successful start does not promise that the service already reports running, so the state
    // is polled for up to kChildBound.
    ASSERT_TRUE(wait_for(service, SERVICE_RUNNING));
    EXPECT_FALSE(StartServiceW(service, 0, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_SERVICE_ALREADY_RUNNING);

    // The verdict travels as the exit status, since a gtest failure recorded in the forked child
    // would not reach this process. A child that hangs yields no status at all, which is not 0
    // either.
    pid_t child = quor::test::fork_child([] {
        SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
        SC_HANDLE seen = OpenServiceW(manager, kName, SERVICE_QUERY_STATUS);
        SERVICE_STATUS status{};
        const bool running = QueryServiceStatus(seen, &status) && status.dwCurrentState == SERVICE_RUNNING &&
                             status.dwControlsAccepted == SERVICE_ACCEPT_STOP;
        return running ? 0 : 1;
    });
    EXPECT_EQ(quor::test::wait_child(child, kChildBound), 0);

    SERVICE_STATUS status{};
    ASSERT_TRUE(ControlService(service, SERVICE_CONTROL_INTERROGATE, &status));
    EXPECT_EQ(status.dwCurrentState, SERVICE_RUNNING);
    // The service accepts SERVICE_ACCEPT_STOP alone, as the child has just checked, so pause is
    // refused. Interrogate passes without any such bit.
    EXPECT_FALSE(ControlService(service, SERVICE_CONTROL_PAUSE, &status));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_SERVICE_CONTROL);
    ASSERT_TRUE(ControlService(service, SERVICE_CONTROL_STOP, &status));
    // The stop request may return before the service has ended, and the exit code is read after
    // the final state is there.
    ASSERT_TRUE(wait_for(service, SERVICE_STOPPED));
    ASSERT_TRUE(QueryServiceStatus(service, &status));
    EXPECT_EQ(status.dwWin32ExitCode, static_cast<DWORD>(NO_ERROR));

    const std::string log = event_log();
    // Fields are separated by tabs: type, source, category, id, then the text. The time before
    // them varies and is left out of the search.
    EXPECT_NE(log.find("\tINFORMATION\tQuorTestService\tcategory=0\tid=1\trunning\n"), std::string::npos) << log;
    EXPECT_NE(log.find("\tstopping\n"), std::string::npos) << log;

    // It starts again once stopped.
    ASSERT_TRUE(quor::win::testing::wait_until([&] { return StartServiceW(service, 0, nullptr) == TRUE; }, kChildBound));
    ASSERT_TRUE(wait_for(service, SERVICE_RUNNING));
    ASSERT_TRUE(ControlService(service, SERVICE_CONTROL_STOP, &status));
    ASSERT_TRUE(wait_for(service, SERVICE_STOPPED));
    CloseServiceHandle(service);
}

// True once the pipe's reader sees its end of file (false when a writer
// still holds it); the pipe reads without waiting.
bool reads_end(int reader) {
    pollfd end{reader, POLLIN, 0};
    char byte = 0;
    // A closed pipe wakes poll with POLLHUP, which is reported unasked, and then reads 0 bytes. A
    // writer still holding it makes poll run into the bound, and leftover data makes the read
    // return 1; both count as not ended. The reader is closed either way, so the caller must not
    // use it again.
    const bool ended = ::poll(&end, 1, static_cast<int>(std::chrono::milliseconds(kChildBound).count())) == 1 &&
                       ::read(reader, &byte, 1) == 0;
    ::close(reader);
    return ended;
}

// A started service holds none of its starter's standard streams, so a
// pipeline through the starter ends, and no other descriptor of it either,
// even one opened without close-on-exec; its output goes to the service log.
TEST_F(ServiceTest, AServiceKeepsNoneOfItsStartersDescriptors) {
    SC_HANDLE service = install(program());
    ASSERT_NE(service, nullptr);
    int output[2], inherited[2];
    // Close-on-exec covers the pipe's own descriptors, but not the copy that dup2 puts on standard
    // output below.
    ASSERT_EQ(::pipe2(output, O_CLOEXEC | O_NONBLOCK), 0);
    // Opened without close-on-exec, so an exec by itself would pass it on.
    ASSERT_EQ(::pipe2(inherited, O_NONBLOCK), 0);
    // A further writer at a high number: closing just the lowest descriptors would leave this one
    // open in the service.
    ASSERT_EQ(::dup2(inherited[1], 251), 251);
    // Standard output is redirected for the length of the start alone. The result is asserted
    // after it is restored, so a failed start does not leave the test's output in the pipe.
    const int saved = ::dup(STDOUT_FILENO);
    ::dup2(output[1], STDOUT_FILENO);
    const BOOL started = StartServiceW(service, 0, nullptr);
    ::dup2(saved, STDOUT_FILENO);
    // The test's own write ends must go, or the readers would see no end of file even if the
    // service held nothing.
    for (int fd : {saved, output[1], inherited[1], 251}) ::close(fd);
    ASSERT_TRUE(started);
    ASSERT_TRUE(wait_for(service, SERVICE_RUNNING));
    EXPECT_TRUE(reads_end(output[0])) << "the service still holds the standard output";
    EXPECT_TRUE(reads_end(inherited[0])) << "the service holds an inherited pipe";
    // The service writes from its own process, so its line may reach the log some time after the
    // running state.
    EXPECT_TRUE(quor::win::testing::wait_until(
        [&] { return quor::test::read_bytes(root_ / "logs/services.log").find("service output\n") != std::string::npos; },
        kChildBound));
    SERVICE_STATUS status{};
    ASSERT_TRUE(ControlService(service, SERVICE_CONTROL_STOP, &status));
    ASSERT_TRUE(wait_for(service, SERVICE_STOPPED));
    CloseServiceHandle(service);
}

TEST_F(ServiceTest, SigtermStopsEvenAServiceThatRefusesTheControl) {
    // With this argument the service runs without accepting the stop control, so the signal is the
    // way left to end it.
    SC_HANDLE service = install(program("--no-stop"));
    ASSERT_TRUE(StartServiceW(service, 0, nullptr));
    ASSERT_TRUE(wait_for(service, SERVICE_RUNNING));
    SERVICE_STATUS status{};
    EXPECT_FALSE(ControlService(service, SERVICE_CONTROL_STOP, &status));
    EXPECT_EQ(GetLastError(), ERROR_SERVICE_CANNOT_ACCEPT_CTRL);
    const pid_t pid = service_pid();
    // Checked before the signal, as kill with 0 would hit the test's own process group.
    ASSERT_GT(pid, 0);
    ASSERT_EQ(::kill(pid, SIGTERM), 0);
    ASSERT_TRUE(wait_for(service, SERVICE_STOPPED));
    ASSERT_TRUE(QueryServiceStatus(service, &status));
    EXPECT_EQ(status.dwWin32ExitCode, static_cast<DWORD>(NO_ERROR));  // its handler stopped it
    EXPECT_NE(event_log().find("\tstopping\n"), std::string::npos);
    CloseServiceHandle(service);
}

TEST_F(ServiceTest, AServiceThatDiesReadsAsAborted) {
    SC_HANDLE service = install(program());
    ASSERT_TRUE(StartServiceW(service, 0, nullptr));
    ASSERT_TRUE(wait_for(service, SERVICE_RUNNING));
    // SIGKILL cannot be caught, so the service has no chance to report its own stop. The stopped
    // state and the error must be concluded from its death.
    ASSERT_EQ(::kill(service_pid(), SIGKILL), 0);
    ASSERT_TRUE(wait_for(service, SERVICE_STOPPED));
    SERVICE_STATUS status{};
    ASSERT_TRUE(QueryServiceStatus(service, &status));
    EXPECT_EQ(status.dwWin32ExitCode, ERROR_PROCESS_ABORTED);
    CloseServiceHandle(service);
}

// In a pid namespace of its own, the test can hand the id of a program that
// ended before the dispatcher to a new process (ns_last_pid) while the
// manager still waits on its start pipe: the manager's end of that start
// must not reach the newcomer.
constexpr char kInNamespace[] = "QUOR_TEST_IN_PID_NAMESPACE";

// Runs this test again in a new user and pid namespace; its exit status, or
// 77 when namespaces cannot be made here.
int RunInPidNamespace(const char* test) {
    // Done in a forked child because unshare would change the test process for good, and a process
    // with several threads may not enter a new user namespace.
    const pid_t child = quor::test::fork_child([&] {
        // Our own ids, taken before the new namespace hides them.
        const std::string uid_map = "0 " + std::to_string(::geteuid()) + " 1";
        // A map reads inside id, outside id, count: an effective id of 1000 gives "0 1000 1",
        // which makes the caller root inside and maps nobody else.
        const std::string gid_map = "0 " + std::to_string(::getegid()) + " 1";
        if (::unshare(CLONE_NEWUSER | CLONE_NEWPID) != 0) return 77;
        // The order matters: without privilege outside, the kernel takes a gid map only after
        // setgroups has been denied.
        for (const auto& [file, text] : {std::pair<const char*, std::string>{"/proc/self/setgroups", "deny"},
                                         {"/proc/self/uid_map", uid_map}, {"/proc/self/gid_map", gid_map}}) {
            const int fd = ::open(file, O_WRONLY | O_CLOEXEC);
            // The kernel wants a map in a single write, so a short write counts as failure and is
            // not continued.
            const bool written = fd >= 0 && ::write(fd, text.data(), text.size()) == ssize_t(text.size());
            if (fd >= 0) ::close(fd);
            if (!written) {
                std::fprintf(stderr, "%s: %s\n", file, std::strerror(errno));
                return 77;
            }
        }
        // CLONE_NEWPID leaves the caller where it is and applies to its later children, hence the
        // second fork.
        const pid_t first = ::fork();  // the namespace's first process
        if (first == 0) {
            ::setenv(kInNamespace, "1", 1);
            // The filter limits the new run to the one test, and the variable set above tells it
            // that it is already inside, which ends the recursion.
            const std::string filter = std::string("--gtest_filter=") + test;
            char* argv[] = {const_cast<char*>("/proc/self/exe"), const_cast<char*>(filter.c_str()), nullptr};
            ::execv("/proc/self/exe", argv);
            ::_exit(126);
        }
        int status = 0;
        // When the first process ends, the kernel kills what remains in its namespace, so this
        // wait covers leftovers too. A death by signal maps to 128 plus its number, so SIGKILL
        // gives 137.
        if (first < 0 || ::waitpid(first, &status, 0) != first) return 77;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    });
    // 124 stands for a run that did not end within 60 seconds, apart from the 77 for missing
    // namespaces.
    return quor::test::wait_child(child, std::chrono::seconds(60)).value_or(124);
}

TEST_F(ServiceTest, AProgramThatLeavesBeforeTheDispatcherTakesNoOtherProcessWithIt) {
    // The outer run does nothing but start the inner one and pass on its verdict; the test proper
    // begins below, inside the namespace.
    if (!std::getenv(kInNamespace)) {
        const int status = RunInPidNamespace("ServiceTest.AProgramThatLeavesBeforeTheDispatcherTakesNoOtherProcessWithIt");
        if (status == 77) GTEST_SKIP() << "no user and pid namespaces here";
        EXPECT_EQ(status, 0);
        return;
    }
    SC_HANDLE service = install(program("--leave-early"));
    ASSERT_NE(service, nullptr);
    // Declared before the thread that writes them, so that they outlive it on every way out of the
    // test.
    BOOL started = TRUE;
    DWORD error = 0;
    // The start blocks while the ids are juggled here, hence its own thread. The last error
    // belongs to a thread, so it is fetched on the one that made the call. A jthread joins when
    // destroyed, which covers the early returns.
    std::jthread start([&] {
        started = StartServiceW(service, 0, nullptr);
        error = GetLastError();
    });
    // The program has ended and the manager has reaped it.
    pid_t early = 0;
    // Signal 0 merely probes. It fails once the id is free, which takes a reaped process, as a
    // zombie would still be found. Values up to 1 are passed over: 0 means that nothing has been
    // read yet, and 1 is the namespace's first process.
    ASSERT_TRUE(quor::win::testing::wait_until([&] {
        std::ifstream(root_ / "early.pid") >> early;
        return early > 1 && ::kill(early, 0) != 0;
    }, kChildBound));
    // A new process takes its id over.
    const int last_pid = ::open("/proc/sys/kernel/ns_last_pid", O_WRONLY | O_CLOEXEC);
    // The kernel gives out the id after the last one, so to get 42 the file must say 41.
    const std::string previous = std::to_string(early - 1);
    const bool handed = last_pid >= 0 && ::write(last_pid, previous.data(), previous.size()) == ssize_t(previous.size());
    if (last_pid >= 0) ::close(last_pid);
    // Forked right after the write, because another process or thread made in between would take
    // the id.
    const pid_t newcomer = quor::test::fork_child([] {
        ::pause();
        return 0;
    });
    if (newcomer != early) {
        ::kill(newcomer, SIGKILL);
        // Written on this path as well, so that the start can finish before the jthread's
        // destructor waits for it.
        quor::test::write_bytes(root_ / "release", "");
        GTEST_SKIP() << "the id was not handed over (" << (handed ? "taken meanwhile" : std::strerror(errno)) << ")";
    }
    quor::test::write_bytes(root_ / "release", "");
    // The join also makes it sound to read `started` and `error`, which the thread writes without
    // a lock.
    start.join();
    EXPECT_FALSE(started);
    EXPECT_EQ(error, ERROR_SERVICE_REQUEST_TIMEOUT);
    int status = 0;
    // With WNOHANG, 0 means the child is still running; one that had been killed would return its
    // own pid.
    EXPECT_EQ(::waitpid(newcomer, &status, WNOHANG), 0) << "the newcomer was killed";
    ::kill(newcomer, SIGKILL);
    ::waitpid(newcomer, &status, 0);
    EXPECT_EQ(state(service), static_cast<DWORD>(SERVICE_STOPPED));
    CloseServiceHandle(service);
}

TEST_F(ServiceTest, TheDispatcherRefusesAProgramTheManagerDidNotStart) {
    // The row of nulls ends the table. The service's main does nothing, as the dispatcher must
    // refuse before calling it.
    SERVICE_TABLE_ENTRYW table[] = {{const_cast<LPWSTR>(kName), [](DWORD, LPWSTR*) {}}, {nullptr, nullptr}};
    EXPECT_FALSE(StartServiceCtrlDispatcherW(table));
    EXPECT_EQ(GetLastError(), ERROR_FAILED_SERVICE_CONTROLLER_CONNECT);
    // A forged marker is not enough: the descriptor must hold the service's lock.
    ::setenv("QUOR_SERVICE_NAME", "QuorTestService", 1);
    ::setenv("QUOR_SERVICE_LOCK_FD", "0", 1);
    ::setenv("QUOR_SERVICE_READY_FD", "1", 1);
    EXPECT_FALSE(StartServiceCtrlDispatcherW(table));
    EXPECT_EQ(GetLastError(), ERROR_FAILED_SERVICE_CONTROLLER_CONNECT);
    // The service program, run by hand, learns that it may run as a local server.
    pid_t child = quor::test::fork_child([] {
        ::execl(QUOR_SERVICE_PROGRAM, QUOR_SERVICE_PROGRAM, static_cast<char*>(nullptr));
        return 127;
    });
    // 3 is the service program's own status for this answer; 127 would mean that it could not be
    // run. The child inherits the forged variables, so the check covers them as well.
    EXPECT_EQ(quor::test::wait_child(child, kChildBound), 3);
    // Removed again because the environment is shared with the tests that run later in this
    // process.
    for (const char* name : {"QUOR_SERVICE_NAME", "QUOR_SERVICE_LOCK_FD", "QUOR_SERVICE_READY_FD"}) ::unsetenv(name);

    EXPECT_EQ(RegisterServiceCtrlHandlerW(kName, [](DWORD) {}), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_SERVICE_DOES_NOT_EXIST);
    SERVICE_STATUS status{SERVICE_WIN32_OWN_PROCESS, SERVICE_RUNNING, 0, 0, 0, 0, 0};
    // The status itself is well formed, so the error concerns the made-up handle.
    EXPECT_FALSE(SetServiceStatus(reinterpret_cast<SERVICE_STATUS_HANDLE>(std::uintptr_t{0x4242}), &status));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST_F(ServiceTest, EventLogLinesAreSanitised) {
    HANDLE source = RegisterEventSourceW(nullptr, u"Quor\nSource");
    ASSERT_NE(source, nullptr);
    // The null entry is counted in the 3 strings passed and is logged as an empty field.
    LPCWSTR strings[] = {u"first\r\nline", u"tab\there", nullptr};
    ASSERT_TRUE(ReportEventW(source, EVENTLOG_ERROR_TYPE, 3, 0xC0000102, nullptr, 3, 0, strings, nullptr));
    // The two bytes are the UTF-8 form of the micro sign and must come through unchanged.
    LPCSTR narrow[] = {"5 \xC2\xB5s"};
    ASSERT_TRUE(ReportEventA(source, EVENTLOG_WARNING_TYPE, 0, 7, nullptr, 1, 0, narrow, nullptr));
    const std::string log = event_log();
    const std::size_t first_end = log.find('\n');
    ASSERT_NE(first_end, std::string::npos);
    const std::string first = log.substr(0, first_end);
    // Control characters inside a field become one space each, so \r\n leaves two. The empty third
    // string shows as the closing tab. The id is printed unsigned: 0xC0000102 is 3221225730.
    EXPECT_NE(first.find("Z\tERROR\tQuor Source\tcategory=3\tid=3221225730\tfirst  line\ttab here\t"), std::string::npos)
        << first;
    EXPECT_NE(log.find("\tWARNING\tQuor Source\tcategory=0\tid=7\t5 \xC2\xB5s\n"), std::string::npos) << log;
    // Two events, two lines: the line breaks inside the source name and the text must not forge
    // further entries.
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 2);

    EXPECT_FALSE(ReportEventW(source, 0x99, 0, 1, nullptr, 0, 0, nullptr, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    std::vector<LPCWSTR> many(257, u"x");
    // Too many strings refuse the whole event; the list is not cut to fit.
    EXPECT_FALSE(ReportEventW(source, EVENTLOG_ERROR_TYPE, 0, 1, nullptr, 257, 0, many.data(), nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_TRUE(DeregisterEventSource(source));
    EXPECT_FALSE(ReportEventW(source, EVENTLOG_ERROR_TYPE, 0, 1, nullptr, 0, 0, nullptr, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegisterEventSourceW(u"\\\\elsewhere", u"Quor"), nullptr);
    EXPECT_EQ(GetLastError(), RPC_S_SERVER_UNAVAILABLE);
}

// The log is begun anew before a line would take it past its bound, and
// the file before it is kept whole: from two writers at once, every line
// of the last files is whole and none of the newest is lost.
TEST_F(ServiceTest, EventLogIsBegunAnewAtItsBoundKeepingThePreviousFile) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application", 0,
                              nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    // Far below what the test writes: 2 writers with 200 lines each, whose 40 x alone make 16,000
    // bytes, so the log is begun anew several times.
    const DWORD bound = 4096;
    ASSERT_EQ(RegSetValueExA(key, "MaxSize", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&bound), sizeof bound),
              ERROR_SUCCESS);
    RegCloseKey(key);
    constexpr int kLines = 200;
    auto write = [](const char* writer) {
        HANDLE source = RegisterEventSourceA(nullptr, writer);
        // The number shows gaps and the run of x at the end shows a line that was cut short.
        for (int i = 0; i < kLines; ++i) {
            const std::string text = "line " + std::to_string(i) + " " + std::string(40, 'x');
            LPCSTR strings[] = {text.c_str()};
            ReportEventA(source, EVENTLOG_INFORMATION_TYPE, 0, 1, nullptr, 1, 0, strings, nullptr);
        }
        DeregisterEventSource(source);
    };
    std::thread other(write, "Other");
    // This thread is the second writer, running alongside the other one.
    write("Mine");
    other.join();
    const std::string current = event_log();
    const std::string previous = quor::test::read_bytes(root_ / "logs/eventlog.1.txt");
    EXPECT_LE(current.size(), bound);
    EXPECT_LE(previous.size(), bound);
    EXPECT_GT(previous.size(), bound / 2) << "filled before it was set aside";
    for (const std::string* file : {&previous, &current}) {
        // Emptiness is tested first, because back() on an empty string is undefined.
        ASSERT_TRUE(!file->empty() && file->back() == '\n');
        std::istringstream lines(*file);
        for (std::string line; std::getline(lines, line);)
            EXPECT_TRUE(line.ends_with(std::string(40, 'x'))) << line;
    }
    // Each writer's lines in the two files follow on without a gap, and the
    // newest line of all is a writer's last.
    std::map<std::string, int> next;
    // The older file comes first, so the lines follow in the order in which they were written.
    std::istringstream lines(previous + current);
    std::string last;
    // `last` is updated in the loop's step and so keeps the final line; the getline that fails
    // leaves `line` empty.
    for (std::string line; std::getline(lines, line); last = line) {
        const std::string writer = line.find("\tMine\t") != std::string::npos ? "Mine" : "Other";
        // Skips the 5 characters of "line "; stoi then stops at the blank after the digits.
        const int number = std::stoi(line.substr(line.find("line ") + 5));
        // A writer's first line here sets where its count begins, since earlier ones went with
        // files already replaced. From then on a number that is not one higher means a line was
        // lost or swapped.
        if (next.contains(writer)) {
            EXPECT_EQ(number, next[writer]) << writer;
        }
        next[writer] = number + 1;
    }
    // Either writer may finish last, so the number alone is checked. The blank after 199 makes the
    // match exact.
    EXPECT_NE(last.find("line " + std::to_string(kLines - 1) + " "), std::string::npos) << last;
}

}  // namespace
