// quor-surrogate: hosts in-process classes for remote clients.
//
//   quor-surrogate
//   quor-surrogate --configure on|off [--address ADDRESS] [--port PORT]
//
// Serves remote access as the machine's settings say (remote_access.h):
// when it is off, says so and ends with 0; else it prints
// "listening on <address>:<port>" and serves until SIGINT or SIGTERM (port
// 0 takes any free port). The classes it hosts reach the objects of the
// installation's other processes through the shared running object table.
//
// --configure writes the settings; turning remote access on also makes the
// secret file when there is none (32 random bytes in hexadecimal, readable
// by this user only, written to a temporary file and renamed) and names the
// file, never its content. A secret file that fails the checks of remote
// access is reported by name and reason and replaced. Exit codes: 0 done,
// 2 bad command line or remote access could not start or be set (said on
// standard error; a damaged registry says which file, what is wrong and
// where it is kept).
#include <signal.h>
#include <unistd.h>
#include <sys/random.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/com/activation.h"
#include "platform/com/bstr.h"
#include "platform/com/format_message.h"
#include "platform/com/marshal.h"
#include "platform/com/remote_access.h"
#include "platform/com/tls_link.h"
#include "platform/win/damaged_files.h"
#include "platform/win/machine_root.h"
#include "platform/win/program_help.h"
#include "platform/win/registry.h"

// After the headers above: it defines LOCK_WRITE, a name of stream.h.
#include <fcntl.h>

namespace {

void block_stop_signals(sigset_t& signals) {
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);  // before any thread starts: only sigwait takes them
}

std::string error_text(HRESULT result) {
    const auto text = quor::com::system_message_text(result);
    return text ? quor::com::to_utf8(*text) : std::string("");
}

constexpr char kSettingsKey[] = "SOFTWARE\\QUOR\\COM\\RemoteAccess";

constexpr quor::win::ProgramHelp kHelp{
    "usage: quor-surrogate [--configure on|off [--address ADDRESS] [--port PORT]]",
    "Hosts the SCPI access object for the clients of other machines (remote access, TLS\n"
    "keyed by the machine's shared secret), as the settings under HKLM\n"
    "SOFTWARE\\QUOR\\COM\\RemoteAccess say, until SIGINT or SIGTERM.\n"
    "  --configure on|off   writes the settings (on also makes the secret file)\n"
    "  --address ADDRESS    the address to listen on (default 127.0.0.1)\n"
    "  --port PORT          the port (default 4135; 0 takes any free port)\n"
    "\n"
    "Example: quor-surrogate --configure on --port 4135 && quor-surrogate"};

// A wrong call: what was wrong, then the usage.
int usage(const std::string& why) { return quor::win::usage_error(kHelp, "quor-surrogate: " + why); }

LONG set_value(HKEY key, const char* name, DWORD type, const void* data, DWORD size) {
    return RegSetValueExA(key, name, 0, type, static_cast<const BYTE*>(data), size);
}

// A new secret, written whole to a temporary file of this user alone and
// renamed over `path`: a writer stopped at any moment leaves the old file or
// the new one, never a part of one.
bool write_secret_file(const std::filesystem::path& path) {
    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    unsigned char bytes[32];
    if (::getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) return false;
    std::string text;
    for (unsigned char byte : bytes) {
        static constexpr char kDigits[] = "0123456789abcdef";
        text += kDigits[byte >> 4];
        text += kDigits[byte & 15];
    }
    text += '\n';
    std::memset(bytes, 0, sizeof bytes);
    const std::filesystem::path temporary = path.string() + ".new";
    ::unlink(temporary.c_str());  // what a stopped writer left
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    bool written = fd >= 0 && ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) &&
                   ::fsync(fd) == 0;
    if (fd >= 0) written = ::close(fd) == 0 && written;
    std::fill(text.begin(), text.end(), '\0');
    written = written && ::rename(temporary.c_str(), path.c_str()) == 0;
    if (!written) {
        ::unlink(temporary.c_str());
        return false;
    }
    const int folder = ::open(path.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    return true;
}

// The secret file, made when there is none. One that fails the checks of
// remote access is reported by name and reason and replaced; the result
// counts only once the file passes them.
bool make_secret_file(const std::filesystem::path& path) {
    std::string secret;
    HRESULT checked = quor::com::read_secret_file(path, &secret);
    std::fill(secret.begin(), secret.end(), '\0');
    if (SUCCEEDED(checked)) return true;
    if (checked != HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND))
        std::fprintf(stderr, "quor-surrogate: the secret file %s cannot be used: %s; a new secret replaces it\n",
                     path.c_str(), quor::com::secret_file_fault(path, checked).c_str());
    if (!write_secret_file(path)) {
        std::fprintf(stderr, "quor-surrogate: the secret file %s could not be written (%s)\n", path.c_str(),
                     std::strerror(errno));
        return false;
    }
    checked = quor::com::read_secret_file(path, &secret);
    std::fill(secret.begin(), secret.end(), '\0');
    if (FAILED(checked)) {
        std::fprintf(stderr, "quor-surrogate: the secret file %s written now cannot be used: %s\n", path.c_str(),
                     quor::com::secret_file_fault(path, checked).c_str());
        return false;
    }
    return true;
}

// A registry step that failed; a damaged registry has said which file and
// why on its own.
int settings_failed(LONG result) {
    std::fprintf(stderr, "quor-surrogate: the remote-access settings could not be written (%ld) %s\n",
                 static_cast<long>(result), error_text(HRESULT_FROM_WIN32(static_cast<DWORD>(result))).c_str());
    return 2;
}

int configure(int argc, char** argv) {
    const bool on = std::strcmp(argv[2], "on") == 0;
    if (!on && std::strcmp(argv[2], "off") != 0) return usage(std::string("--configure takes on or off, not ") + argv[2]);
    std::string address;
    DWORD port = 0;
    bool port_given = false;
    for (int i = 3; i < argc; i += 2) {
        if (i + 1 >= argc) return usage(std::string(argv[i]) + " wants a value after it");
        if (std::strcmp(argv[i], "--address") == 0) {
            address = argv[i + 1];
        } else if (std::strcmp(argv[i], "--port") == 0) {
            const char* text = argv[i + 1];
            const auto [end, failed] = std::from_chars(text, text + std::strlen(text), port);
            if (failed != std::errc() || *end != '\0' || port > 65535)
                return usage(std::string(text) + " is no port: PORT is a number from 0 to 65535");
            port_given = true;
        } else {
            return usage(std::string("--configure takes --address and --port, not ") + argv[i]);
        }
    }
    HKEY key = nullptr;
    if (const LONG created =
            RegCreateKeyExA(HKEY_LOCAL_MACHINE, kSettingsKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr);
        created != ERROR_SUCCESS)
        return settings_failed(created);
    const DWORD enabled = on ? 1 : 0;
    LONG written = set_value(key, "Enabled", REG_DWORD, &enabled, sizeof enabled);
    if (written == ERROR_SUCCESS && !address.empty())
        written = set_value(key, "Address", REG_SZ, address.c_str(), static_cast<DWORD>(address.size() + 1));
    if (written == ERROR_SUCCESS && port_given) written = set_value(key, "Port", REG_DWORD, &port, sizeof port);
    RegCloseKey(key);
    if (written != ERROR_SUCCESS) return settings_failed(written);
    if (on) {
        const auto path = quor::win::map_path(quor::com::remote_access_settings().secret_file);
        if (!path) {
            std::fprintf(stderr, "quor-surrogate: the secret file's name maps to no file of the machine root\n");
            return 2;
        }
        if (!make_secret_file(*path)) return 2;
        std::printf("remote access on; the shared secret is in %s\n", path->c_str());
    } else {
        std::printf("remote access off\n");
    }
    return 0;
}

// Why remote access could not start; a secret file that fails its checks
// is named, with what is wrong with it.
void report_start_failure(const quor::com::RemoteAccessSettings& settings, HRESULT started) {
    const auto path = quor::win::map_path(settings.secret_file);
    std::string secret;
    const HRESULT checked = path ? quor::com::read_secret_file(*path, &secret) : S_OK;
    std::fill(secret.begin(), secret.end(), '\0');
    if (FAILED(checked))
        std::fprintf(stderr, "quor-surrogate: remote access could not start: the secret file %s cannot be used: %s\n",
                     path->c_str(), quor::com::secret_file_fault(*path, checked).c_str());
    else if (started == HRESULT_FROM_WIN32(WSAEADDRINUSE))
        std::fprintf(stderr,
                     "quor-surrogate: remote access could not start: port %u on %s is in use by another program "
                     "(another machine root's surrogate, perhaps); move it with quor-surrogate --configure on "
                     "--port PORT (the value Port of HKLM\\%s) (0x%08X)\n",
                     static_cast<unsigned>(settings.port), settings.address.c_str(), kSettingsKey,
                     static_cast<unsigned>(started));
    else if (started == quor::com::rpc::kTlsUnavailable && !quor::com::rpc::tls_unavailable().empty())
        std::fprintf(stderr, "quor-surrogate: remote access could not start: %s (0x%08X)\n",
                     quor::com::rpc::tls_unavailable().c_str(), static_cast<unsigned>(started));
    else
        std::fprintf(stderr, "quor-surrogate: remote access could not start (0x%08X) %s\n",
                     static_cast<unsigned>(started), error_text(started).c_str());
}

}  // namespace

int main(int argc, char** argv) {
    quor::win::answer_help(argc, argv, kHelp);
    quor::win::report_damage_on_standard_error("quor-surrogate");
    if (argc >= 3 && std::strcmp(argv[1], "--configure") == 0) return configure(argc, argv);
    if (argc != 1)
        return usage(std::strcmp(argv[1], "--address") == 0 || std::strcmp(argv[1], "--port") == 0
                         ? std::string(argv[1]) + " comes after --configure on|off"
                         : std::string("unexpected argument ") + argv[1]);
    sigset_t signals;
    block_stop_signals(signals);
    const quor::com::RemoteAccessSettings settings = quor::com::remote_access_settings();
    if (!settings.enabled) {
        std::printf("quor-surrogate: remote access is off\n");
        return 0;
    }
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    quor::com::share_running_object_table();
    int status = 0;
    {
        quor::com::RemoteAccessServer server;
        if (const HRESULT started = server.Start(settings); FAILED(started)) {
            report_start_failure(settings, started);
            status = 2;
        } else {
            std::printf("listening on %s:%u\n", settings.address.c_str(), static_cast<unsigned>(server.Port()));
            std::fflush(stdout);
            int received = 0;
            sigwait(&signals, &received);
        }
    }
    CoUninitialize();
    return status;
}
