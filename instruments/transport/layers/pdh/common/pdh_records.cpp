/*
 * Builds the records of the PDH family on their member tables: each constructor leaves its members
 * at a defined start value, and a configuration can take over its coupled twin's values row by
 * row.
 */
#include "instruments/transport/layers/pdh/common/pdh_records.h"

#include "instruments/transport/database/db_data_valid_range.h"

PdhConfiguration::PdhConfiguration(std::span<const LayerMember> rows, const DbObjectIdentifier& identifier)
    : LayerRecord(rows, identifier, false) {
    ResetDescribed();
}

// The twin's values as it has them; its owner brings a copy up to date.
void PdhConfiguration::SyncFromCoupled(DbCoupledObject& coupled) {
    if (!coupled.IsOwner()) coupled.RequestUpdateFromOwner();
    bool changed = false;
    for (std::size_t row = 0; row < Members().Rows().size(); ++row) {
        auto* own = dynamic_cast<DbData<std::uint8_t>*>(&Members().At(row));
        const auto* twin =
            dynamic_cast<const DbData<std::uint8_t>*>(coupled.FindMember(DbDataIdentifier(Members().Rows()[row].name)));
        // Set comes before `changed` in the expression, so a row is still copied after an earlier
        // one has changed. A row that either side lacks, or holds as another type, is skipped.
        if (own && twin) changed = own->Set(twin->GetValue()).Any() || changed;
    }
    if (changed) Update();
}

PdhInjection::PdhInjection(std::span<const LayerMember> rows, const DbObjectIdentifier& identifier)
    : LayerRecord(rows, identifier, true, true) {
    // During construction a derived override is not reached, so PdhInjectionWith has to set its
    // own types again after this.
    PdhInjection::SetDefaults();
}

void PdhInjection::SetDefaults() {
    DbBaseInjection::SetDefaults();
    AlarmType().Set(0);
    ManualErrorType().Set(0);
    AutomatedErrorType().Set(0);
    ResetDescribed();
}

PdhStatistic::PdhStatistic(std::span<const LayerMember> rows, const DbObjectIdentifier& identifier)
    : LayerStatistic(rows, identifier) {
    for (std::size_t row = 0; row < rows.size(); ++row)
        if (auto* range = dynamic_cast<DbDataValidRange<std::uint8_t>*>(&Members().At(row)))
            range->Set(range->GetMinimum());
}
