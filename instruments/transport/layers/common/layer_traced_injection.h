#pragma once
// A described injection record with the trace the module transmits: the
// rows "TraceFormat" and one text per format keyed in the trace map.
#include <cstdint>
#include <string>

#include "instruments/transport/layers/common/layer_injection.h"

class LayerTracedInjection : public LayerInjection {
public:
    using Trace = DbData<StringContainer>;

    // `source`: the record's class, named in its refusals. A table without
    // the format row is a logic error.
    LayerTracedInjection(std::span<const LayerMember> rows, const DbObjectIdentifier& identifier, const char* source);

    // "Invalid value" for a format whose low byte is neither 0 nor 1.
    Trace& TraceOf(int format) const { return Members().Keyed<Trace>(LayerMap::Trace, format & 0xFF, source_); }
    DbDataValidList<std::uint8_t>& TraceFormat() const { return format_; }
    std::uint8_t GetTraceFormat();
    void SetTraceFormat(std::uint8_t format);
    std::string GetTrace(int format);
    // Printable T.50 text only (" Trace is not T50 compliant."), then the
    // member's own checks; sent.
    void SetTrace(int format, const std::string& text);

private:
    const char* source_;
    DbDataValidList<std::uint8_t>& format_;
};
