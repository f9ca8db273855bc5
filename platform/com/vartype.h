#pragma once
// What the value layer knows about each base VARTYPE: how many bytes one
// value takes (in a VARIANT's union, behind a VT_BYREF pointer or as a
// SAFEARRAY element) and where it may appear.
#include <cstddef>

#include "platform/com/automation_types.h"

namespace quor::com::detail {

struct VartypeInfo {
    VARTYPE vt;
    std::size_t size;
    bool in_variant;  // may be held directly by a VARIANT
    bool in_array;    // may be a SAFEARRAY element or a VT_BYREF target
};

inline constexpr VartypeInfo kVartypes[] = {
    {VT_EMPTY, 0, true, false},
    {VT_NULL, 0, true, false},
    {VT_I1, 1, true, true},
    {VT_UI1, 1, true, true},
    {VT_I2, 2, true, true},
    {VT_UI2, 2, true, true},
    {VT_BOOL, 2, true, true},
    {VT_I4, 4, true, true},
    {VT_UI4, 4, true, true},
    {VT_INT, 4, true, true},
    {VT_UINT, 4, true, true},
    {VT_R4, 4, true, true},
    {VT_ERROR, 4, true, true},
    {VT_I8, 8, true, true},
    {VT_UI8, 8, true, true},
    {VT_R8, 8, true, true},
    {VT_CY, 8, true, true},
    {VT_DATE, 8, true, true},
    {VT_BSTR, sizeof(BSTR), true, true},
    {VT_DISPATCH, sizeof(IDispatch*), true, true},
    {VT_UNKNOWN, sizeof(IUnknown*), true, true},
    {VT_VARIANT, sizeof(VARIANT), false, true},
    {VT_DECIMAL, sizeof(DECIMAL), false, true},
};

constexpr const VartypeInfo* find_vartype(VARTYPE base) {
    for (const auto& info : kVartypes)
        if (info.vt == base) return &info;
    return nullptr;
}

// Whether a VARIANT may carry `vt` (a base type, optionally with VT_ARRAY
// and/or VT_BYREF).
constexpr bool valid_variant_type(VARTYPE vt) {
    if (vt & ~(VT_TYPEMASK | VT_ARRAY | VT_BYREF)) return false;
    const auto* info = find_vartype(vt & VT_TYPEMASK);
    if (!info) return false;
    return (vt & (VT_ARRAY | VT_BYREF)) ? info->in_array : info->in_variant;
}

constexpr bool is_interface(VARTYPE base) { return base == VT_DISPATCH || base == VT_UNKNOWN; }

}  // namespace quor::com::detail
