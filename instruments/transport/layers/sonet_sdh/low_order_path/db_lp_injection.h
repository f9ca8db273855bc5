#pragma once
// The low-order path's error and alarm injection and the J2 path trace the
// module transmits.
#include <cstdint>
#include <string>

#include "instruments/transport/database/db_base_injection.h"
#include "instruments/transport/layers/common/layer_record.h"

inline constexpr LayerMember kLpInjectionMembers[] = {
    // The controller gives the formats.
    Set<std::uint8_t>("TraceFormat", {}, 0),
    Plain<bool>("TraceStatus", 0),
    Text("Trace16", "QUOR SONET/SDH", LayerMap::Trace, 0),
    Text("Trace64", "QUOR SONET/SDH Analyzer low order path trace test message", LayerMap::Trace, 1),
};
static_assert(CheckLayerMembers(kLpInjectionMembers));

class DbLpInjection : public LayerRecord<DbBaseInjection> {
public:
    static constexpr std::span<const LayerMember> kMembers = kLpInjectionMembers;
    using Trace = DbData<StringContainer>;

    explicit DbLpInjection(const DbObjectIdentifier& identifier);

    // The traces, format and status of the table, and every type 0.
    void SetDefaults() override;

    // "Invalid value" for a format other than 0 and 1.
    Trace& TraceOf(int format) const { return Members().Keyed<Trace>(LayerMap::Trace, format & 0xFF, kSource); }
    std::uint8_t GetTraceFormat();
    std::string GetTrace(int format);
    // Printable T.50 text only (" Trace is not T50 compliant."), then the
    // member's own checks; sent.
    void SetTrace(int format, const std::string& text);

private:
    static constexpr const char* kSource = "DbLpInjection";
};
