/*
 * Turns a standard, an end and a layer kind into a mask of counters and writes it into the
 * record's member states. The constructor fixes the standard's share of the mask; Update works out
 * the coverage afresh, narrows the mask by it and hands on to the base class. member_mask_ has to
 * be stored before that hand-over, because UpdateExtraMemberStates reads it.
 */
#include "instruments/transport/layers/epms/sctrl_epms_statistic_rx.h"

#include "instruments/transport/database/db_data.h"
#include "instruments/transport/layers/epms/db_epms_statistic_rx.h"
#include "instruments/transport/layers/epms/epms_standard.h"
#include "instruments/transport/test_case/handler/db_tch_app_param.h"
#include "instruments/transport/test_case/handler/test_case_handler.h"

namespace {

constexpr std::uint8_t kTestModeDualRx = 2;
// The counters are the record's first members and stand in the order of the mask's bits, so this
// count bounds the loop over both.
constexpr int kCounters = static_cast<int>(std::size(kEpmsMembers));

}  // namespace

SCtrlEpmsStatisticRx::SCtrlEpmsStatisticRx(DbEpmsStatisticRx& record, DbObject* configuration,
                                           DbAppParamBase& parameters, int standard, int end, int kind,
                                           std::uint32_t secondReceiver)
    : SCtrlAppStatistic(record, parameters, "EpmsStatisticDbObject"), record_(record), end_(end),
      kind_(kind >= 0 && kind < static_cast<int>(kEpmsLayerKinds.size()) ? &kEpmsLayerKinds[kind] : nullptr),
      configuration_(kind_ && kind_->configuration ? configuration : nullptr), second_receiver_(secondReceiver) {
    // A standard out of range, or one that the kind does not have, leaves the mask at zero, and
    // then no counter applies whatever the coverage.
    if (standard >= 0 && standard < kEpmsStandardCount) {
        standard_mask_ = (end == 0 ? kEpmsNearMasks : kEpmsFarMasks)[standard];
        if (!kind_ || !(kind_->standards & EpmsBit(standard))) standard_mask_ = 0;
    }
    if (configuration_) configuration_->Register(this, 0x02);
}

SCtrlEpmsStatisticRx::~SCtrlEpmsStatisticRx() {
    if (configuration_) configuration_->Unregister(this);
}

// The configuration's value read by name, current from its owner.
EpmsCoverage SCtrlEpmsStatisticRx::Coverage() {
    if (!kind_) return EpmsCoverage::None;
    unsigned value = 0;
    if (kind_->rule != EpmsRule::Full) {
        if (!configuration_) return EpmsCoverage::None;
        // The refresh tells the configuration's watchers, this controller
        // among them: this evaluation reads the fresh value itself.
        refreshing_ = true;
        // Clears the flag on each way out, the early return for a missing member included. Left
        // set, it would make Update return at once from then on.
        struct Done {
            bool& flag;
            ~Done() { flag = false; }
        } done{refreshing_};
        configuration_->RequestUpdateFromOwner();
        const char* name = kind_->rule == EpmsRule::ReceiveLive ? "ReceiveLiveStatus" : "Framing";
        const DbDataBase* member = configuration_->FindMember(DbDataIdentifier(name));
        if (!member) return EpmsCoverage::None;
        // The casts are unchecked: ReceiveLiveStatus must be a bool member and Framing an 8-bit
        // one.
        value = kind_->rule == EpmsRule::ReceiveLive ? static_cast<const DbData<bool>*>(member)->GetValue()
                                                     : static_cast<const DbData<std::uint8_t>*>(member)->GetValue();
    }
    return EpmsCoverageOf(kind_->rule, value, end_);
}

void SCtrlEpmsStatisticRx::Update(Subject* subject, Argument* argument) {
    if (refreshing_) return;
    member_mask_ = EpmsMemberMask(standard_mask_, Coverage());
    SCtrlAppStatistic::Update(subject, argument);
}

bool SCtrlEpmsStatisticRx::IsSupported() {
    // The mode matters just for a second receiver with a test attached; if that test has no
    // parameters, the answer is false.
    if (!kind_ || !kind_->second_receiver || !second_receiver_ || !test_) return true;
    DbTchAppParam* parameters = test_->GetTchAppParam();
    return parameters && parameters->GetTestMode() == kTestModeDualRx;
}

bool SCtrlEpmsStatisticRx::UpdateExtraMemberStates(Subject* subject, Argument* argument) {
    const SCtrlBaseContext::Outcomes evaluate = SCtrlBaseContext::BoundedBy(record_.GetState());
    bool changed = SCtrlAppStatistic::UpdateExtraMemberStates(subject, argument);
    for (int bit = 0; bit < kCounters; ++bit) {
        DbDataBase& member = record_.Members().At(static_cast<std::size_t>(bit));
        // With a mask of 0x0024, members 2 and 5 become pending and the others unapplicable.
        const auto flag = (member_mask_ >> bit) & 1 ? SCtrlCondition::ApplicablePending : SCtrlCondition::Unapplicable;
        // SetState stands left of the || so that it runs for each counter; the other way round,
        // the first change would skip the rest.
        changed = member.SetState(evaluate(member.GetState(), flag)).Any() || changed;
    }
    return changed;
}
