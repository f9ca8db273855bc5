/*
 * Builds a tagged value from a C++ value, releases it on destruction and moves it about by copying
 * or swapping the raw structure. The constructors for plain values, text and objects go through
 * the private setters, which write the type tag and the matching union member together. Assignment
 * first builds a complete new value and then swaps it in, so the old value is released by
 * whichever object ends up holding it. Members that return an HRESULT report a failure to the
 * caller, while constructors and assignment can only record it in the value itself.
 */
#pragma once
// CComVariant: an owned VARIANT. Nothing throws: a copy that fails leaves
// VT_ERROR with the failure's HRESULT, as the ATL class does. Narrow text is
// UTF-8.
#include <cstring>
#include <type_traits>
#include <utility>

#include "platform/com/bstr.h"
#include "platform/com/ccombstr.h"
#include "platform/com/safearray.h"
#include "platform/com/unknown.h"
#include "platform/com/variant.h"
#include "platform/com/vartype.h"

class CComVariant : public VARIANT {
public:
    CComVariant() { VariantInit(this); }
    CComVariant(const CComVariant& other) : CComVariant(static_cast<const VARIANT&>(other)) {}
    // Takes the raw structure and then marks the source VT_EMPTY without clearing it, so that just
    // one of the two releases the value.
    CComVariant(CComVariant&& other) noexcept : VARIANT(other) { VariantInit(&other); }
    CComVariant(const VARIANT& other) {
        // VariantCopy clears its destination first, so this must already be a valid empty VARIANT.
        VariantInit(this);
        keep(VariantCopy(this, &other));
    }
    CComVariant(LPCOLESTR text) { set_text(text ? SysAllocString(text) : nullptr, text != nullptr); }
    CComVariant(const char* utf8) { set_text(utf8 ? quor::com::bstr_from_utf8(utf8) : nullptr, utf8 != nullptr); }
    CComVariant(const CComBSTR& text) { set_text(text.Copy(), text.m_str != nullptr); }
    // VARIANT_TRUE is -1, not 1, so the bool is translated rather than cast.
    CComVariant(bool value) { set(VT_BOOL, &VARIANT::boolVal, value ? VARIANT_TRUE : VARIANT_FALSE); }
    CComVariant(CHAR value) { set(VT_I1, &VARIANT::cVal, value); }
    CComVariant(BYTE value) { set(VT_UI1, &VARIANT::bVal, value); }
    CComVariant(SHORT value) { set(VT_I2, &VARIANT::iVal, value); }
    CComVariant(USHORT value) { set(VT_UI2, &VARIANT::uiVal, value); }
    // VT_I4, VT_INT or VT_ERROR.
    CComVariant(LONG value, VARTYPE type = VT_I4) {
        if (type == VT_I4 || type == VT_INT || type == VT_ERROR)
            set(type, &VARIANT::lVal, value);
        else
            keep(E_INVALIDARG);
    }
    // VT_UI4 or VT_UINT.
    CComVariant(ULONG value, VARTYPE type = VT_UI4) {
        if (type == VT_UI4 || type == VT_UINT)
            set(type, &VARIANT::ulVal, value);
        else
            keep(E_INVALIDARG);
    }
    CComVariant(LONGLONG value) { set(VT_I8, &VARIANT::llVal, value); }
    CComVariant(ULONGLONG value) { set(VT_UI8, &VARIANT::ullVal, value); }
    CComVariant(FLOAT value) { set(VT_R4, &VARIANT::fltVal, value); }
    // VT_R8 or VT_DATE.
    CComVariant(DOUBLE value, VARTYPE type = VT_R8) {
        if (type == VT_R8 || type == VT_DATE)
            set(type, &VARIANT::dblVal, value);
        else
            keep(E_INVALIDARG);
    }
    CComVariant(CY value) { set(VT_CY, &VARIANT::cyVal, value); }
    CComVariant(IDispatch* object) { set_object(VT_DISPATCH, object); }
    CComVariant(IUnknown* object) { set_object(VT_UNKNOWN, object); }
    // A copy of the array, typed by the array's element type.
    CComVariant(const SAFEARRAY* array) {
        VariantInit(this);
        auto* source = const_cast<SAFEARRAY*>(array);
        VARTYPE element = VT_EMPTY;
        HRESULT result = SafeArrayGetVartype(source, &element);
        if (SUCCEEDED(result)) result = SafeArrayCopy(source, &parray);
        // The type is set only once the copy exists; after a failure this is still VT_EMPTY and
        // clearing it touches no array. An array of VT_I4 (3) gets VT_ARRAY (0x2000) | 3 = 0x2003.
        if (SUCCEEDED(result)) vt = VT_ARRAY | element;
        keep(result);
    }
    ~CComVariant() { Clear(); }

    // The copy is made before the old value goes, so self-assignment works. If the copy fails,
    // this ends up as VT_ERROR and the old value is lost; Copy returns the HRESULT instead.
    CComVariant& operator=(const CComVariant& other) { return assign(CComVariant(other)); }
    // This is a swap: `other` is left with the old value of this, not VT_EMPTY, and releases it
    // when it is cleared or destroyed.
    CComVariant& operator=(CComVariant&& other) noexcept { return assign(std::move(other)); }
    template <class T>
        requires std::is_constructible_v<CComVariant, const T&>
    CComVariant& operator=(const T& value) {
        // The type comes from the constructor chosen for T, not from the old value: assigning a
        // LONG to a VT_BSTR makes it VT_I4.
        return assign(CComVariant(value));
    }

    HRESULT Clear() { return VariantClear(this); }
    HRESULT Copy(const VARIANT* source) { return VariantCopy(this, source); }
    // Converts `source`, or this VARIANT in place when `source` is null.
    HRESULT ChangeType(VARTYPE type, const VARIANT* source = nullptr) {
        return VariantChangeType(this, source ? source : this, 0, type);
    }
    // Takes over `source`'s value, leaving it VT_EMPTY.
    HRESULT Attach(VARIANT* source) {
        if (!source) return E_POINTER;
        const HRESULT result = Clear();
        // When the old value cannot be cleared nothing has moved yet, and `source` still owns its
        // value.
        if (FAILED(result)) return result;
        std::memcpy(static_cast<VARIANT*>(this), source, sizeof(VARIANT));
        // Init, not clear: the value now belongs to this, and clearing `source` would free it.
        VariantInit(source);
        return S_OK;
    }
    // Hands this value to `dest` (whose old value is cleared), leaving this VT_EMPTY.
    HRESULT Detach(VARIANT* dest) {
        if (!dest) return E_POINTER;
        // Reads the type of `dest`, so `dest` must be an initialised VARIANT, not raw memory.
        const HRESULT result = VariantClear(dest);
        if (FAILED(result)) return result;
        std::memcpy(dest, static_cast<VARIANT*>(this), sizeof(VARIANT));
        VariantInit(this);
        return S_OK;
    }

    // Same type and same value: text by content, objects, arrays and
    // references by identity, numbers by value.
    bool operator==(const VARIANT& other) const {
        // No conversion is tried: VT_I4 5 and VT_I8 5 are different.
        if (vt != other.vt) return false;
        // The array pointer shares the union with byref, so this one comparison serves both. Two
        // copies of the same array are therefore unequal.
        if (vt & (VT_BYREF | VT_ARRAY)) return byref == other.byref;
        switch (vt) {
            case VT_EMPTY:
            case VT_NULL: return true;
            case VT_BSTR: return quor::com::bstr_view(bstrVal) == quor::com::bstr_view(other.bstrVal);
            // Floating-point types compare as numbers, not bytes: 0.0 equals -0.0, and a NaN does
            // not equal itself.
            case VT_R4: return fltVal == other.fltVal;
            case VT_R8:
            case VT_DATE: return dblVal == other.dblVal;
            case VT_DISPATCH:
            case VT_UNKNOWN: return punkVal == other.punkVal;
            default: {
                const auto* info = quor::com::detail::find_vartype(vt);
                // Only the bytes that the type uses count, since the rest of the union may hold
                // leftovers. A type that the table does not know is unequal even to itself.
                return info && std::memcmp(&llVal, &other.llVal, info->size) == 0;
            }
        }
    }
    bool operator==(const CComVariant& other) const { return *this == static_cast<const VARIANT&>(other); }

private:
    template <class Member, class Value>
    void set(VARTYPE type, Member VARIANT::*member, Value value) {
        // Overwrites without releasing, so it is meant for a value under construction that owns
        // nothing yet.
        VariantInit(this);
        vt = type;
        this->*member = static_cast<Member>(value);
    }
    // `wanted` tells a null source from a failed allocation: a null source still gives VT_BSTR,
    // holding a null string.
    void set_text(BSTR text, bool wanted) {
        if (wanted && !text) return keep(E_OUTOFMEMORY);
        set(VT_BSTR, &VARIANT::bstrVal, text);
    }
    // Takes a reference of its own, which Clear gives back; a null object is stored as a null
    // pointer of the given type.
    void set_object(VARTYPE type, IUnknown* object) {
        if (object) object->AddRef();
        set(type, &VARIANT::punkVal, object);
    }
    // Records a failure the ATL way: VT_ERROR holding the HRESULT.
    void keep(HRESULT result) {
        if (SUCCEEDED(result)) return;
        VariantClear(this);
        vt = VT_ERROR;
        // scode shares the union with lVal, so a recorded failure looks just like a value built on
        // purpose as VT_ERROR.
        scode = result;
    }
    CComVariant& assign(CComVariant&& other) noexcept {
        // Swaps just the VARIANT part, with no allocation or reference counting, so it cannot
        // fail.
        std::swap(static_cast<VARIANT&>(*this), static_cast<VARIANT&>(other));
        return *this;
    }
};
