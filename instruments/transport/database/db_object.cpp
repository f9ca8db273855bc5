#include "instruments/transport/database/db_object.h"

#include <string>

#include "instruments/transport/database/db_argument.h"
#include "instruments/transport/database/db_stream.h"
#include "instruments/transport/framework/exceptions.h"
#include "instruments/transport/framework/key_texts.h"

namespace {

[[noreturn]] void Fail(const DbObjectIdentifier& identifier, const char* what) {
    throw ExceptionUnexpectedFailure(identifier.GetFullName() + what, __FILE__, __LINE__);
}

}  // namespace

DbObject::DbObject(const DbObjectIdentifier& identifier, bool local) : identifier_(identifier), local_(local) {}

DbStream& DbObject::Serialize(DbStream& stream) {
    stats_.Count(DbObjectStats::Serialize);
    stream.SerializeInfo(KeyText::DbObject::State, static_cast<std::uint8_t>(state_));
    for (const auto& [name, member] : members_) member->Serialize(stream);
    return stream;
}

bool DbObject::Deserialize(DbStream& stream) {
    std::uint8_t ignored = 0;
    stream.DeserializeInfo(KeyText::DbObject::State, ignored);
    for (const auto& [name, member] : members_) member->Deserialize(stream);
    return true;
}

DbDataBase* DbObject::FindMember(const DbDataIdentifier& name) const {
    const auto found = members_.find(name);
    return found == members_.end() ? nullptr : found->second;
}

bool DbObject::SetState(std::uint32_t state) {
    if (state == state_) return false;
    state_ = state;
    return true;
}

bool DbObject::SetMembersState(std::uint32_t state) {
    bool changed = false;
    for (const auto& [name, member] : members_) changed |= member->SetState(state).Any();
    return changed;
}

void DbObject::ChangeVisibility(int step, const char* operation) {
    if (visibility_ + step < 0) Fail(identifier_, (std::string("::") + operation + " -> Visibility count is negative").c_str());
    visibility_ = static_cast<std::int8_t>(visibility_ + step);
}

void DbObject::RegisterOwner(DbOwner* owner) {
    if (owner_) Fail(identifier_, "::RegisterOwner -> Object is already owned!");
    if (!local_) ChangeVisibility(kVisibleByDefault ? -1 : 1, "RegisterOwner");
    owner_ = owner;
    is_owner_ = true;
}

void DbObject::UnregisterOwner(DbOwner* owner) {
    if (owner != owner_ || !owner_) Fail(identifier_, "::UnregisterOwner -> Does not have this object as owner!");
    if (!local_) ChangeVisibility(kVisibleByDefault ? 1 : -1, "UnregisterOwner");
    owner_ = nullptr;
    is_owner_ = false;
}

bool DbObject::IsEventNotification(std::uint8_t code, const Subject* subject, const Argument* argument) const {
    const auto* db_argument = dynamic_cast<const DbArgument*>(argument);
    return db_argument && db_argument->IsEvent() && subject == this && db_argument->GetCode() == code;
}
