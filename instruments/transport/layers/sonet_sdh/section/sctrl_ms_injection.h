#pragma once
// The controller of the multiplex section's injection: B2 and MS-REI
// errors, MS-AIS and MS-RDI alarms, and the automated error rate capped
// by what the line carries of the chosen error.
#include <optional>

#include "instruments/transport/layers/common/layer_rules.h"

using SCtrlMsInjection = LayerInjectionRules<SCtrlAppInjection>;

// The highest rate of the automated error type on the line of the
// application's `Mapping`, to one significant digit; none for a line or an
// error type the frame does not know.
std::optional<double> MsErrorRateCap(DbAppParamBase& parameters, DbObject& injection);

namespace ms_tx {

inline constexpr double kMsTypes[] = {0, 1};
inline constexpr LayerValidSet kInjectionSets[] = {
    {"AlarmType", kMsTypes}, {"ManualErrorType", kMsTypes}, {"AutomatedErrorType", kMsTypes}};
inline constexpr LayerRateCap kInjectionCaps[] = {{"AutomatedErrorRate", MsErrorRateCap}};
inline constexpr LayerControlRows kInjectionRows{
    .name = "MsInjection", .valid_sets = kInjectionSets, .caps = kInjectionCaps};

}  // namespace ms_tx
