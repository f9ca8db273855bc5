/*
 * Holds what a group layer needs in either direction: the member list, the processor that works on
 * it and the one client. The records must exist before the controllers, since the processor is
 * built on the list and on the group's parameters, and they go after them.
 */
#include "instruments/transport/layers/gfp_vcat/vcg/vcg_group_application.h"

#include <set>
#include <string>

#include "instruments/transport/database/db_manager.h"
#include "instruments/transport/layers/common/layer_app_param.h"
#include "instruments/transport/layers/gfp_vcat/vcg_member_path_host.h"

VcgGroupApplication::VcgGroupApplication(const ApfIdentifier& identifier, const LayerDescription& layer)
    : ApfLayerApplication(identifier, layer) {
    SetParamMaker(&MakeLayerAppParam<DbVcgAppParam>);
}

VcgGroupApplication::~VcgGroupApplication() { processor_.reset(); }

void VcgGroupApplication::CreateDbObjects() {
    member_list_ = std::make_unique<DbVcgMemberList>(DbObjectIdentifier(GetIdentifier().GetName(), "VcgMemberList"));
    GetDbManager().Register(member_list_.get(), true);
    AddReportObject(member_list_.get());
    ApfLayerApplication::CreateDbObjects();
}

void VcgGroupApplication::DestroyDbObjects() {
    // Unregistered before it is freed, so that the manager keeps no pointer to a dead list; the
    // check covers a list that was not created.
    if (member_list_) GetDbManager().Unregister(member_list_.get());
    ApfLayerApplication::DestroyDbObjects();
    member_list_.reset();
}

void VcgGroupApplication::CreateControllers() {
    ApfLayerApplication::CreateControllers();
    processor_ = std::make_unique<ProcessorVcgMemberList>(*member_list_, GetGroup());
    processor_->Activate();
}

void VcgGroupApplication::DestroyControllers() {
    ApfLayerApplication::DestroyControllers();
    if (processor_) processor_->Deactivate();
    processor_.reset();
}

void VcgGroupApplication::SetMemberSignalLabel(ApfTestApplication& path, TestCaseHandler* handler) {
    // A path that is no VcgMemberPathHost is passed over without an error.
    if (auto* host = dynamic_cast<VcgMemberPathHost*>(&path)) host->SetVcgMemberSignalLabel(child_, handler);
}

void VcgGroupApplication::KeepClient(ApfTestApplication* child) {
    // Set before the loop, because SetMemberSignalLabel hands child_ to each path.
    child_ = child;
    std::set<std::string> keys;
    GetGroup().GetMembers(keys);
    for (const std::string& key : keys)
        if (ApfTestApplication* path = GetGroup().GetPathApplication(key)) SetMemberSignalLabel(*path, GetTestStructure());
}
