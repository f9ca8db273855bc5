/*
 * Adapts the pattern injection to the layer that carries it. Attaching looks from the parent up to
 * its own parent; when that makes the pattern a GFP client, the channel's injection is kept in
 * gfp_ and observed. Each member update then derives its limits from gfp_ and from the channel's
 * frame status, before the common injection rules run. Detaching clears gfp_, so the next update
 * offers the ordinary limits again.
 */
#include "instruments/transport/layers/physical/pattern/sctrl_pattern_injection.h"

#include <set>

#include "instruments/transport/database/db_base_injection.h"
#include "instruments/transport/test_case/handler/apf_test_application.h"
#include "instruments/transport/database/db_app_param_base.h"
#include "instruments/transport/runtime/trace.h"
#include "instruments/transport/layers/gfp_vcat/gfp/test_app_gfp_signal_tx_host.h"

namespace {

// The Mapping of a layer carried as the client signal of a GFP channel.
constexpr std::uint8_t kGfpClientMapping = 45;
constexpr std::uint8_t kManualErrors = 50, kGfpClientManualErrors = 1;
// One set serves alarms and errors alike, because the bit error and LSS are each the first and
// only value of their enumeration.
const std::set<std::uint8_t> kBitErrorOrLss{0}, kNone{};

// Whether the channel sends client management frames, as its owner has it.
bool ClientManagementFramesOn(DbGfpSignalInjection& channel) {
    // A copy that is not the owner asks for the current value first, as the decision on manual
    // errors hangs on it.
    if (!channel.IsOwner()) channel.RequestUpdateFromOwner();
    return channel.Get(DbGfpSignalInjection::kCmfStatus).GetValue();
}

}  // namespace

SCtrlPatternInjection::SCtrlPatternInjection(const LayerControlRows& rows, const LayerContext& layer, DbObject& record)
    : LayerInjectionRules(rows, layer, record), injection_(static_cast<DbBaseInjection&>(record)) {}

SCtrlPatternInjection::~SCtrlPatternInjection() { DetachParentApplication(); }

void SCtrlPatternInjection::AttachParentApplication(ApfTestApplication* parent) {
    // The old channel is dropped before anything is examined, so a null parent, or one at another
    // Mapping, leaves no observer behind and the pattern is no GFP client.
    DetachParentApplication();
    DbAppParamBase* placement = parent ? parent->GetAppParam() : nullptr;
    if (!placement || placement->GetMapping() != kGfpClientMapping) return;
    auto* channel = dynamic_cast<TestAppGfpSignalTxHost*>(parent->GetParentApplication());
    if (!channel) {
        TraceWarning("%s: a GFP client's parent %s has no GFP channel transmitter above it", GetName().c_str(),
                     parent->GetIdentifier().GetName().c_str());
        return;
    }
    gfp_ = &channel->GetInjection();
    // Registered so that a change in the channel, such as its frames being switched on, can bring
    // a new member update here.
    gfp_->Register(this, 0x02);
}

void SCtrlPatternInjection::DetachParentApplication() {
    // Clearing the pointer afterwards makes a second call harmless; attaching and the destructor
    // both rely on that.
    if (gfp_) gfp_->Unregister(this);
    gfp_ = nullptr;
}

bool SCtrlPatternInjection::UpdateExtraMemberStates(Subject* subject, Argument* argument) {
    const bool client = gfp_ != nullptr;
    const bool frames = client && ClientManagementFramesOn(*gfp_);
    auto& amount = injection_.AmountOfManualErrors();
    const std::uint8_t before = amount.GetValue();
    // For a GFP client the limit drops from 50 to 1, so a configured amount of 5 is lowered to 1
    // and differs from the value saved above.
    bool changed = amount.SetMaximum(client ? kGfpClientManualErrors : kManualErrors).Any();
    // Here and below the setter stands left of the "or", so that it is called even when an earlier
    // one has reported a change.
    changed = injection_.AlarmType().SetValidValues(client ? kNone : kBitErrorOrLss).Any() || changed;
    changed = injection_.AutomatedErrorType().SetValidValues(client ? kNone : kBitErrorOrLss).Any() || changed;
    // This set depends on the frames, not on being a client: a GFP client keeps the manual bit
    // error until the channel sends client management frames.
    changed = injection_.ManualErrorType().SetValidValues(frames ? kNone : kBitErrorOrLss).Any() || changed;
    // A lowered amount reaches the module too.
    if (amount.GetValue() != before && object_.IsOwner()) object_.AutoUpdate();
    return LayerInjectionRules::UpdateExtraMemberStates(subject, argument) || changed;
}
