#pragma once
// Threads of the original platform: CreateThread with a waitable handle and
// an exit code, thread and process ids, and thread names for traces.
//
// Thread ids are the kernel's thread ids (gettid), so traces and debuggers
// agree. A thread handle is signalled when the thread has ended, after the
// mutexes it held were abandoned and its windows destroyed.
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/win/sync.h"

using LPTHREAD_START_ROUTINE = DWORD (*)(LPVOID parameter);

inline constexpr DWORD CREATE_SUSPENDED = 0x00000004;
inline constexpr DWORD STACK_SIZE_PARAM_IS_A_RESERVATION = 0x00010000;

// Starts `start(parameter)` on a new thread. `stack_size` 0 takes the
// default. With CREATE_SUSPENDED the thread waits for ResumeThread.
HANDLE CreateThread(LPSECURITY_ATTRIBUTES attributes, SIZE_T stack_size, LPTHREAD_START_ROUTINE start,
                    LPVOID parameter, DWORD flags, LPDWORD thread_id);

// Counts a suspension down; returns the count before, (DWORD)-1 on error.
DWORD ResumeThread(HANDLE thread);

// STILL_ACTIVE while the thread runs, then its exit code.
BOOL GetExitCodeThread(HANDLE thread, LPDWORD exit_code);

DWORD GetCurrentThreadId();
DWORD GetCurrentProcessId();

// Pseudo handles that stand for the calling thread and process wherever a
// handle is taken; CloseHandle need not be called on them.
inline HANDLE GetCurrentProcess() { return reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(-1)); }
inline HANDLE GetCurrentThread() { return reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(-2)); }

namespace quor::win {

// Starts `body` on a new thread named `name`; the handle as CreateThread
// gives it, and the thread's id in `thread_id` when asked.
HANDLE start_thread(std::string name, std::function<DWORD()> body, DWORD* thread_id = nullptr);

// Names the calling thread. The kernel keeps 15 bytes of a name for the
// debugger; thread_name() gives the full one.
void set_thread_name(std::string_view name);

// Names a thread by id, (DWORD)-1 being the calling thread, in the manner of
// the debugger's SetThreadName; false when the thread is not known here.
bool set_thread_name(DWORD thread_id, std::string_view name);

// The full name of a thread of this process, or "" when it has none.
std::string thread_name(DWORD thread_id);

// Runs `action` on the calling thread when it ends, the last registered first.
void at_thread_exit(std::function<void()> action);

// The object behind GetCurrentThread() for the calling thread.
std::shared_ptr<Waitable> current_thread_object();

}  // namespace quor::win
