#pragma once
// _variant_t: an owned VARIANT that throws _com_error (through
// _com_issue_error) where an operation fails.
//
// Extraction (operator SHORT(), operator _bstr_t(), ...) reads the value
// when the VARIANT holds that type and converts it with VariantChangeType
// otherwise; a failed conversion throws. Interface pointers come out with a
// reference for the caller.
//
// LONG and INT are one type here, as are ULONG and UINT: a 32-bit integer is
// VT_I4 (VT_UI4) unless the constructor is given VT_INT (VT_UINT). Narrow
// text is Windows-1252, as in _bstr_t.
#include <type_traits>
#include <utility>

#include "platform/com/bstr_t.h"
#include "platform/com/unknown.h"
#include "platform/com/variant.h"

class _variant_t : public VARIANT {
public:
    _variant_t() noexcept { VariantInit(this); }
    _variant_t(const VARIANT& other);
    _variant_t(const VARIANT* other);
    _variant_t(const _variant_t& other) : _variant_t(static_cast<const VARIANT&>(other)) {}
    _variant_t(_variant_t&& other) noexcept : VARIANT(other) { VariantInit(&other); }
    // Takes over `other` (leaving it VT_EMPTY) when `copy` is false.
    _variant_t(VARIANT& other, bool copy);

    _variant_t(SHORT value, VARTYPE type = VT_I2);  // VT_I2 or VT_BOOL
    _variant_t(LONG value, VARTYPE type = VT_I4);   // VT_I4, VT_INT, VT_ERROR or VT_BOOL
    _variant_t(ULONG value, VARTYPE type = VT_UI4);  // VT_UI4 or VT_UINT
    _variant_t(DOUBLE value, VARTYPE type = VT_R8);  // VT_R8 or VT_DATE
    _variant_t(FLOAT value) { set(VT_R4, &VARIANT::fltVal, value); }
    _variant_t(const CY& value) { set(VT_CY, &VARIANT::cyVal, value); }
    _variant_t(bool value) { set(VT_BOOL, &VARIANT::boolVal, value ? VARIANT_TRUE : VARIANT_FALSE); }
    _variant_t(BYTE value) { set(VT_UI1, &VARIANT::bVal, value); }
    _variant_t(CHAR value) { set(VT_I1, &VARIANT::cVal, value); }
    _variant_t(USHORT value) { set(VT_UI2, &VARIANT::uiVal, value); }
    _variant_t(LONGLONG value) { set(VT_I8, &VARIANT::llVal, value); }
    _variant_t(ULONGLONG value) { set(VT_UI8, &VARIANT::ullVal, value); }
    // VT_BSTR; a null string gives a null BSTR.
    _variant_t(const _bstr_t& value);
    _variant_t(const OLECHAR* value);
    _variant_t(const char* value);
    _variant_t(IDispatch* value, bool add_ref = true) { set_object(VT_DISPATCH, value, add_ref); }
    _variant_t(IUnknown* value, bool add_ref = true) { set_object(VT_UNKNOWN, value, add_ref); }
    ~_variant_t() { VariantClear(this); }

    _variant_t& operator=(const VARIANT& other) { return assign(_variant_t(other)); }
    _variant_t& operator=(const _variant_t& other) { return assign(_variant_t(other)); }
    _variant_t& operator=(_variant_t&& other) noexcept { return assign(std::move(other)); }
    // Any value a constructor takes, with the constructor's default type.
    template <class T>
        requires std::is_constructible_v<_variant_t, const T&>
    _variant_t& operator=(const T& value) {
        return assign(_variant_t(value));
    }

    operator SHORT() const { return get(VT_I2, &VARIANT::iVal); }
    operator LONG() const { return get(VT_I4, &VARIANT::lVal); }
    operator ULONG() const { return get(VT_UI4, &VARIANT::ulVal); }
    operator FLOAT() const { return get(VT_R4, &VARIANT::fltVal); }
    operator DOUBLE() const { return get(VT_R8, &VARIANT::dblVal); }
    operator CY() const { return get(VT_CY, &VARIANT::cyVal); }
    operator bool() const { return get(VT_BOOL, &VARIANT::boolVal) != VARIANT_FALSE; }
    operator BYTE() const { return get(VT_UI1, &VARIANT::bVal); }
    operator CHAR() const { return get(VT_I1, &VARIANT::cVal); }
    operator USHORT() const { return get(VT_UI2, &VARIANT::uiVal); }
    operator LONGLONG() const { return get(VT_I8, &VARIANT::llVal); }
    operator ULONGLONG() const { return get(VT_UI8, &VARIANT::ullVal); }
    operator _bstr_t() const { return _bstr_t(static_cast<const VARIANT&>(*this)); }
    operator IDispatch*() const { return static_cast<IDispatch*>(object(VT_DISPATCH)); }
    operator IUnknown*() const { return object(VT_UNKNOWN); }

    void Clear();
    // Converts `source` (or this VARIANT in place, when null) to `type`.
    void ChangeType(VARTYPE type, const _variant_t* source = nullptr);
    // Takes over `source`'s value, leaving it VT_EMPTY.
    void Attach(VARIANT& source);
    // Hands the value to the caller, leaving this VT_EMPTY.
    VARIANT Detach() noexcept;
    void SetString(const char* text) { *this = _variant_t(text); }

private:
    template <class Member, class Value>
    void set(VARTYPE type, Member VARIANT::*member, Value value) noexcept {
        VariantInit(this);
        vt = type;
        this->*member = static_cast<Member>(value);
    }
    template <class Member>
    Member get(VARTYPE type, Member VARIANT::*member) const {
        if (vt == type) return this->*member;
        _variant_t converted;
        converted.ChangeType(type, this);
        return converted.*member;
    }
    void set_object(VARTYPE type, IUnknown* value, bool add_ref) noexcept;
    IUnknown* object(VARTYPE type) const;
    _variant_t& assign(_variant_t&& other) noexcept {
        std::swap(static_cast<VARIANT&>(*this), static_cast<VARIANT&>(other));
        return *this;
    }
};
