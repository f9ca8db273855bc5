/*
 * Builds, converts and hands over VARIANT values that the destructor later frees. Copies and
 * conversions go through the Variant* functions, and check turns their failure codes into a call
 * to _com_issue_error. A transfer copies the VARIANT bit for bit and then resets the source with
 * VariantInit, so just one side is left to free the value.
 */
#include "platform/com/variant_t.h"

#include <cstring>

namespace {

void check(HRESULT result) {
    if (FAILED(result)) _com_issue_error(result);
}

// Checks a constructor's type argument against those it may take.
void require(VARTYPE type, std::initializer_list<VARTYPE> allowed) {
    for (VARTYPE candidate : allowed)
        if (type == candidate) return;
    _com_issue_error(E_INVALIDARG);
}

}  // namespace

_variant_t::_variant_t(const VARIANT& other) {
    // The VARIANT base starts out uninitialised, and VariantCopy needs a valid destination because
    // it clears the old value first.
    VariantInit(this);
    check(VariantCopy(this, &other));
}

_variant_t::_variant_t(const VARIANT* other) {
    VariantInit(this);
    if (!other) _com_issue_error(E_POINTER);
    check(VariantCopy(this, other));
}

_variant_t::_variant_t(VARIANT& other, bool copy) {
    VariantInit(this);
    if (copy) {
        check(VariantCopy(this, &other));
    } else {
        std::memcpy(static_cast<VARIANT*>(this), &other, sizeof(VARIANT));
        VariantInit(&other);
    }
}

_variant_t::_variant_t(SHORT value, VARTYPE type) {
    require(type, {VT_I2, VT_BOOL});
    // Any nonzero value becomes VARIANT_TRUE, so 5 is stored as -1.
    if (type == VT_BOOL)
        set(VT_BOOL, &VARIANT::boolVal, value ? VARIANT_TRUE : VARIANT_FALSE);
    else
        set(VT_I2, &VARIANT::iVal, value);
}

_variant_t::_variant_t(LONG value, VARTYPE type) {
    require(type, {VT_I4, VT_INT, VT_ERROR, VT_BOOL});
    if (type == VT_BOOL)
        set(VT_BOOL, &VARIANT::boolVal, value ? VARIANT_TRUE : VARIANT_FALSE);
    else
        set(type, &VARIANT::lVal, value);  // lVal, intVal and scode share their storage
}

_variant_t::_variant_t(ULONG value, VARTYPE type) {
    require(type, {VT_UI4, VT_UINT});
    set(type, &VARIANT::ulVal, value);
}

_variant_t::_variant_t(DOUBLE value, VARTYPE type) {
    require(type, {VT_R8, VT_DATE});
    set(type, &VARIANT::dblVal, value);
}

_variant_t::_variant_t(const _bstr_t& value) {
    VariantInit(this);
    BSTR copied = value.copy();
    // A null copy of a string that is not null means the allocation failed. A null string passes
    // and is stored as a null BSTR.
    if (!copied && !!value) _com_issue_error(E_OUTOFMEMORY);
    set(VT_BSTR, &VARIANT::bstrVal, copied);
}

_variant_t::_variant_t(const OLECHAR* value) : _variant_t(_bstr_t(value)) {}

_variant_t::_variant_t(const char* value) : _variant_t(_bstr_t(value)) {}

void _variant_t::set_object(VARTYPE type, IUnknown* value, bool add_ref) noexcept {
    if (value && add_ref) value->AddRef();
    set(type, &VARIANT::punkVal, value);
}

IUnknown* _variant_t::object(VARTYPE type) const {
    if (vt == type) {
        if (punkVal) punkVal->AddRef();
        return punkVal;
    }
    _variant_t converted;
    converted.ChangeType(type, this);
    // The exchange leaves a null pointer behind, so the temporary's destructor releases nothing.
    return std::exchange(converted.punkVal, nullptr);  // its reference goes to the caller
}

void _variant_t::Clear() { check(VariantClear(this)); }

void _variant_t::ChangeType(VARTYPE type, const _variant_t* source) {
    // With flags of 0 a boolean converts to the text "-1" or "0", and an object is read through
    // its value property.
    check(VariantChangeType(this, source ? source : this, 0, type));
}

void _variant_t::Attach(VARIANT& source) {
    // Clearing comes first: if it throws, as for a locked array, the source still owns its value.
    Clear();
    std::memcpy(static_cast<VARIANT*>(this), &source, sizeof(VARIANT));
    VariantInit(&source);
}

VARIANT _variant_t::Detach() noexcept {
    VARIANT value;
    std::memcpy(&value, static_cast<VARIANT*>(this), sizeof(VARIANT));
    VariantInit(this);
    return value;
}
