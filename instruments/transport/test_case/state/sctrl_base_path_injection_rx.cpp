/*
 * Keeps a path receiver's expected traces and signal labels usable for the current settings. The
 * expected trace members become unapplicable while trace identifier monitoring is off, through one
 * fact bit and three rules. An attached trace source supplies the expected traces at each
 * evaluation as long as the default trace is in use, ahead of the base class's own work. A reset
 * installs the valid formats and labels first and then runs the base reset.
 */
#include "instruments/transport/test_case/state/sctrl_base_path_injection_rx.h"

#include <set>

#include "instruments/transport/database/db_base_path_injection_rx.h"
#include "instruments/transport/test_case/state/sctrl_path_labels.h"
#include "instruments/transport/database/db_app_param_base.h"

namespace {

using C = SCtrlCondition;
// Declared above the base class's facts so that GetFacts can merge both into one word without a
// clash.
constexpr std::uint32_t kTimOff = SCtrlAppInjection::kFacts.Declare(1)[0];

constexpr SCtrlMemberRule kExpectedTraceRules[] = {
    {"ExpectedTrace16", C::Unapplicable, kTimOff},
    {"ExpectedTrace64", C::Unapplicable, kTimOff},
    {"ExpectedTraceFormat", C::Unapplicable, kTimOff},
};

}  // namespace

SCtrlBasePathInjectionRx::SCtrlBasePathInjectionRx(DbBasePathInjectionRx& settings, DbAppParamBase& parameters)
    : SCtrlAppInjection(settings, parameters, "BasePathInjectionRx"), settings_(settings) {
    AddMemberRules(kExpectedTraceRules);
}

SCtrlBasePathInjectionRx::~SCtrlBasePathInjectionRx() { DetachTraceSource(); }

void SCtrlBasePathInjectionRx::AttachTraceSource(DbObject* source, int vcg) {
    if (trace_.Attach(this, source, vcg)) Update(nullptr, nullptr);
}

void SCtrlBasePathInjectionRx::DetachTraceSource() {
    trace_.Detach(this);
    Unsettle();
}

void SCtrlBasePathInjectionRx::SetPathSignalLabel(std::uint8_t label) { settings_.SetPathSignalLabel(label); }

// Each set replaced whole, as on transmit.
void SCtrlBasePathInjectionRx::ResetAndUpdate() {
    static const std::set<unsigned char> kFormats = {0, 1};
    NoteResetChanges(settings_.ExpectedTraceFormat().SetConstantValidValues(kFormats));
    // The label set depends on Standard, so it is chosen anew at each reset.
    NoteResetChanges(
        settings_.PathSignalLabel().SetConstantValidValues(path_labels::Expected(parameters_.GetStandard())));
    SCtrlAppInjection::ResetAndUpdate();
}

std::uint32_t SCtrlBasePathInjectionRx::GetFacts() {
    return SCtrlAppInjection::GetFacts() | (settings_.TimMonitoringStatus().GetValue() ? 0 : kTimOff);
}

bool SCtrlBasePathInjectionRx::UpdateMemberStates(Subject* subject, Argument* argument) {
    // The order matters: WriteTraces changes the expected traces and must not run without a source
    // or over a trace set by hand. The settings are sent only if it reports true.
    if (trace_.IsAttached() && settings_.UseDefaultTrace().GetValue() &&
        trace_.WriteTraces(*settings_.ExpectedTrace(TraceFormat16Byte), *settings_.ExpectedTrace(TraceFormat64Byte)))
        settings_.Update();
    return SCtrlAppInjection::UpdateMemberStates(subject, argument);
}
