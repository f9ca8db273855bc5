/*
 * Describes the switch record by a table of one row, which is checked at compile time and handed
 * to LayerRecord.
 */
#pragma once
// Whether the service disruption measurement is started; false by default.
#include "instruments/transport/database/db_member_access.h"
#include "instruments/transport/layers/common/layer_record.h"

inline constexpr LayerMember kSdtInjectionRxMembers[] = {Plain<bool>("MeasurementStatus", 0)};
static_assert(CheckLayerMembers(kSdtInjectionRxMembers));

class DbSdtInjectionRx : public LayerRecord<DbObject> {
public:
    static constexpr std::span<const LayerMember> kMembers = kSdtInjectionRxMembers;
    // The member is found by its name, which must stay the same as in the row above.
    static constexpr LayerHandle<DbData<bool>> kMeasurementStatus =
        LayerMemberOf<DbData<bool>>(kMembers, "MeasurementStatus");

    explicit DbSdtInjectionRx(const DbObjectIdentifier& identifier) : LayerRecord(kMembers, identifier, false) {}

    // Const, yet it gives a writable member; ComSdtInjectionRx passes it to WriteMember.
    DbData<bool>& MeasurementStatus() const { return Get(kMeasurementStatus); }
    // Brought up from the owner first.
    bool GetMeasurementStatus() { return ReadMember(*this, MeasurementStatus()); }
};
