/*
 * Builds the received path's statistics record and defines its defaults. The constructor registers
 * every member and fills the pointer maps through which the base class resets and checks the alarm
 * and error containers. SetDefaults and MembersAtDefaults are a pair: a default changed in one has
 * to change in the other, or IsCopyAtDefaults gives a wrong answer.
 */
#include "instruments/transport/database/db_base_path_statistic_rx.h"

#include "instruments/transport/database/db_member_access.h"

namespace {

// In the order of EPathAlarmType and EPathErrorType.
DbData<AlarmContainer> AlarmMember(const char* name) { return DbData<AlarmContainer>(DbDataIdentifier(name)); }
DbData<ErrorContainer> ErrorMember(const char* name) { return DbData<ErrorContainer>(DbDataIdentifier(name)); }

}  // namespace

DbBasePathStatisticRx::DbBasePathStatisticRx(const DbObjectIdentifier& identifier)
    : DbBaseStatistic(identifier, false),
      alarm_members_{AlarmMember("AlarmAis"), AlarmMember("AlarmRdi"), AlarmMember("AlarmErdiPsd"), AlarmMember("AlarmErdiPcd"),
                     AlarmMember("AlarmErdiPpd"), AlarmMember("AlarmLom"), AlarmMember("AlarmLop"), AlarmMember("AlarmTim"),
                     AlarmMember("AlarmPlm"), AlarmMember("AlarmPdi"), AlarmMember("AlarmUneq")},
      error_members_{ErrorMember("ErrorB3"), ErrorMember("ErrorRei")} {
    AddMembers(*this, {&trace_, &trace_format_, &trace_validity_status_, &path_signal_label_});
    // The array index doubles as the map key, so Alarm(type) and the GetAlarms entry for that type
    // are one member; key 5, for example, is AlarmLom.
    for (std::uint32_t type = 0; type < alarm_members_.size(); ++type) {
        AddMember(alarm_members_[type]);
        alarms_[type] = &alarm_members_[type];
    }
    for (std::uint32_t type = 0; type < error_members_.size(); ++type) {
        AddMember(error_members_[type]);
        errors_[type] = &error_members_[type];
    }
    trace_format_.SetValidValues({TraceFormat16Byte, TraceFormat64Byte});
    // Both maps have to be filled by now, as the base's reset finds the containers through them.
    DbBasePathStatisticRx::SetDefaults();
}

// This record's own values come first, so that the base's closing Invalidate sends or announces
// them already cleared.
void DbBasePathStatisticRx::SetDefaults() {
    trace_.SetValue(StringContainer());
    trace_format_.Set(TraceFormat64Byte);
    trace_validity_status_.Set(false);
    path_signal_label_.Set(0);
    DbBaseStatistic::SetDefaults();
}

bool DbBasePathStatisticRx::MembersAtDefaults() const {
    return trace_.GetValue().GetText().empty() && trace_format_.GetValue() == TraceFormat64Byte &&
           !trace_validity_status_.GetValue() && path_signal_label_.GetValue() == 0 && ContainersReset();
}

std::string DbBasePathStatisticRx::GetTrace() { return ReadMember(*this, trace_).GetText(); }
std::uint8_t DbBasePathStatisticRx::GetTraceFormat() { return ReadMember(*this, trace_format_); }
