/*
 * Keeps each thread's last error apart, so one thread's failure never overwrites another's.
 */
#include "platform/win/winerror.h"

namespace {
thread_local DWORD t_last_error = ERROR_SUCCESS;
}

DWORD GetLastError() { return t_last_error; }
void SetLastError(DWORD error) { t_last_error = error; }
