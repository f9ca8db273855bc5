#pragma once
// A described injection record: its table's members beside those of the
// base injection, which owns and sends it; by default the table's values
// and every alarm and error type at its first value.
#include <span>

#include "instruments/transport/database/db_base_injection.h"
#include "instruments/transport/layers/common/layer_record.h"

class LayerInjection : public LayerRecord<DbBaseInjection> {
public:
    LayerInjection(std::span<const LayerMember> rows, const DbObjectIdentifier& identifier)
        : LayerRecord(rows, identifier, true, true) {
        LayerInjection::SetDefaults();
    }

    void SetDefaults() override {
        LayerRecord::SetDefaults();
        AlarmType().Set(0);
        ManualErrorType().Set(0);
        AutomatedErrorType().Set(0);
    }
};
