/*
 * Gives each trace format its length and its bounds; a format other than 1 counts as the 16-byte
 * one.
 */
#include "instruments/transport/layers/common/layer_traces.h"

namespace quor::transport {

std::size_t LayerTraceLength(std::uint8_t format) { return format == 1 ? 62 : 15; }

bool PresentTraceBound(std::uint8_t format, const std::string& member, const char* trace16, const char* trace64,
                       bool maximum, VARIANT* value) {
    // On a mismatch `value` stays untouched.
    if (member != (format == 1 ? trace64 : trace16)) return false;
    value->vt = VT_I4;
    value->lVal = maximum ? static_cast<LONG>(LayerTraceLength(format)) : 0;
    return true;
}

}  // namespace quor::transport
