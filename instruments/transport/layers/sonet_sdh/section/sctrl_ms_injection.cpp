/*
 * Derives the ceiling of the automated error rate from the line rate of the current mapping and
 * the chosen error type.
 */
#include "instruments/transport/layers/sonet_sdh/section/sctrl_ms_injection.h"

#include "instruments/transport/database/sdh_frame.h"
#include "instruments/transport/framework/application/db_app_param_base.h"
#include "instruments/transport/layers/sonet_sdh/section/db_ms_injection.h"
#include "instruments/transport/layers/sonet_sdh/section/section_timeslots.h"

std::optional<double> MsErrorRateCap(DbAppParamBase& parameters, DbObject& injection) {
    constexpr std::uint8_t kB2 = 0, kRei = 1;
    const std::optional<std::int32_t> rate = LineRateOfMapping(parameters.GetMapping());
    const std::uint8_t type = static_cast<DbMsInjection&>(injection).AutomatedErrorType().GetValue();
    // Both tests come before the frame is built: an empty rate must not be dereferenced, and an
    // unknown type has no step to choose.
    if (!rate || (type != kB2 && type != kRei)) return std::nullopt;
    const SdhFrame frame(*rate, 1, 0);
    return SdhFrame::TruncateToSignificantDigits(type == kB2 ? frame.GetMsRateStep() : frame.GetMsRateStepCapped(),
                                                 1);
}
