#pragma once
// The named row kinds (layer_interface.h) over a LayerCom: a member found
// in the bound record by its identifier, run in the class's frame under
// the interface `FrameIid` names. No record (or one of another class) and
// a null out-pointer are E_POINTER, in that order.
//
//     class ComOpticalConnectorInjection
//         : public LayerNamedRows<LayerCom<...>, IOpticalConnectorInjection::iid> {
//     public:
//         QUOR_LAYER_METHODS(IOpticalConnectorInjection)
//     };
#include <cstdint>
#include <string>

#include "instruments/transport/layers/common/layer_com.h"

// The value type of a member the client reads or writes as `Client`.
template <class Client>
struct NamedValueOf {
    static_assert(std::is_enum_v<Client>, "a named member is a bool, a text or a byte");
    using type = std::uint8_t;
};
template <>
struct NamedValueOf<VARIANT_BOOL> {
    using type = bool;
};
template <>
struct NamedValueOf<BSTR> {
    using type = StringContainer;
};

// The member `name` of the record as `Member`; ExceptionLogicError when
// the record has no such member, which is a fault of the interface list.
template <class Member>
Member& NamedMember(const DbObject& record, const char* name) {
    auto* member = dynamic_cast<Member*>(record.FindMember(DbDataIdentifier(name)));
    if (!member) throw ExceptionLogicError(std::string("No member ") + name, "LayerNamedRows", __LINE__);
    return *member;
}

template <class Base, IID FrameIid>
class LayerNamedRows : public Base {
protected:
    using Db = typename Base::Record;

    template <class Out>
    HRESULT ReadNamed(const char* name, Out* out) {
        return this->Frame(FrameIid, [&] {
            Db* record = this->Require(out);
            quor::transport::DbObjectKey key(record);
            if (!record->IsOwner()) record->RequestUpdateFromOwner();
            using Value = typename NamedValueOf<Out>::type;
            layer_com_detail::ToClient(NamedMember<DbData<Value>>(*record, name).GetValue(), 0xFFFFFFFF, out);
        });
    }
    template <class In>
    HRESULT WriteNamed(const char* name, In value) {
        return this->Change(FrameIid, [&] {
            Db* record = this->template RequireDbObjectAs<Db>();
            quor::transport::DbObjectKey key(record);
            using Value = typename NamedValueOf<In>::type;
            layer_com_detail::StoreAndSend(*record, NamedMember<DbData<Value>>(*record, name),
                                           layer_com_detail::FromClient<Value>(value));
        });
    }
    template <class List>
    HRESULT AvailableNamed(const char* name, typename List::interface_type** list) {
        return this->Frame(FrameIid, [&] {
            return quor::transport::GetAvailable<List>(
                this->template RequireDbObjectAs<Db>(),
                [name](Db& record) -> auto& { return NamedMember<DbDataValidList<std::uint8_t>>(record, name); },
                list);
        });
    }
};

// ---- the methods of the named kinds, in the class's body ----
#define QUOR_LAYER_IMPL_NamedGet(name, T, member) \
    HRESULT get_##name(T* value) override { return this->ReadNamed(member, value); }
#define QUOR_LAYER_IMPL_NamedPut(name, T, member) \
    HRESULT put_##name(T value) override { return this->WriteNamed(member, value); }
#define QUOR_LAYER_IMPL_NamedAvailable(name, List, member) \
    HRESULT name(List::interface_type** list) override { return this->template AvailableNamed<List>(member, list); }
