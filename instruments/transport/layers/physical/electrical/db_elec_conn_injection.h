#pragma once
// The electrical connector's error (CV, EXZ) and alarm (LOS) injection:
// the base's two groups, every type 0 by default.
#include "instruments/transport/layers/common/layer_injection.h"

class DbElecConnInjection : public LayerInjection {
public:
    explicit DbElecConnInjection(const DbObjectIdentifier& identifier) : LayerInjection({}, identifier) {}
};
