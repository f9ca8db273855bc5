#pragma once
// The COM class of a described record, with every method of its
// interface list (layer_interface.h) whose kind the kit knows:
//
//     class ComRegeneratorSectionOhStatisticRx
//         : public LayerCom<ComRegeneratorSectionOhStatisticRx, CLSID_..., IRegeneratorSectionOhStatisticRx,
//                           DbRsOhStatisticRx> {
//     public:
//         QUOR_LAYER_METHODS(IRegeneratorSectionOhStatisticRx)
//     };
//
// A row naming a member that the record's table (`Db::kMembers`) lacks
// fails the build. Every method runs in the class's frame: no record (or
// one of another class) and a null out-pointer are E_POINTER, in that
// order. Gets read under the database key, a copy brought up to date
// first; puts and methods validate, store and send, and a send that fails
// gives its failure and puts the record back as it was, so that host and
// module never disagree unseen (record_change.h). An owner class (`LayerComOwner`) owns its record.
#include <cstdint>
#include <string>
#include <type_traits>

#include "instruments/transport/runtime/ansi_text.h"
#include "instruments/transport/database/db_data_valid_range.h"
#include "instruments/transport/object_model/com_base_configuration.h"
#include "instruments/transport/object_model/com_base_injection.h"
#include "instruments/transport/object_model/com_record_bounds.h"
#include "instruments/transport/object_model/get_available.h"
#include "instruments/transport/object_model/member_property.h"
#include "instruments/transport/object_model/statistic_items.h"
#include "instruments/transport/layers/common/layer_interface.h"
#include "instruments/transport/layers/common/layer_member.h"
#include "instruments/transport/layers/common/layer_types.h"

// What the class is to its record beside its interface: an observer, its
// owner, or its owner answering IBaseInjection too.
enum class LayerComKind : std::uint8_t { Observer, Owner, Injection };

// Whether a family's record is that of timeslot 1.
bool IsFirstTimeslotRecord(const DbObject& record);

// An item row's refusal of a key no member has; nothing was asked of the module.
[[noreturn]] void RefuseItemKey(const LayerItemKeys& keys, const char* source);

namespace layer_com_detail {

// `Sources`: the event interfaces with a connection point beside IBaseObjectEvents.
template <LayerComKind Kind, class T, CLSID Clsid, class Itf, class... Sources>
using ObjectWith = std::conditional_t<
    Kind == LayerComKind::Injection,
    quor::transport::ComBaseInjection<T, Clsid, Itf, Itf::iid, quor::transport::LIBID_PirrowLib, Sources...>,
    std::conditional_t<Kind == LayerComKind::Owner,
                       quor::transport::ComBaseOwner<quor::transport::ComBaseObject<
                           T, Clsid, Itf, Itf::iid, quor::transport::LIBID_PirrowLib, Sources...>>,
                       quor::transport::ComBaseObject<T, Clsid, Itf, Itf::iid, quor::transport::LIBID_PirrowLib,
                                                      Sources...>>>;
template <bool OwnPoint, LayerComKind Kind, class T, CLSID Clsid, class Itf>
struct ObjectOf {
    using type = ObjectWith<Kind, T, Clsid, Itf>;
};
template <LayerComKind Kind, class T, CLSID Clsid, class Itf>
struct ObjectOf<true, Kind, T, Clsid, Itf> {
    using type = ObjectWith<Kind, T, Clsid, Itf, typename Itf::events_type>;
};
template <LayerComKind Kind, class T, CLSID Clsid, class Itf>
using Object = typename ObjectOf<kLayerOwnEventsPoint<Itf>, Kind, T, Clsid, Itf>::type;

template <class Out, class T>
void ToClient(const T& value, std::uint64_t mask, Out* out) {
    if constexpr (std::is_same_v<T, StringContainer>) {
        static_assert(std::is_same_v<Out, BSTR>, "a text member answers a BSTR");
        const std::u16string text = quor::transport::AnsiToWide(value.GetText());
        *out = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
        if (!*out) quor::transport::ComInstrumentErrorInfo::Throw(E_OUTOFMEMORY);
    } else if constexpr (std::is_integral_v<T> && !std::is_same_v<T, bool>) {
        quor::transport::ToClient(static_cast<T>(value & mask), out);
    } else {
        quor::transport::ToClient(value, out);
    }
}

// An enumeration keeps its low byte for a byte member; a text comes in
// the ANSI code page (a null BSTR is empty).
template <class T, class In>
T FromClient(In value) {
    if constexpr (std::is_same_v<T, StringContainer>) {
        return StringContainer(quor::transport::WideToAnsi(quor::com::bstr_view(value)));
    } else if constexpr (std::is_same_v<T, std::uint8_t> && std::is_enum_v<In>) {
        return static_cast<std::uint8_t>(value);
    } else {
        return quor::transport::FromClient<T>(value);
    }
}

// Validated (unless a member takes any value in any state), stored and
// sent; a failed send puts the previous value back (SendOrPutBack).
template <bool Validated = true, class Member, class T>
void StoreAndSend(DbObject& record, Member& member, const T& value) {
    if constexpr (Validated) member.Validate(value);
    quor::transport::SendOrPutBack(record, member, value);
}

// A forwarded argument as the operation's parameter: an enumeration by
// its low byte, anything else converted.
template <class P, class A>
P ForwardedAs(const A& argument) {
    if constexpr (std::is_enum_v<A>) return static_cast<P>(static_cast<std::uint8_t>(argument));
    else return static_cast<P>(argument);
}
template <class Db, class R, class C, class... P, class... A>
void ForwardTo(Db& record, R (C::*op)(P...), const A&... arguments) {
    static_assert(sizeof...(P) == sizeof...(A), "a forwarding row gives the operation's parameters");
    (record.*op)(ForwardedAs<std::remove_cvref_t<P>>(arguments)...);
}

}  // namespace layer_com_detail

// `ByteBound`: the VARIANT type of an overhead byte's bounds (VT_I2,
// VT_I4 or VT_I8), or VT_EMPTY for the template's answer.
template <class T, CLSID Clsid, class Itf, class Db, LayerComKind Kind = LayerComKind::Observer,
          VARTYPE ByteBound = VT_EMPTY>
class LayerCom : public quor::transport::ComRecordBounds<layer_com_detail::Object<Kind, T, Clsid, Itf>, Db> {
public:
    using Interface = Itf;
    using Record = Db;

protected:
    LayerCom() = default;

    bool OwnBound(Db& record, const std::string& member, bool maximum, VARIANT* value) override {
        if constexpr (ByteBound == VT_EMPTY) {
            return false;
        } else {
            const auto* byte =
                dynamic_cast<DbDataValidRange<std::uint8_t>*>(record.FindMember(DbDataIdentifier(member)));
            if (!byte) return false;
            const std::uint8_t bound = maximum ? byte->GetMaximum() : byte->GetMinimum();
            value->vt = ByteBound;
            if constexpr (ByteBound == VT_I8) value->llVal = bound;
            else if constexpr (ByteBound == VT_I4) value->lVal = bound;
            else value->iVal = bound;
            return true;
        }
    }

    template <std::size_t Row, class Described = Db>
    using RowData = LayerDataFor<Described::kMembers[Row].type, Described::kMembers[Row].kind>;

    // `First`: on timeslot 1's record alone; `Mask` and `Shift`: the bits
    // answered (by default all 64, so that a count keeps its high bits).
    template <std::size_t Row, bool First = false, std::uint64_t Mask = ~std::uint64_t{0}, unsigned Shift = 0,
              class Out>
    HRESULT ReadRow(Out* out) {
        return this->Frame(Itf::iid, [&]() -> HRESULT {
            Db* record = Require(out);
            if (First && !IsFirstTimeslotRecord(*record)) return S_FALSE;
            quor::transport::DbObjectKey key(record);
            Refresh(*record);
            const auto& stored = record->Get(LayerHandle<RowData<Row>>{Row}).GetValue();
            if constexpr (Shift == 0) layer_com_detail::ToClient(stored, Mask, out);
            else layer_com_detail::ToClient(static_cast<decltype(+stored)>(stored >> Shift), Mask, out);
            return S_OK;
        });
    }
    template <std::size_t Row, bool First = false, class In>
    HRESULT WriteRow(In value) {
        return this->Change(Itf::iid, [&]() -> HRESULT {
            Db* record = this->template RequireDbObjectAs<Db>();
            if (First && !IsFirstTimeslotRecord(*record)) return S_FALSE;
            using Value = typename LayerDataTraits<RowData<Row>>::Value;
            layer_com_detail::StoreAndSend(*record, record->Get(LayerHandle<RowData<Row>>{Row}),
                                           layer_com_detail::FromClient<Value>(value));
            return S_OK;
        });
    }
    template <class List, std::size_t Row>
    HRESULT AvailableOf(typename List::interface_type** list) {
        return this->Frame(Itf::iid, [&] {
            return quor::transport::GetAvailable<List>(this->template RequireDbObjectAs<Db>(),
                                                       LayerHandle<RowData<Row>>{Row}, list);
        });
    }
    // The overhead byte of the key's low byte; "Invalid value" for none.
    HRESULT GetByte(LONG key, LONG* value) {
        return this->Frame(Itf::iid, [&] {
            Db* record = Require(value);
            quor::transport::DbObjectKey hold(record);
            Refresh(*record);
            *value = ByteOf(*record, key).GetValue();
        });
    }
    // The trace of the format of the key's low byte; "Invalid value" for none.
    HRESULT ReadTrace(LONG key, BSTR* trace) {
        return this->Frame(Itf::iid, [&] {
            Db* record = Require(trace);
            quor::transport::DbObjectKey hold(record);
            Refresh(*record);
            const auto& member = record->Members().template Keyed<DbData<StringContainer>>(
                LayerMap::Trace, static_cast<int>(key & 0xFF), quor::transport::ClassNameOf<T>());
            layer_com_detail::ToClient(member.GetValue(), 0, trace);
        });
    }
    HRESULT SetByte(LONG key, LONG value) {
        return this->Change(Itf::iid, [&] {
            Db* record = this->template RequireDbObjectAs<Db>();
            layer_com_detail::StoreAndSend(*record, ByteOf(*record, key), static_cast<std::uint8_t>(value));
        });
    }
    // A new item holding a copy of the alarm, error or counter that the
    // key names under `Keys`, current from the module.
    template <class Item, const LayerItemKeys& Keys = kLayerItemLowByte>
    HRESULT HandOut(LONG key, typename Item::interface_type** out) {
        return this->Frame(Itf::iid, [&] {
            Db* record = this->template RequireDbObjectAs<Db>();
            return quor::transport::HandOutItem<Item>(
                record,
                [&] {
                    const auto* member = ItemOf<typename Item::record_type>(*record, static_cast<int>(key & Keys.mask));
                    if (!member) RefuseItemKey(Keys, quor::transport::ClassNameOf<T>());
                    Refresh(*record);
                    return member;
                },
                out);
        });
    }

    // The count (VT_CY, unscaled) or the errored seconds of the error
    // keyed `Key`, current from the module.
    template <int Key, class Out>
    HRESULT ReadError(Out* out) {
        return this->Frame(Itf::iid, [&] {
            Db* record = Require(out);
            quor::transport::DbObjectKey hold(record);
            Refresh(*record);
            const ErrorContainer& error =
                record->Members().template Keyed<DbData<ErrorContainer>>(LayerMap::Error, Key,
                                                                         quor::transport::ClassNameOf<T>())
                    .GetValue();
            if constexpr (std::is_same_v<Out, VARIANT>) quor::transport::ToClient(error.GetCount(), out);
            else *out = static_cast<LONG>(error.GetErroredSeconds());
        });
    }

    // The record's operation `Op` with the client's arguments; `First`: on
    // timeslot 1's record alone.
    template <auto Op, bool First = false, class... Args>
    HRESULT Forward(Args... arguments) {
        return this->Change(Itf::iid, [&]() -> HRESULT {
            Db* record = this->template RequireDbObjectAs<Db>();
            if (First && !IsFirstTimeslotRecord(*record)) return S_FALSE;
            layer_com_detail::ForwardTo(*record, Op, arguments...);
            return S_OK;
        });
    }

    // The record, then the out-pointer: E_POINTER for either.
    template <class Out>
    Db* Require(Out* out) {
        Db* record = this->template RequireDbObjectAs<Db>();
        if (!out) quor::transport::ComInstrumentErrorInfo::Throw(E_POINTER);
        return record;
    }

private:
    static void Refresh(DbObject& record) {
        if (!record.IsOwner()) record.RequestUpdateFromOwner();
    }
    // A counter of a record that keys its own; an alarm or error of its maps.
    template <class Container>
    static const DbData<Container>* ItemOf(const Db& record, int key) {
        if constexpr (std::is_same_v<Container, CounterContainer>) {
            return record.FindCounter(key);
        } else {
            constexpr LayerMap map = std::is_same_v<Container, AlarmContainer> ? LayerMap::Alarm : LayerMap::Error;
            return static_cast<const DbData<Container>*>(record.Members().FindKeyed(map, key));
        }
    }
    static DbData<std::uint8_t>& ByteOf(const Db& record, LONG key) {
        return record.Members().template Keyed<DbData<std::uint8_t>>(LayerMap::Overhead, static_cast<int>(key & 0xFF),
                                                                     quor::transport::ClassNameOf<T>());
    }
};

// ---- the methods of known kinds, in the class's body ----
#define QUOR_LAYER_METHODS(I) I##_METHODS(QUOR_LAYER_IMPL)
#define QUOR_LAYER_IMPL(kind, id, name, ...) QUOR_LAYER_IMPL_##kind(name, __VA_ARGS__)
#define QUOR_LAYER_ROW(member) LayerRowOf(Record::kMembers, member)
#define QUOR_LAYER_IMPL_Get(name, T, member) \
    HRESULT get_##name(T* value) override { return this->template ReadRow<QUOR_LAYER_ROW(member)>(value); }
#define QUOR_LAYER_IMPL_FirstGet(name, T, member) \
    HRESULT get_##name(T* value) override { return this->template ReadRow<QUOR_LAYER_ROW(member), true>(value); }
#define QUOR_LAYER_IMPL_MaskedGet(name, T, member, mask, shift)                                          \
    HRESULT get_##name(T* value) override {                                                              \
        return this->template ReadRow<QUOR_LAYER_ROW(member), false, mask, shift>(value);                \
    }
#define QUOR_LAYER_IMPL_FirstMaskedGet(name, T, member, mask, shift)                                     \
    HRESULT get_##name(T* value) override {                                                              \
        return this->template ReadRow<QUOR_LAYER_ROW(member), true, mask, shift>(value);                 \
    }
#define QUOR_LAYER_IMPL_Put(name, T, member) \
    HRESULT put_##name(T value) override { return this->template WriteRow<QUOR_LAYER_ROW(member)>(value); }
#define QUOR_LAYER_IMPL_FirstPut(name, T, member) \
    HRESULT put_##name(T value) override { return this->template WriteRow<QUOR_LAYER_ROW(member), true>(value); }
#define QUOR_LAYER_IMPL_Available(name, List, member)                                                    \
    HRESULT name(List::interface_type** list) override {                                                 \
        return this->template AvailableOf<List, QUOR_LAYER_ROW(member)>(list);                           \
    }
#define QUOR_LAYER_IMPL_Byte(name, Key) \
    HRESULT name(Key key, LONG* value) override { return this->GetByte(static_cast<LONG>(key), value); }
#define QUOR_LAYER_IMPL_SetByte(name, Key) \
    HRESULT name(Key key, LONG value) override { return this->SetByte(static_cast<LONG>(key), value); }
#define QUOR_LAYER_IMPL_Trace(name, Key) \
    HRESULT name(Key key, BSTR* trace) override { return this->ReadTrace(static_cast<LONG>(key), trace); }
#define QUOR_LAYER_IMPL_Item(name, Key, Item, ...)                                                       \
    HRESULT name(Key key, Item::interface_type** item) override {                                        \
        return this->template HandOut<Item __VA_OPT__(, ) __VA_ARGS__>(static_cast<LONG>(key), item);    \
    }
#define QUOR_LAYER_IMPL_ErrorCount(name, key) \
    HRESULT get_##name(VARIANT* value) override { return this->template ReadError<key>(value); }
#define QUOR_LAYER_IMPL_ErrorSeconds(name, key) \
    HRESULT get_##name(LONG* value) override { return this->template ReadError<key>(value); }
#define QUOR_LAYER_IMPL_RetracedPut(name, T, member) \
    HRESULT put_##name(T value) override { return this->template PutRetraced<QUOR_LAYER_ROW(member)>(value); }
#define QUOR_LAYER_IMPL_Forward(name, op, ...) QUOR_LAYER_FORWARD(name, op, false, __VA_ARGS__)
#define QUOR_LAYER_IMPL_FirstForward(name, op, ...) QUOR_LAYER_FORWARD(name, op, true, __VA_ARGS__)
#define QUOR_LAYER_IMPL_ForwardPut(name, T, op) QUOR_LAYER_FORWARD(put_##name, op, false, T)
#define QUOR_LAYER_IMPL_FirstForwardPut(name, T, op) QUOR_LAYER_FORWARD(put_##name, op, true, T)
#define QUOR_LAYER_FORWARD(name, op, first, ...)                                                          \
    HRESULT name(QUOR_LAYER_PARAMETERS(__VA_ARGS__)) override {                                          \
        return this->template Forward<&Record::op, first>(QUOR_LAYER_ARGUMENTS(__VA_ARGS__));            \
    }
// A forwarded method's parameters named a1, a2...; up to six (QUOR_LAYER_COUNT).
#define QUOR_LAYER_JOIN(a, b) QUOR_LAYER_JOIN_(a, b)
#define QUOR_LAYER_JOIN_(a, b) a##b
#define QUOR_LAYER_PARAMETERS(...) QUOR_LAYER_JOIN(QUOR_LAYER_PARAMETERS_, QUOR_LAYER_COUNT(__VA_ARGS__))(__VA_ARGS__)
#define QUOR_LAYER_PARAMETERS_0()
#define QUOR_LAYER_PARAMETERS_1(A) A a1
#define QUOR_LAYER_PARAMETERS_2(A, B) A a1, B a2
#define QUOR_LAYER_PARAMETERS_3(A, B, C) A a1, B a2, C a3
#define QUOR_LAYER_PARAMETERS_4(A, B, C, D) A a1, B a2, C a3, D a4
#define QUOR_LAYER_PARAMETERS_5(A, B, C, D, E) A a1, B a2, C a3, D a4, E a5
#define QUOR_LAYER_PARAMETERS_6(A, B, C, D, E, F) A a1, B a2, C a3, D a4, E a5, F a6
#define QUOR_LAYER_ARGUMENTS(...) QUOR_LAYER_JOIN(QUOR_LAYER_ARGUMENTS_, QUOR_LAYER_COUNT(__VA_ARGS__))
#define QUOR_LAYER_ARGUMENTS_0
#define QUOR_LAYER_ARGUMENTS_1 a1
#define QUOR_LAYER_ARGUMENTS_2 a1, a2
#define QUOR_LAYER_ARGUMENTS_3 a1, a2, a3
#define QUOR_LAYER_ARGUMENTS_4 a1, a2, a3, a4
#define QUOR_LAYER_ARGUMENTS_5 a1, a2, a3, a4, a5
#define QUOR_LAYER_ARGUMENTS_6 a1, a2, a3, a4, a5, a6
#define QUOR_LAYER_IMPL_Method(name, ...)
#define QUOR_LAYER_IMPL_CustomGet(name, T)
#define QUOR_LAYER_IMPL_CustomPut(name, T)

// A class that is its interface list alone: `ComName` over its record `Db`
// with the interface `IName` and the class identifier `CLSID_ComName`;
// then LayerCom's kind and byte bound, if any.
#define QUOR_LAYER_COM_CLASS(Name, Db, ...) QUOR_LAYER_COM_CLASS_ON(LayerCom, Name, Db __VA_OPT__(, ) __VA_ARGS__)
// The same over another kit class `Base` (LayerInjectionCom,
// LayerTracedCom, LayerExpectedTraceCom...), whose parameters after the
// record follow.
#define QUOR_LAYER_COM_CLASS_ON(Base, Name, Db, ...)                                                          \
    namespace quor::transport {                                                                                \
    class Com##Name : public Base<Com##Name, CLSID_Com##Name, I##Name, Db __VA_OPT__(, ) __VA_ARGS__> {        \
    public:                                                                                                    \
        QUOR_LAYER_METHODS(I##Name)                                                                            \
    };                                                                                                         \
    }                                                                                                          \
    QUOR_LAYER_CLASS_TYPES(quor::transport::Com##Name)
