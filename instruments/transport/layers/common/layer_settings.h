#pragma once
// Described records over the base injection whose injection members travel
// but which use none of them (a receiver's expected trace, a transmitter's
// overhead bytes, a switching mode).
#include <span>

#include "instruments/transport/database/db_base_injection.h"
#include "instruments/transport/layers/common/layer_record.h"

// Defaults that are its table's alone, taken at once; the base's members
// keep theirs.
class LayerOwnDefaults : public LayerRecord<DbBaseInjection> {
public:
    LayerOwnDefaults(std::span<const LayerMember> rows, const DbObjectIdentifier& identifier)
        : LayerRecord(rows, identifier, true, true) {
        LayerOwnDefaults::SetDefaults();
    }
    void SetDefaults() override { ResetDescribed(); }
};

// Defaults that are its table's and the base's, taken when the test asks.
using LayerSettings = LayerRecordWith<DbBaseInjection, true, true>;
