#pragma once
// What both directions' group applications ("VcgRx", "VcgTx") are beside
// their description: the group's parameters, the member list in the
// reports with the processor that keeps it, and the one client layer the
// group carries, for which each member path sets its signal label.
#include <memory>

#include "instruments/transport/test_case/handler/apf_test_application.h"
#include "instruments/transport/layers/common/apf_layer_application.h"
#include "instruments/transport/layers/gfp_vcat/db_vcg_app_param.h"
#include "instruments/transport/layers/gfp_vcat/vcg_group_host.h"
#include "instruments/transport/layers/gfp_vcat/vcg/db_vcg_member_list.h"
#include "instruments/transport/layers/gfp_vcat/vcg/processor_vcg_member_list.h"

class VcgGroupApplication : public ApfLayerApplication<ApfTestApplication>, public VcgGroupHost {
public:
    VcgGroupApplication(const ApfIdentifier& identifier, const LayerDescription& layer);
    ~VcgGroupApplication() override;

    void CreateDbObjects() override;
    void DestroyDbObjects() override;
    void CreateControllers() override;
    void DestroyControllers() override;

    // The path of one member sets its label for the present client.
    void SetMemberSignalLabel(ApfTestApplication& path, TestCaseHandler* handler) override;

    DbVcgAppParam& GetGroup() const { return static_cast<DbVcgAppParam&>(*GetAppParam()); }
    DbVcgMemberList& GetMemberList() const { return *member_list_; }
    ApfTestApplication* GetChild() const { return child_; }

    // The client kept alone, then every member path in DataPath order
    // sets its label; or the client forgotten, the labels left.
    void KeepClient(ApfTestApplication* child);
    void ForgetClient() { child_ = nullptr; }

private:
    std::unique_ptr<DbVcgMemberList> member_list_;
    std::unique_ptr<ProcessorVcgMemberList> processor_;
    ApfTestApplication* child_ = nullptr;
};

// The group's relations: its client, kept alone in place of the base's
// child list; then every member path in DataPath order sets its label. A
// client taken away leaves the labels. The hooks have internal linkage so
// that the checks of the descriptions can fold their addresses.
static inline void KeepVcgClient(const LayerRelationEvent& event) {
    static_cast<VcgGroupApplication&>(event.layer).KeepClient(event.other);
}
static inline void ForgetVcgClient(const LayerRelationEvent& event) {
    static_cast<VcgGroupApplication&>(event.layer).ForgetClient();
}
static constexpr LayerRelation kVcgGroupRelations[] = {
    {.kind = LayerRelationKind::ChildAdded, .hook = KeepVcgClient, .replaces_base = true},
    {.kind = LayerRelationKind::ChildRemoved, .hook = ForgetVcgClient, .replaces_base = true},
};
