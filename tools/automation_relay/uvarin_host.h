#pragma once
// The program's host: registration from its command line, or serving the
// relay's class until it has been idle.
//
// Command line: the first word introduced by "-" or "/" that is
// "RegServer" or "UnregServer" (in any letter case) registers or removes
// the program; other words are ignored. Otherwise the class object is
// registered for local activation and served from a single-threaded
// apartment until nothing has held the program for the idle time; then the
// class object is withdrawn and the program ends after the grace time.
#include <string_view>

#include "platform/win/winerror.h"

namespace uvarin {

enum class Command { run, reg_server, unreg_server };

Command ParseCommandLine(std::string_view line);

struct IdleTimes {
    DWORD idle = 5000;
    DWORD grace = 1000;
};
// The idle and grace times; QUOR_UVARIN_IDLE_MS (tests) shortens the idle
// time, the grace time a fifth of it.
IdleTimes idle_times();

// Outgoing calls (to the sinks) that do not return within this end.
inline constexpr DWORD kSinkCallBound = 10000;

HRESULT RegisterServer();
HRESULT UnregisterServer();
// Serves until idle; the program's exit code.
int Serve(const IdleTimes& times);

}  // namespace uvarin
