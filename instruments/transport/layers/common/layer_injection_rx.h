#pragma once
// A receiver's described settings record (an expected trace, a monitoring
// switch): the injection members of the base travel, but the layer uses
// none of them, and its defaults, taken at once, leave them alone.
#include <span>

#include "instruments/transport/database/db_base_injection.h"
#include "instruments/transport/layers/common/layer_record.h"

class LayerInjectionRx : public LayerRecord<DbBaseInjection> {
public:
    LayerInjectionRx(std::span<const LayerMember> rows, const DbObjectIdentifier& identifier)
        : LayerRecord(rows, identifier, true, true) {
        LayerInjectionRx::SetDefaults();
    }
    void SetDefaults() override { ResetDescribed(); }
};
