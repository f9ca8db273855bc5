/*
 * Builds the trigger object and registers its single list as a member.
 */
#include "instruments/transport/database/db_sdt_triggers.h"

DbSdtTriggers::DbSdtTriggers(const DbObjectIdentifier& identifier) : DbObject(identifier, false) {
    AddMember(trigger_list_);
}
