/*
 * Runs host programs through posix_spawn and presents each one as a waitable handle. start_process
 * checks its input, spawns, and gives a ProcessObject a watcher thread that blocks until the
 * program ends, records the exit code and then completes the object. GetExitCodeProcess,
 * TerminateProcess and GetProcessId find that object again through the handle, after answering for
 * the calling process themselves. Killing and reaping share one lock, so a signal goes out only
 * while the id still belongs to the program.
 */
#include "platform/win/process.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <optional>

#include "platform/win/posix_error.h"
#include "platform/win/thread.h"
#include "platform/win/winerror.h"

extern char** environ;

namespace quor::win {
namespace {

// Must be owned by a shared_ptr before watch() is called, since the watcher takes its own
// reference through shared_from_this.
class ProcessObject : public CompletionObject, public std::enable_shared_from_this<ProcessObject> {
public:
    explicit ProcessObject(pid_t pid) : pid_(pid) {}

    pid_t pid() const { return pid_; }
    // The stored code counts only once complete() has run, so a caller never sees a result before
    // waiters can.
    DWORD exit_code() const { return completed() ? exit_code_.load() : STILL_ACTIVE; }

    // Watches the program on a thread of its own until it ends.
    bool watch() {
        // The captured reference keeps the object alive when its handles are closed early, so the
        // program is still reaped.
        HANDLE watcher = start_thread("process " + std::to_string(pid_), [self = shared_from_this()] {
            self->reap();
            return DWORD{0};
        });
        if (watcher == nullptr) return false;
        CloseHandle(watcher);
        return true;
    }

    bool terminate(UINT exit_code) {
        std::lock_guard guard(lock_);
        // Until it is reaped the program keeps its id, so the signal cannot
        // reach another program that took the id over.
        if (reaped_) return true;
        if (::kill(pid_, SIGKILL) != 0) return false;
        // Set after the kill but under the same lock that reap() takes, so the code is in place
        // before the status is judged, however fast the program dies.
        terminated_with_ = exit_code;
        return true;
    }

private:
    void reap() {
        siginfo_t info{};
        // WNOWAIT leaves the ended program unreaped and its id taken. The long wait can therefore
        // run without the lock, leaving terminate() free to get in.
        while (::waitid(P_PID, pid_, &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
        }
        {
            std::lock_guard guard(lock_);
            int status = 0;
            pid_t reaped;
            // The program has already ended, so this returns at once and the lock is held only
            // briefly.
            while ((reaped = ::waitpid(pid_, &status, 0)) < 0 && errno == EINTR) {
            }
            // A normal exit comes first: a program that returned 0 just before the kill reports 0,
            // whatever code terminate() was given. A SIGKILL (9) from elsewhere gives 128 + 9 =
            // 137.
            exit_code_ = reaped != pid_       ? static_cast<DWORD>(-1)  // reaped by someone else: unknown
                         : WIFEXITED(status)   ? static_cast<DWORD>(WEXITSTATUS(status))
                         : terminated_with_    ? *terminated_with_
                         : WIFSIGNALED(status) ? static_cast<DWORD>(128 + WTERMSIG(status))
                                               : static_cast<DWORD>(-1);
            reaped_ = true;
        }
        // Comes after the code is stored, so a woken waiter reads the final value.
        complete();
    }

    std::mutex lock_;
    const pid_t pid_;
    bool reaped_ = false;
    std::optional<UINT> terminated_with_;
    // Atomic because exit_code() reads it without taking lock_.
    std::atomic<DWORD> exit_code_{STILL_ACTIVE};
};

// The host takes C strings, so "a\0b" would arrive as "a"; such text is refused rather than cut.
bool passable(const std::string& text) { return text.find('\0') == std::string::npos; }

// With '=' in a name, "A=B" set to "C" would become "A=B=C", which reads as A holding "B=C".
bool valid_variable(const std::pair<std::string, std::string>& variable) {
    const auto& [name, value] = variable;
    return !name.empty() && name.find('=') == std::string::npos && passable(name) && passable(value);
}

// Inherited variables that the options name again are left out, so the program does not see an old
// value beside the new one.
std::vector<std::string> child_environment(const ProcessOptions& options) {
    std::vector<std::string> entries;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        std::string_view text(*entry);
        std::string_view name = text.substr(0, text.find('='));
        bool replaced = false;
        for (const auto& variable : options.environment) replaced = replaced || variable.first == name;
        if (!replaced) entries.emplace_back(text);
    }
    for (const auto& [name, value] : options.environment) entries.push_back(name + "=" + value);
    return entries;
}

// The result points into `texts`, which must stay alive and unchanged while it is used. The
// closing null marks the end of the array for the host.
std::vector<char*> pointers(std::vector<std::string>& texts) {
    std::vector<char*> out;
    for (auto& text : texts) out.push_back(text.data());
    out.push_back(nullptr);
    return out;
}

// Spawns the program; the process id, or the errno of the failure negated.
pid_t spawn(const std::string& program, std::vector<std::string> argv, std::vector<std::string> environment,
            bool own_group) {
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // A clean start: no blocked signals, and signals this process ignores
    // (SIGPIPE, for one) back at their defaults.
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    if (own_group) {
        flags |= POSIX_SPAWN_SETPGROUP;
        // Group 0 means a new group whose number is the program's own id.
        posix_spawnattr_setpgroup(&attributes, 0);
    }
    // Attributes set above take effect only when their flag is given here.
    posix_spawnattr_setflags(&attributes, flags);
    // The program holds the standard three and nothing else of ours: a
    // descriptor some library opened without close-on-exec (a pipe end, a
    // socket) would otherwise keep its peer waiting for an end of file.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    auto argv_pointers = pointers(argv);
    auto environment_pointers = pointers(environment);
    pid_t pid = 0;
    // The error is the return value, not errno. Unlike posix_spawnp, this call does not search
    // PATH.
    int error = ::posix_spawn(&pid, program.c_str(), &actions, &attributes, argv_pointers.data(),
                              environment_pointers.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // Process ids are positive, so the sign tells the two apart: ENOENT (2) comes back as -2, and
    // start_process turns it into ERROR_FILE_NOT_FOUND.
    return error == 0 ? pid : -error;
}

// Sets the last error itself, so callers only have to return their failure value.
std::shared_ptr<ProcessObject> process_of(HANDLE handle) {
    auto process = handle_cast<ProcessObject>(handle);
    if (process == nullptr) SetLastError(ERROR_INVALID_HANDLE);
    return process;
}

}  // namespace

HANDLE start_process(const std::string& program, const std::vector<std::string>& arguments,
                     const ProcessOptions& options, DWORD* process_id) {
    // All input is checked before the spawn, so a refusal leaves no program to undo.
    if (program.empty() || program[0] != '/' || !passable(program)) {
        SetLastError(ERROR_BAD_PATHNAME);
        return nullptr;
    }
    for (const auto& argument : arguments) {
        if (!passable(argument)) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
    }
    for (const auto& variable : options.environment) {
        if (!valid_variable(variable)) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
    }
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    pid_t pid = spawn(program, std::move(argv), child_environment(options), options.own_process_group);
    if (pid < 0) {
        SetLastError(error_from_errno(-pid));
        return nullptr;
    }
    auto process = std::make_shared<ProcessObject>(pid);
    // Without a watcher the program would never be reaped or report its end, so it is killed and
    // reaped here before the failure is returned.
    if (!process->watch()) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    if (process_id != nullptr) *process_id = static_cast<DWORD>(pid);
    return add_handle(process);
}

}  // namespace quor::win

using namespace quor::win;

BOOL GetExitCodeProcess(HANDLE process, LPDWORD exit_code) {
    if (exit_code == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (process == GetCurrentProcess()) {
        *exit_code = STILL_ACTIVE;
        return TRUE;
    }
    auto object = process_of(process);
    if (object == nullptr) return FALSE;
    *exit_code = object->exit_code();
    return TRUE;
}

BOOL TerminateProcess(HANDLE process, UINT exit_code) {
    // Ends at once, without exit handlers or flushing stdio buffers; the parent sees only the low
    // 8 bits, so 256 reads as 0.
    if (process == GetCurrentProcess()) ::_exit(static_cast<int>(exit_code));
    auto object = process_of(process);
    if (object == nullptr) return FALSE;
    if (!object->terminate(exit_code)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    return TRUE;
}

DWORD GetProcessId(HANDLE process) {
    if (process == GetCurrentProcess()) return GetCurrentProcessId();
    auto object = process_of(process);
    // The id is kept in the object and is still given after the program has ended, when the host
    // may have reused it.
    return object == nullptr ? 0 : static_cast<DWORD>(object->pid());
}

namespace quor::win {

std::string describe_process(DWORD process_id) {
    // If the file cannot be opened, the name stays empty and the brackets are left out.
    std::ifstream comm("/proc/" + std::to_string(process_id) + "/comm");
    std::string name;
    std::getline(comm, name);
    return "process " + std::to_string(process_id) + (name.empty() ? "" : " (" + name + ")");
}

}  // namespace quor::win
