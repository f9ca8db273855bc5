#pragma once
// Started programs. A program is named by an absolute path and never looked
// up through the search path. Its handle is waitable (WaitForSingleObject
// with a bound) and gives the exit code; it stays valid after the program
// ended. The started program inherits no handle of this layer.
#include <string>
#include <utility>
#include <vector>

#include "platform/win/sync.h"
#include "platform/win/thread.h"  // GetCurrentProcess

namespace quor::win {

struct ProcessOptions {
    // Variables added to the caller's environment, or replacing ones of the
    // same name.
    std::vector<std::pair<std::string, std::string>> environment;
    // The program leads a process group of its own, so that signals meant
    // for the caller's group (a terminal's Ctrl+C) do not reach it.
    bool own_process_group = false;
};

// Starts `program` with `arguments` (argv[1] onwards; argv[0] is the path).
// Null with the last error set: ERROR_BAD_PATHNAME for a path that is not
// absolute, ERROR_FILE_NOT_FOUND, ERROR_ACCESS_DENIED, ERROR_BAD_EXE_FORMAT,
// ERROR_INVALID_PARAMETER for an argument or variable that cannot be passed.
HANDLE start_process(const std::string& program, const std::vector<std::string>& arguments,
                     const ProcessOptions& options = {}, DWORD* process_id = nullptr);

// A process for messages: "process 123 (its program's name)", or without the
// name when it cannot be read (the process has ended).
std::string describe_process(DWORD process_id);

}  // namespace quor::win

// STILL_ACTIVE while the program runs, then its exit status; a program
// ended by a signal reports 128 plus the signal's number, one ended by
// TerminateProcess the code given there.
BOOL GetExitCodeProcess(HANDLE process, LPDWORD exit_code);

// Kills the program (SIGKILL) and records `exit_code` as its exit code.
BOOL TerminateProcess(HANDLE process, UINT exit_code);

DWORD GetProcessId(HANDLE process);
