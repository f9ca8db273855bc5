/*
 * Connects a member to its group and its test, in the order the member's controller and COM object
 * need. The group's injection record and the parameters are stored in the member's record when the
 * COM objects are made, the test's state at each join. Leaving takes the member's keys away before
 * the base leaves.
 */
#include "instruments/transport/layers/gfp_vcat/vcg_member/vcg_member_application.h"

#include "instruments/transport/layers/common/layer_app_param.h"
#include "instruments/transport/layers/gfp_vcat/db_vcg_member_app_param.h"
#include "instruments/transport/layers/gfp_vcat/vcg/db_vcg_group_injection.h"
#include "instruments/transport/layers/gfp_vcat/vcg/vcg_group_application.h"
#include "instruments/transport/layers/gfp_vcat/vcg_member/db_vcg_member_sequence.h"

namespace {

// Null for another kind of group, or one whose records are gone.
DbVcgGroupInjection* GroupInjectionOf(ApfSubApplication* group) {
    // A null group also ends here as null, since dynamic_cast passes null through.
    auto* application = dynamic_cast<VcgGroupApplication*>(group);
    return application ? dynamic_cast<DbVcgGroupInjection*>(application->Records().Find("Injection")) : nullptr;
}

}  // namespace

VcgMemberApplication::VcgMemberApplication(const ApfIdentifier& identifier, const LayerDescription& layer,
                                           ApfSubApplication* group, std::size_t injection_part)
    : ApfLayerApplication(identifier, layer), group_(group), injection_part_(injection_part) {
    SetParamMaker(&MakeLayerAppParam<DbVcgMemberAppParam>);
}

// The group's records exist by now: every application makes its records
// before any makes its COM objects or controllers.
void VcgMemberApplication::CreateComObjects() {
    // Must come before the controller is made, because its constructor reads the group once and
    // registers with it there.
    Get<DbVcgMemberSequence>(injection_part_).SetGroup(GroupInjectionOf(group_), GetAppParam());
    ApfLayerApplication::CreateComObjects();
}

void VcgMemberApplication::JoinTestStructure(TestCaseHandler* handler) {
    ApfLayerApplication::JoinTestStructure(handler);
    // A join without a handler keeps the state given earlier.
    if (handler) Get<DbVcgMemberSequence>(injection_part_).SetTestState(handler->GetTestState());
}

void VcgMemberApplication::LeaveTestStructure() {
    // Before the base's leave, so that clients cannot find the member's objects while it is
    // leaving.
    Unmount();
    ApfLayerApplication::LeaveTestStructure();
}
