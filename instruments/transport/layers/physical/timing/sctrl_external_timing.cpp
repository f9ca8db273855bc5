/*
 * Keeps the timing configurations of the two directions consistent and derives member states from
 * the chosen interface type. A change of either configuration enters Update, which first copies
 * shared values if the partner changed, then narrows the valid sets and last sets the states,
 * because the states are read from those sets. The statistics controller runs a similar pass,
 * taking the receive interface type and the LOS alarm as inputs. Both hold references to records
 * they do not own and stay registered with them until destroyed.
 */
#include "instruments/transport/layers/physical/timing/sctrl_external_timing.h"

#include <initializer_list>
#include <set>

#include "instruments/transport/layers/physical/electrical/member_state.h"

namespace {

using Bytes = std::set<std::uint8_t>;
// Values of EExternalTimingInterfaceType.
enum : std::uint8_t { kNone = 0, kDs1 = 1, kE1Bantam = 2, kE1Bnc = 3, k2Mhz = 4 };

// The sets are constants, so that a member given the same one again is not
// compared again (SetConstantValidValues).
// What the other direction's interface type leaves to this one.
const Bytes& InterfaceTypesFor(std::uint8_t other) {
    // The sets are named after the other direction's type. If the other side is BNC, only none and
    // E1 Bantam remain here, so the two directions cannot both be offered BNC.
    static const Bytes ds1{kNone, kDs1}, bantam{kNone, kE1Bantam, kE1Bnc, k2Mhz}, bnc{kNone, kE1Bantam},
        any{kNone, kDs1, kE1Bantam, kE1Bnc, k2Mhz};
    switch (other) {
        case kDs1: return ds1;
        case kE1Bantam: return bantam;
        case kE1Bnc:
        case k2Mhz: return bnc;
        default: return any;
    }
}

// What an interface type offers: framings, line codings, line build-outs.
struct Offer {
    Bytes framings;
    Bytes codings;
    Bytes lbos;
};
const Offer& OfferOf(std::uint8_t type) {
    // The numbers are enumeration values: DS1 gets framings 0 and 1, E1 gets 2 to 5. The 2 MHz
    // clock has neither framing nor line coding, and its empty sets later make those members
    // unapplicable.
    static const Offer ds1{{0, 1}, {0, 2}, {1, 2, 3, 4, 5, 6}}, e1{{2, 3, 4, 5}, {1, 2}, {6}}, clock{{}, {}, {6}},
        none{};
    switch (type) {
        case kDs1: return ds1;
        case kE1Bantam:
        case kE1Bnc: return e1;
        case k2Mhz: return clock;
        default: return none;
    }
}

bool OneOf(std::uint8_t value, std::initializer_list<std::uint8_t> values) {
    for (std::uint8_t each : values)
        if (value == each) return true;
    return false;
}

}  // namespace

SCtrlExternalTimingConfiguration::SCtrlExternalTimingConfiguration(DbExternalTimingConfigurationCoupled& own,
                                                                   DbExternalTimingConfigurationCoupled& partner)
    : SCtrlConfig("ConfigDbObject"), own_(own), partner_(partner) {
    own_.Register(this, 0x01);
    partner_.Register(this, 0x02);
}

SCtrlExternalTimingConfiguration::~SCtrlExternalTimingConfiguration() {
    // The records must still exist here, the partner's included, although it belongs to the other
    // direction.
    partner_.Unregister(this);
    own_.Unregister(this);
}

void SCtrlExternalTimingConfiguration::ResetDbObjects() {
    own_.SetDefaults();
    // The mask covers the types 0x01, 0x02 and 0x04, so both configuration controllers and the
    // receive statistics hear of the reset.
    own_.Notify(nullptr, 0xFF);
}

void SCtrlExternalTimingConfigurationTx::ResetDbObjects() {
    // Set before the base reset, so that its notification already goes out with backplane (3)
    // excluded.
    own_.Byte(kTimingClockMode).SetValidValues({0, 1, 2});
    SCtrlExternalTimingConfiguration::ResetDbObjects();
}

DbChangeFlags SCtrlExternalTimingConfiguration::CopyFromPartner(std::uint8_t& type) {
    if (!partner_.IsOwner()) partner_.RequestUpdateFromOwner();
    const std::uint8_t other = partner_.Byte(kTimingInterfaceType).GetValue();
    std::size_t first = 0;
    // Bantam against BNC starts at index 1, keeping the differing interface types. DS1 and Bantam
    // start at 0 and take the type as well: own DS1 with partner Bantam becomes Bantam. Other
    // pairs, such as BNC with BNC, copy nothing.
    if ((type == kE1Bantam && other == kE1Bnc) || (type == kE1Bnc && other == kE1Bantam)) first = 1;
    else if (OneOf(type, {kDs1, kE1Bantam}) && OneOf(other, {kDs1, kE1Bantam})) type = other;
    else return {};
    DbChangeFlags flags;
    for (std::size_t i = first; i < std::size(kTimingShared); ++i)
        flags |= own_.Byte(kTimingShared[i]).Set(partner_.Byte(kTimingShared[i]).GetValue());
    return flags;
}

void SCtrlExternalTimingConfiguration::Update(Subject* subject, Argument*) {
    std::uint8_t type = own_.Byte(kTimingInterfaceType).GetValue();
    const std::uint8_t other = partner_.Byte(kTimingInterfaceType).GetValue();
    const std::uint32_t old = own_.GetState();
    bool members = false;
    const std::uint32_t code = ForceState(old, GetCondition(), &members);
    own_.SetState(code);
    DbChangeFlags flags;
    // Only a partner change copies; a change of the own record must not be overwritten by the
    // partner's older values. The type is passed by reference, so the offer below is chosen for
    // the copied type.
    if (subject == &partner_) flags |= CopyFromPartner(type);
    flags |= own_.Byte(kTimingInterfaceType).SetConstantValidValues(InterfaceTypesFor(other));
    const Offer& offer = OfferOf(type);
    flags |= own_.Byte(kTimingFraming).SetConstantValidValues(offer.framings);
    flags |= own_.Byte(kTimingLineCoding).SetConstantValidValues(offer.codings);
    flags |= SetOwnValidSets(type);
    const bool states = SetOwnStates(type);
    // A changed value has to be sent on through Update; changed states or valid sets concern only
    // external clients.
    if (flags.IsValueChanged()) own_.Update();
    else if (code != old || members || states || flags.IsPropertyChanged()) own_.NotifyExternalClients();
}

bool SCtrlExternalTimingConfiguration::Evaluate(LayerHandle<TimingByte> member, bool applicable) {
    DbDataBase& data = own_.Byte(member);
    const SCtrlCondition condition(applicable ? SCtrlCondition::ApplicableEditable : SCtrlCondition::Unapplicable);
    return SetMemberState(data, EvaluateState(data.GetState(), condition));
}

bool SCtrlExternalTimingConfiguration::SetSharedStates(std::uint8_t type) {
    bool changed = Evaluate(kTimingLineCoding, type != kNone && !own_.Byte(kTimingLineCoding).GetValidValues().empty());
    // The call stands left of the || so that it runs even when something has already changed.
    changed = Evaluate(kTimingFraming, type != kNone && !own_.Byte(kTimingFraming).GetValidValues().empty()) || changed;
    return changed;
}

DbChangeFlags SCtrlExternalTimingConfigurationRx::SetOwnValidSets(std::uint8_t) { return {}; }

bool SCtrlExternalTimingConfigurationRx::SetOwnStates(std::uint8_t type) {
    bool changed = Evaluate(kTimingTermination, type != kNone);
    changed = SetSharedStates(type) || changed;
    // Each set from InterfaceTypesFor has at least two entries, so the type stays selectable even
    // when the other direction restricts it.
    return Evaluate(kTimingInterfaceType, own_.Byte(kTimingInterfaceType).GetValidValues().size() > 1) || changed;
}

DbChangeFlags SCtrlExternalTimingConfigurationTx::SetOwnValidSets(std::uint8_t type) {
    return own_.Byte(kTimingLbo).SetConstantValidValues(OfferOf(type).lbos);
}

bool SCtrlExternalTimingConfigurationTx::SetOwnStates(std::uint8_t type) {
    // A single build-out leaves nothing to choose: E1 and 2 MHz offer only 6, so the member is
    // unapplicable there, while DS1 offers six values.
    bool changed = Evaluate(kTimingLbo, type != kNone && own_.Byte(kTimingLbo).GetValidValues().size() > 1);
    changed = SetSharedStates(type) || changed;
    changed = Evaluate(kTimingClockMode, type != kNone) || changed;
    return Evaluate(kTimingInterfaceType, own_.Byte(kTimingInterfaceType).GetValidValues().size() > 1) || changed;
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
    // Called directly, so the states are recomputed at once after the defaults.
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
    const std::uint8_t type = configuration_->Byte(kTimingInterfaceType).GetValue();
    bool changed = false;
    for (const auto& [key, alarm] : statistic_.GetAlarms()) {
        // Keys 1 and 2, LOF and AIS, need framing, which a 2 MHz clock lacks.
        const bool framed = key == 1 || key == 2;
        const bool shown = type != kNone && !(type == k2Mhz && framed);
        changed = SetMemberState(*alarm, shown ? ObjectStateReadOnly : ObjectStateUnapplicable) || changed;
    }
    const auto& alarms = statistic_.GetAlarms();
    const auto los = alarms.find(0);
    // A missing LOS alarm counts as signal present.
    const bool lost = los != alarms.end() && los->second->GetValue().GetCurrentState() == AlarmStatePresent;
    // The nominal rate is left out, since it does not depend on a received signal.
    for (const char* name : {"Frequency", "FrequencyOffset"}) {
        DbDataBase& rate = *statistic_.FindMember(DbDataIdentifier(name));
        changed = SetMemberState(rate, type == kNone || lost ? ObjectStatePending : ObjectStateReadOnly) || changed;
    }
    return changed;
}
