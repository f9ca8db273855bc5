/*
 * Each setter sends its change through WriteMember, while construction and SetDefaults put values
 * straight into the members. The constructor ends in SetDefaults, so a new record and a reset one
 * agree.
 */
#include "instruments/transport/test_case/db_test_preferences.h"

#include "instruments/transport/database/db_member_access.h"

namespace {
constexpr unsigned char kSdhEquipped = 2;
constexpr unsigned char kPdhUnframedOnes = 0;
}  // namespace

DbTestPreferences::DbTestPreferences(const DbObjectIdentifier& identifier) : DbObject(identifier, false) {
    AddMembers(*this, {&sdh_hop_, &sdh_lop_, &pdh_, &sts1_stuff_});
    SetDefaults();
}

void DbTestPreferences::SetDefaults() {
    SetState(ObjectStateEditable);
    SetMembersState(ObjectStateEditable);
    sdh_hop_.SetValidValues({0, 1, 2});
    sdh_lop_.SetValidValues({0, 1, 2});
    // One value fewer than the SDH lists: 2, the default of both SDH backgrounds, is not valid
    // here.
    pdh_.SetValidValues({0, 1});
    // The defaults have to stay inside the sets above: 2 is in both SDH lists and 0 in the PDH
    // list.
    sdh_hop_.Set(kSdhEquipped);
    sdh_lop_.Set(kSdhEquipped);
    pdh_.Set(kPdhUnframedOnes);
    sts1_stuff_.Set(true);
}

void DbTestPreferences::SetSdhHopBackground(unsigned char background) { WriteMember(*this, sdh_hop_, background); }
void DbTestPreferences::SetSdhLopBackground(unsigned char background) { WriteMember(*this, sdh_lop_, background); }
void DbTestPreferences::SetPdhBackground(unsigned char background) { WriteMember(*this, pdh_, background); }
void DbTestPreferences::SetSts1StuffColumnsStatus(bool overwritten) { WriteMember(*this, sts1_stuff_, overwritten); }
