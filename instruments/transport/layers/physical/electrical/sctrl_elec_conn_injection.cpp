/*
 * Derives what the injection offers from two inputs: the mapping it is told and the line coding in
 * the configuration record. UpdateExtraMemberStates sets the valid types and the rate range, while
 * UpdateMemberStates settles the continuous mode's state.
 */
#include "instruments/transport/layers/physical/electrical/sctrl_elec_conn_injection.h"

#include "instruments/transport/layers/physical/electrical/db_elec_conn_injection.h"
#include "instruments/transport/layers/physical/electrical/member_state.h"

namespace {
// Values of EElectricalConnErrorType.
constexpr std::uint8_t kCv = 0, kExz = 1;
}  // namespace

// Both records are kept by reference, so they must outlive the controller and be of the types they
// are cast to.
SCtrlElecConnInjection::SCtrlElecConnInjection(const LayerControlRows& rows, const LayerContext& layer,
                                               DbObject& record, std::size_t configuration)
    : LayerInjectionRules(rows, layer, record), injection_(static_cast<DbElecConnInjection&>(record)),
      configuration_(static_cast<DbElecConnConfigurationCoupled&>(layer.records.At(configuration))) {}

void SCtrlElecConnInjection::SetSignalMapping(std::uint32_t mapping) {
    mapping_ = mapping;
    Update(nullptr, nullptr);
}

void SCtrlElecConnInjection::ResetAndUpdate() {
    injection_.AutomatedErrorRate().SetMinimum(kCvRateMinimum);
    injection_.AutomatedErrorRate().SetMaximum(kCvRateMaximum);
    LayerInjectionRules::ResetAndUpdate();
}

// Without a signal it returns before the base rule, leaving lists and ranges as they were.
bool SCtrlElecConnInjection::UpdateExtraMemberStates(Subject* subject, Argument* argument) {
    if (mapping_ == 0) return false;
    const ElecConnSignal& signal = ElecConnSignalOf(mapping_);
    auto& rate = injection_.AutomatedErrorRate();
    const std::uint8_t type = injection_.AutomatedErrorType().GetValue();
    DbChangeFlags flags;
    if (type == kCv) {
        flags |= rate.SetMinimum(kCvRateMinimum);
        flags |= rate.SetMaximum(kCvRateMaximum);
    }
    flags |= injection_.AlarmType().SetValidValues({0});
    std::set<std::uint8_t> errors{kCv};
    if (signal.exz_cap > 0) errors.insert(kExz);
    // For EXZ only the maximum moves. On DS1, coding 0 (B8ZS) gives 0.12 and coding 2 (AMI) 0.062;
    // DS3 gives 0.25 either way.
    if (type == kExz && signal.exz_cap > 0) {
        const bool default_coding = configuration_.LineCoding().GetValue() == signal.line_codings.front();
        flags |= rate.SetMaximum(default_coding ? signal.exz_cap : signal.exz_cap_other_coding);
    }
    flags |= injection_.AutomatedErrorType().SetValidValues(errors);
    flags |= injection_.ManualErrorType().SetValidValues(errors);
    // Called ahead of the returns below so that the base rule runs whichever one is taken.
    const bool base = LayerInjectionRules::UpdateExtraMemberStates(subject, argument);
    // A changed value sends the object; a change to lists or limits alone is just reported to the
    // caller.
    if (flags.IsValueChanged()) {
        object_.Update();
        return true;
    }
    return flags.IsPropertyChanged() || base;
}

bool SCtrlElecConnInjection::UpdateMemberStates(Subject* subject, Argument* argument) {
    bool changed = LayerInjectionRules::UpdateMemberStates(subject, argument);
    const std::uint8_t type = injection_.AutomatedErrorType().GetValue();
    if (type != kCv && type != kExz) return changed;
    DbDataBase& continuous = injection_.AutomatedErrorContinuousModeStatus();
    // The new state is worked out from the current one, and set before `changed` is looked at, so
    // || cannot skip it.
    return SetMemberState(continuous, EvaluateState(continuous.GetState(), SCtrlCondition(SCtrlCondition::Unapplicable))) ||
           changed;
}
