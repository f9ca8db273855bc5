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
// by this user only) and names the file, never its content. Exit codes: 0
// done, 1 bad command line, 2 remote access could not start or be set.
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "platform/com/activation.h"
#include "platform/com/bstr.h"
#include "platform/com/format_message.h"
#include "platform/com/marshal.h"
#include "platform/com/remote_access.h"
#include "platform/win/machine_root.h"
#include "platform/win/registry.h"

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

int usage() {
    std::fprintf(stderr, "usage: quor-surrogate [--configure on|off [--address ADDRESS] [--port PORT]]\n");
    return 1;
}

bool set_value(HKEY key, const char* name, DWORD type, const void* data, DWORD size) {
    return RegSetValueExA(key, name, 0, type, static_cast<const BYTE*>(data), size) == ERROR_SUCCESS;
}

// A new secret file, unless one is there.
bool make_secret_file(const std::filesystem::path& path) {
    std::error_code error;
    if (std::filesystem::exists(path, error)) return true;
    std::filesystem::create_directories(path.parent_path(), error);
    unsigned char bytes[32];
    if (::getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) return false;
    std::string text;
    for (unsigned char byte : bytes) {
        static constexpr char kDigits[] = "0123456789abcdef";
        text += kDigits[byte >> 4];
        text += kDigits[byte & 15];
    }
    const mode_t previous = ::umask(077);
    std::ofstream(path, std::ios::trunc) << text << '\n';
    ::umask(previous);
    std::memset(bytes, 0, sizeof bytes);
    return ::chmod(path.c_str(), 0600) == 0;
}

int configure(int argc, char** argv) {
    const bool on = std::strcmp(argv[2], "on") == 0;
    if (!on && std::strcmp(argv[2], "off") != 0) return usage();
    std::string address;
    DWORD port = 0;
    bool port_given = false;
    for (int i = 3; i < argc; i += 2) {
        if (i + 1 >= argc) return usage();
        if (std::strcmp(argv[i], "--address") == 0) {
            address = argv[i + 1];
        } else if (std::strcmp(argv[i], "--port") == 0) {
            const char* text = argv[i + 1];
            const auto [end, failed] = std::from_chars(text, text + std::strlen(text), port);
            if (failed != std::errc() || *end != '\0' || port > 65535) return usage();
            port_given = true;
        } else {
            return usage();
        }
    }
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, kSettingsKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
        return 2;
    const DWORD enabled = on ? 1 : 0;
    bool written = set_value(key, "Enabled", REG_DWORD, &enabled, sizeof enabled);
    if (!address.empty())
        written = written && set_value(key, "Address", REG_SZ, address.c_str(), static_cast<DWORD>(address.size() + 1));
    if (port_given) written = written && set_value(key, "Port", REG_DWORD, &port, sizeof port);
    RegCloseKey(key);
    if (!written) return 2;
    if (on) {
        const auto path = quor::win::map_path(quor::com::remote_access_settings().secret_file);
        if (!path || !make_secret_file(*path)) {
            std::fprintf(stderr, "quor-surrogate: the secret file could not be made\n");
            return 2;
        }
        std::printf("remote access on; the shared secret is in %s\n", path->c_str());
    } else {
        std::printf("remote access off\n");
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 3 && std::strcmp(argv[1], "--configure") == 0) return configure(argc, argv);
    if (argc != 1) return usage();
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
            std::fprintf(stderr, "quor-surrogate: remote access could not start (0x%08X) %s\n",
                         static_cast<unsigned>(started), error_text(started).c_str());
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
