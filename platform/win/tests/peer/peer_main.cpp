// A second process for the tests of platform/win: each command does one
// thing another process would do and reports through its exit code or a
// file the test names.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/win/sync.h"
#include "platform/win/system_info.h"
#include "platform/win/thread.h"

namespace {

using Args = std::vector<std::string>;

// Writes `text` to `path` by rename, so the test never reads half of it.
void report(const std::string& path, const std::string& text) {
    std::string temporary = path + ".tmp";
    std::ofstream(temporary) << text;
    std::rename(temporary.c_str(), path.c_str());
}

int wait_code(DWORD result) {
    switch (result) {
    case WAIT_OBJECT_0: return 0;
    case WAIT_ABANDONED_0: return 1;
    case WAIT_TIMEOUT: return 2;
    default: return 3;
    }
}

// hold-mutex <name> <ready-file>: takes the named mutex, says so, and holds
// it until killed.
int hold_mutex(const Args& args) {
    HANDLE mutex = CreateMutexA(nullptr, FALSE, args[0].c_str());
    if (mutex == nullptr) return 10;
    DWORD result = WaitForSingleObject(mutex, INFINITE);
    report(args[1], std::to_string(result));
    Sleep(INFINITE);
    return 0;
}

// try-mutex <name> <milliseconds>: waits for the named mutex and releases it;
// exits with 0 taken, 1 abandoned, 2 timed out, 3 failed.
int try_mutex(const Args& args) {
    HANDLE mutex = CreateMutexA(nullptr, FALSE, args[0].c_str());
    if (mutex == nullptr) return 10;
    DWORD result = WaitForSingleObject(mutex, static_cast<DWORD>(std::stoul(args[1])));
    if (result == WAIT_OBJECT_0 || result == WAIT_ABANDONED_0) ReleaseMutex(mutex);
    return wait_code(result);
}

int exit_with(const Args& args) { return std::stoi(args[0]); }

// check-env <name> <value>: 0 when the variable has that value.
int check_env(const Args& args) {
    const char* value = std::getenv(args[0].c_str());
    return value != nullptr && args[1] == value ? 0 : 1;
}

int own_group(const Args&) { return ::getpgrp() == ::getpid() ? 0 : 1; }

int sleep_forever(const Args&) {
    Sleep(INFINITE);
    return 0;
}

struct Command {
    const char* name;
    std::size_t arguments;
    std::function<int(const Args&)> run;
};

const Command kCommands[] = {
    {"hold-mutex", 2, hold_mutex}, {"try-mutex", 2, try_mutex},   {"exit", 1, exit_with},
    {"check-env", 2, check_env},   {"own-group", 0, own_group}, {"sleep", 0, sleep_forever},
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 64;
    Args args(argv + 2, argv + argc);
    for (const auto& command : kCommands) {
        if (std::strcmp(argv[1], command.name) == 0 && args.size() == command.arguments) return command.run(args);
    }
    std::fprintf(stderr, "test peer: unknown command %s\n", argv[1]);
    return 64;
}
