/*
 * Implements manual error, automated error and alarm generation for the injection objects derived
 * from it. The two constructor flags decide which members enter the member map, yet the members
 * exist and receive defaults either way, so code can read them without checking the flags. Setters
 * and getters pass through WriteMember and ReadMember, while the default checks compare the stored
 * values without asking the owner. A manual error goes out as an event instead of a member update.
 */
#include "instruments/transport/database/db_base_injection.h"

#include "instruments/transport/database/db_member_access.h"

DbBaseInjection::DbBaseInjection(const DbObjectIdentifier& identifier, bool alarmGroup, bool errorGroup)
    : DbObject(identifier, false), alarm_group_(alarmGroup), error_group_(errorGroup) {
    // Base-class pointers let members of different value types share one list per group.
    DbDataBase* const alarms[] = {&alarm_generation_status_, &alarm_type_};
    DbDataBase* const errors[] = {&amount_of_manual_errors_,
                                  &send_manual_error_,
                                  &automated_error_rate_,
                                  &automated_error_generation_status_,
                                  &automated_error_continuous_mode_status_,
                                  &manual_error_type_,
                                  &automated_error_type_};
    if (alarmGroup)
        for (DbDataBase* member : alarms) AddMember(*member);
    if (errorGroup)
        for (DbDataBase* member : errors) AddMember(*member);
    // Both values start from the class constants; SetDefaults then reads the limits back from the
    // members.
    amount_of_manual_errors_.Set(kMinimumManualErrors);
    automated_error_rate_.Set(kMaximumErrorRate);
    send_manual_error_.GetModifiableValue().SetCode(0);
    // Runs only this class's part, as derived members do not exist yet. A derived constructor
    // therefore calls its own SetDefaults at its end.
    DbBaseInjection::SetDefaults();
}

// Contains no AutoUpdate, unlike the setters, so a caller that wants the reset sent must update
// the object itself.
void DbBaseInjection::SetDefaults() {
    alarm_generation_status_.Set(false);
    amount_of_manual_errors_.Set(amount_of_manual_errors_.GetMinimum());
    // Takes the member's present limit, not kMaximumErrorRate: after
    // SetAutomatedErrorRateMaximum(0.001) the default rate is 0.001, not 0.01.
    automated_error_rate_.Set(automated_error_rate_.GetMaximum());
    automated_error_generation_status_.Set(false);
    automated_error_continuous_mode_status_.Set(false);
}

// Mirrors SetDefaults and must change with it. Comparing doubles for equality works here because
// the default rate is a copy of the maximum, not a computed value.
bool DbBaseInjection::GroupsAtDefaults() const {
    return !alarm_generation_status_.GetValue() &&
           amount_of_manual_errors_.GetValue() == amount_of_manual_errors_.GetMinimum() &&
           automated_error_rate_.GetValue() == automated_error_rate_.GetMaximum() &&
           !automated_error_generation_status_.GetValue() && !automated_error_continuous_mode_status_.GetValue();
}

// Separate from GroupsAtDefaults because the base SetDefaults leaves the types alone; a derived
// class that resets them adds this check to its AtDefaults.
bool DbBaseInjection::TypesAre(std::uint8_t type) const {
    return alarm_type_.GetValue() == type && manual_error_type_.GetValue() == type &&
           automated_error_type_.GetValue() == type;
}

// Compares the local copies without a request to the owner, which also lets it be const.
bool DbBaseInjection::IsSameErrorType() const {
    return manual_error_type_.GetValue() == automated_error_type_.GetValue();
}

void DbBaseInjection::SetManualErrorType(std::uint8_t type) { WriteMember(*this, manual_error_type_, type); }
void DbBaseInjection::SetAutomatedErrorType(std::uint8_t type) { WriteMember(*this, automated_error_type_, type); }
void DbBaseInjection::SetAlarmType(std::uint8_t type) { WriteMember(*this, alarm_type_, type); }
void DbBaseInjection::SetAlarmGenerationStatus(bool on) { WriteMember(*this, alarm_generation_status_, on); }
void DbBaseInjection::SetAmountOfManualErrors(std::uint8_t amount) {
    WriteMember(*this, amount_of_manual_errors_, amount);
}
void DbBaseInjection::SetAutomatedErrorRate(double rate) { WriteMember(*this, automated_error_rate_, rate); }
void DbBaseInjection::SetAutomatedErrorGenerationStatus(bool on) {
    WriteMember(*this, automated_error_generation_status_, on);
}
void DbBaseInjection::SetAutomatedErrorContinuousModeStatus(bool on) {
    WriteMember(*this, automated_error_continuous_mode_status_, on);
}

// The limit is changed on the member itself, so WriteMember does not apply and the update has to
// be called here.
void DbBaseInjection::SetAutomatedErrorRateMaximum(double maximum) {
    automated_error_rate_.SetMaximum(maximum);
    AutoUpdate();
}

std::uint8_t DbBaseInjection::GetManualErrorType() { return ReadMember(*this, manual_error_type_); }
std::uint8_t DbBaseInjection::GetAutomatedErrorType() { return ReadMember(*this, automated_error_type_); }
std::uint8_t DbBaseInjection::GetAlarmType() { return ReadMember(*this, alarm_type_); }
bool DbBaseInjection::GetAlarmGenerationStatus() { return ReadMember(*this, alarm_generation_status_); }
std::uint8_t DbBaseInjection::GetAmountOfManualErrors() { return ReadMember(*this, amount_of_manual_errors_); }
double DbBaseInjection::GetAutomatedErrorRate() { return ReadMember(*this, automated_error_rate_); }
bool DbBaseInjection::GetAutomatedErrorGenerationStatus() {
    return ReadMember(*this, automated_error_generation_status_);
}
bool DbBaseInjection::GetAutomatedErrorContinuousModeStatus() {
    return ReadMember(*this, automated_error_continuous_mode_status_);
}

// Sends the event whose code the constructor set to 0. The number of errors is not part of this
// call; it stays in amount_of_manual_errors_.
bool DbBaseInjection::SendManualError(DbSendFailure* why) { return SendEvent(send_manual_error_.GetValue(), why); }
