#pragma once
// What every GetAvailable... method of the layers does, inside its frame:
// under the database key copy the source of one member, make the list
// collection of the method and fill it with the copy, then hand the list
// out with one reference for the caller. The source is the member's set of
// valid values (so the list comes ascending) or, for a member that holds a
// list container and has no valid set, that list in its order.
//
//     return Frame(IID_IE1ConfigurationTx, [&] {
//         return GetAvailable<ComFramingList>(db, &DbE1ConfigurationTx::Framing, list);
//     });
#include <functional>
#include <list>
#include <type_traits>

#include "instruments/transport/database/db_access_lock.h"
#include "instruments/transport/object_model/com_collections.h"

namespace quor::transport {

namespace get_available_detail {

template <class Member>
auto copy_source(const Member& member) {
    if constexpr (requires { member.GetValidValues(); }) {
        return member.GetValidValues();
    } else {
        const auto& elements = member.GetValue().GetList();
        return std::list<typename std::decay_t<decltype(elements)>::value_type>(elements.begin(), elements.end());
    }
}

template <class Collection, class Values>
HRESULT fill(Collection& list, Values values) {
    if constexpr (requires { list.AddStrings(std::move(values)); }) {
        return list.AddStrings(std::move(values));
    } else {
        return list.AddValues(std::move(values));
    }
}

// The member by its accessor, or by its handle on a described record.
template <class Db, class Member>
decltype(auto) member_of(Db& object, Member&& member) {
    if constexpr (std::is_invocable_v<Member, Db&>) return std::invoke(member, object);
    else return object.Get(member);
}

}  // namespace get_available_detail

// `member` is the accessor of the database object's member (a member
// function such as &DbBaseInjection::AlarmType, or any callable taking the
// object) or a described record's member handle. A null object or
// out-pointer raises E_POINTER.
template <class Collection, class Db, class Member>
HRESULT GetAvailable(Db* object, Member&& member, typename Collection::interface_type** out) {
    if (!object || !out) ComInstrumentErrorInfo::Throw(E_POINTER);
    *out = nullptr;
    auto values = [&] {
        DbAccessKey key(object);
        return get_available_detail::copy_source(get_available_detail::member_of(*object, member));
    }();
    CComPtr<Collection> list;
    const HRESULT created = Collection::CreateInstance(&list.p);
    if (FAILED(created)) return created;
    const HRESULT filled = get_available_detail::fill(*list, std::move(values));
    if (FAILED(filled)) return filled;
    *out = list.Detach();
    return S_OK;
}

}  // namespace quor::transport
