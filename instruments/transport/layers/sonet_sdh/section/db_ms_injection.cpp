/*
 * Sets the multiplex section injection record's defaults on construction: the base's first, then
 * the injection types.
 */
#include "instruments/transport/layers/sonet_sdh/section/db_ms_injection.h"

#include "instruments/transport/layers/sonet_sdh/section/section_injection_types.h"

DbMsInjection::DbMsInjection(const DbObjectIdentifier& identifier) : DbBaseInjection(identifier, true, true) {
    DbMsInjection::SetDefaults();
}

void DbMsInjection::SetDefaults() {
    DbBaseInjection::SetDefaults();
    ResetInjectionTypes(*this);
}
