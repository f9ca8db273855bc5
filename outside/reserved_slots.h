#pragma once
// Vtable positions of outside interfaces that this system never calls.
//
// An outside interface is known here only by the positions the system calls
// (its methods are numbered from 0 at QueryInterface). The positions in
// between are kept by reserved members, so that every called method sits at
// its position:
//
//     struct IModuleEx2 : quor::outside::ReservedSlots<IDispatch, 7, 24> {
//         virtual HRESULT get_LogicalNumber(LONG* number) = 0;   // position 25
//         ...
//
// A short gap inside an interface is kept in place:
//
//     virtual HRESULT get_Identifier(LONG* id) = 0;            // position 8
//     QUOR_RESERVED_SLOT(9)
//     virtual HRESULT get_IsMonoInstrument(VARIANT_BOOL* mono) = 0;  // position 10
//
// A reserved member answers E_NOTIMPL.
#include "platform/com/hresult.h"

namespace quor::outside {

template <int Position>
struct Slot {};

namespace detail {
// Base, then one reserved member for each of the Count positions from From.
template <class Base, int From, int Count>
struct ReservedRun : ReservedRun<Base, From, Count - 1> {
    virtual HRESULT reserved(Slot<From + Count - 1>) { return E_NOTIMPL; }

protected:
    ~ReservedRun() = default;
};

template <class Base, int From>
struct ReservedRun<Base, From, 0> : Base {
protected:
    ~ReservedRun() = default;
};
}  // namespace detail

// Base, then one reserved member for each position From..To, in order.
template <class Base, int From, int To>
using ReservedSlots = detail::ReservedRun<Base, From, To - From + 1>;

}  // namespace quor::outside

#define QUOR_RESERVED_SLOT(position) \
    virtual HRESULT reserved(::quor::outside::Slot<position>) { return E_NOTIMPL; }
