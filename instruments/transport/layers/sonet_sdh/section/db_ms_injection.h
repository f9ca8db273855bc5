#pragma once
// The multiplex section's error (B2, MS-REI) and alarm (MS-AIS, MS-RDI)
// injection: the base's members alone, every type 0 by default.
#include "instruments/transport/layers/common/layer_injection.h"

class DbMsInjection : public LayerInjection {
public:
    explicit DbMsInjection(const DbObjectIdentifier& identifier) : LayerInjection({}, identifier) {}
};
