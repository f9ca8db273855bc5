#include "instruments/transport/layers/physical/optical/sctrl_opc_statistics.h"

#include "instruments/transport/database/db_object.h"
#include "instruments/transport/layers/physical/electrical/member_state.h"

namespace {

constexpr const char* kMeasurements[] = {"PowerLevel", "Frequency", "FrequencyOffset", "FrequencyPositiveOffset",
                                         "FrequencyNegativeOffset"};

DbDataBase& MemberOf(DbObject& record, const char* name) { return *record.FindMember(DbDataIdentifier(name)); }

}  // namespace

// The wavelength's own state is no change of the record's.
bool SCtrlOpcStatisticsTx::ApplyMemberStates(Subject* subject, Argument* argument) {
    const bool changed = LayerStatisticRules::ApplyMemberStates(subject, argument);
    SetMemberState(MemberOf(object_, "LaserWavelength"), ObjectStateReadOnly);
    return changed;
}

bool SCtrlOpcStatisticsRx::UpdateMemberStates(Subject* subject, Argument* argument) {
    DbDataBase& input = MemberOf(object_, "InputStatus");
    bool changed = SetMemberState(input, ObjectStateReadOnly);
    const bool unmeasured = IsTestRunning() && !static_cast<DbData<bool>&>(input).GetValue();
    for (const char* name : kMeasurements)
        changed = SetMemberState(MemberOf(object_, name), unmeasured ? ObjectStatePending : object_.GetState()) ||
                  changed;
    return LayerStatisticRules::UpdateMemberStates(subject, argument) || changed;
}
