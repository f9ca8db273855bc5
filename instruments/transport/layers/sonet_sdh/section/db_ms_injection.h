#pragma once
// The multiplex section's error (B2, MS-REI) and alarm (MS-AIS, MS-RDI)
// injection: the base's members alone, every type 0 by default.
#include "instruments/transport/database/db_base_injection.h"

class DbMsInjection : public DbBaseInjection {
public:
    explicit DbMsInjection(const DbObjectIdentifier& identifier);
    void SetDefaults() override;
};
