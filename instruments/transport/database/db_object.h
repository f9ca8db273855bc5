#pragma once
// One replicated record of the object database: a named set of typed
// members, owned on one side only, whose observers are told of changes.
#include <cstdint>
#include <map>

#include "instruments/transport/database/db_data_base.h"
#include "instruments/transport/database/db_object_identifier.h"
#include "instruments/transport/database/db_object_stats.h"
#include "instruments/transport/framework/subject.h"

class DbOwner;
class DbStream;

class DbObject : public Subject {
public:
    using Members = std::map<DbDataIdentifier, DbDataBase*>;

    DbObject(const DbObjectIdentifier& identifier, bool local);
    ~DbObject() override = default;

    // The object state as information, then every member in name order.
    virtual DbStream& Serialize(DbStream& stream);
    // The state read is ignored; members are read without validation.
    virtual bool Deserialize(DbStream& stream);
    virtual void SetDefaults() = 0;

    // Members are data members of the concrete class; the map does not own them.
    void AddMember(DbDataBase& member) { members_[member.GetIdentifier()] = &member; }
    DbDataBase* FindMember(const DbDataIdentifier& name) const;
    const Members& GetMembers() const { return members_; }
    const DbObjectIdentifier& GetIdentifier() const { return identifier_; }

    bool SetState(std::uint32_t state);
    std::uint32_t GetState() const { return state_; }
    // True when any member's code changed.
    bool SetMembersState(std::uint32_t state);

    void SetAutoUpdate(bool auto_update) { auto_update_ = auto_update; }
    bool GetAutoUpdate() const { return auto_update_; }

    // Fail with ExceptionUnexpectedFailure for a second owner or a wrong one.
    void RegisterOwner(DbOwner* owner);
    void UnregisterOwner(DbOwner* owner);
    bool IsOwner() const { return is_owner_; }
    DbOwner* GetOwner() const { return owner_; }
    bool IsLocal() const { return local_; }
    int GetVisibility() const { return visibility_; }

    // Whether a notification is the user event `code` of this object.
    bool IsEventNotification(std::uint8_t code, const Subject* subject, const Argument* argument) const;

    DbObjectStats& GetStats() { return stats_; }
    const DbObjectStats& GetStats() const { return stats_; }

protected:
    // Objects start invisible on both platforms: an owner counts as one party
    // that needs the object kept current.
    static constexpr bool kVisibleByDefault = false;

    void ChangeVisibility(int step, const char* operation);

private:
    DbObjectIdentifier identifier_;
    Members members_;
    std::uint32_t state_ = ObjectStateUnsupported;
    bool is_owner_ = false;
    DbOwner* owner_ = nullptr;
    std::int8_t visibility_ = 0;
    bool auto_update_ = true;
    bool local_;
    DbObjectStats stats_{*this};
};
