#pragma once
// A configuration described by a table and coupled to its twin of the
// other direction: every default is its table's, so the coupled base adds
// none of its own. Each layer gives the copy from its twin; the plain copy
// is CopyFromTwin.
#include "instruments/transport/database/db_coupled_object.h"
#include "instruments/transport/layers/common/layer_record.h"

class LayerCoupledObject : public DbCoupledObject {
public:
    using DbCoupledObject::DbCoupledObject;
    void SetDefaults() override {}
};
using LayerCoupledRecord = LayerRecord<LayerCoupledObject>;

// The twin's values of the members named, taken unchecked; the record is
// sent once when one of them changed.
template <class Record, class... Data>
void CopyFromTwin(Record& record, const DbCoupledObject& coupled, LayerHandle<Data>... members) {
    const auto& twin = static_cast<const Record&>(coupled);
    const bool changed = (record.Get(members).Set(twin.Get(members).GetValue()).Any() | ...);
    if (changed) record.Update();
}
