/*
 * Refuses edits by exception; members start unsupported, so SetState has to come first.
 */
#include "instruments/transport/database/db_data_base.h"

#include "instruments/transport/runtime/exceptions.h"

void DbDataBase::ValidateEditable() const {
    if (state_ != ObjectStateEditable) throw ExceptionReadOnlyError("Cannot edit this attribute", "DbData", 364);
}
