/*
 * Starts programs as child processes with pipes on their standard input and output, and sets up
 * the temporary machine root in which the service is registered, run and stopped. The root is
 * handed on through the environment variable QUOR_ROOT, which child processes inherit, so a
 * MachineRoot must exist before any program or service call that depends on it. Output passes
 * through one buffer in Program, which both ways of reading share, and an exit status is collected
 * once and then kept. Waits are bounded by a deadline fixed on entry, so repeated steps don't
 * extend it.
 */
#include "hardware_access/service/tests/ostran_programs.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "platform/com/safearray.h"
#include "platform/win/registry.h"
#include "platform/win/service.h"

extern char** environ;

namespace ostran_testing {

namespace {

using Clock = std::chrono::steady_clock;

// Never negative, because poll takes a negative timeout as no limit: 3 ms past the deadline gives
// 0, which only looks and returns.
int remaining_ms(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

struct ServiceHandleCloser {
    void operator()(SC_HANDLE handle) const { CloseServiceHandle(handle); }
};
using ServiceHandle = std::unique_ptr<SC_HANDLE__, ServiceHandleCloser>;

// Null when the manager can't be reached or the service isn't registered; callers test for it.
ServiceHandle open_service() {
    const ServiceHandle manager(OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT));
    if (!manager) return nullptr;
    return ServiceHandle(OpenServiceA(manager.get(), "Ostran", SERVICE_STOP | SERVICE_QUERY_STATUS));
}

// The service's process, as its last report names it.
pid_t service_process() {
    const char* root = std::getenv("QUOR_ROOT");
    std::ifstream status(std::filesystem::path(root ? root : "") / "run" / "services" / "ostran.status");
    std::string line;
    // The number starts after the four characters of the prefix: "pid=4711" gives 4711. A missing
    // file or line gives 0, which StopService takes as no process to wait for.
    while (std::getline(status, line))
        if (line.rfind("pid=", 0) == 0) return static_cast<pid_t>(std::atol(line.c_str() + 4));
    return 0;
}

LONG set_text(HKEY root, const char* key, const char* name, const std::string& value) {
    HKEY opened = nullptr;
    LONG result = RegCreateKeyExA(root, key, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, &opened,
                                  nullptr);
    if (result != ERROR_SUCCESS) return result;
    // The size counts the terminating null, as REG_SZ data does: the 9 characters of C:\Config are
    // stored as 10 bytes.
    result = RegSetValueExA(opened, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                            static_cast<DWORD>(value.size() + 1));
    RegCloseKey(opened);
    return result;
}

}  // namespace

Program::Program(const std::string& path, const std::vector<std::string>& arguments,
                 const std::vector<std::pair<std::string, std::string>>& environment) {
    int in[2] = {-1, -1};
    int out[2] = {-1, -1};
    // Close-on-exec keeps these ends out of every child, while the copies made by dup2 on 0 and 1
    // stay open. A stray copy of a write end in another child would hold back the end of file.
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    std::vector<std::string> words{path};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // The pointers refer into the strings of words, which must not grow or change from here until
    // the spawn.
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    std::vector<std::string> variables;
    for (char** entry = environ; *entry; ++entry) {
        const std::string variable(*entry);
        bool replaced = false;
        // The "=" is part of the comparison, so replacing A leaves a variable AB alone.
        for (const auto& [name, value] : environment) replaced |= variable.rfind(name + "=", 0) == 0;
        if (!replaced) variables.push_back(variable);
    }
    for (const auto& [name, value] : environment) variables.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (std::string& variable : variables) envp.push_back(variable.data());
    envp.push_back(nullptr);
    // On failure pid_ is -1, which makes Kill do nothing and Wait return -1 at once.
    if (posix_spawn(&pid_, path.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    input_ = in[1];
    output_ = out[0];
}

// Closing the input lets a program that reads it finish. One still running at the single check
// that follows is killed, and the second Wait reaps it.
Program::~Program() {
    CloseInput();
    if (Wait(std::chrono::milliseconds(0)) == -1) {
        Kill();
        Wait();
    }
    if (output_ >= 0) ::close(output_);
}

// Reads into pending_ until it holds a newline, and keeps what follows for the next call. If
// "a\nb" arrives and the output ends, the calls return "a", then "b", then nothing. When the bound
// passes, a partial line stays in pending_.
std::optional<std::string> Program::ReadLine(std::chrono::milliseconds bound) {
    const auto deadline = Clock::now() + bound;
    for (;;) {
        const std::size_t end = pending_.find('\n');
        if (end != std::string::npos) {
            std::string line = pending_.substr(0, end);
            pending_.erase(0, end + 1);
            return line;
        }
        pollfd entry{output_, POLLIN, 0};
        if (output_ < 0 || ::poll(&entry, 1, remaining_ms(deadline)) != 1) return std::nullopt;
        char buffer[512];
        const ssize_t got = ::read(output_, buffer, sizeof(buffer));
        if (got <= 0) {
            if (pending_.empty()) return std::nullopt;
            return std::exchange(pending_, {});
        }
        pending_.append(buffer, static_cast<std::size_t>(got));
    }
}

// Each line gets its newline back, including a last one that had none: "a\nb" becomes "a\nb\n".
std::string Program::ReadAll(std::chrono::milliseconds bound) {
    const auto deadline = Clock::now() + bound;
    std::string all;
    while (auto line = ReadLine(std::chrono::milliseconds(remaining_ms(deadline)))) all += *line + "\n";
    return all;
}

void Program::CloseInput() {
    if (input_ >= 0) ::close(input_);
    // Makes a second call harmless; the destructor calls this again after RunToEnd has, and the
    // number could by then belong to another descriptor.
    input_ = -1;
}

int Program::Wait(std::chrono::milliseconds bound) {
    // A child can be reaped only once, so later calls answer from the stored status.
    if (status_ != -1 || pid_ <= 0) return status_;
    const auto deadline = Clock::now() + bound;
    for (;;) {
        int status = 0;
        const pid_t done = ::waitpid(pid_, &status, WNOHANG);
        if (done == pid_) {
            // An end by signal is reported as 128 plus its number, so SIGKILL, 9, gives 137.
            status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            return status_;
        }
        if (done < 0 || Clock::now() >= deadline) return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

void Program::Kill() {
    // Once the child is reaped, its process number may be given to another process, so no signal
    // is sent then.
    if (pid_ > 0 && status_ == -1) ::kill(pid_, SIGKILL);
}

Ran RunToEnd(const std::string& path, const std::vector<std::string>& arguments,
        const std::vector<std::pair<std::string, std::string>>& environment) {
    Program program(path, arguments, environment);
    program.CloseInput();
    Ran ran;
    // Read before waiting: a program that fills the pipe blocks until someone reads, and would not
    // end.
    ran.output = program.ReadAll();
    ran.status = program.Wait();
    return ran;
}

std::string SelfPath() {
    char path[4096] = {};
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof(path) - 1);
    return length > 0 ? std::string(path, static_cast<std::size_t>(length)) : std::string();
}

MachineRoot::MachineRoot() {
    std::string pattern = (std::filesystem::temp_directory_path() / "quor-ostran-XXXXXX").string();
    // mkdtemp writes the chosen name into pattern. On failure path_ stays empty, and the
    // destructor then removes nothing.
    if (!::mkdtemp(pattern.data())) return;
    path_ = pattern;
    ::setenv("QUOR_ROOT", path_.c_str(), 1);
    for (const char* library : {QUOR_DORVIK, QUOR_EVENT_MANAGER}) RunToEnd(QUOR_REGSVR, {library});
    set_text(HKEY_LOCAL_MACHINE, "SOFTWARE\\QUOR\\Shell\\1.0", "ConfigPath", "C:\\Config");
    // The set-up's power budget file of the portable platform.
    set_text(HKEY_LOCAL_MACHINE, "SOFTWARE\\QUOR\\Hardware Access\\1.0", "ConfigPath", "C:\\Quor\\Hardware\\");
    std::error_code ignored;
    std::filesystem::create_directories(path_ / "C" / "Quor" / "Hardware", ignored);
    std::filesystem::copy_file(std::filesystem::path(QUOR_DATA_DIR) / "ModuleMinPower.xml", path_ / "C" / "Quor" / "Hardware" / "ModuleMinPower.xml",
                               ignored);
}

MachineRoot::~MachineRoot() {
    StopService();
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
}

HRESULT RegisterService() {
    const Ran ran = RunToEnd(QUOR_OSTRAN, {"-Service"});
    return static_cast<HRESULT>(ran.status);
}

DWORD ServiceState() {
    const ServiceHandle service = open_service();
    SERVICE_STATUS status{};
    // 0 is none of the service states, which start at SERVICE_STOPPED, 1.
    if (!service || !QueryServiceStatus(service.get(), &status)) return 0;
    return status.dwCurrentState;
}

bool SendStopControl() {
    const ServiceHandle service = open_service();
    SERVICE_STATUS status{};
    return service && ControlService(service.get(), SERVICE_CONTROL_STOP, &status);
}

// Works in two phases under one deadline: it asks for the stop until the service reports stopped,
// then watches its process until that is gone. A service that isn't registered, or is stopped at
// the first query, counts as success.
bool StopService() {
    const ServiceHandle service = open_service();
    if (!service) return true;
    const auto deadline = Clock::now() + kBound;
    std::optional<pid_t> process;
    while (Clock::now() < deadline) {
        SERVICE_STATUS status{};
        if (!QueryServiceStatus(service.get(), &status)) return false;
        if (status.dwCurrentState == SERVICE_STOPPED) break;
        // Noted once, while the service has not yet reported stopped.
        if (!process) process = service_process();
        // A service still starting takes no control yet: asked again.
        if (status.dwCurrentState != SERVICE_STOP_PENDING) ControlService(service.get(), SERVICE_CONTROL_STOP, &status);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // It writes its last lines after reporting stopped: the process must be
    // gone before its root is.
    while (process && *process > 0 && Clock::now() < deadline) {
        // Signal 0 delivers nothing and only tests whether the process exists; ESRCH says that it
        // doesn't.
        if (::kill(*process, 0) != 0 && errno == ESRCH) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return !process || Clock::now() < deadline;
}

HRESULT CreateKeldrin(IKeldrin4** keldrin) {
    // The local server context puts the object in the service's process, so calls on it cross a
    // process boundary.
    return CoCreateInstance(CLSID_Keldrin, nullptr, CLSCTX_LOCAL_SERVER, IKeldrin4::iid,
                            reinterpret_cast<void**>(keldrin));
}

std::vector<LONG> ModuleHandles(IKeldrin* keldrin) {
    SAFEARRAY* modules = nullptr;
    if (FAILED(keldrin->GetModuleList(&modules))) return {};
    return quor::com::take_longs(modules);
}

}  // namespace ostran_testing
