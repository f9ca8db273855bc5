/*
 * Implements Win32 services and event logging on POSIX processes, files and signals. A service's
 * configuration lives in registry keys; its run state lives in a lock file, whose flock says
 * whether it runs, and a status file with its last report. start_service takes the lock, spawns
 * the program with the lock and a pipe as inherited descriptors, and waits for one byte that
 * run_dispatcher writes in the new process. A stop goes as SIGTERM to the reported pid, through a
 * pipe in the dispatcher, to the registered handler. The A and W entry points at the end convert
 * their text and share one implementation.
 */
#include "platform/win/service.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "platform/win/clock.h"
#include "platform/win/file_io.h"
#include "platform/win/handle.h"
#include "platform/win/machine_root.h"
#include "platform/win/reg_key.h"
#include "platform/win/text.h"

extern char** environ;

namespace quor::win {
namespace {

namespace fs = std::filesystem;

// Ends in a backslash because key_path appends the service name directly.
constexpr const char* kServicesKey = "SYSTEM\\CurrentControlSet\\Services\\";
// Counted in UTF-16 units by valid_name, not in UTF-8 bytes.
constexpr std::size_t kMaxServiceName = 256;
// Past this bound start_service kills the program and fails with ERROR_SERVICE_REQUEST_TIMEOUT.
constexpr auto kStartBound = std::chrono::seconds(30);
// More strings than this make report_event fail; a single string longer than kMaxEventString is
// cut instead.
constexpr std::size_t kMaxEventStrings = 256;
constexpr std::size_t kMaxEventString = 31839;  // UTF-16 units
// Bounds the scan in dispatch, so a table without its null end entry is read for at most 64
// entries.
constexpr std::size_t kMaxTableEntries = 64;

// What the manager hands to a service it starts: the service's name, and
// the descriptors of its lock and of the pipe that learns of its start.
constexpr const char* kNameVariable = "QUOR_SERVICE_NAME";
constexpr const char* kLockVariable = "QUOR_SERVICE_LOCK_FD";
constexpr const char* kReadyVariable = "QUOR_SERVICE_READY_FD";
// The two descriptors follow directly on standard input, output and error, which lets spawn close
// everything from kChildReadyFd + 1 upwards in the child. Moving one of them means revisiting that
// call.
constexpr int kChildLockFd = 3;
constexpr int kChildReadyFd = 4;

BOOL fail(DWORD error) {
    SetLastError(error);
    return FALSE;
}
SC_HANDLE fail_handle(DWORD error) {
    SetLastError(error);
    return nullptr;
}

// Folds ASCII letters alone and ignores the locale, so the bytes of a multi-byte UTF-8 character
// stay as they are. Names that differ in the case of such a character count as different in
// same_name and file_stem.
char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool same_name(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return ascii_lower(x) == ascii_lower(y); });
}

// ---- names and files ----

bool valid_name(const char* name) {
    // Null is refused here, so callers can pass an API argument or the result of getenv unchecked.
    if (name == nullptr || *name == '\0') return false;
    const std::string_view text(name);
    // The limit holds for the converted text: 256 letters of two UTF-8 bytes each make 512 bytes
    // but 256 units, and pass.
    if (to_utf16(text).size() > kMaxServiceName) return false;
    // A backslash would make key_path point at a subkey of some other service instead of a key
    // directly under kServicesKey, so separators are refused together with control characters.
    return std::none_of(text.begin(), text.end(), [](char c) {
        return c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
    });
}

std::string key_path(std::string_view name) { return kServicesKey + std::string(name); }

// The result of mkdir is not looked at: the folder usually exists already, and if it could not be
// made, opening or writing a file in it fails and reports the error. mkdir makes one level, so
// run_folder() has to exist.
fs::path services_folder() {
    fs::path folder = run_folder() / "services";
    ::mkdir(folder.c_str(), 0700);
    return folder;
}

// A file name that stands for the service name in any case.
std::string file_stem(std::string_view name) {
    // Letters are lowered and other characters outside the short list become a percent sign and
    // two hex digits: "My Svc" gives "my%20svc". The percent sign is itself escaped, as %25, so
    // two names that differ in more than ASCII case never share a file.
    std::string stem;
    for (char c : name) {
        const char lower = ascii_lower(c);
        if ((lower >= 'a' && lower <= 'z') || (lower >= '0' && lower <= '9') || lower == '-' || lower == '_' ||
            lower == '.') {
            stem += lower;
        } else {
            // Four bytes hold the percent sign, two digits and the ending zero. The cast keeps a
            // byte such as 0xC3 from being sign-extended, which would print more than two digits.
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", static_cast<unsigned char>(c));
            stem += escaped;
        }
    }
    return stem;
}

// The lock has a file of its own, apart from the status file. started_service compares the inode
// at this path with the inherited descriptor, so the file must not be replaced while a service is
// starting.
fs::path lock_path(std::string_view name) { return services_folder() / (file_stem(name) + ".lock"); }
fs::path status_path(std::string_view name) { return services_folder() / (file_stem(name) + ".status"); }

// ---- what a service reports ----

struct Reported {
    // The default is a stopped service with no error, which current_status uses as its starting
    // point. A pid of 0 means that no process has reported yet, and readers test for a pid above 0
    // before they use it.
    SERVICE_STATUS status{SERVICE_WIN32_OWN_PROCESS, SERVICE_STOPPED, 0, 0, 0, 0, 0};
    long pid = 0;
};

// Ties a key in the status file to a member of SERVICE_STATUS. The writer and the reader both walk
// kFields, so a new entry there is saved and loaded without further code.
struct Field {
    const char* key;
    DWORD SERVICE_STATUS::*member;
};
// dwServiceType is left out: current_status fills it in. A key missing from a file leaves the
// member at its default, and an unknown key is skipped.
constexpr Field kFields[] = {
    {"state", &SERVICE_STATUS::dwCurrentState},  {"accepted", &SERVICE_STATUS::dwControlsAccepted},
    {"exit", &SERVICE_STATUS::dwWin32ExitCode},  {"specific", &SERVICE_STATUS::dwServiceSpecificExitCode},
    {"checkpoint", &SERVICE_STATUS::dwCheckPoint}, {"wait_hint", &SERVICE_STATUS::dwWaitHint},
};

// Writes one "key=value" line for the pid and one for each entry of kFields, with decimal values;
// a running service has "state=4". The error is returned rather than set as the last error, since
// start_service ignores it in one place and passes it on in another.
DWORD write_reported(std::string_view name, const Reported& reported) {
    std::string text = "pid=" + std::to_string(reported.pid) + "\n";
    for (const auto& field : kFields) text += field.key + ("=" + std::to_string(reported.status.*field.member)) + "\n";
    const int error = io::write_atomically(status_path(name), text);
    return error == 0 ? ERROR_SUCCESS : io::error_from_errno(error);
}

// The last report, or nothing when there is none or it cannot be read.
std::optional<Reported> read_reported(std::string_view name) {
    auto file = io::read_file(status_path(name), 4096);
    if (file.error != 0) return std::nullopt;
    Reported reported;
    std::string_view text(file.bytes);
    while (!text.empty()) {
        // A last line without a newline is still taken: find gives npos, which min turns into the
        // text's size. The second min keeps the removal from going one past the end in that case.
        const std::size_t end = std::min(text.find('\n'), text.size());
        const std::string_view line = text.substr(0, end);
        text.remove_prefix(std::min(end + 1, text.size()));
        const std::size_t equals = line.find('=');
        // One malformed line discards the whole report, so callers never see a mix of read and
        // default values.
        if (equals == std::string_view::npos) return std::nullopt;
        const std::string_view key = line.substr(0, equals), value = line.substr(equals + 1);
        // The number must fill the whole value. "4x" stops before the end and fails, an empty
        // value fails, and so does a number too large for the target type.
        auto parse = [&](auto& out) {
            auto [stop, error] = std::from_chars(value.data(), value.data() + value.size(), out);
            return error == std::errc() && stop == value.data() + value.size();
        };
        bool ok = true;
        if (key == "pid") ok = parse(reported.pid);
        for (const auto& field : kFields)
            if (key == field.key) ok = parse(reported.status.*field.member);
        if (!ok) return std::nullopt;
    }
    return reported;
}

// Whether a process holds the service's lock: it runs, or is being started.
bool is_running(std::string_view name) {
    // Opened without O_CREAT, so asking about a service that was never started creates nothing and
    // answers false.
    const int fd = ::open(lock_path(name).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    // The probe asks for a shared lock, so two probes at the same time do not take each other for
    // a running service. Just EWOULDBLOCK counts as held; other errors read as not running.
    // Closing the descriptor drops a lock that the probe obtained.
    const bool held = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return held;
}

// The lock outranks the report. With the lock held, the report is passed on, or start pending if
// it cannot be read. With the lock free the state is stopped: a final report of stopped supplies
// the exit codes, a report of any other state means the process died and gives
// ERROR_PROCESS_ABORTED, and no report leaves the codes at 0.
SERVICE_STATUS current_status(std::string_view name) {
    const bool running = is_running(name);  // first: once it is false, the report is final
    const auto reported = read_reported(name);
    SERVICE_STATUS status = Reported{}.status;
    if (running) {
        if (reported) status = reported->status;
        else status.dwCurrentState = SERVICE_START_PENDING;
    } else if (reported && reported->status.dwCurrentState == SERVICE_STOPPED) {
        status.dwWin32ExitCode = reported->status.dwWin32ExitCode;
        status.dwServiceSpecificExitCode = reported->status.dwServiceSpecificExitCode;
    } else if (reported) {
        status.dwWin32ExitCode = ERROR_PROCESS_ABORTED;  // it ended without saying so
    }
    status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
    return status;
}

// ---- handles ----

class ManagerObject final : public KernelObject {
public:
    explicit ManagerObject(DWORD a) : access(a) {}
    const DWORD access;
};

// Holds the service's name and not an open registry key, so calls that need the key open it anew
// and notice when the service has been deleted through another handle.
class ServiceObject final : public KernelObject {
public:
    ServiceObject(std::string n, DWORD a) : name(std::move(n)), access(a) {}
    const std::string name;
    const DWORD access;
    // Belongs to this handle, not to the service: it is set when the deletion went through this
    // handle or found the key already gone. Atomic because threads may share the handle.
    std::atomic<bool> deleted{false};
};

// The access checks test specific bits, so MAXIMUM_ALLOWED is widened here, when the handle is
// made, to the full set of rights.
DWORD normalised(DWORD access, DWORD all) { return (access & MAXIMUM_ALLOWED) ? all : access; }

// Every bit of `needed` must have been granted when the handle was opened. On success `error` is
// 0; otherwise the result is null and `error` says why. The shared pointer keeps the object alive
// for the caller even if another thread closes the handle meanwhile.
std::shared_ptr<ManagerObject> manager_of(SC_HANDLE handle, DWORD needed, DWORD& error) {
    auto manager = handle_cast<ManagerObject>(reinterpret_cast<HANDLE>(handle));
    error = !manager ? ERROR_INVALID_HANDLE : (manager->access & needed) != needed ? ERROR_ACCESS_DENIED : 0;
    return error == 0 ? manager : nullptr;
}

// The counterpart of manager_of for services. A manager handle passed here fails the cast and
// gives ERROR_INVALID_HANDLE.
std::shared_ptr<ServiceObject> service_of(SC_HANDLE handle, DWORD needed, DWORD& error) {
    auto service = handle_cast<ServiceObject>(reinterpret_cast<HANDLE>(handle));
    error = !service ? ERROR_INVALID_HANDLE : (service->access & needed) != needed ? ERROR_ACCESS_DENIED : 0;
    return error == 0 ? service : nullptr;
}

SC_HANDLE new_service_handle(std::string name, DWORD access) {
    return reinterpret_cast<SC_HANDLE>(
        add_handle(std::make_shared<ServiceObject>(std::move(name), normalised(access, SERVICE_ALL_ACCESS))));
}

// ---- registry values ----

LONG set_value(HKEY key, const char* name, DWORD type, std::string_view bytes) {
    return RegSetValueExA(key, name, 0, type, reinterpret_cast<const BYTE*>(bytes.data()),
                          static_cast<DWORD>(bytes.size()));
}
// The ending zero is part of the stored size, as registry strings require. It is added to a copy
// because a string_view need not be followed by one.
LONG set_text(HKEY key, const char* name, std::string_view text, DWORD type = REG_SZ) {
    return set_value(key, name, type, std::string(text) + '\0');
}
LONG set_dword(HKEY key, const char* name, DWORD value) {
    return set_value(key, name, REG_DWORD, std::string_view(reinterpret_cast<const char*>(&value), sizeof value));
}

// Asks for the type and size first, then for the data. If the value grows between the two calls
// the second one fails and nothing is returned. A REG_EXPAND_SZ value comes back with its
// variables unexpanded.
std::optional<std::string> read_text(HKEY key, const char* name) {
    DWORD type = 0, size = 0;
    if (RegQueryValueExA(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
        (type != REG_SZ && type != REG_EXPAND_SZ))
        return std::nullopt;
    std::string text(size, '\0');
    if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(text.data()), &size) != ERROR_SUCCESS)
        return std::nullopt;
    // A stored string may lack its ending zero or have several. find gives npos when there is
    // none, so min then picks the size actually read; otherwise the text is cut at the first zero.
    text.resize(std::min<std::size_t>(size, text.find('\0')));
    return text;
}

std::optional<DWORD> read_dword(HKEY key, const char* name) {
    DWORD type = 0, value = 0, size = sizeof value;
    if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) != ERROR_SUCCESS ||
        type != REG_DWORD || size != sizeof value)
        return std::nullopt;
    return value;
}

// A missing key is reported as ERROR_SERVICE_DOES_NOT_EXIST. change_description depends on this:
// the ERROR_FILE_NOT_FOUND it forgives can then come from a missing Description value and not from
// a missing service. `key` is attached, and so closes the handle later, on success alone.
LONG open_service_key(std::string_view name, REGSAM access, CRegKey& key) {
    HKEY raw = nullptr;
    LONG error = RegOpenKeyExA(HKEY_LOCAL_MACHINE, key_path(name).c_str(), 0, access, &raw);
    if (error == ERROR_SUCCESS) key.Attach(raw);
    return error == static_cast<LONG>(ERROR_FILE_NOT_FOUND) ? static_cast<LONG>(ERROR_SERVICE_DOES_NOT_EXIST) : error;
}

// ---- installing ----

struct ServiceConfig {
    const char* name;
    const char* display_name;
    DWORD access;
    DWORD type;
    DWORD start;
    DWORD error_control;
    const char* binary_path;
    std::optional<std::string> dependencies;  // names each ended by a zero
    const char* account;
};

LONG write_config(HKEY key, const ServiceConfig& config) {
    const char* display = config.display_name != nullptr && *config.display_name ? config.display_name : config.name;
    const char* account = config.account != nullptr && *config.account ? config.account : "LocalSystem";
    LONG error = ERROR_SUCCESS;
    // Keeps the first error. The argument is evaluated before the lambda runs, so the later values
    // are still written after one has failed; create_service removes the whole key then.
    const auto step = [&](LONG result) {
        if (error == ERROR_SUCCESS) error = result;
    };
    step(set_dword(key, "Type", config.type));
    step(set_dword(key, "Start", config.start));
    step(set_dword(key, "ErrorControl", config.error_control));
    step(set_text(key, "ImagePath", config.binary_path, REG_EXPAND_SZ));
    step(set_text(key, "DisplayName", display));
    step(set_text(key, "ObjectName", account));
    // A REG_MULTI_SZ ends with an extra zero after the last name's own. Dependencies a and b
    // arrive as "a", zero, "b", zero, and one more zero is added here. Without dependencies the
    // value is not written at all.
    if (config.dependencies && !config.dependencies->empty())
        step(set_value(key, "DependOnService", REG_MULTI_SZ, *config.dependencies + '\0'));
    return error;
}

SC_HANDLE create_service(SC_HANDLE manager, const ServiceConfig& config) {
    DWORD error = 0;
    if (!manager_of(manager, SC_MANAGER_CREATE_SERVICE, error)) return fail_handle(error);
    if (!valid_name(config.name)) return fail_handle(ERROR_INVALID_NAME);
    // The interactive flag is masked for the check alone; the registry gets config.type with the
    // flag still in it.
    const DWORD process_type = config.type & ~SERVICE_INTERACTIVE_PROCESS;
    // Exactly one of the two process types must be set, so drivers and combinations are refused.
    // The start type runs from SERVICE_AUTO_START (2) to SERVICE_DISABLED (4), which leaves out
    // boot and system start.
    if ((process_type != SERVICE_WIN32_OWN_PROCESS && process_type != SERVICE_WIN32_SHARE_PROCESS) ||
        config.start < SERVICE_AUTO_START || config.start > SERVICE_DISABLED ||
        config.error_control > SERVICE_ERROR_CRITICAL || config.binary_path == nullptr || *config.binary_path == '\0')
        return fail_handle(ERROR_INVALID_PARAMETER);
    HKEY raw = nullptr;
    DWORD disposition = 0;
    LONG result = RegCreateKeyExA(HKEY_LOCAL_MACHINE, key_path(config.name).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                                  nullptr, &raw, &disposition);
    if (result != ERROR_SUCCESS) return fail_handle(static_cast<DWORD>(result));
    CRegKey key(raw);
    // RegCreateKeyExA also opens a key that exists, and the disposition tells the two cases apart.
    // This test has to come before write_config, or creating a service twice would overwrite the
    // first one's configuration.
    if (disposition != REG_CREATED_NEW_KEY) return fail_handle(ERROR_SERVICE_EXISTS);
    if ((result = write_config(key, config)) != ERROR_SUCCESS) {
        // A half-written key would look like an installed service. This call created the key, so
        // removing the tree loses nobody's data; the open key is closed first.
        key.Close();
        RegDeleteTreeA(HKEY_LOCAL_MACHINE, key_path(config.name).c_str());
        return fail_handle(static_cast<DWORD>(result));
    }
    return new_service_handle(config.name, config.access);
}

SC_HANDLE open_service(SC_HANDLE manager, const char* name, DWORD access) {
    DWORD error = 0;
    if (!manager_of(manager, SC_MANAGER_CONNECT, error)) return fail_handle(error);
    if (!valid_name(name)) return fail_handle(ERROR_INVALID_NAME);
    CRegKey key;
    // Opening the key proves that the service exists. The key closes again on return, since the
    // new handle carries the name alone.
    if (LONG result = open_service_key(name, KEY_READ, key)) return fail_handle(static_cast<DWORD>(result));
    return new_service_handle(name, access);
}

BOOL change_description(SC_HANDLE handle, DWORD level, bool has_info, const std::optional<std::string>& text) {
    DWORD error = 0;
    auto service = service_of(handle, SERVICE_CHANGE_CONFIG, error);
    if (!service) return fail(error);
    if (level != SERVICE_CONFIG_DESCRIPTION) return fail(ERROR_INVALID_LEVEL);
    if (!has_info) return fail(ERROR_INVALID_PARAMETER);
    // A null text inside a given structure means leave the description alone, which succeeds
    // without touching the registry. An empty text removes the value further down, and other text
    // replaces it.
    if (!text) return TRUE;
    CRegKey key;
    LONG result = open_service_key(service->name, KEY_ALL_ACCESS, key);
    if (result == ERROR_SUCCESS) result = text->empty() ? RegDeleteValueA(key, "Description") : set_text(key, "Description", *text);
    if (result == static_cast<LONG>(ERROR_FILE_NOT_FOUND)) result = ERROR_SUCCESS;  // no description to remove
    return result == ERROR_SUCCESS ? TRUE : fail(static_cast<DWORD>(result));
}

// ---- starting ----

// The words of a command line; "..." holds spaces.
std::vector<std::string> split_command_line(std::string_view text) {
    // A quote switches quoting on or off and is dropped, and a backslash is an ordinary character.
    // The line "C:\Program Files\a.exe" -k x, with its quotes, gives three words; without them the
    // program would be C:\Program. A pair of quotes with nothing inside gives an empty word, and
    // an unclosed quote runs to the end of the text.
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && text[i] == ' ') ++i;
        if (i == text.size()) break;
        std::string word;
        bool quoted = false;
        for (; i < text.size() && (quoted || text[i] != ' '); ++i) {
            if (text[i] == '"') quoted = !quoted;
            else word += text[i];
        }
        words.push_back(std::move(word));
    }
    return words;
}

std::optional<fs::path> program_path(const std::string& word, DWORD& error) {
    // Accepts an absolute host path, or a drive path that map_path translates. "svc.exe" and
    // "C:svc.exe" match neither form and fail with ERROR_BAD_PATHNAME. stat follows links, so a
    // link to a regular file is accepted while a folder is not.
    std::optional<fs::path> path;
    if (!word.empty() && word[0] == '/') path = fs::path(word);
    else if (word.size() >= 3 && word[1] == ':' && (word[2] == '\\' || word[2] == '/')) path = map_path(word);
    if (!path) {
        error = ERROR_BAD_PATHNAME;  // never looked up through the search path
        return std::nullopt;
    }
    struct stat st {};
    if (::stat(path->c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        error = ERROR_FILE_NOT_FOUND;
        return std::nullopt;
    }
    return path;
}

// Owns one descriptor and closes it at the end of its scope; -1 stands for none, so the result of
// a failed open can be stored directly. Copying is disabled because two owners would close the
// same number twice.
class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() { reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    void reset(int fd = -1) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }

private:
    int fd_;
};

// Starts the program in a session of its own, handing over the lock and the
// write end of the start pipe as descriptors 3 and 4. `process` becomes a
// descriptor of the program itself (a pidfd), taken before anything can
// reap it: a signal through it reaches this program or nobody, never one
// that took its id over once it was reaped.
// Where started services write their standard output and error.
fs::path service_output_path() {
    // An error in making the folder is ignored here. If the log cannot be opened, the file action
    // in spawn fails and the start reports it.
    const fs::path folder = machine_root() / "logs";
    std::error_code ignored;
    fs::create_directories(folder, ignored);
    return folder / "services.log";
}

// Returns the pid, or -1 with `error` set. The caller keeps its own lock and pipe descriptors and
// has to close them itself. `words` must not be empty, because its first entry is replaced by the
// resolved path.
pid_t spawn(const fs::path& program, const std::vector<std::string>& words, const std::string& name, int lock_fd,
            int ready_fd, Fd& process, DWORD& error) {
    // Copies above 3 and 4, so that moving them there never meets them.
    Fd lock_copy(::fcntl(lock_fd, F_DUPFD_CLOEXEC, 10)), ready_copy(::fcntl(ready_fd, F_DUPFD_CLOEXEC, 10));
    std::vector<std::string> environment;
    // Variables left over from a manager above this process are dropped, so a service that starts
    // another one does not hand on its own name and descriptors. The count of 13 is the length of
    // the prefix.
    for (char** entry = environ; *entry != nullptr; ++entry)
        if (std::strncmp(*entry, "QUOR_SERVICE_", 13) != 0) environment.emplace_back(*entry);
    environment.push_back(std::string(kNameVariable) + "=" + name);
    environment.push_back(std::string(kLockVariable) + "=" + std::to_string(kChildLockFd));
    environment.push_back(std::string(kReadyVariable) + "=" + std::to_string(kChildReadyFd));
    std::vector<std::string> arguments = words;
    arguments[0] = program.string();
    // The pointers lead into the strings themselves, so `arguments` and `environment` must stay
    // unchanged until posix_spawn has returned.
    auto pointers = [](std::vector<std::string>& texts) {
        std::vector<char*> out;
        for (auto& text : texts) out.push_back(text.data());
        out.push_back(nullptr);
        return out;
    };
    std::vector<char*> argv = pointers(arguments), envp = pointers(environment);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // A duplicate refers to the same open file, and flock belongs to that open file. The child
    // therefore holds the starter's lock without taking it, with no gap in between. The duplicates
    // at 3 and 4 also lose close-on-exec, which is why they survive into the program.
    posix_spawn_file_actions_adddup2(&actions, lock_copy.get(), kChildLockFd);
    posix_spawn_file_actions_adddup2(&actions, ready_copy.get(), kChildReadyFd);
    // A service has no console: it must not hold the starter's terminal or
    // pipe open (a pipeline would wait for it), so its output goes to the
    // machine root's service log.
    const std::string output = service_output_path().string();
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_APPEND | O_CREAT, 0644);
    // File actions run in the order they were added, so descriptor 1 already leads to the log when
    // it is copied to 2.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    // Nothing else of the starter's: a descriptor opened without
    // close-on-exec would stay open in the service for as long as it runs.
    posix_spawn_file_actions_addclosefrom_np(&actions, kChildReadyFd + 1);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    // Blocked and ignored signals are inherited across exec. An empty mask and default actions
    // make sure that the SIGTERM sent by control_service reaches the program whatever the starter
    // had set up.
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    // The mask and the default set above take effect only with their flags. The new session
    // detaches the service from the starter's terminal.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = -1;
    const int result = lock_copy.get() < 0 || ready_copy.get() < 0
                           ? errno
                           : ::posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), envp.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (result != 0) {
        error = io::error_from_errno(result);
        return -1;
    }
    process.reset(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
    if (process.get() < 0) {
        // Without a pidfd start_service could not end a program that hangs, so the start is given
        // up. The program is reaped here because the background thread does not exist yet.
        error = io::error_from_errno(errno);
        ::kill(pid, SIGKILL);  // not reaped yet: still ours
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        return -1;
    }
    // Reaped in the background, by this thread alone: the service outlives
    // nobody's wait.
    std::thread([pid] {
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return pid;
}

// True once the started program reports from its dispatcher; false when it
// ends first or the bound passes.
bool wait_for_dispatcher(int fd) {
    // The time left is worked out again on each pass, so a poll interrupted by signals does not
    // lengthen the wait. The steady clock keeps changes of the system time out of it.
    const auto deadline = std::chrono::steady_clock::now() + kStartBound;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd entry{fd, POLLIN, 0};
        const int ready = ::poll(&entry, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return false;
        char byte = 0;
        // One byte is the 'R' from run_dispatcher. A read of 0 means that the write end closed
        // without it, because the program ended or gave up its descriptor first.
        return ::read(fd, &byte, 1) == 1;
    }
}

// Configuration and program are checked before the lock is taken, so those failures leave the last
// report untouched. From the lock on, the order is fixed: pending report, spawn, closing the
// starter's copies, then the wait. TRUE means that the dispatcher runs, not that the service has
// reported itself running.
BOOL start_service(SC_HANDLE handle) {
    DWORD error = 0;
    auto service = service_of(handle, SERVICE_START, error);
    if (!service) return fail(error);
    if (service->deleted) return fail(ERROR_SERVICE_MARKED_FOR_DELETE);
    CRegKey key;
    if (LONG result = open_service_key(service->name, KEY_READ, key)) return fail(static_cast<DWORD>(result));
    // A missing or unreadable Start value counts as start on demand.
    if (read_dword(key, "Start").value_or(SERVICE_DEMAND_START) == SERVICE_DISABLED) return fail(ERROR_SERVICE_DISABLED);
    const auto image = read_text(key, "ImagePath");
    const auto words = split_command_line(image.value_or(""));
    if (words.empty()) return fail(ERROR_PATH_NOT_FOUND);
    const auto program = program_path(words[0], error);
    if (!program) return fail(error);

    Fd lock(::open(lock_path(service->name).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    if (lock.get() < 0) return fail(io::error_from_errno(errno));
    // Decides between two starters: the lock is taken without waiting, and whoever comes second
    // gets ERROR_SERVICE_ALREADY_RUNNING. The same answer comes while an earlier run still holds
    // the lock, even if it has reported stopped.
    if (::flock(lock.get(), LOCK_EX | LOCK_NB) != 0)
        return fail(errno == EWOULDBLOCK ? ERROR_SERVICE_ALREADY_RUNNING : io::error_from_errno(errno));
    // Replaces the report of the previous run. Without this a query during the start would find
    // the lock held and pass on the old stopped state. The pid stays 0 until the program writes
    // its own report, so no stop is sent to an old process.
    Reported pending;
    pending.status.dwCurrentState = SERVICE_START_PENDING;
    if (DWORD written = write_reported(service->name, pending)) return fail(written);
    int pipe_fds[2];
    if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return fail(io::error_from_errno(errno));
    Fd ready_read(pipe_fds[0]), ready_write(pipe_fds[1]);
    Fd process;
    const pid_t pid = spawn(*program, words, service->name, lock.get(), ready_write.get(), process, error);
    // The starter's own write end must close before the wait. As long as it stayed open, the death
    // of the program would not end the pipe, and the wait would last the full 30 seconds.
    ready_write.reset();
    if (pid < 0) {
        // The default state is stopped, so later queries show the reason for the failure as the
        // exit code. The lock is still held here, which keeps another start from writing at the
        // same time.
        Reported failed;
        failed.status.dwWin32ExitCode = error;
        write_reported(service->name, failed);
        return fail(error);
    }
    lock.reset();  // the service holds it now
    if (wait_for_dispatcher(ready_read.get())) return TRUE;
    // A program that never reached the dispatcher holds the lock until it has
    // ended; end it here, so the service reads as stopped once this returns.
    // The reaper thread alone reaps it; here its descriptor says when it ended.
    ::syscall(SYS_pidfd_send_signal, process.get(), SIGKILL, nullptr, 0);
    for (pollfd ended{process.get(), POLLIN, 0}; ::poll(&ended, 1, -1) < 0 && errno == EINTR;) {
    }
    // If the program wrote nothing further, the report still says start pending. With the lock
    // free, current_status turns that into stopped with ERROR_PROCESS_ABORTED.
    return fail(ERROR_SERVICE_REQUEST_TIMEOUT);
}

// ---- controlling and removing ----

BOOL control_service(SC_HANDLE handle, DWORD control, LPSERVICE_STATUS out) {
    if (out == nullptr) return fail(ERROR_INVALID_PARAMETER);
    // Stop and interrogate are the supported controls, each with the access right it needs. A
    // value of 0 marks any other control, which is refused before the handle is examined.
    const DWORD needed = control == SERVICE_CONTROL_STOP          ? SERVICE_STOP
                         : control == SERVICE_CONTROL_INTERROGATE ? SERVICE_INTERROGATE
                                                                  : 0;
    if (needed == 0) return fail(ERROR_INVALID_SERVICE_CONTROL);
    DWORD error = 0;
    auto service = service_of(handle, needed, error);
    if (!service) return fail(error);
    if (!is_running(service->name)) return fail(ERROR_SERVICE_NOT_ACTIVE);
    *out = current_status(service->name);
    if (control == SERVICE_CONTROL_INTERROGATE) return TRUE;
    // Read again for the pid, which current_status does not return.
    const auto reported = read_reported(service->name);
    const DWORD state = out->dwCurrentState;
    // A pid of 0 or below must never reach kill, where it addresses whole groups of processes. A
    // service that is starting, stopping or stopped, or that does not accept stops, is refused;
    // `out` has been filled by then, so the caller can see the state that caused it.
    if (!reported || reported->pid <= 0 || state == SERVICE_START_PENDING || state == SERVICE_STOP_PENDING ||
        state == SERVICE_STOPPED || !(out->dwControlsAccepted & SERVICE_ACCEPT_STOP))
        return fail(ERROR_SERVICE_CANNOT_ACCEPT_CTRL);
    // The pid is the service's own report, and its lock says it still runs.
    if (::kill(static_cast<pid_t>(reported->pid), SIGTERM) != 0) return fail(ERROR_SERVICE_NOT_ACTIVE);
    // Success means that the signal was sent. `out` holds the state from before the stop, so a
    // caller has to query again to see the service end.
    return TRUE;
}

BOOL delete_service(SC_HANDLE handle) {
    DWORD error = 0;
    auto service = service_of(handle, DELETE, error);
    if (!service) return fail(error);
    // The exchange lets one of two simultaneous calls on the same handle go on; the other sees the
    // flag already set.
    if (service->deleted.exchange(true)) return fail(ERROR_SERVICE_MARKED_FOR_DELETE);
    const LONG result = RegDeleteTreeA(HKEY_LOCAL_MACHINE, key_path(service->name).c_str());
    // The key is gone, so the service was deleted through another handle. The flag stays set,
    // unlike after other errors, where it is cleared to allow another attempt.
    if (result == static_cast<LONG>(ERROR_FILE_NOT_FOUND)) return fail(ERROR_SERVICE_MARKED_FOR_DELETE);
    if (result != ERROR_SUCCESS) {
        service->deleted = false;
        return fail(static_cast<DWORD>(result));
    }
    // A service that still runs keeps its files: its status is read through them by handles that
    // remain open, and its held lock is what marks it as running.
    if (!is_running(service->name)) {
        ::unlink(status_path(service->name).c_str());
        ::unlink(lock_path(service->name).c_str());
    }
    return TRUE;
}

// ---- the dispatcher, in the service's program ----

struct Dispatcher {
    // Guards the fields below. It is not recursive, and SetServiceStatus takes it, so it must be
    // released before a control handler is called.
    std::mutex lock;
    // True from the start of run_dispatcher until its cleanup. Registering a handler or setting
    // the status outside that span fails.
    bool active = false;
    std::string name;
    LPHANDLER_FUNCTION handler = nullptr;
    LPHANDLER_FUNCTION_EX handler_ex = nullptr;
    LPVOID context = nullptr;
    bool stop_waiting = false;  // a stop came before any handler
    // The write end of the dispatcher's pipe, for register_handler. At -1 a wake does nothing.
    int wake_write = -1;
};
Dispatcher& dispatcher() {
    // Never deleted, so threads of the service that still run while the process exits do not meet
    // a destroyed mutex.
    static auto* instance = new Dispatcher;
    return *instance;
}
// A copy of the pipe's write end for the signal handler, which cannot take the dispatcher's mutex:
// the interrupted thread might be holding it.
std::atomic<int> g_signal_fd{-1};

// A process runs one service at a time, so the address of the single dispatcher serves as its
// status handle, and SetServiceStatus merely compares it.
SERVICE_STATUS_HANDLE status_token() { return reinterpret_cast<SERVICE_STATUS_HANDLE>(&dispatcher()); }

// Sends one letter as the reason: 't' for a stop signal, 'h' for a newly registered handler, 'q'
// for the end of the service's main function, and 'R' on the start pipe.
void wake(int fd, char why) {
    if (fd >= 0) {
        [[maybe_unused]] auto written = ::write(fd, &why, 1);
    }
}

// Runs inside a signal, so it does no more than write to the pipe; the control handler is called
// later, on the dispatcher's thread. errno is restored because the interrupted code may be about
// to read its own.
extern "C" void on_terminate(int) {
    const int saved = errno;
    wake(g_signal_fd.load(), 't');
    errno = saved;
}

std::optional<int> descriptor(const char* variable) {
    const char* text = std::getenv(variable);
    int fd = -1;
    if (text == nullptr || std::from_chars(text, text + std::strlen(text), fd).ec != std::errc() || fd < 0)
        return std::nullopt;
    return fd;
}

// The service this process was started as: the named lock must be the one
// it holds on the descriptor the manager handed over.
std::optional<std::string> started_service(int& lock_fd, int& ready_fd) {
    const char* name = std::getenv(kNameVariable);
    const auto lock = descriptor(kLockVariable), ready = descriptor(kReadyVariable);
    if (!valid_name(name) || !lock || !ready) return std::nullopt;
    struct stat held {}, expected {};
    // Equal device and inode numbers show that the descriptor is this service's lock file. Locking
    // again succeeds on the open file that already holds the lock and fails if another one holds
    // it, so environment variables alone do not make a process the service. A program run by hand
    // normally has none of them and is refused earlier.
    if (::fstat(*lock, &held) != 0 || ::stat(lock_path(name).c_str(), &expected) != 0 ||
        held.st_dev != expected.st_dev || held.st_ino != expected.st_ino || ::flock(*lock, LOCK_EX | LOCK_NB) != 0)
        return std::nullopt;
    lock_fd = *lock;
    ready_fd = *ready;
    return std::string(name);
}

// Calls the control handler with SERVICE_CONTROL_STOP for a stop that has
// come (`arrived`) or waited for a handler.
void deliver_stop(bool arrived) {
    // Called with true for 't' and false for 'h'. A stop that comes before any handler stays in
    // stop_waiting until the 'h' of the registration brings it here again; several early stops
    // merge into one call.
    auto& d = dispatcher();
    std::unique_lock guard(d.lock);
    if (arrived) d.stop_waiting = true;
    const auto handler = d.handler;
    const auto handler_ex = d.handler_ex;
    const auto context = d.context;
    if (!d.stop_waiting || (handler == nullptr && handler_ex == nullptr)) return;
    d.stop_waiting = false;
    // The handler typically calls SetServiceStatus, which locks the same mutex, so holding it here
    // would deadlock. The copies taken above stay consistent even if another handler is registered
    // meanwhile.
    guard.unlock();
    if (handler_ex != nullptr) handler_ex(SERVICE_CONTROL_STOP, 0, nullptr, context);
    else handler(SERVICE_CONTROL_STOP);
}

// Runs entry `run_main` of the table on its own thread and serves controls
// here until it returns.
BOOL run_dispatcher(const std::vector<std::string>& names, const std::function<void(std::size_t, const std::string&)>& run_main) {
    // Blocks until the service's main function returns. Startup follows a fixed order: verify the
    // inherited lock, set up the pipe, install the signal handler, report the pid, and tell the
    // starter last, so that a stop sent as soon as StartService returns finds everything in place.
    if (names.empty()) return fail(ERROR_INVALID_PARAMETER);
    int lock_fd = -1, ready_fd = -1;
    const auto name = started_service(lock_fd, ready_fd);
    if (!name) return fail(ERROR_FAILED_SERVICE_CONTROLLER_CONNECT);
    auto& d = dispatcher();
    int wake_fds[2];
    {
        std::lock_guard guard(d.lock);
        if (d.active) return fail(ERROR_SERVICE_ALREADY_RUNNING);
        // Non-blocking for both ends: the signal handler must not hang on a full pipe, and the
        // read in the loop must return when poll was interrupted and nothing is there.
        if (::pipe2(wake_fds, O_CLOEXEC | O_NONBLOCK) != 0) return fail(io::error_from_errno(errno));
        d.active = true;
        d.name = *name;
        d.wake_write = wake_fds[1];
    }
    // Programs this service starts must not hold its lock.
    ::fcntl(lock_fd, F_SETFD, FD_CLOEXEC);
    // Set before the handler is installed, so the first SIGTERM already finds the pipe.
    g_signal_fd = wake_fds[1];
    struct sigaction action {}, previous {};
    action.sa_handler = on_terminate;
    sigemptyset(&action.sa_mask);
    // Lets many blocking calls in the service's own threads resume after a stop signal instead of
    // failing with EINTR.
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, &previous);

    Reported starting;
    // Written before the ready byte, so a caller whose StartService has just returned can already
    // query the process id.
    starting.pid = ::getpid();
    starting.status.dwCurrentState = SERVICE_START_PENDING;
    write_reported(*name, starting);
    wake(ready_fd, 'R');
    ::close(ready_fd);

    // The first entry is the fallback when no name matches, so a service installed under another
    // name than its table gives still runs. If several entries match, the last one is taken.
    std::size_t entry = 0;
    for (std::size_t i = 0; i < names.size(); ++i)
        if (same_name(names[i], *name)) entry = i;
    // The lambda refers to locals of this function, which is sound because the thread is joined
    // before they go out of scope.
    std::thread main_thread([&] {
        run_main(entry, *name);
        wake(wake_fds[1], 'q');
    });
    // The loop ends on 'q', when the main function has returned, and not on a report of stopped.
    // Bytes are handled in order, so a 't' ahead of the 'q' in the same read is still delivered.
    // After an interrupted poll the read may give -1, and the inner loop then does nothing.
    for (bool done = false; !done;) {
        pollfd poll_entry{wake_fds[0], POLLIN, 0};
        if (::poll(&poll_entry, 1, -1) < 0 && errno != EINTR) break;
        char why[16];
        const ssize_t count = ::read(wake_fds[0], why, sizeof why);
        for (ssize_t i = 0; i < count; ++i) {
            if (why[i] == 't' || why[i] == 'h') deliver_stop(why[i] == 't');
            if (why[i] == 'q') done = true;
        }
    }
    main_thread.join();

    ::sigaction(SIGTERM, &previous, nullptr);
    // Teardown mirrors the setup: the old signal action comes back first, then both copies of the
    // write end are withdrawn, and the pipe closes last. Closing it earlier could let a late wake
    // write to a descriptor number reused for something else.
    g_signal_fd = -1;
    {
        std::lock_guard guard(d.lock);
        d.active = d.stop_waiting = false;
        d.name.clear();
        d.handler = nullptr;
        d.handler_ex = nullptr;
        d.context = nullptr;
        d.wake_write = -1;
    }
    ::close(wake_fds[0]);
    ::close(wake_fds[1]);
    ::close(lock_fd);  // to the manager, the service has stopped
    return TRUE;
}

SERVICE_STATUS_HANDLE register_handler(const char* name, LPHANDLER_FUNCTION handler, LPHANDLER_FUNCTION_EX handler_ex,
                                       LPVOID context) {
    // The name is checked for null and otherwise ignored, as the process runs one service. One of
    // the two handler pointers is null in each call, and a new registration replaces the earlier
    // one completely.
    auto& d = dispatcher();
    std::lock_guard guard(d.lock);
    if (name == nullptr || !d.active || (handler == nullptr && handler_ex == nullptr)) {
        SetLastError(name == nullptr ? ERROR_INVALID_NAME : d.active ? ERROR_INVALID_PARAMETER : ERROR_SERVICE_DOES_NOT_EXIST);
        return nullptr;
    }
    d.handler = handler;
    d.handler_ex = handler_ex;
    d.context = context;
    // A stop may have arrived before this handler. The wake makes the dispatcher's thread look
    // again, so the stop is delivered there and not inside this call, which still holds the lock.
    wake(d.wake_write, 'h');
    return status_token();
}

// ---- event log ----

class EventSource final : public KernelObject {
public:
    explicit EventSource(std::string s) : source(std::move(s)) {}
    // Already sanitized by register_source, so report_event can put it into a line unchanged.
    const std::string source;
};

// Tabs separate fields and newlines separate events in the log, so a text must contain neither:
// "disk", newline, "full" becomes "disk full". Bytes from 0x80 up are kept, which leaves UTF-8
// text whole.
std::string sanitized(std::string_view text) {
    std::string out(text);
    for (auto& c : out)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
    return out;
}

// Null for a value that is not exactly one of the listed types, which report_event turns into
// ERROR_INVALID_PARAMETER.
const char* type_name(WORD type) {
    struct Name {
        WORD type;
        const char* name;
    };
    static constexpr Name kNames[] = {
        {EVENTLOG_SUCCESS, "SUCCESS"},         {EVENTLOG_ERROR_TYPE, "ERROR"},
        {EVENTLOG_WARNING_TYPE, "WARNING"},    {EVENTLOG_INFORMATION_TYPE, "INFORMATION"},
        {EVENTLOG_AUDIT_SUCCESS, "AUDIT_SUCCESS"}, {EVENTLOG_AUDIT_FAILURE, "AUDIT_FAILURE"},
    };
    for (const auto& entry : kNames)
        if (entry.type == type) return entry.name;
    return nullptr;
}

std::string utc_timestamp() {
    SYSTEMTIME now{};
    GetSystemTime(&now);
    char text[64];  // room for any WORD values, though a SYSTEMTIME never needs it
    std::snprintf(text, sizeof text, "%04u-%02u-%02uT%02u:%02u:%02u.%03uZ", now.wYear, now.wMonth, now.wDay, now.wHour,
                  now.wMinute, now.wSecond, now.wMilliseconds);
    return text;
}

// Null or an empty server name means this machine; another name is refused. The source itself need
// not be registered anywhere.
HANDLE register_source(const char* server, const char* source) {
    if (server != nullptr && *server != '\0') {
        SetLastError(RPC_S_SERVER_UNAVAILABLE);
        return nullptr;
    }
    if (source == nullptr || *source == '\0') {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return add_handle(std::make_shared<EventSource>(sanitized(source)));
}

// The size the event log file may reach before it is begun anew: the
// MaxSize of the application log, in bytes.
constexpr DWORD kDefaultEventLogSize = 16u << 20;
constexpr char kEventLogKey[] = "SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application";

// Read for each event, so a changed MaxSize applies from the next one. A missing key, a value of
// another type, or 0 gives the default of 16 MiB.
std::uint64_t event_log_bound() {
    HKEY raw = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kEventLogKey, 0, KEY_READ, &raw) != ERROR_SUCCESS) return kDefaultEventLogSize;
    CRegKey key(raw);
    const DWORD size = read_dword(key, "MaxSize").value_or(0);
    return size ? size : kDefaultEventLogSize;
}

// The event log opened for appending `size` bytes, under its lock (held
// until `log` closes). A file that would pass the bound becomes the
// previous file, eventlog.1.txt (the one before it goes), and a new one is
// begun; a writer that finds the file renamed under it opens the new one.
bool open_event_log(const fs::path& folder, std::size_t size, Fd& log) {
    const fs::path path = folder / "eventlog.txt";
    const std::uint64_t bound = event_log_bound();
    for (;;) {
        // On a further pass reset closes the file opened before, which also releases its lock.
        log.reset(::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644));
        if (log.get() < 0 || ::flock(log.get(), LOCK_EX) != 0) return false;
        struct stat opened {};
        struct stat named {};
        if (::fstat(log.get(), &opened) != 0) return false;
        if (::stat(path.c_str(), &named) != 0 || named.st_ino != opened.st_ino || named.st_dev != opened.st_dev)
            continue;  // begun anew meanwhile
        // With a bound of 100, a file of 80 bytes takes a line of 20, while one of 90 is renamed
        // first. An empty file is accepted whatever the line's size; otherwise a line above the
        // bound would rename new files forever.
        if (opened.st_size == 0 || static_cast<std::uint64_t>(opened.st_size) + size <= bound) return true;
        // If the rename fails, the event goes into the oversized file instead of being lost. If it
        // succeeds, the next pass creates the new file, and writers waiting for the old lock
        // notice the changed inode.
        if (::rename(path.c_str(), (folder / "eventlog.1.txt").c_str()) != 0) return true;  // one file, then
    }
}

BOOL report_event(HANDLE handle, WORD type, WORD category, DWORD id, const std::vector<std::u16string>& strings) {
    auto source = handle_cast<EventSource>(handle);
    if (!source) return fail(ERROR_INVALID_HANDLE);
    const char* kind = type_name(type);
    if (kind == nullptr || strings.size() > kMaxEventStrings) return fail(ERROR_INVALID_PARAMETER);
    // The fields are time, type, source, category, id and then the strings, parted by tabs. The
    // cut of a string is made in UTF-16 units, before the conversion to UTF-8.
    std::string line = utc_timestamp() + "\t" + kind + "\t" + source->source + "\tcategory=" +
                       std::to_string(category) + "\tid=" + std::to_string(id);
    for (const auto& text : strings) line += "\t" + sanitized(to_utf8(std::u16string_view(text).substr(0, kMaxEventString)));
    line += "\n";
    const fs::path folder = machine_root() / "logs";
    ::mkdir(folder.c_str(), 0755);
    Fd log;
    if (!open_event_log(folder, line.size(), log)) return fail(io::error_from_errno(errno));
    // One write per line: lines of several processes never mix.
    if (::write(log.get(), line.data(), line.size()) != static_cast<ssize_t>(line.size()))
        return fail(io::error_from_errno(errno));
    return TRUE;
}

// A null array gives no strings whatever the count says. In the narrow form a null entry becomes
// an empty string, so the strings after it keep their positions in the line.
template <class Char>
std::vector<std::u16string> event_strings(WORD count, const Char* const* strings) {
    std::vector<std::u16string> out;
    for (WORD i = 0; strings != nullptr && i < count; ++i) {
        if constexpr (std::is_same_v<Char, char>) out.push_back(strings[i] != nullptr ? to_utf16(strings[i]) : u"");
        else out.emplace_back(wide_view(strings[i]));
    }
    return out;
}

// ---- the two string forms ----

// A zero-ended list of zero-ended names, as UTF-8 names each ended by a zero.
std::optional<std::string> name_list(LPCSTR list) {
    // Null means that no list was given, while an empty list gives an empty string; write_config
    // stores nothing for either. The size limit is tested between names, so it stops the walk
    // through a list that lacks its end, and the result can pass 65536 by part of one name.
    if (list == nullptr) return std::nullopt;
    std::string out;
    for (std::size_t i = 0; list[i] != '\0' && out.size() < 65536;) {
        const std::string_view name(list + i);
        out.append(name).push_back('\0');
        i += name.size() + 1;
    }
    return out;
}
std::optional<std::string> name_list(LPCWSTR list) {
    if (list == nullptr) return std::nullopt;
    std::string out;
    for (std::size_t i = 0; list[i] != u'\0' && out.size() < 65536;) {
        const std::u16string_view name(list + i);
        // `out` grows in UTF-8 bytes, but the position in the list advances in UTF-16 units, so
        // the step uses the length of the original name.
        out.append(to_utf8(name)).push_back('\0');
        i += name.size() + 1;
    }
    return out;
}

}  // namespace
}  // namespace quor::win

using namespace quor::win;

namespace {

SC_HANDLE open_manager(const char* machine, DWORD access) {
    if (machine != nullptr && *machine != '\0') return fail_handle(RPC_S_SERVER_UNAVAILABLE);
    return reinterpret_cast<SC_HANDLE>(add_handle(std::make_shared<ManagerObject>(normalised(access, SC_MANAGER_ALL_ACCESS))));
}

// The table type selects the character type. decltype does not evaluate its operand, so naming the
// member before the null check reads nothing.
template <class Entry>
BOOL dispatch(const Entry* table) {
    using Char = std::remove_pointer_t<decltype(table->lpServiceName)>;
    if (table == nullptr) return fail(ERROR_INVALID_PARAMETER);
    std::vector<std::string> names;
    for (std::size_t i = 0; i < kMaxTableEntries && table[i].lpServiceName != nullptr; ++i) {
        // A missing procedure in any scanned entry refuses the whole table before the service
        // reports to its starter.
        if (table[i].lpServiceProc == nullptr) return fail(ERROR_INVALID_PARAMETER);
        if constexpr (std::is_same_v<Char, char>) names.emplace_back(table[i].lpServiceName);
        else names.push_back(to_utf8(wide_view(table[i].lpServiceName)));
    }
    // Names were added in table order, so the index chosen by run_dispatcher also fits `table`.
    // The table must stay valid until the dispatcher returns.
    return run_dispatcher(names, [table](std::size_t entry, const std::string& name) {
        std::basic_string<Char> argument;
        if constexpr (std::is_same_v<Char, char>) argument = name;
        else argument = to_utf16(name);
        // The main function receives the name the service was started as, which can differ from
        // the table's. It points into a local string that lives for the whole call.
        Char* argv[] = {argument.data(), nullptr};
        table[entry].lpServiceProc(1, argv);
    });
}

}  // namespace

// The temporary Utf8Arg lives until the end of the full expression, so its pointer is valid
// throughout the call. The wide wrappers below rely on the same rule.
SC_HANDLE OpenSCManagerW(LPCWSTR machine, LPCWSTR, DWORD access) { return open_manager(Utf8Arg(machine).get(), access); }
SC_HANDLE OpenSCManagerA(LPCSTR machine, LPCSTR, DWORD access) { return open_manager(machine, access); }

SC_HANDLE CreateServiceW(SC_HANDLE manager, LPCWSTR name, LPCWSTR display_name, DWORD access, DWORD service_type,
                         DWORD start_type, DWORD error_control, LPCWSTR binary_path, LPCWSTR, LPDWORD tag_id,
                         LPCWSTR dependencies, LPCWSTR account, LPCWSTR) {
    // Cleared before any check, so the caller finds 0 there after a failure too.
    if (tag_id != nullptr) *tag_id = 0;
    // Named locals, because ServiceConfig borrows their pointers until create_service has
    // finished.
    const Utf8Arg name8(name), display8(display_name), binary8(binary_path), account8(account);
    return create_service(manager, {name8.get(), display8.get(), access, service_type, start_type, error_control,
                                    binary8.get(), name_list(dependencies), account8.get()});
}
SC_HANDLE CreateServiceA(SC_HANDLE manager, LPCSTR name, LPCSTR display_name, DWORD access, DWORD service_type,
                         DWORD start_type, DWORD error_control, LPCSTR binary_path, LPCSTR, LPDWORD tag_id,
                         LPCSTR dependencies, LPCSTR account, LPCSTR) {
    if (tag_id != nullptr) *tag_id = 0;
    return create_service(manager, {name, display_name, access, service_type, start_type, error_control, binary_path,
                                    name_list(dependencies), account});
}

SC_HANDLE OpenServiceW(SC_HANDLE manager, LPCWSTR name, DWORD access) {
    return open_service(manager, Utf8Arg(name).get(), access);
}
SC_HANDLE OpenServiceA(SC_HANDLE manager, LPCSTR name, DWORD access) { return open_service(manager, name, access); }

BOOL ChangeServiceConfig2W(SC_HANDLE service, DWORD info_level, LPVOID info) {
    const auto* description = static_cast<const SERVICE_DESCRIPTIONW*>(info);
    std::optional<std::string> text;
    // The optional keeps a null description, which changes nothing, apart from an empty one, which
    // removes the stored text.
    if (description != nullptr && description->lpDescription != nullptr) text = to_utf8(wide_view(description->lpDescription));
    return change_description(service, info_level, info != nullptr, text);
}
BOOL ChangeServiceConfig2A(SC_HANDLE service, DWORD info_level, LPVOID info) {
    const auto* description = static_cast<const SERVICE_DESCRIPTIONA*>(info);
    std::optional<std::string> text;
    if (description != nullptr && description->lpDescription != nullptr) text = description->lpDescription;
    return change_description(service, info_level, info != nullptr, text);
}

BOOL QueryServiceStatus(SC_HANDLE handle, LPSERVICE_STATUS status) {
    DWORD error = 0;
    auto service = service_of(handle, SERVICE_QUERY_STATUS, error);
    if (!service) return fail(error);
    if (status == nullptr) return fail(ERROR_INVALID_PARAMETER);
    *status = current_status(service->name);
    return TRUE;
}

BOOL QueryServiceStatusEx(SC_HANDLE handle, SC_STATUS_TYPE info_level, LPBYTE buffer, DWORD size, LPDWORD needed) {
    if (needed == nullptr || info_level != SC_STATUS_PROCESS_INFO) return fail(ERROR_INVALID_PARAMETER);
    *needed = sizeof(SERVICE_STATUS_PROCESS);
    // The needed size has been stored by now, so a first call with a null buffer learns it from
    // this failure. The size is tested before the handle.
    if (buffer == nullptr || size < sizeof(SERVICE_STATUS_PROCESS)) return fail(ERROR_INSUFFICIENT_BUFFER);
    DWORD error = 0;
    auto service = service_of(handle, SERVICE_QUERY_STATUS, error);
    if (!service) return fail(error);
    const SERVICE_STATUS status = current_status(service->name);
    const auto reported = read_reported(service->name);
    SERVICE_STATUS_PROCESS full{status, 0, 0};
    // The pid is given only while the service is not stopped: after its end the number in the
    // report may belong to another process.
    if (status.dwCurrentState != SERVICE_STOPPED && reported && reported->pid > 0)
        full.dwProcessId = static_cast<DWORD>(reported->pid);
    // Copied bytewise because the caller's byte buffer need not be aligned for the structure.
    std::memcpy(buffer, &full, sizeof full);
    return TRUE;
}

BOOL StartServiceW(SC_HANDLE service, DWORD, LPCWSTR*) { return start_service(service); }
BOOL StartServiceA(SC_HANDLE service, DWORD, LPCSTR*) { return start_service(service); }

BOOL ControlService(SC_HANDLE service, DWORD control, LPSERVICE_STATUS status) {
    return control_service(service, control, status);
}

BOOL DeleteService(SC_HANDLE service) { return delete_service(service); }

BOOL CloseServiceHandle(SC_HANDLE handle) {
    const auto raw = reinterpret_cast<HANDLE>(handle);
    // The kind is checked first, so this call does not close a file or another handle of the same
    // table. Closing a service handle leaves the service itself running.
    if (!handle_cast<ManagerObject>(raw) && !handle_cast<ServiceObject>(raw)) return fail(ERROR_INVALID_HANDLE);
    return remove_handle(raw) ? TRUE : fail(ERROR_INVALID_HANDLE);
}

BOOL StartServiceCtrlDispatcherW(const SERVICE_TABLE_ENTRYW* table) { return dispatch(table); }
BOOL StartServiceCtrlDispatcherA(const SERVICE_TABLE_ENTRYA* table) { return dispatch(table); }

SERVICE_STATUS_HANDLE RegisterServiceCtrlHandlerW(LPCWSTR name, LPHANDLER_FUNCTION handler) {
    return register_handler(Utf8Arg(name).get(), handler, nullptr, nullptr);
}
SERVICE_STATUS_HANDLE RegisterServiceCtrlHandlerA(LPCSTR name, LPHANDLER_FUNCTION handler) {
    return register_handler(name, handler, nullptr, nullptr);
}
SERVICE_STATUS_HANDLE RegisterServiceCtrlHandlerExW(LPCWSTR name, LPHANDLER_FUNCTION_EX handler, LPVOID context) {
    return register_handler(Utf8Arg(name).get(), nullptr, handler, context);
}
SERVICE_STATUS_HANDLE RegisterServiceCtrlHandlerExA(LPCSTR name, LPHANDLER_FUNCTION_EX handler, LPVOID context) {
    return register_handler(name, nullptr, handler, context);
}

BOOL SetServiceStatus(SERVICE_STATUS_HANDLE handle, LPSERVICE_STATUS status) {
    auto& d = dispatcher();
    std::string name;
    {
        // The name is copied under the lock and the file is written after its release, so slow
        // file access does not hold up the dispatcher or a registration.
        std::lock_guard guard(d.lock);
        if (handle != status_token() || !d.active) return fail(ERROR_INVALID_HANDLE);
        name = d.name;
    }
    // The valid states run without gaps from SERVICE_STOPPED (1) to SERVICE_PAUSED (7), so two
    // comparisons cover them.
    if (status == nullptr || status->dwCurrentState < SERVICE_STOPPED || status->dwCurrentState > SERVICE_PAUSED)
        return fail(ERROR_INVALID_DATA);
    Reported reported;
    reported.status = *status;
    // The pid is always that of the calling process, because control_service sends its signal
    // there. A report of stopped does not free the lock; a new start has to wait until the
    // dispatcher lets go of it or the process ends.
    reported.pid = ::getpid();
    const DWORD error = write_reported(name, reported);
    return error == ERROR_SUCCESS ? TRUE : fail(error);
}

HANDLE RegisterEventSourceW(LPCWSTR server, LPCWSTR source) {
    return register_source(Utf8Arg(server).get(), Utf8Arg(source).get());
}
HANDLE RegisterEventSourceA(LPCSTR server, LPCSTR source) { return register_source(server, source); }

BOOL ReportEventW(HANDLE source, WORD type, WORD category, DWORD event_id, PVOID, WORD string_count, DWORD,
                  LPCWSTR* strings, LPVOID) {
    // A null array is accepted together with a count of 0 alone.
    if (strings == nullptr && string_count != 0) return fail(ERROR_INVALID_PARAMETER);
    return report_event(source, type, category, event_id, event_strings(string_count, strings));
}
BOOL ReportEventA(HANDLE source, WORD type, WORD category, DWORD event_id, PVOID, WORD string_count, DWORD,
                  LPCSTR* strings, LPVOID) {
    if (strings == nullptr && string_count != 0) return fail(ERROR_INVALID_PARAMETER);
    return report_event(source, type, category, event_id, event_strings(string_count, strings));
}

BOOL DeregisterEventSource(HANDLE source) {
    // The cast keeps handles of other kinds from being removed here. remove_handle can still fail
    // if another thread closed the same handle in between.
    if (!handle_cast<EventSource>(source) || !remove_handle(source)) return fail(ERROR_INVALID_HANDLE);
    return TRUE;
}
