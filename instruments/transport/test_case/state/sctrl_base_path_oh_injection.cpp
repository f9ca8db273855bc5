/*
 * Decides which transmitted path overhead bytes can be set by hand. B3 is driven to unapplicable
 * at each evaluation, while J1 and H4 depend on facts read from the path's trace status, the
 * path's own Mapping and the payload's Mapping. The controller registers with the path's injection
 * object because J1 depends on a value held there. Attaching a payload evaluates at once;
 * detaching one leaves the states to a later evaluation.
 */
#include "instruments/transport/test_case/state/sctrl_base_path_oh_injection.h"

#include "instruments/transport/database/db_base_path_injection.h"
#include "instruments/transport/database/db_base_path_oh_injection.h"
#include "instruments/transport/test_case/state/path_mapping.h"
#include "instruments/transport/test_case/state/sctrl_path_labels.h"
#include "instruments/transport/database/db_app_param_base.h"

namespace {

using C = SCtrlCondition;
constexpr SCtrlFacts kFacts = SCtrlAppInjection::kFacts.Declare(2);
// J1 is withdrawn while the trace is on, the opposite sense to the trace members of the path
// itself, which are withdrawn while it is off.
constexpr std::uint32_t kPathTraceOn = kFacts[0];
constexpr std::uint32_t kH4FromPath = kFacts[1];

constexpr SCtrlMemberRule kOverheadRules[] = {
    {"OhByteJ1", C::Unapplicable, kPathTraceOn},
    {"OhByteH4", C::Unapplicable, kH4FromPath},
};

}  // namespace

SCtrlBasePathOhInjection::SCtrlBasePathOhInjection(DbBasePathOhInjection& overhead, DbBasePathInjection& path,
                                                   DbAppParamBase& parameters)
    : SCtrlAppInjection(overhead, parameters, "BasePathOhInjection"), overhead_(overhead), path_(path) {
    AddMemberRules(kOverheadRules);
    // The path object has to outlive this controller, whose destructor unregisters from it.
    path_.Register(this, 0x02);
}

SCtrlBasePathOhInjection::~SCtrlBasePathOhInjection() {
    DetachPayloadSource();
    path_.Unregister(this);
}

void SCtrlBasePathOhInjection::AttachPayloadSource(DbAppParamBase* source) {
    payload_.Attach(this, source);
    Update(nullptr, nullptr);
}

void SCtrlBasePathOhInjection::DetachPayloadSource() {
    payload_.Detach(this);
    Unsettle();
}

void SCtrlBasePathOhInjection::SetPathSignalLabel(std::uint8_t label) { overhead_.SetPathSignalLabel(label); }

void SCtrlBasePathOhInjection::ResetAndUpdate() {
    // The valid labels follow Standard and are in place before the base reset runs.
    NoteResetChanges(
        overhead_.PathSignalLabel().SetConstantValidValues(path_labels::Transmitted(parameters_.GetStandard())));
    SCtrlAppInjection::ResetAndUpdate();
}

bool SCtrlBasePathOhInjection::ApplyMemberStates(Subject* subject, Argument* argument) {
    // No fact is involved, so B3 needs no rule; EvaluateState still keeps it within what the
    // object's own code allows.
    auto& b3 = overhead_.OhByte(PathOhByteB3);
    bool changed = b3.SetState(EvaluateState(b3.GetState(), SCtrlCondition(C::Unapplicable))).Any();
    // The base call stands left of the || so that it runs even when B3 has already changed.
    changed = SCtrlAppInjection::ApplyMemberStates(subject, argument) || changed;
    return changed;
}

std::uint32_t SCtrlBasePathOhInjection::GetFacts() {
    const std::uint8_t mapping = parameters_.GetMapping();
    const std::optional<std::uint8_t> payload = payload_.GetMapping();
    // A Mapping in kLomWithdrawn is enough by itself. Otherwise the path must not be low-order and
    // the payload's Mapping must be known and in kH4Payload; with no payload known, H4 is not
    // withdrawn by this fact.
    const bool h4_from_path =
        path_mapping::In(path_mapping::kLomWithdrawn, mapping) ||
        (mapping != path_mapping::kLowOrderPath && payload && path_mapping::In(path_mapping::kH4Payload, *payload));
    std::uint32_t facts = SCtrlAppInjection::GetFacts();
    if (path_.TraceStatus().GetValue()) facts |= kPathTraceOn;
    if (h4_from_path) facts |= kH4FromPath;
    return facts;
}
