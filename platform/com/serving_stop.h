#pragma once
// The end of a server process's serving of other processes.
#include "platform/win/wintypes.h"

namespace quor::com {

// Called before the program returns from main: the listening socket is
// closed, the process's entries leave the shared running object table,
// calls and releases that arrive from now on are refused or dropped, and
// those under way are waited for up to `milliseconds`, so that nothing they
// use is destroyed under them. False when some were still under way then.
bool stop_serving_calls(DWORD milliseconds);

}  // namespace quor::com
