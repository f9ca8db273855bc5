/*
 * Works out which results of a received path apply, from the trace validity, the monitoring
 * switches, the Standard and the Mapping of the path and its payload. GetFacts turns these into
 * bits, and an ordered rule table turns the bits into member states, with later rows refining
 * earlier ones. The controller registers with the receiver settings, where the monitoring switches
 * live, and the base class keeps the disruption triggers in step with the resulting alarm states.
 */
#include "instruments/transport/test_case/state/sctrl_base_path_statistic_rx.h"

#include "instruments/transport/database/db_base_path_injection_rx.h"
#include "instruments/transport/database/db_base_path_statistic_rx.h"
#include "instruments/transport/test_case/state/path_mapping.h"
#include "instruments/transport/database/db_app_param_base.h"

namespace {

using C = SCtrlCondition;
// A row acts on bits that are set, so a yes-or-no input gets two bits, one for each outcome.
// LowOrderPath, H4Payload and OtherPayload exclude one another, and all three stay clear when the
// path is not low-order and its payload is unknown.
enum : std::uint32_t {
    TraceValid = 1 << 0,
    TraceInvalid = 1 << 1,
    TimOn = 1 << 2,
    TimOff = 1 << 3,
    PlmOn = 1 << 4,
    PlmOff = 1 << 5,
    PdiStandard = 1 << 6,
    OtherStandard = 1 << 7,
    LowOrderPath = 1 << 8,
    H4Payload = 1 << 9,
    OtherPayload = 1 << 10,
    PdiUnsupported = 1 << 11,
    PdiKept = 1 << 12,
};

// In order; each row evaluates from the code the rows before it left.
constexpr SCtrlMemberRule kReceivedPathRules[] = {
    {"Trace", C::ApplicablePending, TraceValid},
    {"Trace", C::Unapplicable, TraceInvalid},
    {"TraceFormat", C::ApplicablePending, TraceValid},
    {"TraceFormat", C::Unapplicable, TraceInvalid},
    {"AlarmTim", C::ApplicablePending, TimOn},
    {"AlarmTim", C::Unapplicable, TimOff},
    {"AlarmPlm", C::ApplicablePending, PlmOn},
    {"AlarmPlm", C::Unapplicable, PlmOff},
    {"AlarmUneq", C::ApplicablePending, PlmOn},
    {"AlarmUneq", C::Unapplicable, PlmOff},
    {"AlarmPdi", C::Supported, PdiStandard},
    {"AlarmPdi", C::Unsupported, OtherStandard},
    {"AlarmLom", C::Unapplicable, LowOrderPath | OtherPayload},
    {"AlarmLom", C::ApplicablePending, H4Payload},
    {"AlarmLom", C::Unapplicable, PdiUnsupported | PdiKept},
    {"AlarmPdi", C::Unsupported, PdiUnsupported},
    {"AlarmPdi", C::Supported, PdiKept},
};

}  // namespace

SCtrlBasePathStatisticRx::SCtrlBasePathStatisticRx(DbBasePathStatisticRx& statistic, DbBasePathInjectionRx& settings,
                                                   DbAppParamBase& parameters, DbSdtTriggers& triggers,
                                                   const ESdtLayer& layer)
    : SCtrlAppStatisticWithSdt(statistic, parameters, triggers, layer, "BasePathStatisticRx"),
      path_(statistic),
      settings_(settings) {
    AddMemberRules(kReceivedPathRules);
    // The settings object must outlive this controller, which unregisters from it on destruction.
    settings_.Register(this, 0x02);
}

SCtrlBasePathStatisticRx::~SCtrlBasePathStatisticRx() {
    DetachPayloadSource();
    settings_.Unregister(this);
}

void SCtrlBasePathStatisticRx::AttachPayloadSource(DbAppParamBase* source) {
    payload_.Attach(this, source);
    Update(nullptr, nullptr);
}

// The states wait for the next notification.
void SCtrlBasePathStatisticRx::DetachPayloadSource() {
    payload_.Detach(this);
    // Keeps a later reset from relying on states that were computed with the old payload.
    Unsettle();
}

void SCtrlBasePathStatisticRx::ResetDbObjects() {
    static const std::set<std::uint8_t> kFormats = {TraceFormat16Byte, TraceFormat64Byte};
    // Installed ahead of the base reset, so that the defaults are applied against these two
    // formats.
    path_.TraceFormat().SetConstantValidValues(kFormats);
    SCtrlAppStatisticWithSdt::ResetDbObjects();
}

std::uint32_t SCtrlBasePathStatisticRx::GetFacts() {
    const std::uint8_t mapping = parameters_.GetMapping();
    const std::optional<std::uint8_t> payload = payload_.GetMapping();
    const bool low_order = mapping == path_mapping::kLowOrderPath;
    // Starts from zero because this table numbers its bits from 1 << 0; facts of another layer
    // numbered from the same bit would collide. A valid trace, TIM off, PLM on, the PDI Standard
    // and an H4 payload give 1 + 8 + 16 + 64 + 512 = 601.
    std::uint32_t facts = 0;
    facts |= path_.TraceValidityStatus().GetValue() ? TraceValid : TraceInvalid;
    facts |= settings_.TimMonitoringStatus().GetValue() ? TimOn : TimOff;
    facts |= settings_.PlmMonitoringStatus().GetValue() ? PlmOn : PlmOff;
    facts |= parameters_.GetStandard() == path_mapping::kStandardPdi ? PdiStandard : OtherStandard;
    // For a low-order path the payload is not looked at, so H4Payload cannot be raised and
    // AlarmLom gets no row that makes it applicable.
    if (low_order) facts |= LowOrderPath;
    else if (payload) facts |= path_mapping::In(path_mapping::kH4Payload, *payload) ? H4Payload : OtherPayload;
    // These two bits feed the last rows of the table, which run after the Standard and payload
    // rows. Under the PDI Standard, a Mapping in kPdiUnsupported first meets the Supported row of
    // AlarmPdi and then the Unsupported one; either bit also makes AlarmLom unapplicable after an
    // H4 payload enabled it.
    if (path_mapping::In(path_mapping::kPdiUnsupported, mapping)) facts |= PdiUnsupported;
    if (path_mapping::In(path_mapping::kPdiKept, mapping)) facts |= PdiKept;
    return facts;
}
