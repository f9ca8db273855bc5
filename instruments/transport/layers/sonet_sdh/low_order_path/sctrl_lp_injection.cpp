/*
 * Works out how high the automated error rate may go and passes path labels on to the records.
 * When a member changes, the injection's controller reads the Mapping and the automated error
 * type, asks LpErrorRateCap for the limit and stores it if it is new, then lets the shared layer
 * rules run.
 */
#include "instruments/transport/layers/sonet_sdh/low_order_path/sctrl_lp_injection.h"

#include <string>

#include "instruments/transport/database/db_base_injection.h"
#include "instruments/transport/database/db_member_access.h"
#include "instruments/transport/database/sdh_frame.h"
#include "instruments/transport/database/db_app_param_base.h"
#include "instruments/transport/runtime/exceptions.h"
#include "platform/win/debug_output.h"

namespace {

// The container's bits per frame by tributary index; index 3 has none.
constexpr double kContainerBits[] = {208, 280, 856};

// A Mapping not listed counts as index 0, the 208-bit container; 5, 19 and 37 all end there.
int TributaryIndex(std::uint8_t mapping) {
    switch (mapping) {
        case 18: case 36: return 1;
        case 17: case 35: return 2;
        case 16: return 3;
        default: return 0;
    }
}

}  // namespace

std::optional<double> LpErrorRateCap(std::uint8_t mapping, std::uint8_t type) {
    // The type is checked before the Mapping, so a wrong type throws even for Mapping 16.
    if (type > 1) throw ExceptionInvalidArgumentError("Unexpected error type", "SCtrlLpInjection", __LINE__);
    const int index = TributaryIndex(mapping);
    // Index 3 lies one past the table and must not reach the division below.
    if (index >= static_cast<int>(std::size(kContainerBits))) return std::nullopt;
    const double errors = type == 0 ? 2 : 1;
    // For Mapping 18 and type 0, 2 / 280 * 0.25 = 0.00178..., cut down to 0.0017.
    return SdhFrame::TruncateToSignificantDigits(errors / kContainerBits[index] * 0.25, 1);
}

bool SCtrlLpInjection::UpdateExtraMemberStates(Subject* subject, Argument* argument) {
    auto& injection = static_cast<DbBaseInjection&>(this->object_);
    const std::uint8_t mapping = this->parameters_.GetMapping();
    const std::optional<double> cap = LpErrorRateCap(mapping, ReadMember(injection, injection.AutomatedErrorType()));
    if (!cap) {
        // Updates come often, so the flag lets one line through per controller; the old maximum
        // stays.
        if (untraced_) quor::win::trace("SCtrlLpInjection: no frame size for Mapping " + std::to_string(mapping));
        untraced_ = false;
    } else if (injection.AutomatedErrorRate().GetMaximum() != *cap) {
        injection.SetAutomatedErrorRateMaximum(*cap);
    }
    return LayerInjectionRules::UpdateExtraMemberStates(subject, argument);
}

void SCtrlLpOhInjection::SetPathSignalLabel(std::uint8_t label) {
    static_cast<DbLpOhInjection&>(this->object_).SetPathSignalLabel(label);
}

void SCtrlLpInjectionRx::SetPathSignalLabel(std::uint8_t label) {
    static_cast<DbLpInjectionRx&>(this->object_).SetPathSignalLabel(label);
}
