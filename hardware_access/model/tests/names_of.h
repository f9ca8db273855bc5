/*
 * Copies the strings of a BSTR array into a vector and frees the array, so the caller must not use
 * it afterwards.
 */
#pragma once
// The texts of a one-dimensional VT_BSTR array, which is destroyed.
#include <string>
#include <vector>

#include "platform/com/bstr.h"
#include "platform/com/safearray.h"

inline std::vector<std::u16string> names_of(SAFEARRAY* array) {
    std::vector<std::u16string> result;
    LONG upper = -1;
    SafeArrayGetUBound(array, 1, &upper);
    for (LONG i = 0; i <= upper; ++i) {
        BSTR name = nullptr;
        SafeArrayGetElement(array, &i, &name);
        result.emplace_back(quor::com::bstr_view(name));
        // SafeArrayGetElement hands out a copy of the string, which is ours to free.
        SysFreeString(name);
    }
    SafeArrayDestroy(array);
    return result;
}
