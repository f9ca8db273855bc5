#pragma once
// The electrical connector's error (CV, EXZ) and alarm (LOS) injection:
// the base's two groups, every type 0 by default.
#include "instruments/transport/database/db_base_injection.h"

class DbElecConnInjection : public DbBaseInjection {
public:
    explicit DbElecConnInjection(const DbObjectIdentifier& identifier) : DbBaseInjection(identifier, true, true) {
        DbElecConnInjection::SetDefaults();
    }
    void SetDefaults() override {
        DbBaseInjection::SetDefaults();
        AlarmType().Set(0);
        ManualErrorType().Set(0);
        AutomatedErrorType().Set(0);
    }
};
