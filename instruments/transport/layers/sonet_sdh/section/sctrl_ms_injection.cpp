#include "instruments/transport/layers/sonet_sdh/section/sctrl_ms_injection.h"

#include "instruments/transport/database/sdh_frame.h"
#include "instruments/transport/framework/application/db_app_param_base.h"
#include "instruments/transport/framework/exceptions.h"
#include "instruments/transport/layers/sonet_sdh/section/db_ms_injection.h"
#include "instruments/transport/layers/sonet_sdh/section/section_timeslots.h"

namespace {

constexpr std::uint8_t kB2 = 0, kRei = 1;

[[noreturn]] void FailErrorType(int line) {
    throw ExceptionInvalidArgumentError("Unexpected error type", "SCtrlMsInjection", line);
}

}  // namespace

SCtrlMsInjection::SCtrlMsInjection(DbMsInjection& injection, DbAppParamBase& parameters)
    : SCtrlAppInjection(injection, parameters, "MsInjection"), ms_(injection) {}

void SCtrlMsInjection::ResetAndUpdate() {
    for (auto* types : {&ms_.AlarmType(), &ms_.ManualErrorType(), &ms_.AutomatedErrorType()}) {
        types->ClearValidValues();
        types->SetValidValues({0, 1});
    }
    SCtrlAppInjection::ResetAndUpdate();
}

bool SCtrlMsInjection::UpdateExtraMemberStates(Subject* subject, Argument* argument) {
    const std::optional<std::int32_t> rate = LineRateOfMapping(parameters_.GetMapping());
    if (!rate) FailErrorType(__LINE__);
    const SdhFrame frame(*rate, 1, 0);
    const std::uint8_t type = ms_.AutomatedErrorType().GetValue();
    if (type != kB2 && type != kRei) FailErrorType(__LINE__);
    const double step = type == kB2 ? frame.GetMsRateStep() : frame.GetMsRateStepCapped();
    const double limit = SdhFrame::TruncateToSignificantDigits(step, 1);
    if (ms_.AutomatedErrorRate().GetMaximum() != limit) ms_.SetAutomatedErrorRateMaximum(limit);
    return SCtrlAppInjection::UpdateExtraMemberStates(subject, argument);
}
