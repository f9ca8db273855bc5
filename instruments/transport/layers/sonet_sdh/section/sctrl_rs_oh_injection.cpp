#include "instruments/transport/layers/sonet_sdh/section/sctrl_rs_oh_injection.h"

#include <string>

#include "instruments/transport/framework/application/db_app_param_base.h"
#include "instruments/transport/layers/sonet_sdh/section/db_rs_injection.h"
#include "instruments/transport/layers/sonet_sdh/section/db_rs_oh_injection.h"

namespace {

using C = SCtrlCondition;
constexpr SCtrlFacts kFacts = SCtrlAppInjection::kFacts.Declare(4);
constexpr std::uint32_t kFirst = kFacts[0], kOther = kFacts[1], kTraceOwnsJ0 = kFacts[2], kJ0Free = kFacts[3];
constexpr std::uint8_t kStandardSdh = 3;
constexpr std::uint8_t kNoStmIdentifier = 0xCC;

constexpr SCtrlMemberRule kOverheadRules[] = {
    {"OhByteB1", C::Unapplicable, kFirst},         {"OhByteB1", C::ApplicableEditable, kOther},
    {"OhByteA1", C::ApplicableEditable, kFirst},   {"OhByteA1", C::Unapplicable, kOther},
    {"OhByteA2", C::ApplicableEditable, kFirst},   {"OhByteA2", C::Unapplicable, kOther},
    {"OhByteJ0Z0", C::Unapplicable, kTraceOwnsJ0}, {"OhByteJ0Z0", C::ApplicableEditable, kJ0Free},
};

}  // namespace

SCtrlRsOhInjection::SCtrlRsOhInjection(DbRsOhInjection& overhead, DbRsInjection& injection,
                                       DbAppParamBase& parameters)
    : SCtrlAppInjection(overhead, parameters, "RsOhInjection"), overhead_(overhead), injection_(injection),
      timeslot_(std::stoi(overhead.GetIdentifier().GetAttribute("timeslot"))) {
    AddMemberRules(kOverheadRules);
    injection_.Register(this, 0x02);
}

SCtrlRsOhInjection::~SCtrlRsOhInjection() { injection_.Unregister(this); }

std::uint8_t SCtrlRsOhInjection::J0Z0Of(int timeslot, std::uint8_t standard) {
    if (standard != kStandardSdh) return static_cast<std::uint8_t>(timeslot);
    return (timeslot - 1) % 3 == 0 ? static_cast<std::uint8_t>(timeslot / 3 + 1) : kNoStmIdentifier;
}

void SCtrlRsOhInjection::ResetAndUpdate() {
    overhead_.WriteDefaultOhBytes();
    overhead_.OhByte(DbRsOhInjection::kJ0Z0).Set(J0Z0Of(timeslot_, parameters_.GetStandard()));
    SCtrlAppInjection::ResetAndUpdate();
}

std::uint32_t SCtrlRsOhInjection::GetFacts() {
    const bool trace_owns_j0 = timeslot_ == 1 && injection_.TraceStatus().GetValue();
    return SCtrlAppInjection::GetFacts() | (timeslot_ == 1 ? kFirst : kOther) | (trace_owns_j0 ? kTraceOwnsJ0 : kJ0Free);
}
