/*
 * Keeps the member states of both statistics records in step with the signal and, for the
 * receiver, with its input. Each controller stores the mapping and re-evaluates at once; its
 * UpdateMemberStates applies the connector's rules first and the shared layer rules last.
 */
#include "instruments/transport/layers/physical/electrical/sctrl_elec_conn_statistic.h"

#include "instruments/transport/database/db_object.h"
#include "instruments/transport/layers/physical/electrical/sctrl_elec_conn_configuration.h"

namespace {

constexpr const char* kMeasurements[] = {"PowerLevel",         "Amplitude", "Frequency", "FrequencyOffset",
                                         "FrequencyPositiveOffset", "FrequencyNegativeOffset"};

// The name must be that of a member of the record, since the result is dereferenced unchecked.
DbDataBase& MemberOf(DbObject& record, const char* name) { return *record.FindMember(DbDataIdentifier(name)); }

}  // namespace

void SCtrlElecConnStatisticRx::SetSignalMapping(std::uint32_t mapping) {
    mapping_ = mapping;
    Update(nullptr, nullptr);
}

bool SCtrlElecConnStatisticRx::IsSupported() { return IsElecConnReceiverSupported(test_, second_receiver_); }

// With code 41 (E1), a running test and InputStatus false, EXZ becomes unapplicable and the listed
// measurements pending. With no test running they take the object's state, whatever the input
// says.
bool SCtrlElecConnStatisticRx::UpdateMemberStates(Subject* subject, Argument* argument) {
    if (mapping_ == 0) return false;
    bool changed = false;
    DbDataBase& exz = MemberOf(object_, "ErrorExz");
    switch (ElecConnSignalOf(mapping_).exz) {
        case ElecConnExz::Applicable:
            changed = SetMemberState(exz, EvaluateState(exz.GetState(), SCtrlCondition(SCtrlCondition::ApplicablePending)));
            break;
        case ElecConnExz::Unapplicable:
            changed = SetMemberState(exz, EvaluateState(exz.GetState(), SCtrlCondition(SCtrlCondition::Unapplicable)));
            break;
        // The plain signal leaves EXZ in the state it already had.
        case ElecConnExz::Unchanged: break;
    }
    DbDataBase& input = MemberOf(object_, "InputStatus");
    changed = SetMemberState(input, ObjectStateReadOnly) || changed;
    // Without input nothing is measured; once it comes back the measurements
    // show the object's state again.
    const bool unmeasured = IsTestRunning() && !static_cast<DbData<bool>&>(input).GetValue();
    for (const char* name : kMeasurements)
        changed = SetMemberState(MemberOf(object_, name), unmeasured ? ObjectStatePending : object_.GetState()) ||
                  changed;
    // The base call comes before || so that its rules run even when a state has changed above.
    return LayerStatisticRules::UpdateMemberStates(subject, argument) || changed;
}

void SCtrlElecConnStatisticTx::SetSignalMapping(std::uint32_t mapping) {
    mapping_ = mapping;
    Update(nullptr, nullptr);
}

// Code 0 returns before the base rules too, so nothing is re-evaluated until a signal is told.
bool SCtrlElecConnStatisticTx::UpdateMemberStates(Subject* subject, Argument* argument) {
    if (mapping_ == 0) return false;
    const bool changed = SetMemberState(MemberOf(object_, "OutputStatus"), ObjectStateReadOnly);
    return LayerStatisticRules::UpdateMemberStates(subject, argument) || changed;
}
