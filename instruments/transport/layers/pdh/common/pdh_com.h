#pragma once
// The PDH family's COM classes over the kit's (layer_com.h), with the row
// kinds the family adds to an interface list (layer_interface.h):
//   MaskedMemberGet(id, P, Out, "Member", "Mask")  get_P(Out*): the member's
//                                        value AND the mask member's
//   BoundedPut(id, P, In, "Member")      put_P(In): the signed value against
//                                        the member's range first ("Invalid
//                                        spare bit"), then validated, stored, sent
//   CoupledPut(id, P, In, "Member")      put_P(In): validated, stored, sent; a
//                                        failed send puts the previous value
//                                        back and tells the record's watchers
//                                        (the coupled twin's copy, the
//                                        controllers) again, so that both
//                                        directions keep what they had
// The configuration owns its record; the injection adds the alarm type and
// the error type by mode of every injection object; the statistics observe.
#include "instruments/transport/runtime/exceptions.h"
#include "instruments/transport/layers/common/layer_com.h"
#include "instruments/transport/layers/common/layer_injection_com.h"

#define QUOR_LAYER_SLOT_MaskedMemberGet(name, T, ...) QUOR_LAYER_SLOT_Get(name, T)
#define QUOR_LAYER_SLOT_BoundedPut(name, T, ...) QUOR_LAYER_SLOT_Put(name, T)
#define QUOR_LAYER_SLOT_CoupledPut(name, T, ...) QUOR_LAYER_SLOT_Put(name, T)
#define QUOR_LAYER_ENTRY_MaskedMemberGet QUOR_LAYER_ENTRY_GET
#define QUOR_LAYER_ENTRY_BoundedPut QUOR_LAYER_ENTRY_PUT
#define QUOR_LAYER_ENTRY_CoupledPut QUOR_LAYER_ENTRY_PUT
#define QUOR_LAYER_INVOKE_MaskedMemberGet LayerInvoke::Get
#define QUOR_LAYER_INVOKE_BoundedPut LayerInvoke::Put
#define QUOR_LAYER_INVOKE_CoupledPut LayerInvoke::Put
#define QUOR_LAYER_IMPL_MaskedMemberGet(name, T, member, mask)                                          \
    HRESULT get_##name(T* value) override {                                                             \
        return this->template ReadMaskedRow<QUOR_LAYER_ROW(member), QUOR_LAYER_ROW(mask)>(value);       \
    }
#define QUOR_LAYER_IMPL_BoundedPut(name, T, member) \
    HRESULT put_##name(T value) override { return this->template WriteBoundedRow<QUOR_LAYER_ROW(member)>(value); }
#define QUOR_LAYER_IMPL_CoupledPut(name, T, member) \
    HRESULT put_##name(T value) override { return this->template WriteCoupledRow<QUOR_LAYER_ROW(member)>(value); }

// The family's alarm and error items: the client's type whole, and a type
// of no member is "Invalid value" with no item.
inline constexpr LayerItemKeys kPdhItemKeys{0xFFFFFFFF, MakeFamilyHResult(0x405), "Invalid value"};

namespace quor::transport {

// The family's row kinds over a kit class `Base` (a LayerCom).
template <class Base>
class PdhComRows : public Base {
protected:
    using Db = typename Base::Record;
    using Itf = typename Base::Interface;
    template <std::size_t Row>
    using Data = typename Base::template RowData<Row>;

    template <std::size_t Row, std::size_t MaskRow, class Out>
    HRESULT ReadMaskedRow(Out* out) {
        return this->Frame(Itf::iid, [&] {
            Db* record = this->Require(out);
            if (!record->IsOwner()) record->RequestUpdateFromOwner();
            *out = static_cast<Out>(record->Get(LayerHandle<Data<Row>>{Row}).GetValue() &
                                    record->Get(LayerHandle<Data<MaskRow>>{MaskRow}).GetValue());
        });
    }
    template <std::size_t Row>
    HRESULT WriteBoundedRow(LONG value) {
        return this->Change(Itf::iid, [&] {
            Db* record = this->template RequireDbObjectAs<Db>();
            auto& member = record->Get(LayerHandle<Data<Row>>{Row});
            if (value < static_cast<LONG>(member.GetMinimum()) || value > static_cast<LONG>(member.GetMaximum()))
                throw ExceptionInvalidArgumentError("Invalid spare bit", ClassNameOf<typename Base::Class>(), __LINE__);
            layer_com_detail::StoreAndSend(*record, member, static_cast<typename LayerDataTraits<Data<Row>>::Value>(value));
        });
    }
    template <std::size_t Row, class In>
    HRESULT WriteCoupledRow(In value) {
        return this->Change(Itf::iid, [&] {
            Db* record = this->template RequireDbObjectAs<Db>();
            using Value = typename LayerDataTraits<Data<Row>>::Value;
            layer_com_detail::StoreAndSend(*record, record->Get(LayerHandle<Data<Row>>{Row}),
                                                       layer_com_detail::FromClient<Value>(value));
        });
    }
};

template <class T, CLSID Clsid, class Itf, class Db>
class PdhComClass : public LayerCom<T, Clsid, Itf, Db> {
public:
    using Class = T;
};
template <class T, CLSID Clsid, class Itf, class Db>
class PdhComOwnerClass : public LayerCom<T, Clsid, Itf, Db, LayerComKind::Owner> {
public:
    using Class = T;
};
template <class T, CLSID Clsid, class Itf, class Db, class ErrorType, class AlarmType>
class PdhComInjectionClass : public LayerInjectionCom<T, Clsid, Itf, Db, ErrorType, AlarmType> {
public:
    using Class = T;
};

// A layer's configuration (either direction), injection and statistics.
template <class T, CLSID Clsid, class Itf, class Db>
using ComPdhConfiguration = PdhComRows<PdhComOwnerClass<T, Clsid, Itf, Db>>;
template <class T, CLSID Clsid, class Itf, class Db, class ErrorType, class AlarmType>
using ComPdhInjection = PdhComRows<PdhComInjectionClass<T, Clsid, Itf, Db, ErrorType, AlarmType>>;
template <class T, CLSID Clsid, class Itf, class Db>
using ComPdhStatistic = PdhComRows<PdhComClass<T, Clsid, Itf, Db>>;

}  // namespace quor::transport
