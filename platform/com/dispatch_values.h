#pragma once
// How a C++ parameter type travels in a VARIANT: the VARTYPE deduced from
// it, reading an argument as it (coercing with VariantChangeType), binding
// an [in, out] pointer to the caller's storage, and handing a result over.
// Used by dispatch tables (dispatch.h) and by event firing.
//
// The types: LONG/INT, ULONG/UINT, SHORT, USHORT, BYTE, LONGLONG, ULONGLONG,
// FLOAT, DOUBLE, CY, BSTR (and LPCOLESTR for [in]), VARIANT, SAFEARRAY*,
// IUnknown*, IDispatch* and any interface pointer (asked for with
// QueryInterface), and enumerations (as LONG: type information names their
// library entry, but they travel and convert as VT_I4). VARIANT_BOOL is SHORT and
// DATE is DOUBLE to the compiler: a table names VT_BOOL or VT_DATE for them.
#include <type_traits>

#include "platform/com/com_ptr.h"
#include "platform/com/safearray.h"
#include "platform/com/unknown.h"
#include "platform/com/variant.h"

namespace quor::com {

// The type library entry an enumeration stands for, where it is not the
// entry of the enumeration's own name (a public alias of a hidden
// enumeration, say): specialised with `static constexpr const char* name`.
// Type information describes a parameter of the enumeration as that entry
// of the interface's own library, or as a LONG where that has no such entry.
template <class E>
struct automation_entry {};

}  // namespace quor::com

namespace quor::com::detail {

// Storage for one argument's coerced copy or held reference, freed after the call.
struct Cell {
    VARIANT value;
    CComPtr<IUnknown> held;
    // Most calls leave the cell empty: skip the library call then.
    Cell() noexcept { value.vt = VT_EMPTY; }
    ~Cell() {
        if (value.vt != VT_EMPTY) VariantClear(&value);
    }
    Cell(const Cell&) = delete;
    Cell& operator=(const Cell&) = delete;
};

// The argument an Automation client leaves out: VT_ERROR with DISP_E_PARAMNOTFOUND.
inline bool is_missing(const VARIANT& v) { return v.vt == VT_ERROR && v.scode == DISP_E_PARAMNOTFOUND; }

// Looks through VT_BYREF|VT_VARIANT to the VARIANT it refers to.
inline VARIANT* through_variant_ref(VARIANT* v) {
    return v->vt == (VT_BYREF | VT_VARIANT) && v->pvarVal ? v->pvarVal : v;
}

// A by-reference argument, or the VARIANT a VT_BYREF|VT_VARIANT refers to,
// whose pointer is null: it refers to nothing that could be read or bound.
inline bool is_null_reference(const VARIANT& v) {
    if (!(v.vt & VT_BYREF)) return false;
    if (!v.byref) return true;
    return v.vt == (VT_BYREF | VT_VARIANT) && (v.pvarVal->vt & VT_BYREF) && !v.pvarVal->byref;
}

// A coercion failure as Invoke reports it.
inline HRESULT coercion_failure(HRESULT result) {
    return result == DISP_E_OVERFLOW || result == E_OUTOFMEMORY ? result : DISP_E_TYPEMISMATCH;
}

template <class V, VARTYPE VT, V VARIANT::*Field>
struct ScalarField {
    static constexpr VARTYPE vt = VT;
    static constexpr V VARIANT::*field = Field;
};
template <class V>
struct scalar;  // the VARIANT field of each scalar type
template <> struct scalar<LONG> : ScalarField<LONG, VT_I4, &VARIANT::lVal> {};
template <> struct scalar<ULONG> : ScalarField<ULONG, VT_UI4, &VARIANT::ulVal> {};
template <> struct scalar<SHORT> : ScalarField<SHORT, VT_I2, &VARIANT::iVal> {};
template <> struct scalar<USHORT> : ScalarField<USHORT, VT_UI2, &VARIANT::uiVal> {};
template <> struct scalar<BYTE> : ScalarField<BYTE, VT_UI1, &VARIANT::bVal> {};
template <> struct scalar<LONGLONG> : ScalarField<LONGLONG, VT_I8, &VARIANT::llVal> {};
template <> struct scalar<ULONGLONG> : ScalarField<ULONGLONG, VT_UI8, &VARIANT::ullVal> {};
template <> struct scalar<FLOAT> : ScalarField<FLOAT, VT_R4, &VARIANT::fltVal> {};
template <> struct scalar<DOUBLE> : ScalarField<DOUBLE, VT_R8, &VARIANT::dblVal> {};
template <> struct scalar<CY> : ScalarField<CY, VT_CY, &VARIANT::cyVal> {};
template <> struct scalar<BSTR> : ScalarField<BSTR, VT_BSTR, &VARIANT::bstrVal> {};

template <class V>
concept Scalar = requires { scalar<V>::vt; };
template <class V>
concept Enum = std::is_enum_v<V>;
template <class P>
concept InterfacePointer = std::is_pointer_v<P> && std::is_base_of_v<IUnknown, std::remove_pointer_t<P>>;

template <class V>
struct Value;

template <Scalar V>
struct Value<V> {
    static constexpr VARTYPE vt = scalar<V>::vt;
    static constexpr auto field = scalar<V>::field;

    static HRESULT load(VARIANT* src, VARTYPE as, Cell& cell, V& out) {
        src = through_variant_ref(src);
        if (is_missing(*src)) return DISP_E_PARAMNOTFOUND;
        if (src->vt == as) {
            out = src->*field;
            return S_OK;
        }
        if (src->vt == (VT_BYREF | as)) {
            out = *static_cast<V*>(src->byref);
            return S_OK;
        }
        const HRESULT changed = VariantChangeType(&cell.value, src, 0, as);
        if (FAILED(changed)) return coercion_failure(changed);
        out = cell.value.*field;
        return S_OK;
    }
    // Points at the caller's own storage when it passed a reference, so that
    // what the member writes reaches it; a value argument is read into the
    // cell and what is written there is dropped.
    static HRESULT bind(VARIANT* src, VARTYPE as, Cell& cell, V*& out) {
        if (src->vt == (VT_BYREF | as)) {
            out = static_cast<V*>(src->byref);
            return S_OK;
        }
        VARIANT* target = &cell.value;
        if (src->vt == (VT_BYREF | VT_VARIANT) && src->pvarVal) {
            target = src->pvarVal;
            if (target->vt != as) {
                const HRESULT changed = VariantChangeType(target, target, 0, as);
                if (FAILED(changed)) return coercion_failure(changed);
            }
        } else if (src->vt & VT_BYREF) {
            return DISP_E_TYPEMISMATCH;  // a reference of another type cannot take the result
        } else {
            if (is_missing(*src)) return DISP_E_PARAMNOTFOUND;
            const HRESULT changed = VariantChangeType(&cell.value, src, 0, as);
            if (FAILED(changed)) return coercion_failure(changed);
        }
        out = &(target->*field);
        return S_OK;
    }
    static void put(VARIANT& dst, V value, VARTYPE as) {
        dst.vt = as;
        dst.*field = value;
    }
};

// An [in] string that the member only reads.
template <>
struct Value<LPCOLESTR> {
    static constexpr VARTYPE vt = VT_BSTR;
    static HRESULT load(VARIANT* src, VARTYPE as, Cell& cell, LPCOLESTR& out) {
        BSTR text = nullptr;
        const HRESULT loaded = Value<BSTR>::load(src, as, cell, text);
        out = text;
        return loaded;
    }
};

template <Enum V>
struct Value<V> {
    static constexpr VARTYPE vt = VT_I4;
    static HRESULT load(VARIANT* src, VARTYPE as, Cell& cell, V& out) {
        LONG number = 0;
        const HRESULT loaded = Value<LONG>::load(src, as, cell, number);
        out = static_cast<V>(number);
        return loaded;
    }
    // An [in, out] enumeration is stored as the LONG it is.
    static HRESULT bind(VARIANT* src, VARTYPE as, Cell& cell, V*& out)
        requires(sizeof(V) == sizeof(LONG))
    {
        LONG* number = nullptr;
        const HRESULT bound = Value<LONG>::bind(src, as, cell, number);
        out = reinterpret_cast<V*>(number);
        return bound;
    }
    static void put(VARIANT& dst, V value, VARTYPE as) { Value<LONG>::put(dst, static_cast<LONG>(value), as); }
};

template <>
struct Value<VARIANT> {
    static constexpr VARTYPE vt = VT_VARIANT;
    // By value, as the vtable passes it: the member borrows the caller's
    // VARIANT (a reference is read through first).
    static HRESULT load(VARIANT* src, VARTYPE, Cell& cell, VARIANT& out) {
        src = through_variant_ref(src);
        if (src->vt & VT_BYREF) {
            const HRESULT copied = VariantCopyInd(&cell.value, src);
            if (FAILED(copied)) return coercion_failure(copied);
            src = &cell.value;
        }
        out = *src;
        return S_OK;
    }
    static HRESULT bind(VARIANT* src, VARTYPE, Cell& cell, VARIANT*& out) {
        if (src->vt == (VT_BYREF | VT_VARIANT) && src->pvarVal) {
            out = src->pvarVal;
            return S_OK;
        }
        if (src->vt & VT_BYREF) return DISP_E_TYPEMISMATCH;
        const HRESULT copied = VariantCopy(&cell.value, src);
        if (FAILED(copied)) return coercion_failure(copied);
        out = &cell.value;
        return S_OK;
    }
    static void put(VARIANT& dst, const VARIANT& value, VARTYPE) { dst = value; }
};

template <>
struct Value<SAFEARRAY*> {
    static constexpr VARTYPE vt = VT_SAFEARRAY;
    static HRESULT load(VARIANT* src, VARTYPE, Cell&, SAFEARRAY*& out) {
        src = through_variant_ref(src);
        if (!(src->vt & VT_ARRAY)) return DISP_E_TYPEMISMATCH;
        out = (src->vt & VT_BYREF) ? (src->pparray ? *src->pparray : nullptr) : src->parray;
        return S_OK;
    }
    static HRESULT bind(VARIANT* src, VARTYPE, Cell& cell, SAFEARRAY**& out) {
        if ((src->vt & (VT_BYREF | VT_ARRAY)) == (VT_BYREF | VT_ARRAY)) {
            out = src->pparray;
            return out ? S_OK : DISP_E_TYPEMISMATCH;
        }
        VARIANT* target = through_variant_ref(src);
        if (target == src) {
            if (src->vt & VT_BYREF) return DISP_E_TYPEMISMATCH;
            // The member may replace or destroy the array: give it a copy.
            const HRESULT copied = VariantCopy(&cell.value, src);
            if (FAILED(copied)) return coercion_failure(copied);
            target = &cell.value;
        }
        if (!(target->vt & VT_ARRAY) || (target->vt & VT_BYREF)) return DISP_E_TYPEMISMATCH;
        out = &target->parray;
        return S_OK;
    }
    static void put(VARIANT& dst, SAFEARRAY* value, VARTYPE) {
        if (!value) {
            dst.vt = VT_EMPTY;
            return;
        }
        VARTYPE element = VT_VARIANT;
        if (FAILED(SafeArrayGetVartype(value, &element))) element = VT_VARIANT;
        dst.vt = static_cast<VARTYPE>(VT_ARRAY | element);
        dst.parray = value;
    }
};

template <InterfacePointer P>
struct Value<P> {
    using I = std::remove_pointer_t<P>;
    static constexpr VARTYPE vt = std::is_base_of_v<IDispatch, I> ? VT_DISPATCH : VT_UNKNOWN;

    // The member gets the argument's object as I, asked with QueryInterface
    // unless I is IUnknown; a null object passes as null.
    static HRESULT load(VARIANT* src, VARTYPE, Cell& cell, P& out) {
        src = through_variant_ref(src);
        if (is_missing(*src)) return DISP_E_PARAMNOTFOUND;
        IUnknown* object = nullptr;
        switch (src->vt) {
            case VT_UNKNOWN:
            case VT_DISPATCH:
                object = src->punkVal;
                break;
            case VT_BYREF | VT_UNKNOWN:
            case VT_BYREF | VT_DISPATCH:
                object = src->ppunkVal ? *src->ppunkVal : nullptr;
                break;
            default:
                return DISP_E_TYPEMISMATCH;
        }
        out = nullptr;
        if (!object) return S_OK;
        if constexpr (std::is_same_v<I, IUnknown>) {
            out = object;
        } else {
            if (FAILED(object->QueryInterface(I::iid, reinterpret_cast<void**>(&out)))) return DISP_E_TYPEMISMATCH;
            cell.held.Attach(out);
        }
        return S_OK;
    }
    static void put(VARIANT& dst, P value, VARTYPE) {
        dst.vt = vt;
        if constexpr (vt == VT_DISPATCH) {
            dst.pdispVal = value;
        } else {
            dst.punkVal = value;
        }
    }
};

template <class V>
concept Transported = requires { Value<V>::vt; };

// Which parameters are [in, out] pointers: a pointer to a transported type
// that is not itself one (BSTR, interface pointers and SAFEARRAY* are values).
template <class P>
concept ByReference = std::is_pointer_v<P> && !Transported<P> && Transported<std::remove_pointer_t<P>>;

}  // namespace quor::com::detail
