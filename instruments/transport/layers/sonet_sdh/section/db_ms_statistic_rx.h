#pragma once
// The multiplex section alarms (AIS, RDI) and errors (B2, REI) the module
// measures, keyed by their type-library values.
#include "instruments/transport/layers/common/layer_statistic.h"

inline constexpr LayerMember kMsStatisticRxMembers[] = {
    Alarm("AlarmAis", 0),
    Alarm("AlarmRdi", 1),
    Error("ErrorB2", 0),
    Error("ErrorRei", 1),
};
static_assert(CheckLayerMembers(kMsStatisticRxMembers));

class DbMsStatisticRx : public LayerStatistic {
public:
    static constexpr std::span<const LayerMember> kMembers = kMsStatisticRxMembers;
    explicit DbMsStatisticRx(const DbObjectIdentifier& identifier) : LayerStatistic(kMsStatisticRxMembers, identifier) {}

    // Current from the owner; the type's low byte keys the member, and a
    // type without one is refused ("Invalid value") without an entry.
    DbData<AlarmContainer>& GetAlarm(std::uint32_t type);
    DbData<ErrorContainer>& GetError(std::uint32_t type);
};
