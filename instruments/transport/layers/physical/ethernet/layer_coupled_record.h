#pragma once
// A coupled configuration described by a table: every default is its
// table's, so the coupled base adds none of its own. Each layer gives the
// copy from its twin.
#include "instruments/transport/database/db_coupled_object.h"
#include "instruments/transport/layers/common/layer_record.h"

class LayerCoupledObject : public DbCoupledObject {
public:
    using DbCoupledObject::DbCoupledObject;
    void SetDefaults() override {}
};
using LayerCoupledRecord = LayerRecord<LayerCoupledObject>;
