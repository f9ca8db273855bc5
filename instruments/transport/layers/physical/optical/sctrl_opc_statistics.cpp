/*
 * Sets the states of single members in the two statistic records, on top of what the shared
 * statistic rules do. Both controllers look their members up once at construction and reuse them
 * at each update; the receiver's also reads the input status to choose the state of its
 * measurements.
 */
#include "instruments/transport/layers/physical/optical/sctrl_opc_statistics.h"

#include "instruments/transport/database/db_object.h"
#include "instruments/transport/layers/physical/electrical/member_state.h"

namespace {

constexpr const char* kMeasurements[5] = {"PowerLevel", "Frequency", "FrequencyOffset", "FrequencyPositiveOffset",
                                         "FrequencyNegativeOffset"};

// The lookup is dereferenced unchecked, so a name must exist in the record exactly as spelled.
DbDataBase& MemberOf(DbObject& record, const char* name) { return *record.FindMember(DbDataIdentifier(name)); }

}  // namespace

SCtrlOpcStatisticsTx::SCtrlOpcStatisticsTx(const LayerControlRows& rows, const LayerContext& layer, DbObject& record)
    : LayerStatisticRules(rows, layer, record), wavelength_(MemberOf(record, "LaserWavelength")) {}

// The wavelength's own state is no change of the record's.
bool SCtrlOpcStatisticsTx::ApplyMemberStates(Subject* subject, Argument* argument) {
    const bool changed = LayerStatisticRules::ApplyMemberStates(subject, argument);
    SetMemberState(wavelength_, ObjectStateReadOnly);
    return changed;
}

SCtrlOpcStatisticsRx::SCtrlOpcStatisticsRx(const LayerControlRows& rows, const LayerContext& layer, DbObject& record)
    : LayerStatisticRules(rows, layer, record),
      input_(static_cast<DbData<bool>&>(MemberOf(record, "InputStatus"))) {
    for (std::size_t at = 0; at < measurements_.size(); ++at) measurements_[at] = &MemberOf(record, kMeasurements[at]);
}

bool SCtrlOpcStatisticsRx::UpdateMemberStates(Subject* subject, Argument* argument) {
    bool changed = SetMemberState(input_, ObjectStateReadOnly);
    // Lost input matters only during a test: once it stops, the measurements take the record's
    // state even if the input status is still false.
    const bool unmeasured = IsTestRunning() && !input_.GetValue();
    // The call comes before || changed, so each of the five members is set; the other way round,
    // the first change would skip the rest.
    for (DbDataBase* measurement : measurements_)
        changed = SetMemberState(*measurement, unmeasured ? ObjectStatePending : object_.GetState()) || changed;
    return LayerStatisticRules::UpdateMemberStates(subject, argument) || changed;
}
