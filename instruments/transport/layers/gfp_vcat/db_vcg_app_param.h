#pragma once
// The parameters of a virtual concatenation group's application ("VcgRx",
// "VcgTx"): the group's number and member kind, the names of its member
// applications in the order they came, and, on this side only, its members
// and their high-order path applications keyed by the member's DataPath.
// The test tree adds and removes members; the group's controllers and COM
// objects read them, the COM objects from client threads, so the two maps
// keep their own lock.
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "instruments/transport/database/event_container.h"
#include "instruments/transport/database/list_container.h"
#include "instruments/transport/layers/common/layer_app_param.h"

class ApfTestApplication;

class DbVcgAppParam : public LayerAppParam {
public:
    // Events the object sends (the wire carries code + 100); they are no members.
    static constexpr std::uint8_t kAddMemberEvent = 100;
    static constexpr std::uint8_t kRemoveMemberEvent = 101;
    static constexpr std::uint8_t kClearMembersList = 102;

    explicit DbVcgAppParam(const DbObjectIdentifier& identifier);

    // Keyed by the member's DataPath; a key already there keeps its first
    // entry, but the name is appended all the same. Then the object is sent
    // and the add-member event raised.
    void AddMember(ApfTestApplication& member, ApfTestApplication& path);
    // Every occurrence of the member's name leaves the name list, then the
    // object is sent and the remove-member event raised. A DataPath that is
    // no member changes and sends nothing; it is traced.
    void RemoveMember(ApfTestApplication& member);
    // Empties `keys`, then puts in the DataPath of every member.
    bool GetMembers(std::set<std::string>& keys) const;
    // The same DataPaths in their order, made without a tree of them.
    std::vector<std::string> GetMemberKeys() const;
    using DbObject::GetMembers;  // the member map
    std::size_t GetMemberCount() const;
    // The member application and its path application of a DataPath, or null.
    ApfTestApplication* GetMemberApplication(const std::string& data_path) const;
    ApfTestApplication* GetPathApplication(const std::string& data_path) const;

    // Each validates, sets and updates.
    void SetVcgNumber(std::uint32_t number);
    void SetVcgMemberType(std::uint8_t type);
    // Each asks the owner for current values first.
    std::uint32_t GetVcgNumber();
    std::uint8_t GetVcgMemberType();
    std::vector<std::string> GetVcgMemberAppId();

    // No member kind and no names; the number and the members stay.
    void SetDefaults() override;

private:
    struct Entry {
        ApfTestApplication* member;
        ApfTestApplication* path;
    };

    DbData<ListContainer<std::string>> member_app_ids_{DbDataIdentifier("VcgMemberAppId")};
    mutable std::mutex members_mutex_;
    // The member and path maps as one, since they always hold the same keys.
    std::map<std::string, Entry> members_;
};
