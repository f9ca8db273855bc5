#pragma once
// The receiver's APS switching mode (linear or ring), sent to the module.
#include <cstdint>

#include "instruments/transport/database/db_base_injection.h"
#include "instruments/transport/layers/common/layer_record.h"

inline constexpr LayerMember kMsOhInjectionRxMembers[] = {
    Set<std::uint8_t>("ApsSwitchingMode", {}, 0),
};
static_assert(CheckLayerMembers(kMsOhInjectionRxMembers));

class DbMsOhInjectionRx : public LayerRecord<DbBaseInjection> {
public:
    static constexpr std::span<const LayerMember> kMembers = kMsOhInjectionRxMembers;

    explicit DbMsOhInjectionRx(const DbObjectIdentifier& identifier)
        : LayerRecord(kMsOhInjectionRxMembers, identifier, true, true) {}

    // The set: the valid set first ("Invalid value"), then editability; sent.
    QUOR_LAYER_MEMBER(DbDataValidList<std::uint8_t>, ApsSwitchingMode)
};
