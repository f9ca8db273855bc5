#pragma once
// The pointer adjustments a client injects into a high-order path: how many
// increments or decrements, a new pointer value with or without the new data
// flag, and the three sends (events 0 increment, 1 decrement, 2 new pointer,
// 100 to 102 on the link). The new pointer accepts only 0 until the
// controller gives it the pointer range.
#include <cstdint>

#include "instruments/transport/layers/common/layer_record.h"

inline constexpr LayerMember kPtrInjectionMembers[] = {
    Plain<bool>("NewDataFlagStatus"),
    Range<std::uint16_t>("NewPointerValue", 0, 0, 0),
    Range<std::uint16_t>("PointerDecrementCountValue", 1, 1000, 1),
    Range<std::uint16_t>("PointerIncrementCountValue", 1, 1000, 1),
    Event("SendNewPointerValue", 2),
    Event("SendPointerDecrement", 1),
    Event("SendPointerIncrement", 0),
};
static_assert(CheckLayerMembers(kPtrInjectionMembers));

class DbPtrInjection : public LayerRecord<DbObject> {
public:
    static constexpr std::span<const LayerMember> kMembers = kPtrInjectionMembers;
    using Count = DbDataValidRange<std::uint16_t>;
    using Send = DbData<EventContainer>;

    explicit DbPtrInjection(const DbObjectIdentifier& identifier) : LayerRecord(kMembers, identifier, false) {}

    DbData<bool>& NewDataFlagStatus() const { return Get(LayerMemberOf<DbData<bool>>(kMembers, "NewDataFlagStatus")); }
    Count& NewPointerValue() const { return Get(LayerMemberOf<Count>(kMembers, "NewPointerValue")); }
    Count& PointerIncrementCount() const { return Get(LayerMemberOf<Count>(kMembers, "PointerIncrementCountValue")); }
    Count& PointerDecrementCount() const { return Get(LayerMemberOf<Count>(kMembers, "PointerDecrementCountValue")); }
    Send& SendPointerIncrement() const { return Get(LayerMemberOf<Send>(kMembers, "SendPointerIncrement")); }
    Send& SendPointerDecrement() const { return Get(LayerMemberOf<Send>(kMembers, "SendPointerDecrement")); }
    Send& SendNewPointerValue() const { return Get(LayerMemberOf<Send>(kMembers, "SendNewPointerValue")); }
};
