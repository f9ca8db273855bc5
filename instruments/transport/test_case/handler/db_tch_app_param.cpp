/*
 * Keeps the test case handler's own parameters beside those of the common parameter record. The
 * constructor attaches the four members and gives them defaults. After that a setter goes through
 * Store, which writes one member and then lets the record send itself.
 */
#include "instruments/transport/test_case/handler/db_tch_app_param.h"

#include "instruments/transport/database/db_member_access.h"

namespace {

constexpr unsigned char kDefaultRecoveredReference = 18;

// The value is written before AutoUpdate, so that an update sent from there already carries it.
template <class T>
void Store(DbObject& object, DbData<T>& member, const T& value) {
    member.SetValue(value);
    object.AutoUpdate();
}

}  // namespace

DbTchAppParam::DbTchAppParam(const DbObjectIdentifier& identifier) : DbAppParamBase(identifier) {
    AddMember(mountable_);
    AddMember(test_mode_modifiable_);
    AddMember(recovered_reference_);
    AddMember(test_mode_);
    mountable_.SetState(ObjectStateEditable);
    test_mode_modifiable_.SetState(ObjectStateEditable);
    recovered_reference_.SetState(ObjectStateEditable);
    recovered_reference_.SetValidValues({0, 1, 2, 3, 4, 5, 8, 9, 10, 12, 14, 16, 18, 25, 26});
    SetAutoUpdate(false);
    // The call names the class because virtual dispatch inside a constructor stops at this class
    // anyway. Automatic sending is off around it and is switched on only once the members have
    // their first values.
    DbTchAppParam::SetDefaults();
    SetAutoUpdate(true);
}

void DbTchAppParam::SetDefaults() {
    // Members are written directly and not through Store, so no update is requested for each one.
    mountable_.Set(false);
    test_mode_modifiable_.Set(false);
    recovered_reference_.Set(kDefaultRecoveredReference);
    test_mode_.Set(TestModeCoupled);
    DbAppParamBase::SetDefaults();
}

void DbTchAppParam::SetMountable(bool mountable) { Store(*this, mountable_, mountable); }
bool DbTchAppParam::GetMountable() { return ReadMember(*this, mountable_); }
void DbTchAppParam::SetTestModeModifiable(bool modifiable) { Store(*this, test_mode_modifiable_, modifiable); }
bool DbTchAppParam::GetTestModeModifiable() { return ReadMember(*this, test_mode_modifiable_); }
void DbTchAppParam::SetRecoveredReference(const unsigned char& reference) {
    Store<unsigned char>(*this, recovered_reference_, reference);
}
void DbTchAppParam::SetTestMode(unsigned char mode) { Store(*this, test_mode_, mode); }
unsigned char DbTchAppParam::GetTestMode() { return ReadMember(*this, test_mode_); }
