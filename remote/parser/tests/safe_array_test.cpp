/*
 * Checks the SAFEARRAY wrapper mostly through the raw array behind it: descriptor pointers, bounds
 * and element pointers are compared around each call, so reuse, resizing, handing over and deep
 * copying show as pointer identity, not just as equal contents. Each test builds its own wrapper,
 * and failures are expected as _com_error.
 */
#include "remote/parser/safe_array.h"

#include <gtest/gtest.h>

using quor::remote::CSafeArrayT;

namespace {

LONG LowerBound(SAFEARRAY* array) {
    // No test expects -99, so a call that fails and leaves the bound unwritten shows as a mismatch
    // instead of passing for 0.
    LONG bound = -99;
    SafeArrayGetLBound(array, 1, &bound);
    return bound;
}

}  // namespace

TEST(SafeArray, EmptyAssignmentMakesAnEmptyVector) {
    CSafeArrayT<BYTE> bytes;
    EXPECT_EQ(bytes.GetVarType(), VT_UI1);
    bytes.Assign(nullptr, 0);
    ASSERT_NE(bytes.GetArray(), nullptr);
    EXPECT_EQ(bytes.GetArray()->rgsabound[0].cElements, 0u);
    EXPECT_EQ(LowerBound(bytes.GetArray()), 0);
}

TEST(SafeArray, ReusesOrResizesInPlace) {
    CSafeArrayT<BYTE> bytes;
    const BYTE first[] = {1, 2, 3};
    const BYTE second[] = {7, 8, 9};
    const BYTE longer[] = {4, 5, 6, 7, 8};
    bytes.Assign(first, 3);
    SAFEARRAY* array = bytes.GetArray();
    bytes.Assign(second, 3);
    EXPECT_EQ(bytes.GetArray(), array);
    EXPECT_EQ(bytes.GetData()[0], 7);
    // Growing from three to five elements may move the data, so the descriptor pointer is what
    // must stay the same; GetData is asked again after each Assign.
    bytes.Assign(longer, 5);
    EXPECT_EQ(bytes.GetArray(), array);
    EXPECT_EQ(bytes.GetArray()->rgsabound[0].cElements, 5u);
    EXPECT_EQ(bytes.GetData()[4], 8);
}

TEST(SafeArray, DetachHandsOverOwnership) {
    SAFEARRAY* detached = nullptr;
    {
        CSafeArrayT<BYTE> bytes;
        const BYTE data[] = {'O', 'K'};
        bytes.Assign(data, 2);
        detached = bytes.Detach();
        EXPECT_EQ(bytes.GetArray(), nullptr);
    }
    // Unlocked and alive after the wrapper is gone: the VARIANT owns it now.
    VARIANT holder;
    VariantInit(&holder);
    holder.vt = VT_ARRAY | VT_UI1;
    holder.parray = detached;
    EXPECT_EQ(static_cast<BYTE*>(detached->pvData)[1], 'K');
    // VariantClear refuses an array that is still locked, so S_OK also proves that Detach released
    // the wrapper's lock.
    EXPECT_EQ(VariantClear(&holder), S_OK);
}

TEST(SafeArray, OwningElementsAreCopiedDeeply) {
    BSTR texts[] = {SysAllocString(u"one"), nullptr};
    {
        CSafeArrayT<BSTR> strings;
        strings.Assign(texts, 2);
        ASSERT_NE(strings.GetData()[0], texts[0]);
        EXPECT_EQ(std::u16string(strings.GetData()[0]), u"one");
        EXPECT_EQ(strings.GetData()[1], nullptr);
    }
    EXPECT_EQ(std::u16string(texts[0]), u"one");  // the caller's copy is intact
    SysFreeString(texts[0]);

    VARIANT value;
    VariantInit(&value);
    value.vt = VT_BSTR;
    value.bstrVal = SysAllocString(u"v");
    CSafeArrayT<VARIANT> variants;
    variants.Assign(&value, 1);
    EXPECT_EQ(variants.GetData()[0].vt, VT_BSTR);
    // Both VARIANTs are cleared separately; a shared string would be freed twice.
    EXPECT_NE(variants.GetData()[0].bstrVal, value.bstrVal);
    VariantClear(&value);
}

TEST(SafeArray, FailuresRaiseComErrors) {
    CSafeArrayT<LONG> longs;
    try {
        // Nothing has been created yet, so there is no array to resize.
        longs.Redim(3);
        FAIL() << "no exception";
    } catch (const _com_error& e) {
        EXPECT_EQ(e.Error(), E_POINTER);
    }
    try {
        longs.Create(0x7FFFFFFF, 0);  // beyond what an array may hold
        FAIL() << "no exception";
    } catch (const _com_error& e) {
        EXPECT_EQ(e.Error(), E_OUTOFMEMORY);
    }
}
