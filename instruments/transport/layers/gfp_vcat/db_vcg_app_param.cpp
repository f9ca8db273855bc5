/*
 * Keeps the members of one group twice: as a map from a member's data path to its two
 * applications, and as a list of names in the database for others to read. AddMember and
 * RemoveMember change the map under members_mutex_, then rewrite the list, call Update and send an
 * event, in that order, so that a listener finds both already changed. The group's number and
 * member type are rows of a table, reached through typed handles.
 */
#include "instruments/transport/layers/gfp_vcat/db_vcg_app_param.h"

#include <algorithm>

#include "instruments/transport/test_case/handler/apf_test_application.h"
#include "instruments/transport/runtime/trace.h"

namespace vcg_rows {

constexpr LayerMember kRows[] = {
    Kept(Plain<std::uint32_t>("VcgNumber")),  // the test tree's, from the group's position
    Plain<std::uint8_t>("VcgMemberType"),
};
// Checked at compile time, as are the handles below, which tie each name to its value type.
static_assert(CheckLayerMembers(kRows));
constexpr auto kVcgNumber = LayerMemberOf<DbData<std::uint32_t>>(kRows, "VcgNumber");
constexpr auto kVcgMemberType = LayerMemberOf<DbData<std::uint8_t>>(kRows, "VcgMemberType");

// The member must already have its parameters, and its data path must be the same at removal as it
// was when added, or the entry is not found.
std::string KeyOf(ApfTestApplication& member) { return member.GetAppParam()->GetDataPath(); }

}  // namespace vcg_rows

DbVcgAppParam::DbVcgAppParam(const DbObjectIdentifier& identifier) : LayerAppParam(vcg_rows::kRows, identifier) {
    // The list of names is no row of the table, so it is added by hand.
    AddOwnMember(member_app_ids_);
}

void DbVcgAppParam::AddMember(ApfTestApplication& member, ApfTestApplication& path) {
    const std::string key = vcg_rows::KeyOf(member);
    {
        std::lock_guard hold(members_mutex_);
        members_.try_emplace(key, Entry{&member, &path});
    }
    // The list is copied, changed and written back whole. The mutex is free by now, so whoever is
    // told may call GetMembers or GetMemberCount, which take it.
    ListContainer<std::string> names = member_app_ids_.GetValue();
    names.GetList().push_back(member.GetIdentifier().GetName());
    member_app_ids_.SetValue(names);
    Update();
    SendEvent(EventContainer(kAddMemberEvent));
}

void DbVcgAppParam::RemoveMember(ApfTestApplication& member) {
    const std::string key = vcg_rows::KeyOf(member);
    std::string name;
    bool found = false;
    {
        std::lock_guard hold(members_mutex_);
        if (const auto entry = members_.find(key); entry != members_.end()) {
            // Read before the erase, which destroys the entry.
            name = entry->second.member->GetIdentifier().GetName();
            members_.erase(entry);
            found = true;
        }
    }
    // For an unknown member the list stays as it is and no event is sent.
    if (!found) {
        Trace(3, "DbVcgAppParam::RemoveMember(): %s is no member of %s", key.c_str(),
              GetIdentifier().GetOwnerName().c_str());
        return;
    }
    ListContainer<std::string> names = member_app_ids_.GetValue();
    std::erase(names.GetList(), name);
    member_app_ids_.SetValue(names);
    Update();
    SendEvent(EventContainer(kRemoveMemberEvent));
}

bool DbVcgAppParam::GetMembers(std::set<std::string>& keys) const {
    // Whatever the caller's set held is dropped; a group without members gives an empty set and
    // still true.
    keys.clear();
    std::lock_guard hold(members_mutex_);
    for (const auto& entry : members_) keys.insert(entry.first);
    return true;
}

std::vector<std::string> DbVcgAppParam::GetMemberKeys() const {
    std::vector<std::string> keys;
    std::lock_guard hold(members_mutex_);
    keys.reserve(members_.size());
    for (const auto& entry : members_) keys.push_back(entry.first);
    return keys;
}

std::size_t DbVcgAppParam::GetMemberCount() const {
    std::lock_guard hold(members_mutex_);
    return members_.size();
}

ApfTestApplication* DbVcgAppParam::GetMemberApplication(const std::string& data_path) const {
    // The lock covers the look-up alone. The caller gets a plain pointer that it does not own, or
    // null for an unknown path.
    std::lock_guard hold(members_mutex_);
    const auto found = members_.find(data_path);
    return found == members_.end() ? nullptr : found->second.member;
}

ApfTestApplication* DbVcgAppParam::GetPathApplication(const std::string& data_path) const {
    std::lock_guard hold(members_mutex_);
    const auto found = members_.find(data_path);
    return found == members_.end() ? nullptr : found->second.path;
}

void DbVcgAppParam::SetVcgNumber(std::uint32_t number) { Write(vcg_rows::kVcgNumber, number); }
void DbVcgAppParam::SetVcgMemberType(std::uint8_t type) { Write(vcg_rows::kVcgMemberType, type); }
std::uint32_t DbVcgAppParam::GetVcgNumber() { return Read(vcg_rows::kVcgNumber); }
std::uint8_t DbVcgAppParam::GetVcgMemberType() { return Read(vcg_rows::kVcgMemberType); }
std::vector<std::string> DbVcgAppParam::GetVcgMemberAppId() { return ReadMember(*this, member_app_ids_).GetList(); }

void DbVcgAppParam::SetDefaults() {
    // Empties the published names; the map of members is not touched here.
    member_app_ids_.SetValue(ListContainer<std::string>());
    LayerAppParam::SetDefaults();
}
