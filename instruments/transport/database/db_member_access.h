#pragma once
// The two ways an object's own accessors reach a member: a write validates,
// sets and lets the object send; a read first brings a copy up to date.
#include "instruments/transport/database/db_access_lock.h"
#include "instruments/transport/database/db_data.h"
#include "instruments/transport/database/db_object.h"

#include <initializer_list>

inline void AddMembers(DbObject& object, std::initializer_list<DbDataBase*> members) {
    for (DbDataBase* member : members) object.AddMember(*member);
}

// A refused value throws before anything changes. Under the key of the
// object's manager: the message task reads the member meanwhile.
template <class T, class V>
void WriteMember(DbObject& object, DbData<T>& member, const V& value) {
    DbObjectKey key(&object);
    const T typed(value);
    member.Validate(typed);
    member.SetValue(typed);
    object.AutoUpdate();
}

// The owner's values are always current: it asks nobody.
template <class T>
const T& ReadMember(DbObject& object, const DbData<T>& member) {
    if (!object.IsOwner()) object.RequestUpdateFromOwner();
    return member.GetValue();
}
