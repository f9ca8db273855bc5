#pragma once
// A client's value outside [0, limit], the most the member's type holds,
// is refused with the layer's own text (0xC0040405) before the member's
// own checks see it.
#include "instruments/transport/runtime/exceptions.h"
#include "platform/win/wintypes.h"

inline void CheckClientLimit(LONG value, LONG limit, const char* text, const char* source) {
    if (value < 0 || value > limit) throw ExceptionInvalidArgumentError(text, source, __LINE__);
}
