#pragma once
// The option bytes that units and modules keep, and the array that hands
// them out.
#include <vector>

#include "platform/com/safearray.h"
#include "platform/win/wintypes.h"

// A new one-dimensional VT_UI1 array with lower bound 0 holding the bytes,
// or null when there are none; E_OUTOFMEMORY when it cannot be made.
SAFEARRAY* OptionBytesArray(const std::vector<BYTE>& bytes);
