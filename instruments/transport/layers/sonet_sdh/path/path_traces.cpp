/*
 * Limits a path trace's length by its format, 62 for format 1 and 15 for any other, and answers
 * bound queries from that.
 */
#include "instruments/transport/layers/sonet_sdh/path/path_traces.h"

#include "instruments/transport/framework/exceptions.h"

namespace quor::transport {

std::size_t PathTraceLength(std::uint8_t format) { return format == 1 ? 62 : 15; }

bool PresentTraceBound(std::uint8_t format, const std::string& member, const char* trace16, const char* trace64,
                       bool maximum, VARIANT* value) {
    // False leaves `value` untouched; with format 1 even the `trace16` member gets it, as only the
    // current format's trace has bounds.
    if (member != (format == 1 ? trace64 : trace16)) return false;
    value->vt = VT_I4;
    value->lVal = maximum ? static_cast<LONG>(PathTraceLength(format)) : 0;
    return true;
}

std::uint8_t PathKey(LONG key, int count, const char* source) {
    const auto low = static_cast<std::uint8_t>(key & 0xFF);
    if (low >= count) throw ExceptionInvalidArgumentError("Invalid value", source, __LINE__);
    return low;
}

}  // namespace quor::transport
