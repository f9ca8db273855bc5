#pragma once
// A COM property bound to one member of the layer object's database object,
// so that a layer class writes each property as one line:
//
//     HRESULT get_Framing(EFraming* framing) override {
//         return GetMemberProperty(IE3Configuration::iid, &DbE3Configuration::Framing, framing);
//     }
//     HRESULT put_Framing(EFraming framing) override {
//         return PutMemberProperty(IE3Configuration::iid, &DbE3Configuration::Framing, framing);
//     }
//
// A get brings a copy up to date first and converts the value to the
// client's type: a byte as its enumeration, bool as VARIANT_BOOL, integers
// as LONG, double, an unsigned 64-bit count as VT_CY holding the raw count.
// A put converts back (a VARIANT_BOOL is true for VARIANT_TRUE only; a
// LONG outside the member's type is refused), validates, sets, and sends
// when the object updates automatically; an update the module did not take
// fails the put, the previous value put back.
#include <cstdint>
#include <limits>
#include <type_traits>
#include <utility>

#include "instruments/transport/database/db_object.h"
#include "instruments/transport/object_model/com_conversions.h"
#include "instruments/transport/runtime/exceptions.h"
#include "platform/com/automation_types.h"

namespace quor::transport {

// The value type of a database member class.
template <class Member>
using MemberValue = std::remove_cvref_t<decltype(std::declval<const Member&>().GetValue())>;

template <class Out, class T>
void ToClient(const T& value, Out* out) {
    if constexpr (std::is_same_v<T, bool>) {
        static_assert(std::is_same_v<Out, VARIANT_BOOL>, "a bool member answers a VARIANT_BOOL");
        *out = ToVariantBool(value);
    } else if constexpr (std::is_same_v<T, std::uint64_t> && std::is_same_v<Out, VARIANT>) {
        out->vt = VT_CY;
        out->cyVal.int64 = static_cast<LONGLONG>(value);
    } else if constexpr (std::is_same_v<T, std::uint64_t> && std::is_same_v<Out, CY>) {
        out->int64 = static_cast<LONGLONG>(value);
    } else {
        static_assert(std::is_arithmetic_v<T> && (std::is_arithmetic_v<Out> || std::is_enum_v<Out>),
                      "no conversion from this member type");
        *out = static_cast<Out>(value);
    }
}

template <class T, class In>
T FromClient(In value) {
    if constexpr (std::is_same_v<T, bool>) {
        static_assert(std::is_same_v<In, VARIANT_BOOL>, "a bool member takes a VARIANT_BOOL");
        return FromVariantBool(value);
    } else if constexpr (std::is_integral_v<T> && (std::is_integral_v<In> || std::is_enum_v<In>)) {
        using Wide = std::conditional_t<std::is_enum_v<In>, std::underlying_type<In>, std::type_identity<In>>;
        const auto wide = static_cast<typename Wide::type>(value);
        if (!std::in_range<T>(wide)) throw ExceptionOutOfRangeError("Invalid value", "ComMemberProperty", __LINE__);
        return static_cast<T>(wide);
    } else {
        static_assert(std::is_arithmetic_v<T> && std::is_arithmetic_v<In>, "no conversion to this member type");
        return static_cast<T>(value);
    }
}

// What a put whose update did not reach the module raises: "Fail to send
// the update to the module" when it did not go, "Operation TimeOut" when
// the module did not acknowledge it.
[[noreturn]] void ThrowUpdateNotSent(DbSendFailure why);

// The member's value for the client, the object first brought up to date.
template <class Db, class Member, class Out>
void ReadMemberProperty(Db& object, Member& (Db::*member)(), Out* out) {
    object.RequestUpdateFromOwner();
    ToClient((object.*member)().GetValue(), out);
}

// The same through a described record's typed member handle.
template <class Db, class Handle, class Out>
    requires requires(Db& object, Handle handle) { object.Get(handle); }
void ReadMemberProperty(Db& object, Handle handle, Out* out) {
    object.RequestUpdateFromOwner();
    ToClient(object.Get(handle).GetValue(), out);
}

// Sets the value and sends it. An update the module did not take puts the
// previous value back, the clients told of it as of any change, and fails
// the put; nobody watching is no failure, as a watcher asks for the value
// when it starts.
template <class Member, class T>
void SendOrPutBack(DbObject& object, Member& target, const T& value) {
    const auto previous = target.GetValue();
    target.SetValue(value);
    DbSendFailure why = DbSendFailure::None;
    if (object.AutoUpdate(&why) || why == DbSendFailure::Unwatched) return;
    target.SetValue(previous);
    object.notifyClientOfChanges(0, 0xFF);
    ThrowUpdateNotSent(why);
}

// Validates the client's value, then sets and sends it.
template <class Member, class Db, class In>
void WriteMember(Db& object, Member& target, In value) {
    const MemberValue<Member> typed = FromClient<MemberValue<Member>>(value);
    target.Validate(typed);
    SendOrPutBack(object, target, typed);
}
template <class Db, class Member, class In>
void WriteMemberProperty(Db& object, Member& (Db::*member)(), In value) {
    WriteMember(object, (object.*member)(), value);
}
template <class Db, class Handle, class In>
    requires requires(Db& object, Handle handle) { object.Get(handle); }
void WriteMemberProperty(Db& object, Handle handle, In value) {
    WriteMember(object, object.Get(handle), value);
}

}  // namespace quor::transport
