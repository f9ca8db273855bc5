/*
 * Keeps the injection settings of a transmitted path in line with its parameters, its payload's
 * Mapping, its line rate and an optional trace source. A reset replaces the valid sets by Standard
 * before the base class applies its own reset. An evaluation first copies the source's traces
 * where the default trace is in use, then leaves the member states to the base class, with the
 * rate cap and the LOM alarm worked out in UpdateExtraMemberStates. Attaching a payload evaluates
 * at once, while detaching a source or changing the line rate only marks the states as stale.
 */
#include "instruments/transport/test_case/state/sctrl_base_path_injection.h"

#include <cmath>
#include <set>
#include <utility>

#include "instruments/transport/database/db_base_path_injection.h"
#include "instruments/transport/database/sdh_frame.h"
#include "instruments/transport/test_case/state/path_mapping.h"
#include "instruments/transport/database/db_app_param_base.h"
#include "instruments/transport/runtime/exceptions.h"
#include "instruments/transport/runtime/trace.h"

namespace {

using C = SCtrlCondition;
// The first bit this layer declares on top of the base class's facts; GetFacts raises it while
// TraceStatus is off, and the rules below then make the trace members unapplicable.
constexpr std::uint32_t kTraceOff = SCtrlBasePathInjection::kFacts[0];

constexpr SCtrlMemberRule kTraceRules[] = {
    {"Trace16", C::Unapplicable, kTraceOff},
    {"Trace64", C::Unapplicable, kTraceOff},
    {"TraceFormat", C::Unapplicable, kTraceOff},
};

// The alarm types a path injects under its Standard.
const std::set<unsigned char>& AlarmTypes(std::uint8_t standard) {
    // Declared in this order because the second set starts as a copy of the first. Both live for
    // the whole run, so the returned reference stays valid.
    static const std::set<unsigned char> plain = {0, 1, 2, 3, 4, 5, 6, 10}, pdi = [&] {
        std::set<unsigned char> types = plain;
        types.insert(PathAlarmTypePdi);
        return types;
    }();
    return standard == path_mapping::kStandardPdi ? pdi : plain;
}

}  // namespace

SCtrlBasePathInjection::SCtrlBasePathInjection(DbBasePathInjection& injection, DbAppParamBase& parameters)
    : SCtrlAppInjection(injection, parameters, "BasePathInjection"), path_(injection) {
    AddMemberRules(kTraceRules);
}

SCtrlBasePathInjection::~SCtrlBasePathInjection() {
    DetachPayloadSource();
    DetachTraceSource();
}

// The index is read at the next evaluation: the states no longer stand.
void SCtrlBasePathInjection::SetLayerIndex(std::int32_t index) {
    // Values from 7 up fold into one, so going from 9 to 12 is no change and leaves the states
    // standing.
    const std::int32_t old_index = std::exchange(layer_index_, index >= kNoLineRate ? kNoLineRate : index);
    if (layer_index_ != old_index) Unsettle();
    // A real rate arms the warning again for the next time the rate is missing.
    if (layer_index_ != kNoLineRate) no_rate_traced_ = false;
}

void SCtrlBasePathInjection::AttachPayloadSource(DbAppParamBase* source) {
    payload_.Attach(this, source);
    Update(nullptr, nullptr);
}

void SCtrlBasePathInjection::DetachPayloadSource() {
    payload_.Detach(this);
    Unsettle();
}

void SCtrlBasePathInjection::AttachTraceSource(DbObject* source, int vcg) {
    // Evaluates only when the source was taken; a refused one changes nothing here.
    if (trace_.Attach(this, source, vcg)) Update(nullptr, nullptr);
}

void SCtrlBasePathInjection::DetachTraceSource() {
    trace_.Detach(this);
    Unsettle();
}

void SCtrlBasePathInjection::SetDefaultTraces() {
    // Mapping is read at the time of the call, so a later change of Mapping does not swap the text
    // by itself. The 16-byte trace is left alone.
    const bool low_order = parameters_.GetMapping() == path_mapping::kLowOrderPath;
    path_.Trace(TraceFormat64Byte)
        ->SetValue(StringContainer(low_order ? DbBasePathInjection::kDefaultLowOrderTrace64
                                             : DbBasePathInjection::kDefaultTrace64));
}

// Each set replaced whole: the values are corrected against the new set
// alone, and an unchanged set is not copied again.
void SCtrlBasePathInjection::ResetAndUpdate() {
    static const std::set<unsigned char> kTwoTypes = {0, 1};
    NoteResetChanges(path_.AlarmType().SetConstantValidValues(AlarmTypes(parameters_.GetStandard())));
    for (auto* types : {&path_.ManualErrorType(), &path_.AutomatedErrorType(), &path_.TraceFormat()})
        NoteResetChanges(types->SetConstantValidValues(kTwoTypes));
    SCtrlAppInjection::ResetAndUpdate();
}

// Returns whether the valid alarm types moved; a new rate maximum is not part of the result.
bool SCtrlBasePathInjection::UpdateExtraMemberStates(Subject*, Argument*) {
    const std::uint8_t mapping = parameters_.GetMapping();
    const std::uint8_t type = path_.AutomatedErrorType().GetValue();
    // Checked before anything is written, so an unexpected type leaves both the rate maximum and
    // the alarm types as they were.
    if (type != PathErrorTypeB3 && type != PathErrorTypeRei)
        throw ExceptionInvalidArgumentError("Unexpected error type", ".\\Src\\SCtrlBasePathInjection", 307);
    if (layer_index_ == kNoLineRate) {
        // No frame size yet: the maximum stays until a parent gives the rate.
        if (!std::exchange(no_rate_traced_, true))
            TraceWarning("%s: no line rate for the cap of AutomatedErrorRate; its maximum stays", GetName().c_str());
    } else {
        const SdhFrame frame(layer_index_, path_mapping::ContainerIndex(mapping), 0);
        const double step = frame.GetPathRateStep(parameters_.GetStandard() == path_mapping::kStandardPdi);
        const double limit = SdhFrame::TruncateToSignificantDigits(step, 1);
        // NaN compares unequal to everything, so without the first test it would be stored as the
        // maximum. The second avoids setting the same limit again.
        if (!std::isnan(limit) && path_.AutomatedErrorRate().GetMaximum() != limit)
            path_.SetAutomatedErrorRateMaximum(limit);
    }

    auto& alarms = path_.AlarmType();
    DbChangeFlags flags;
    // An unknown payload Mapping leaves LOM as it stands, unless the path's own Mapping decides. A
    // low-order path loses LOM whatever it carries; otherwise an H4 payload adds it and another
    // payload removes it. The kLomWithdrawn test comes last so that it overrides an addition made
    // just before.
    const std::optional<std::uint8_t> payload = payload_.GetMapping();
    if (mapping == path_mapping::kLowOrderPath) flags |= alarms.RemoveValidValue(PathAlarmTypeLom);
    else if (payload && path_mapping::In(path_mapping::kH4Payload, *payload))
        flags |= alarms.AddValidValue(PathAlarmTypeLom);
    else if (payload) flags |= alarms.RemoveValidValue(PathAlarmTypeLom);
    if (path_mapping::In(path_mapping::kLomWithdrawn, mapping)) flags |= alarms.RemoveValidValue(PathAlarmTypeLom);
    return flags.Any();
}

std::uint32_t SCtrlBasePathInjection::GetFacts() {
    return SCtrlAppInjection::GetFacts() | (path_.TraceStatus().GetValue() ? 0 : kTraceOff);
}

bool SCtrlBasePathInjection::UpdateMemberStates(Subject* subject, Argument* argument) {
    // WriteTraces writes into the path, so it stands last in the condition: a trace entered by
    // hand is not overwritten while UseDefaultTrace is off. The path is sent only when the call
    // reports true, and before the base class evaluates the members.
    if (trace_.IsAttached() && path_.UseDefaultTrace().GetValue() &&
        trace_.WriteTraces(*path_.Trace(TraceFormat16Byte), *path_.Trace(TraceFormat64Byte)))
        path_.Update();
    return SCtrlAppInjection::UpdateMemberStates(subject, argument);
}
