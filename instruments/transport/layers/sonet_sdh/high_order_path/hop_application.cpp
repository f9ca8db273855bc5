/*
 * Lookups the high-order path hosts use to follow a group member and to hold back label changes
 * while a test loads.
 */
#include "instruments/transport/layers/sonet_sdh/high_order_path/hop_application.h"

#include "instruments/transport/layers/gfp_vcat/db_vcg_member_app_param.h"

DbObject* VcgMemberInjection(ApfTestApplication& member) {
    for (DbObject* record : member.GetInjectionObjects())
        if (record->GetIdentifier().GetName() == "VcatInjection") return record;
    return nullptr;
}

int VcgNumberOf(ApfTestApplication& member) {
    auto* parameters = dynamic_cast<DbVcgMemberAppParam*>(member.GetAppParam());
    // Parameters of another type also fail the cast and give 0.
    return parameters ? static_cast<int>(parameters->GetVcgNumber()) : 0;
}

bool IsTestLoadingFromFile(TestCaseHandler* handler) {
    // Without a handler or a state the test counts as not loading, so the label is set.
    DbTestState* state = handler ? handler->GetTestState() : nullptr;
    return state && state->GetTestState() == TestStateLoadingFromFile;
}
