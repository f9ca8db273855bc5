#pragma once
// The low-order path's error and alarm injection and the J2 path trace the
// module transmits.
#include <cstdint>

#include "instruments/transport/layers/common/layer_traced_injection.h"

inline constexpr LayerMember kLpInjectionMembers[] = {
    // The controller gives the formats.
    Set<std::uint8_t>("TraceFormat", {}, 0),
    Plain<bool>("TraceStatus", 0),
    Text("Trace16", "QUOR SONET/SDH", LayerMap::Trace, 0),
    Text("Trace64", "QUOR SONET/SDH Analyzer low order path trace test message", LayerMap::Trace, 1),
};
static_assert(CheckLayerMembers(kLpInjectionMembers));

// The traces, format and status of the table, and every type 0, by default.
class DbLpInjection : public LayerTracedInjection {
public:
    static constexpr std::span<const LayerMember> kMembers = kLpInjectionMembers;

    explicit DbLpInjection(const DbObjectIdentifier& identifier)
        : LayerTracedInjection(kMembers, identifier, "DbLpInjection") {}
};
