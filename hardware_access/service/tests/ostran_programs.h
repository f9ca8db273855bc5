#pragma once
// What the tests and the benchmark of the program Ostran share: a fresh
// machine root with the transport stand-in and the event hub registered and
// a configuration path set, the program registered as a service, and
// programs started with their standard input and output on pipes.
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "hardware_access/service/ostran_lib.h"
#include "platform/com/activation.h"

namespace ostran_testing {

inline constexpr auto kBound = std::chrono::seconds(20);

// A started program: its standard input and output are pipes of ours.
class Program {
public:
    Program(const std::string& path, const std::vector<std::string>& arguments,
            const std::vector<std::pair<std::string, std::string>>& environment = {});
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    // The next line of its output, or none when it ended or the bound passed.
    std::optional<std::string> ReadLine(std::chrono::milliseconds bound = kBound);
    // Its output up to its end (within the bound).
    std::string ReadAll(std::chrono::milliseconds bound = kBound);
    void CloseInput();
    // Its exit status within the bound, or -1.
    int Wait(std::chrono::milliseconds bound = kBound);
    void Kill();
    pid_t Pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    int input_ = -1;
    int output_ = -1;
    std::string pending_;
    int status_ = -1;
};

// Runs a program to its end; its exit status and output.
struct Ran {
    int status = -1;
    std::string output;
};
Ran RunToEnd(const std::string& path, const std::vector<std::string>& arguments,
        const std::vector<std::pair<std::string, std::string>>& environment = {});

// This program's own path, to run it again as a client process.
std::string SelfPath();

// A fresh machine root (QUOR_ROOT) for as long as it lives, with the
// outside components that the service loads registered and the
// configuration path of the trigger store set.
class MachineRoot {
public:
    MachineRoot();
    ~MachineRoot();
    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
};

// The service: "Ostran -Service" registers it; Stop sends the stop control
// and waits until it reports stopped.
HRESULT RegisterService();
DWORD ServiceState();
bool StopService();
// Sends the stop control and returns at once.
bool SendStopControl();

// A Keldrin of the service (which starts it when it does not run).
HRESULT CreateKeldrin(IKeldrin4** keldrin);

std::vector<LONG> ModuleHandles(IKeldrin* keldrin);

}  // namespace ostran_testing
