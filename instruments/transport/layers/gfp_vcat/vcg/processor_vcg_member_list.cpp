/*
 * Copies the group's sorted member keys into the list record on a notification, and withdraws its
 * registration when destroyed so that the group keeps no pointer to it.
 */
#include "instruments/transport/layers/gfp_vcat/vcg/processor_vcg_member_list.h"

#include <string>

#include "instruments/transport/layers/gfp_vcat/db_vcg_app_param.h"
#include "instruments/transport/layers/gfp_vcat/vcg/db_vcg_member_list.h"

ProcessorVcgMemberList::ProcessorVcgMemberList(DbVcgMemberList& list, DbVcgAppParam& group)
    : list_(list), group_(group) {
    group_.Register(this, kObserverType);
}

ProcessorVcgMemberList::~ProcessorVcgMemberList() { group_.Unregister(this); }

void ProcessorVcgMemberList::Update(Subject*, Argument*) {
    if (!IsActive()) return;
    // Only the length is compared: an add of a present key changes nothing.
    if (list_.GetList().size() == group_.GetMemberCount()) return;
    // Built aside and stored with one SetValue, so the record never holds a half-filled list.
    ListContainer<std::string> rebuilt;
    rebuilt.GetList() = group_.GetMemberKeys();
    list_.List().SetValue(rebuilt);
}
