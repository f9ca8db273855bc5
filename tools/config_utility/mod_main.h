#pragma once
// modMain: the utility's entry. One instance at a time, by a lock in the
// machine root's run folder that the first instance holds while it runs.
#include <memory>
#include <string>

#include "tools/config_utility/frm_main.h"

namespace quor::config_utility {

// The lock of the one running instance; released when destroyed.
class InstanceLock {
public:
    // Empty when another instance holds the lock.
    static std::unique_ptr<InstanceLock> Take();
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

private:
    explicit InstanceLock(int descriptor) : descriptor_(descriptor) {}
    int descriptor_;
};

// The command line as one text: the arguments after the program's name,
// joined by spaces.
std::string JoinedCommandLine(int argc, char** argv);

// Main's steps up to the shown window; null when another instance runs.
// The caller runs the event loop while the window lives.
std::unique_ptr<frmMain> Main(const std::string& command_line);

}  // namespace quor::config_utility
