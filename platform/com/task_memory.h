#pragma once
// Task memory: the allocator COM uses for memory handed from callee to
// caller (strings from StringFromCLSID, ProgIDs, names in STATSTG, ...).
#include "platform/win/wintypes.h"

// A zero-byte request still gives a unique pointer; null on exhaustion.
LPVOID CoTaskMemAlloc(SIZE_T bytes);
// As realloc; a null block allocates, zero bytes frees and returns null.
LPVOID CoTaskMemRealloc(LPVOID block, SIZE_T bytes);
void CoTaskMemFree(LPVOID block);  // null is ignored
