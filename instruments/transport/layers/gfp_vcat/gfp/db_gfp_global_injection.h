#pragma once
// The GFP frame stream's transmitted core header (cHEC) errors, the LFD
// alarm, and the control frame with a reserved PLI that the module sends
// on request (event 101) with the PLI "SendReservedPliType" selects.
#include <cstdint>

#include "instruments/transport/database/db_base_injection.h"
#include "instruments/transport/layers/common/layer_record.h"

inline constexpr LayerMember kGfpGlobalInjectionMembers[] = {
    Event("SendReservedPli", 1),
    // The controller gives the PLI types.
    Set<std::uint8_t>("SendReservedPliType", {}, 0),
};
static_assert(CheckLayerMembers(kGfpGlobalInjectionMembers));

class DbGfpGlobalInjection : public LayerRecord<DbBaseInjection> {
public:
    static constexpr std::span<const LayerMember> kMembers = kGfpGlobalInjectionMembers;
    static constexpr double kRateCorrectable = 0.1;

    explicit DbGfpGlobalInjection(const DbObjectIdentifier& identifier);

    // The table's and the base's defaults, every type 0, one manual error
    // and the correctable type's highest rate, all unchecked.
    void SetDefaults() override;
    // Both error types are cHEC errors.
    bool IsSameErrorType() const override { return true; }

    DbDataValidList<std::uint8_t>& SendReservedPliType() const {
        return Get(LayerMemberOf<DbDataValidList<std::uint8_t>>(kMembers, "SendReservedPliType"));
    }
    // The owner's event to the module.
    bool SendReservedPli(DbSendFailure* why = nullptr);
};
