#pragma once
// VARIANT lifetime and conversion, with Automation's names and results.
//
// Null VARIANT pointers give E_INVALIDARG. A VARIANT holding a type this layer
// does not keep (VT_DECIMAL, VT_RECORD, VT_VECTOR, ...) gives DISP_E_BADVARTYPE.
//
// VariantChangeType(Ex) converts between VT_EMPTY, VT_NULL, VT_I1, VT_UI1,
// VT_I2, VT_UI2, VT_I4, VT_UI4, VT_I8, VT_UI8, VT_INT, VT_UINT, VT_R4, VT_R8,
// VT_CY, VT_DATE, VT_BOOL, VT_BSTR, VT_ERROR, VT_DISPATCH, VT_UNKNOWN and
// arrays of these (element by element); a VT_BYREF source is read through its
// pointer. The rules:
//  - A value out of the target's range gives DISP_E_OVERFLOW; a pair with no
//    conversion gives DISP_E_TYPEMISMATCH. On failure a distinct destination
//    is left VT_EMPTY; converting in place (dest == src) leaves it unchanged.
//  - Anything converts to VT_EMPTY; only VT_EMPTY converts to VT_NULL; VT_NULL
//    and VT_ERROR convert to nothing but themselves (and VT_EMPTY).
//  - VT_EMPTY reads as 0, false or "" (an allocated empty BSTR).
//  - Floating values (VT_R4, VT_R8, VT_DATE) and VT_CY go to integers rounded
//    half to even (2.5 -> 2, 3.5 -> 4, -2.5 -> -2); NaN and infinities overflow.
//  - VT_BOOL reads as -1/0; an unsigned target takes the bit pattern, so
//    VARIANT_TRUE gives 255 as VT_UI1. Any nonzero number gives VARIANT_TRUE.
//  - VT_CY is a 64-bit count of 1/10000 units; VT_DATE must lie within
//    1/1/100 .. 12/31/9999 (-657434 .. 2958465.99999) or it overflows.
//  - To text: integers in decimal; VT_R4 with 7 and VT_R8 with 15 significant
//    digits, '.' as decimal point, exponent form as "1E+20"/"1E-05"; VT_CY with
//    up to four decimals; VT_BOOL as "-1"/"0", or "True"/"False" with
//    VARIANT_ALPHABOOL or VARIANT_LOCALBOOL; VT_DATE as in datetime.h.
//  - From text (the locale is ignored, never a thousands separator): blanks
//    (space, tab) may surround the value, nothing else may.
//      integer targets:  [+|-]digits
//      VT_R4, VT_R8, VT_CY: [+|-](digits[.[digits]] | .digits)[(e|E)[+|-]digits]
//      VT_BOOL:          "True" or "False" in any case, or a number as above
//      VT_DATE:          the text form in datetime.h
//    Malformed text gives DISP_E_TYPEMISMATCH; a well-formed value out of
//    range gives DISP_E_OVERFLOW ("256" or "-1" as VT_UI1).
//  - VT_DISPATCH/VT_UNKNOWN convert to each other through QueryInterface; to
//    any other type through the object's value property (DISPID_VALUE), unless
//    VARIANT_NOVALUEPROP is given.
//  - The LCID and VARIANT_NOUSEROVERRIDE have no effect: one fixed form is used.
#include "platform/com/automation_types.h"
#include "platform/com/hresult.h"

inline constexpr USHORT VARIANT_NOVALUEPROP = 0x01;
inline constexpr USHORT VARIANT_ALPHABOOL = 0x02;
inline constexpr USHORT VARIANT_NOUSEROVERRIDE = 0x04;
inline constexpr USHORT VARIANT_LOCALBOOL = 0x10;

void VariantInit(VARIANTARG* variant);
// Frees what the VARIANT owns (BSTR, interface reference, array) and leaves
// it VT_EMPTY. A VT_BYREF VARIANT owns nothing. A locked array fails with
// DISP_E_ARRAYISLOCKED and the VARIANT is left as it was.
HRESULT VariantClear(VARIANTARG* variant);
// Deep copy (a VT_BYREF source is copied as the same reference).
HRESULT VariantCopy(VARIANTARG* dest, const VARIANTARG* src);
// Like VariantCopy, but a VT_BYREF source is copied as the value it refers to.
HRESULT VariantCopyInd(VARIANT* dest, const VARIANTARG* src);
HRESULT VariantChangeType(VARIANTARG* dest, const VARIANTARG* src, USHORT flags, VARTYPE vt);
HRESULT VariantChangeTypeEx(VARIANTARG* dest, const VARIANTARG* src, LCID lcid, USHORT flags, VARTYPE vt);
