#pragma once
// The service-disruption triggers of one receive layer: the valid set holds
// the triggers the layer can detect now, the value the one the disruption
// measurement selected (at most one).
#include "instruments/transport/database/db_data_valid_list.h"
#include "instruments/transport/database/db_object.h"

class DbSdtTriggers : public DbObject {
public:
    explicit DbSdtTriggers(const DbObjectIdentifier& identifier);
    // Empties the selection; the valid set stays; nothing is told.
    void SetDefaults() override { trigger_list_.ClearValue(); }

    DbDataListValidList<unsigned int>& TriggerList() { return trigger_list_; }

private:
    DbDataListValidList<unsigned int> trigger_list_{DbDataIdentifier("TriggerList")};
};
