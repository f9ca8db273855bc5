#include "instruments/transport/layers/physical/timing/sctrl_external_timing.h"

#include <initializer_list>
#include <set>

#include "instruments/transport/layers/physical/electrical/member_state.h"

namespace {

using Bytes = std::set<std::uint8_t>;
// Values of EExternalTimingInterfaceType.
enum : std::uint8_t { kNone = 0, kDs1 = 1, kE1Bantam = 2, kE1Bnc = 3, k2Mhz = 4 };

// What the other direction's interface type leaves to this one.
Bytes InterfaceTypesFor(std::uint8_t other) {
    switch (other) {
        case kDs1: return {kNone, kDs1};
        case kE1Bantam: return {kNone, kE1Bantam, kE1Bnc, k2Mhz};
        case kE1Bnc:
        case k2Mhz: return {kNone, kE1Bantam};
        default: return {kNone, kDs1, kE1Bantam, kE1Bnc, k2Mhz};
    }
}

// What an interface type offers: framings, line codings, line build-outs.
struct Offer {
    Bytes framings;
    Bytes codings;
    Bytes lbos;
};
Offer OfferOf(std::uint8_t type) {
    switch (type) {
        case kDs1: return {{0, 1}, {0, 2}, {1, 2, 3, 4, 5, 6}};
        case kE1Bantam:
        case kE1Bnc: return {{2, 3, 4, 5}, {1, 2}, {6}};
        case k2Mhz: return {{}, {}, {6}};
        default: return {};
    }
}

bool OneOf(std::uint8_t value, std::initializer_list<std::uint8_t> values) {
    for (std::uint8_t each : values)
        if (value == each) return true;
    return false;
}

constexpr const char* kSharedMembers[] = {"InterfaceType", "Framing", "LineCoding"};

}  // namespace

SCtrlExternalTimingConfiguration::SCtrlExternalTimingConfiguration(DbExternalTimingConfigurationCoupled& own,
                                                                   DbExternalTimingConfigurationCoupled& partner)
    : SCtrlConfig("ConfigDbObject"), own_(own), partner_(partner) {
    own_.Register(this, 0x01);
    partner_.Register(this, 0x02);
}

SCtrlExternalTimingConfiguration::~SCtrlExternalTimingConfiguration() {
    partner_.Unregister(this);
    own_.Unregister(this);
}

void SCtrlExternalTimingConfiguration::ResetDbObjects() {
    own_.SetDefaults();
    own_.Notify(nullptr, 0xFF);
}

void SCtrlExternalTimingConfigurationTx::ResetDbObjects() {
    own_.Byte("ClockMode").SetValidValues({0, 1, 2});
    SCtrlExternalTimingConfiguration::ResetDbObjects();
}

DbChangeFlags SCtrlExternalTimingConfiguration::CopyFromPartner(std::uint8_t& type) {
    if (!partner_.IsOwner()) partner_.RequestUpdateFromOwner();
    const std::uint8_t other = partner_.Byte("InterfaceType").GetValue();
    std::size_t first = 0;
    if ((type == kE1Bantam && other == kE1Bnc) || (type == kE1Bnc && other == kE1Bantam)) first = 1;
    else if (OneOf(type, {kDs1, kE1Bantam}) && OneOf(other, {kDs1, kE1Bantam})) type = other;
    else return {};
    DbChangeFlags flags;
    for (std::size_t i = first; i < std::size(kSharedMembers); ++i)
        flags |= own_.Byte(kSharedMembers[i]).Set(partner_.Byte(kSharedMembers[i]).GetValue());
    return flags;
}

void SCtrlExternalTimingConfiguration::Update(Subject* subject, Argument*) {
    std::uint8_t type = own_.Byte("InterfaceType").GetValue();
    const std::uint8_t other = partner_.Byte("InterfaceType").GetValue();
    const std::uint32_t old = own_.GetState();
    bool members = false;
    const std::uint32_t code = ForceState(old, GetCondition(), &members);
    own_.SetState(code);
    DbChangeFlags flags;
    if (subject == &partner_) flags |= CopyFromPartner(type);
    flags |= own_.Byte("InterfaceType").SetValidValues(InterfaceTypesFor(other));
    const Offer offer = OfferOf(type);
    flags |= own_.Byte("Framing").SetValidValues(offer.framings);
    flags |= own_.Byte("LineCoding").SetValidValues(offer.codings);
    flags |= SetOwnValidSets(type);
    const bool states = SetOwnStates(type);
    if (flags.IsValueChanged()) own_.Update();
    else if (code != old || members || states || flags.IsPropertyChanged()) own_.NotifyExternalClients();
}

bool SCtrlExternalTimingConfiguration::Evaluate(const char* member, bool applicable) {
    DbDataBase& data = own_.Byte(member);
    const SCtrlCondition condition(applicable ? SCtrlCondition::ApplicableEditable : SCtrlCondition::Unapplicable);
    return SetMemberState(data, EvaluateState(data.GetState(), condition));
}

bool SCtrlExternalTimingConfiguration::SetSharedStates(std::uint8_t type) {
    bool changed = Evaluate("LineCoding", type != kNone && !own_.Byte("LineCoding").GetValidValues().empty());
    changed = Evaluate("Framing", type != kNone && !own_.Byte("Framing").GetValidValues().empty()) || changed;
    return changed;
}

DbChangeFlags SCtrlExternalTimingConfigurationRx::SetOwnValidSets(std::uint8_t) { return {}; }

bool SCtrlExternalTimingConfigurationRx::SetOwnStates(std::uint8_t type) {
    bool changed = Evaluate("TerminationMode", type != kNone);
    changed = SetSharedStates(type) || changed;
    return Evaluate("InterfaceType", own_.Byte("InterfaceType").GetValidValues().size() > 1) || changed;
}

DbChangeFlags SCtrlExternalTimingConfigurationTx::SetOwnValidSets(std::uint8_t type) {
    return own_.Byte("Lbo").SetValidValues(OfferOf(type).lbos);
}

bool SCtrlExternalTimingConfigurationTx::SetOwnStates(std::uint8_t type) {
    bool changed = Evaluate("Lbo", type != kNone && own_.Byte("Lbo").GetValidValues().size() > 1);
    changed = SetSharedStates(type) || changed;
    changed = Evaluate("ClockMode", type != kNone) || changed;
    return Evaluate("InterfaceType", own_.Byte("InterfaceType").GetValidValues().size() > 1) || changed;
}

SCtrlExternalTimingStatistic::SCtrlExternalTimingStatistic(DbBaseStatistic& statistic,
                                                           DbExternalTimingConfigurationCoupled* configuration)
    : SCtrlStatistic("StatisticsDbObject"), statistic_(statistic), configuration_(configuration) {
    statistic_.Register(this, 0x02);
    if (configuration_) configuration_->Register(this, 0x04);
}

SCtrlExternalTimingStatistic::~SCtrlExternalTimingStatistic() {
    if (configuration_) configuration_->Unregister(this);
    statistic_.Unregister(this);
}

void SCtrlExternalTimingStatistic::ResetDbObjects() {
    statistic_.SetDefaults();
    Update(&statistic_, nullptr);
}

void SCtrlExternalTimingStatistic::Update(Subject*, Argument*) {
    const std::uint32_t old = statistic_.GetState();
    bool members = false;
    const std::uint32_t code = ForceState(old, GetCondition(), &members);
    statistic_.SetState(code);
    bool changed = code != old || members;
    if (configuration_) changed = SetReceiveStates() || changed;
    if (changed) statistic_.NotifyExternalClients();
}

// Values of EExternalTimingAlarmTypeRx: LOS 0, LOF 1, AIS 2, frequency 3.
bool SCtrlExternalTimingStatistic::SetReceiveStates() {
    if (!configuration_->IsOwner()) configuration_->RequestUpdateFromOwner();
    const std::uint8_t type = configuration_->Byte("InterfaceType").GetValue();
    bool changed = false;
    for (const auto& [key, alarm] : statistic_.GetAlarms()) {
        const bool framed = key == 1 || key == 2;
        const bool shown = type != kNone && !(type == k2Mhz && framed);
        changed = SetMemberState(*alarm, shown ? ObjectStateReadOnly : ObjectStateUnapplicable) || changed;
    }
    const auto& alarms = statistic_.GetAlarms();
    const auto los = alarms.find(0);
    const bool lost = los != alarms.end() && los->second->GetValue().GetCurrentState() == AlarmStatePresent;
    for (const char* name : {"Frequency", "FrequencyOffset"}) {
        DbDataBase& rate = *statistic_.FindMember(DbDataIdentifier(name));
        changed = SetMemberState(rate, type == kNone || lost ? ObjectStatePending : ObjectStateReadOnly) || changed;
    }
    return changed;
}
