/*
 * Exercises the SAFEARRAY calls and two helpers that work with such arrays: bounds, element
 * layout, lock counting, resizing, ownership of elements and the error code for bad input. The
 * grid tests share a fixture that creates a fresh two-dimensional array for each test and expects
 * its destruction to succeed, so a test that takes locks has to give them back. The other tests
 * make their own arrays. Several expectations read the descriptor or its storage directly to see
 * what a call left there. Freed strings are mostly not asserted, so a missing or double free shows
 * up only under a leak or address checker.
 */
#include "platform/com/safearray.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/com/bstr.h"
#include "platform/com/unknown.h"
#include "platform/com/variant.h"

using namespace quor::com;

namespace {

// Left-most dimension 1..3, right-most -2..1.
struct Grid : ::testing::Test {
    // Each bound is {element count, lower bound}, so the upper bound is lower + count - 1: {3, 1}
    // ends at 1 + 3 - 1 = 3 and {4, -2} ends at -2 + 4 - 1 = 1.
    SAFEARRAYBOUND bounds[2] = {{3, 1}, {4, -2}};
    SAFEARRAY* array = SafeArrayCreate(VT_I4, 2, bounds);
    void TearDown() override { EXPECT_EQ(SafeArrayDestroy(array), S_OK); }
};

TEST_F(Grid, BoundsPerDimension) {
    ASSERT_NE(array, nullptr);
    EXPECT_EQ(SafeArrayGetDim(array), 2u);
    EXPECT_EQ(SafeArrayGetElemsize(array), 4u);
    VARTYPE vt = VT_EMPTY;
    ASSERT_EQ(SafeArrayGetVartype(array, &vt), S_OK);
    EXPECT_EQ(vt, VT_I4);
    // The bound functions number dimensions from 1, starting at the left-most, which is the
    // opposite of the order in rgsabound checked further down.
    struct {
        UINT dim;
        LONG lower, upper;
    } const expected[] = {{1, 1, 3}, {2, -2, 1}};
    for (const auto& e : expected) {
        LONG lower = 0, upper = 0;
        ASSERT_EQ(SafeArrayGetLBound(array, e.dim, &lower), S_OK);
        ASSERT_EQ(SafeArrayGetUBound(array, e.dim, &upper), S_OK);
        EXPECT_EQ(lower, e.lower);
        EXPECT_EQ(upper, e.upper);
    }
    // The descriptor keeps the right-most dimension first.
    EXPECT_EQ(array->rgsabound[0].lLbound, -2);
    EXPECT_EQ(array->rgsabound[1].lLbound, 1);
    LONG bound = 0;
    // Valid dimension numbers here are 1 and 2, so 0 and 3 are the nearest ones outside on each
    // side.
    EXPECT_EQ(SafeArrayGetLBound(array, 0, &bound), DISP_E_BADINDEX);
    EXPECT_EQ(SafeArrayGetUBound(array, 3, &bound), DISP_E_BADINDEX);
}

TEST_F(Grid, LeftMostIndexVariesFastest) {
    // Byte distance of element (i, j) from the start of the data. With 3 rows of 4-byte elements
    // it comes to ((j + 2) * 3 + (i - 1)) * 4.
    const auto offset = [&](LONG i, LONG j) {
        LONG indices[2] = {i, j};
        void* element = nullptr;
        EXPECT_EQ(SafeArrayPtrOfIndex(array, indices, &element), S_OK);
        return static_cast<char*>(element) - static_cast<char*>(array->pvData);
    };
    EXPECT_EQ(offset(1, -2), 0);
    EXPECT_EQ(offset(2, -2), 4);
    // One step in the right-most index skips a whole run of three left-most elements, 3 * 4 = 12
    // bytes.
    EXPECT_EQ(offset(1, -1), 12);
    // The last element: (3 * 3 + 2) * 4 = 44, which leaves exactly 4 of the 48 bytes for it.
    EXPECT_EQ(offset(3, 1), 44);
}

TEST_F(Grid, IndicesOutsideTheBoundsFail) {
    // The first four pairs miss one bound by one. The last two use the extremes of LONG, where
    // subtracting the lower bound in 32 bits could overflow (-2147483648 - 1) and make a bad index
    // look valid.
    const LONG bad[][2] = {{0, -2}, {4, -2}, {1, -3}, {1, 2}, {-2147483647 - 1, 0}, {2147483647, 0}};
    for (const auto& b : bad) {
        SCOPED_TRACE(std::to_string(b[0]) + "," + std::to_string(b[1]));
        LONG indices[2] = {b[0], b[1]};
        LONG value = 5;
        void* element = nullptr;
        // All three ways to reach an element have to refuse the same indices.
        EXPECT_EQ(SafeArrayPtrOfIndex(array, indices, &element), DISP_E_BADINDEX);
        EXPECT_EQ(SafeArrayPutElement(array, indices, &value), DISP_E_BADINDEX);
        EXPECT_EQ(SafeArrayGetElement(array, indices, &value), DISP_E_BADINDEX);
    }
}

TEST_F(Grid, PutAndGetRoundTrip) {
    LONG indices[2] = {2, 0};
    LONG value = -77, read = 0;
    ASSERT_EQ(SafeArrayPutElement(array, indices, &value), S_OK);
    ASSERT_EQ(SafeArrayGetElement(array, indices, &read), S_OK);
    EXPECT_EQ(read, -77);
}

TEST_F(Grid, LockRules) {
    void* data = nullptr;
    // Accessing the data also takes a lock, so together with the explicit lock below the count is
    // 2.
    ASSERT_EQ(SafeArrayAccessData(array, &data), S_OK);
    EXPECT_EQ(data, array->pvData);
    ASSERT_EQ(SafeArrayLock(array), S_OK);
    EXPECT_EQ(array->cLocks, 2u);
    SAFEARRAYBOUND bigger{8, -2};
    // Destroying or resizing would free or move storage that a lock holder may still point into,
    // so each of these is refused while the count is above zero.
    EXPECT_EQ(SafeArrayDestroy(array), DISP_E_ARRAYISLOCKED);
    EXPECT_EQ(SafeArrayDestroyData(array), DISP_E_ARRAYISLOCKED);
    EXPECT_EQ(SafeArrayRedim(array, &bigger), DISP_E_ARRAYISLOCKED);
    LONG indices[2] = {1, -2};
    LONG value = 9;
    EXPECT_EQ(SafeArrayPutElement(array, indices, &value), S_OK);  // element access works while locked
    // The two release calls draw on one count, so they need not pair with the call that took the
    // lock. A third release finds the count at 0 and fails without wrapping it round.
    EXPECT_EQ(SafeArrayUnlock(array), S_OK);
    EXPECT_EQ(SafeArrayUnaccessData(array), S_OK);
    EXPECT_EQ(SafeArrayUnlock(array), E_UNEXPECTED);
    EXPECT_EQ(array->cLocks, 0u);
}

TEST(SafeArray, LockCountIsBounded) {
    SAFEARRAY* array = SafeArrayCreateVector(VT_UI1, 0, 1);
    HRESULT result = S_OK;
    // Counts the successful locks only: 65535 succeed and the next one is refused instead of
    // overflowing the count.
    int locks = 0;
    while ((result = SafeArrayLock(array)) == S_OK) ++locks;
    EXPECT_EQ(result, E_UNEXPECTED);
    EXPECT_EQ(locks, 0xFFFF);
    // Unlocks until the call fails, which happens at a count of zero. The array could not be
    // destroyed before that.
    while (SafeArrayUnlock(array) == S_OK) {}
    EXPECT_EQ(SafeArrayDestroy(array), S_OK);
}

TEST(SafeArray, RedimChangesTheRightMostDimension) {
    SAFEARRAYBOUND bounds[2] = {{2, 0}, {3, 0}};
    SAFEARRAY* array = SafeArrayCreate(VT_I2, 2, bounds);
    ASSERT_NE(array, nullptr);
    auto* values = static_cast<SHORT*>(array->pvData);
    // Fills the 2 * 3 elements in storage order with 1 to 6.
    for (SHORT i = 0; i < 6; ++i) values[i] = i + 1;
    // The new bound replaces both the count and the lower bound of the right-most dimension,
    // giving the range 10 to 10 + 5 - 1 = 14.
    SAFEARRAYBOUND more{5, 10};
    ASSERT_EQ(SafeArrayRedim(array, &more), S_OK);
    LONG lower = 0, upper = 0;
    SafeArrayGetUBound(array, 1, &upper);
    EXPECT_EQ(upper, 1);  // the left-most dimension is kept
    SafeArrayGetLBound(array, 2, &lower);
    SafeArrayGetUBound(array, 2, &upper);
    EXPECT_EQ(lower, 10);
    EXPECT_EQ(upper, 14);
    // Resizing may move the data, so the pointer has to be read again.
    values = static_cast<SHORT*>(array->pvData);
    // The right-most index varies slowest, so growing it adds elements at the end. The old six
    // keep their places, and the four new ones (2 * 5 - 6) are zero.
    for (SHORT i = 0; i < 6; ++i) EXPECT_EQ(values[i], i + 1);
    for (SHORT i = 6; i < 10; ++i) EXPECT_EQ(values[i], 0);
    EXPECT_EQ(SafeArrayDestroy(array), S_OK);
}

// A vector keeps its elements in its descriptor's block: resizing it, freeing
// its data, making data anew and copying it must each leave storage that is
// the array's own (the leak and address checkers see a wrong free).
TEST(SafeArray, AVectorsStorageServesEveryChangeOfItsData) {
    SAFEARRAY* array = SafeArrayCreateVector(VT_I4, 0, 3);
    ASSERT_NE(array, nullptr);
    auto* values = static_cast<LONG*>(array->pvData);
    for (LONG i = 0; i < 3; ++i) EXPECT_EQ(values[i], 0);
    for (LONG i = 0; i < 3; ++i) values[i] = 7 * (i + 1);
    // Copied before the resize, so the copy still has three elements, 7, 14 and 21, when it is
    // shrunk below.
    SAFEARRAY* copy = nullptr;
    ASSERT_EQ(SafeArrayCopy(array, &copy), S_OK);
    SAFEARRAYBOUND more{5, 0};
    ASSERT_EQ(SafeArrayRedim(array, &more), S_OK);
    values = static_cast<LONG*>(array->pvData);
    EXPECT_EQ((std::vector<LONG>(values, values + 5)), (std::vector<LONG>{7, 14, 21, 0, 0}));
    SAFEARRAYBOUND fewer{2, 0};
    ASSERT_EQ(SafeArrayRedim(copy, &fewer), S_OK);
    EXPECT_EQ(static_cast<LONG*>(copy->pvData)[1], 14);
    // Freeing the data keeps the descriptor with its bound of two elements. That is enough for the
    // later allocation to make new storage, which comes back zeroed, so the 14 is gone.
    ASSERT_EQ(SafeArrayDestroyData(copy), S_OK);
    EXPECT_EQ(copy->pvData, nullptr);
    ASSERT_EQ(SafeArrayAllocData(copy), S_OK);
    EXPECT_EQ(static_cast<LONG*>(copy->pvData)[1], 0);
    EXPECT_EQ(SafeArrayDestroy(copy), S_OK);
    EXPECT_EQ(SafeArrayDestroy(array), S_OK);

    SAFEARRAY* texts = SafeArrayCreateVector(VT_BSTR, 0, 2);
    BSTR word = SysAllocString(u"kept");
    LONG index = 1;
    // For strings the BSTR itself is passed, not its address. The array stores a copy, so the
    // caller still frees its own.
    ASSERT_EQ(SafeArrayPutElement(texts, &index, word), S_OK);
    SysFreeString(word);
    ASSERT_EQ(SafeArrayDestroyData(texts), S_OK);  // the element is freed, the storage stays
    ASSERT_EQ(SafeArrayAllocData(texts), S_OK);
    EXPECT_EQ(static_cast<BSTR*>(texts->pvData)[1], nullptr);
    EXPECT_EQ(SafeArrayDestroy(texts), S_OK);
}

TEST(SafeArray, RedimReleasesCutElements) {
    SAFEARRAY* array = SafeArrayCreateVector(VT_BSTR, 0, 3);
    const char16_t* words[] = {u"a", u"b", u"c"};
    for (LONG i = 0; i < 3; ++i) {
        BSTR word = SysAllocString(words[i]);
        ASSERT_EQ(SafeArrayPutElement(array, &i, word), S_OK);
        SysFreeString(word);  // the array holds its own copy
    }
    SAFEARRAYBOUND fewer{1, 0};
    ASSERT_EQ(SafeArrayRedim(array, &fewer), S_OK);  // "b" and "c" freed (leak checker)
    SAFEARRAYBOUND more{4, 0};
    ASSERT_EQ(SafeArrayRedim(array, &more), S_OK);
    // Slot 0 survived both resizes, while slots added by growing start as null strings.
    const auto* texts = static_cast<BSTR*>(array->pvData);
    EXPECT_EQ(bstr_view(texts[0]), u"a");
    EXPECT_EQ(texts[3], nullptr);
    // An upper bound of 0x7FFFFFFE still fits a LONG, so this request passes the bounds check and
    // fails on the storage it would need.
    SAFEARRAYBOUND huge{0x7FFFFFFFu, 0};
    EXPECT_EQ(SafeArrayRedim(array, &huge), E_OUTOFMEMORY);
    // Here the upper bound would be 0xFFFFFFFE, which no LONG can hold, so the bound itself is
    // invalid. Either failure has to leave the four elements as they were.
    SAFEARRAYBOUND past_long{0xFFFFFFFFu, 0};
    EXPECT_EQ(SafeArrayRedim(array, &past_long), E_INVALIDARG);
    EXPECT_EQ(array->rgsabound[0].cElements, 4u);  // unchanged
    EXPECT_EQ(SafeArrayDestroy(array), S_OK);
}

TEST(SafeArray, ElementsAreCopiesOwnedByTheArray) {
    SAFEARRAY* texts = SafeArrayCreateVector(VT_BSTR, 0, 1);
    LONG index = 0;
    BSTR hello = SysAllocString(u"hello");
    ASSERT_EQ(SafeArrayPutElement(texts, &index, hello), S_OK);
    BSTR out = nullptr;
    // The caller gets a copy of its own and must free it. It stays valid even after the element is
    // replaced below.
    ASSERT_EQ(SafeArrayGetElement(texts, &index, &out), S_OK);
    EXPECT_NE(out, hello);
    EXPECT_EQ(bstr_view(out), u"hello");
    ASSERT_EQ(SafeArrayPutElement(texts, &index, nullptr), S_OK);  // a null BSTR replaces it
    SysFreeString(out);
    SysFreeString(hello);

    SAFEARRAY* variants = SafeArrayCreateVector(VT_VARIANT, 0, 1);
    VARIANT item;
    VariantInit(&item);
    item.vt = VT_BSTR;
    item.bstrVal = SysAllocString(u"inner");
    ASSERT_EQ(SafeArrayPutElement(variants, &index, &item), S_OK);
    VariantClear(&item);
    VARIANT read;
    // The target is overwritten without being cleared first, so it must not own anything when it
    // is passed in.
    ASSERT_EQ(SafeArrayGetElement(variants, &index, &read), S_OK);  // uninitialised is fine
    EXPECT_EQ(read.vt, VT_BSTR);
    EXPECT_EQ(bstr_view(read.bstrVal), u"inner");
    VariantClear(&read);

    SAFEARRAY* copy = nullptr;
    ASSERT_EQ(SafeArrayCopy(variants, &copy), S_OK);
    VARTYPE vt = VT_EMPTY;
    ASSERT_EQ(SafeArrayGetVartype(copy, &vt), S_OK);
    EXPECT_EQ(vt, VT_VARIANT);
    const auto* original = static_cast<VARIANT*>(variants->pvData);
    const auto* copied = static_cast<VARIANT*>(copy->pvData);
    // Copying a VARIANT array copies the strings inside as well. Sharing the pointer would free it
    // twice when both arrays are destroyed.
    EXPECT_NE(copied->bstrVal, original->bstrVal);
    EXPECT_EQ(bstr_view(copied->bstrVal), u"inner");
    for (SAFEARRAY* a : {texts, variants, copy}) EXPECT_EQ(SafeArrayDestroy(a), S_OK);
}

// Release never deletes, so the object can live on the stack and the tests can read the count
// after the last reference is gone. The count starts at 1 for the test itself.
class Counted final : public IUnknown {
public:
    ULONG refs = 1;
    HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    ULONG AddRef() override { return ++refs; }
    ULONG Release() override { return --refs; }
};

TEST(SafeArray, InterfacesAreReferenced) {
    Counted object;
    SAFEARRAY* array = SafeArrayCreateVector(VT_UNKNOWN, 0, 2);
    LONG index = 1;
    // Like a string, an interface is passed as the pointer itself. Storing it adds a reference, 1
    // to 2, and reading it out adds another, to 3, which the caller must release.
    ASSERT_EQ(SafeArrayPutElement(array, &index, static_cast<IUnknown*>(&object)), S_OK);
    EXPECT_EQ(object.refs, 2u);
    IUnknown* out = nullptr;
    ASSERT_EQ(SafeArrayGetElement(array, &index, &out), S_OK);
    EXPECT_EQ(out, &object);
    EXPECT_EQ(object.refs, 3u);
    out->Release();
    SAFEARRAY* copy = nullptr;
    ASSERT_EQ(SafeArrayCopy(array, &copy), S_OK);
    // The release brought the count to 2 and the copied array added its own reference.
    EXPECT_EQ(object.refs, 3u);
    EXPECT_EQ(SafeArrayDestroy(copy), S_OK);
    EXPECT_EQ(SafeArrayDestroyData(array), S_OK);
    // Destroying the copy and then this array's data drops one reference each, 3 to 1, leaving
    // only the test's own.
    EXPECT_EQ(object.refs, 1u);
    EXPECT_EQ(array->pvData, nullptr);
    EXPECT_EQ(SafeArrayDestroy(array), S_OK);
}

TEST(SafeArray, CreationRejectsBadShapes) {
    // The element count, 0x10000 * 0x10000, is 0 in 32-bit arithmetic, so an unchecked product
    // would yield a tiny array with huge bounds.
    SAFEARRAYBOUND square[2] = {{0x10000, 0}, {0x10000, 0}};  // 2^32 doubles
    // Two elements starting at 0x7FFFFFFF would end at 0x80000000, one past the largest LONG.
    SAFEARRAYBOUND past_long{2, 0x7FFFFFFF};
    SAFEARRAYBOUND ok{2, 0};
    EXPECT_EQ(SafeArrayCreate(VT_R8, 2, square), nullptr);
    EXPECT_EQ(SafeArrayCreate(VT_UI1, 1, &past_long), nullptr);
    EXPECT_EQ(SafeArrayCreateVector(VT_R8, 0, 0xFFFFFFFFu), nullptr);
    EXPECT_EQ(SafeArrayCreate(VT_I4, 0, &ok), nullptr);
    EXPECT_EQ(SafeArrayCreate(VT_I4, 1, nullptr), nullptr);
    for (VARTYPE vt : std::initializer_list<VARTYPE>{VT_EMPTY, VT_NULL, VT_RECORD, VT_ARRAY | VT_I4, 0x7F})
        EXPECT_EQ(SafeArrayCreate(vt, 1, &ok), nullptr) << vt;
}

TEST(SafeArray, EmptyArrayHasNoElements) {
    SAFEARRAY* array = SafeArrayCreateVector(VT_I4, 5, 0);
    ASSERT_NE(array, nullptr);
    LONG upper = 0;
    ASSERT_EQ(SafeArrayGetUBound(array, 1, &upper), S_OK);
    // With no elements the upper bound is one below the lower: 5 + 0 - 1 = 4. Even the lower bound
    // is therefore no valid index.
    EXPECT_EQ(upper, 4);
    LONG index = 5, value = 0;
    EXPECT_EQ(SafeArrayGetElement(array, &index, &value), DISP_E_BADINDEX);
    EXPECT_EQ(SafeArrayDestroy(array), S_OK);
}

TEST(SafeArray, DescriptorThenData) {
    SAFEARRAY* array = nullptr;
    ASSERT_EQ(SafeArrayAllocDescriptor(1, &array), S_OK);
    VARTYPE vt = VT_EMPTY;
    EXPECT_EQ(SafeArrayGetVartype(array, &vt), E_INVALIDARG);  // nothing says the type
    EXPECT_EQ(SafeArrayAllocData(array), E_INVALIDARG);         // no element size yet
    // A bare descriptor has to be given an element size and its bounds before storage can be made.
    // 8 bytes times 4 elements is 32.
    array->cbElements = 8;
    array->rgsabound[0] = {4, 0};
    ASSERT_EQ(SafeArrayAllocData(array), S_OK);
    EXPECT_EQ(SafeArrayAllocData(array), E_UNEXPECTED);  // already there
    EXPECT_EQ(SafeArrayDestroy(array), S_OK);

    // Naming the type fills in the element size and records the type. Destroying the array works
    // although no data was ever allocated.
    ASSERT_EQ(SafeArrayAllocDescriptorEx(VT_BSTR, 3, &array), S_OK);
    EXPECT_EQ(SafeArrayGetElemsize(array), sizeof(BSTR));
    ASSERT_EQ(SafeArrayGetVartype(array, &vt), S_OK);
    EXPECT_EQ(vt, VT_BSTR);
    EXPECT_EQ(SafeArrayDestroy(array), S_OK);
    EXPECT_EQ(SafeArrayAllocDescriptor(0, &array), E_INVALIDARG);
    EXPECT_EQ(SafeArrayAllocDescriptorEx(VT_EMPTY, 1, &array), E_INVALIDARG);
}

TEST(SafeArray, CopyDataNeedsTheSameShape) {
    SAFEARRAY* a = SafeArrayCreateVector(VT_I4, 0, 3);
    // Same count as the source but indices 7 to 9. The copy goes by position, so the 11 at index 2
    // lands at index 9.
    SAFEARRAY* b = SafeArrayCreateVector(VT_I4, 7, 3);
    SAFEARRAY* c = SafeArrayCreateVector(VT_I4, 0, 4);
    SAFEARRAY* d = SafeArrayCreateVector(VT_R4, 0, 3);
    static_cast<LONG*>(a->pvData)[2] = 11;
    ASSERT_EQ(SafeArrayCopyData(a, b), S_OK);  // lower bounds may differ
    EXPECT_EQ(static_cast<LONG*>(b->pvData)[2], 11);
    EXPECT_EQ(SafeArrayCopyData(a, c), E_INVALIDARG);
    SAFEARRAY* copy = nullptr;
    ASSERT_EQ(SafeArrayCopy(nullptr, &copy), S_OK);
    EXPECT_EQ(copy, nullptr);
    for (SAFEARRAY* x : {a, b, c, d}) SafeArrayDestroy(x);
}

TEST(SafeArray, NullPointersAreRejected) {
    SAFEARRAY* array = SafeArrayCreateVector(VT_I4, 0, 1);
    LONG index = 0, value = 0;
    void* data = nullptr;
    SAFEARRAYBOUND bound{1, 0};
    VARTYPE vt;
    // The calls run in order while the table is built, and the loop then reports a wrong result by
    // its position. A null value is refused here for VT_I4, whereas a VT_BSTR element accepts null
    // as an empty string.
    const HRESULT results[] = {
        SafeArrayAccessData(nullptr, &data), SafeArrayAccessData(array, nullptr),
        SafeArrayLock(nullptr), SafeArrayUnlock(nullptr), SafeArrayUnaccessData(nullptr),
        SafeArrayGetLBound(nullptr, 1, &value), SafeArrayGetUBound(array, 1, nullptr),
        SafeArrayGetVartype(nullptr, &vt), SafeArrayGetVartype(array, nullptr),
        SafeArrayPutElement(nullptr, &index, &value), SafeArrayPutElement(array, nullptr, &value),
        SafeArrayPutElement(array, &index, nullptr), SafeArrayGetElement(array, &index, nullptr),
        SafeArrayPtrOfIndex(array, &index, nullptr), SafeArrayRedim(nullptr, &bound), SafeArrayRedim(array, nullptr),
        SafeArrayCopy(array, nullptr), SafeArrayCopyData(nullptr, array), SafeArrayDestroyData(nullptr),
        SafeArrayAllocData(nullptr), SafeArrayAllocDescriptor(1, nullptr),
    };
    for (std::size_t i = 0; i < std::size(results); ++i) EXPECT_EQ(results[i], E_INVALIDARG) << "call " << i;
    // Unlike the calls above, destroying a null array succeeds, and the two plain getters answer 0
    // because they have no error code to return.
    EXPECT_EQ(SafeArrayDestroy(nullptr), S_OK);
    EXPECT_EQ(SafeArrayGetDim(nullptr), 0u);
    EXPECT_EQ(SafeArrayGetElemsize(nullptr), 0u);
    SafeArrayDestroy(array);
}

}  // namespace

namespace {

// A list of handles comes back whole from any lower bound; anything but a
// vector of VT_I4 gives none, and every array is destroyed.
TEST(TakeLongs, ReadsAVectorOfI4AndDestroysIt) {
    SAFEARRAY* handles = SafeArrayCreateVector(VT_I4, 1, 3);
    ASSERT_NE(handles, nullptr);
    // Indices start at the lower bound 1, so the values are 0x100, 0x200 and 0x300.
    for (LONG index = 1; index <= 3; ++index) {
        LONG value = 0x100 * index;
        ASSERT_EQ(SafeArrayPutElement(handles, &index, &value), S_OK);
    }
    // The call consumes the array, so the pointer must not be used afterwards.
    EXPECT_EQ(take_longs(handles), (std::vector<LONG>{0x100, 0x200, 0x300}));
    // No pointer to these arrays is kept, so take_longs has to destroy them even when it rejects
    // them.
    EXPECT_TRUE(take_longs(SafeArrayCreateVector(VT_I4, 0, 0)).empty());
    EXPECT_TRUE(take_longs(SafeArrayCreateVector(VT_I2, 0, 2)).empty());
    SAFEARRAYBOUND square[2] = {{2, 0}, {2, 0}};
    EXPECT_TRUE(take_longs(SafeArrayCreate(VT_I4, 2, square)).empty());
    EXPECT_TRUE(take_longs(nullptr).empty());
}


// A vector made from plain elements holds their copy from index 0; element
// types the array would own are refused.
TEST(SafeArrayOf, CopiesPlainElementsAndRefusesOwnedOnes) {
    const LONG values[] = {7, -1, 1 << 30};
    SAFEARRAY* array = safe_array_of(VT_I4, values, 3);
    ASSERT_NE(array, nullptr);
    VARTYPE vt = VT_EMPTY;
    // Starting at -1 exposes a call that reports success without writing the bound.
    LONG lower = -1, upper = -1;
    EXPECT_EQ(SafeArrayGetVartype(array, &vt), S_OK);
    EXPECT_EQ(vt, VT_I4);
    EXPECT_EQ(SafeArrayGetLBound(array, 1, &lower), S_OK);
    EXPECT_EQ(SafeArrayGetUBound(array, 1, &upper), S_OK);
    EXPECT_EQ(lower, 0);
    EXPECT_EQ(upper, 2);
    for (LONG i = 0; i < 3; ++i) {
        LONG value = 0;
        EXPECT_EQ(SafeArrayGetElement(array, &i, &value), S_OK);
        EXPECT_EQ(value, values[i]);
    }
    EXPECT_EQ(SafeArrayDestroy(array), S_OK);

    SAFEARRAY* empty = safe_array_of(VT_UI1, nullptr, 0);
    ASSERT_NE(empty, nullptr);
    void* data = nullptr;
    EXPECT_EQ(SafeArrayAccessData(empty, &data), S_OK);
    // Even an empty vector gives a usable data pointer. Access still takes a lock, which has to be
    // released before the array can be destroyed.
    EXPECT_NE(data, nullptr);
    SafeArrayUnaccessData(empty);
    EXPECT_EQ(SafeArrayDestroy(empty), S_OK);

    BSTR texts[1] = {nullptr};
    EXPECT_EQ(safe_array_of(VT_BSTR, texts, 1), nullptr);
    EXPECT_EQ(safe_array_of(VT_VARIANT, values, 1), nullptr);
    // A null source is accepted only with a count of zero, as above; four elements cannot be
    // copied from it.
    EXPECT_EQ(safe_array_of(VT_UI1, nullptr, 4), nullptr);
    // The source holds just three LONGs, so the size has to be refused before any byte is copied.
    EXPECT_EQ(safe_array_of(VT_UI1, values, kSafeArrayMaxBytes + 1u), nullptr) << "past the storage cap";
}

}  // namespace
