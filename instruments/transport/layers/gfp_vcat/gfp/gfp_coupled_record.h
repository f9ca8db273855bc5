#pragma once
// A described record coupled to its twin of the other direction: its
// defaults are its table's alone (the kit's record resets its table, then
// its base's defaults), and it takes over the twin's values of the members
// named, unchecked, sent once when one changed.
#include "instruments/transport/database/db_coupled_object.h"
#include "instruments/transport/layers/common/layer_record.h"

class GfpCoupledRecord : public DbCoupledObject {
public:
    using DbCoupledObject::DbCoupledObject;
    void SetDefaults() override {}
};

template <class Record, class... Data>
void CopyFromTwin(Record& record, const DbCoupledObject& coupled, LayerHandle<Data>... members) {
    const auto& twin = static_cast<const Record&>(coupled);
    const bool changed = (record.Get(members).Set(twin.Get(members).GetValue()).Any() | ...);
    if (changed) record.Update();
}
