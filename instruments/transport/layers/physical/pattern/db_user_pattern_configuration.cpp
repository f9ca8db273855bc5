/*
 * Makes the record and its members editable on construction and hands out patterns by index.
 */
#include "instruments/transport/layers/physical/pattern/db_user_pattern_configuration.h"

#include "instruments/transport/database/db_data_base.h"

DbUserPatternConfiguration::DbUserPatternConfiguration(const DbObjectIdentifier& identifier)
    : LayerRecord(kMembers, identifier, false) {
    for (std::size_t row = 0; row < kMembers.size(); ++row) Members().At(row).SetState(ObjectStateEditable);
    SetState(ObjectStateEditable);
}

DbUserPatternConfiguration::Pattern* DbUserPatternConfiguration::GetUserPattern(std::int64_t index) {
    // At() does not check its index: 0 would wrap to a huge row number.
    if (!IsIndex(index)) return nullptr;
    RequestUpdateFromOwner();
    return &At(index);
}
