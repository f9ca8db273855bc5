#pragma once
// The optical connector's injection: the generation of a receive alarm
// alone (the base's alarm group; its error members are not registered, so
// they neither travel nor answer by name). Loss of signal by default.
#include "instruments/transport/database/db_base_injection.h"

class DbOpConnInjection final : public DbBaseInjection {
public:
    explicit DbOpConnInjection(const DbObjectIdentifier& identifier) : DbBaseInjection(identifier, true, false) {
        DbOpConnInjection::SetDefaults();
    }
    void SetDefaults() override {
        DbBaseInjection::SetDefaults();
        AlarmType().Set(0);
    }
};
