#pragma once
// What the section and path objects do alike with a trace: its length by
// format, the bounds a client is told for the trace of the present
// format, and the transmitted trace's write, always to the present format.
#include <cstdint>
#include <string>

#include "instruments/transport/runtime/ansi_text.h"
#include "platform/com/automation_types.h"
#include "platform/com/bstr.h"

namespace quor::transport {

// The most characters a trace of the format holds: 62 for the 64-byte
// format, 15 for the 16-byte one.
std::size_t LayerTraceLength(std::uint8_t format);

// When `member` is the trace of the present format (`trace16` for 0,
// `trace64` for 1): VT_I4 0, or its length, and true; false for any other.
bool PresentTraceBound(std::uint8_t format, const std::string& member, const char* trace16, const char* trace64,
                       bool maximum, VARIANT* value);

// The text (a null BSTR is empty) cut to the present format's length and
// given to the record's setter under that format; the format the client
// named takes no part.
template <class Db>
void WritePresentTrace(Db& record, BSTR trace) {
    const std::string text = WideToAnsi(quor::com::bstr_view(trace));
    const std::uint8_t present = record.GetTraceFormat();
    record.SetTrace(present, text.substr(0, LayerTraceLength(present)));
}

}  // namespace quor::transport
