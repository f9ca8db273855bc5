// The bytes of calls across processes: values survive the trip, and
// whatever a peer sends is read without a crash, an unbounded allocation or
// a leak.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "platform/com/bstr.h"
#include "platform/com/safearray.h"
#include "platform/com/variant.h"
#include "platform/com/wire.h"

using namespace quor::com;
using namespace quor::com::wire;

namespace {

// Interfaces do not travel here.
class NoReferences final : public ReferenceCodec {
public:
    // Both directions refuse, so any value in these tests that needs the codec fails instead of
    // being quietly accepted.
    HRESULT write(Writer&, IUnknown*, REFIID) override { return E_NOINTERFACE; }
    HRESULT read(Reader&, REFIID, IUnknown** object) override {
        *object = nullptr;
        // The out pointer is nulled first, so the caller is left with no stale pointer to release
        // when the read fails.
        return kBadData;
    }
};

// Clears the value on every way out of a test, including the early return of a failed ASSERT. Pass
// it by reference: a copy would share the same BSTR or array, and both destructors would free it.
struct Owned {
    VARIANT value;
    Owned() { VariantInit(&value); }
    ~Owned() { VariantClear(&value); }
};

// EXPECT rather than ASSERT, because a function that returns a value cannot use ASSERT; after a
// failed write the bytes written so far still come back.
std::vector<std::uint8_t> bytes_of(const VARIANT& value) {
    NoReferences references;
    Writer out;
    EXPECT_EQ(write_variant(out, value, references), S_OK);
    return out.bytes();
}

// Success also requires that the whole message was used up: a value followed by one spare byte
// answers kBadData. What was read stays in `into`, whose destructor frees it.
HRESULT read_all(const std::vector<std::uint8_t>& bytes, Owned& into) {
    NoReferences references;
    Reader in(bytes);
    const HRESULT read = read_variant(in, &into.value, references);
    return SUCCEEDED(read) && !in.at_end() ? kBadData : read;
}

TEST(Wire, ValuesComeBackAsTheyWent) {
    Owned text;
    text.value.vt = VT_BSTR;
    // The length is given because the text holds a null unit in the middle; a call that measured
    // it would stop after one unit instead of three.
    text.value.bstrVal = SysAllocStringLen(u"\u00B5\0x", 3);
    Owned array;
    array.value.vt = VT_ARRAY | VT_R8;
    // Each bound is a count, then a lower bound: 2 elements from -1 and 3 from 5, so 2 * 3 = 6
    // elements in all. Negative and nonzero starts show that the lower bounds travel too.
    SAFEARRAYBOUND bounds[2] = {{2, -1}, {3, 5}};
    array.value.parray = SafeArrayCreate(VT_R8, 2, bounds);
    double* data = nullptr;
    ASSERT_EQ(SafeArrayAccessData(array.value.parray, reinterpret_cast<void**>(&data)), S_OK);
    // Halves are exact in binary, so the last element, 5 * 0.5, can be compared with 2.5 without
    // rounding.
    for (int i = 0; i < 6; ++i) data[i] = i * 0.5;
    SafeArrayUnaccessData(array.value.parray);

    Owned back;
    ASSERT_EQ(read_all(bytes_of(text.value), back), S_OK);
    ASSERT_EQ(back.value.vt, VT_BSTR);
    // Both sides are built with a length, so the comparison runs past the embedded null.
    EXPECT_EQ(std::u16string(back.value.bstrVal, SysStringLen(back.value.bstrVal)), std::u16string(u"\u00B5\0x", 3));

    Owned grid;
    ASSERT_EQ(read_all(bytes_of(array.value), grid), S_OK);
    ASSERT_EQ(grid.value.vt, VT_ARRAY | VT_R8);
    EXPECT_EQ(SafeArrayGetDim(grid.value.parray), 2u);
    LONG low = 0;
    SafeArrayGetLBound(grid.value.parray, 1, &low);
    EXPECT_EQ(low, -1);
    SafeArrayGetLBound(grid.value.parray, 2, &low);
    EXPECT_EQ(low, 5);
    ASSERT_EQ(SafeArrayAccessData(grid.value.parray, reinterpret_cast<void**>(&data)), S_OK);
    EXPECT_DOUBLE_EQ(data[5], 2.5);
    SafeArrayUnaccessData(grid.value.parray);

    // A reference travels as what it refers to; a null BSTR stays null.
    LONG number = 77;
    // A plain VARIANT, not an Owned: it only points at `number` on the stack and has nothing to
    // free.
    VARIANT reference;
    reference.vt = VT_BYREF | VT_I4;
    reference.plVal = &number;
    Owned read;
    ASSERT_EQ(read_all(bytes_of(reference), read), S_OK);
    EXPECT_EQ(read.value.vt, VT_I4);
    EXPECT_EQ(read.value.lVal, 77);
    VARIANT null_text;
    null_text.vt = VT_BSTR;
    null_text.bstrVal = nullptr;
    Owned null_back;
    ASSERT_EQ(read_all(bytes_of(null_text), null_back), S_OK);
    EXPECT_EQ(null_back.value.bstrVal, nullptr);
}

// Texts and arrays of numbers go as blocks, and their bytes are the ones
// that went element by element: little-endian, field by field.
TEST(Wire, TextsAndArraysKeepTheirBytesExactly) {
    using Bytes = std::vector<std::uint8_t>;
    Owned text;
    text.value.vt = VT_BSTR;
    text.value.bstrVal = SysAllocStringLen(u"A\u00B5\u20AC", 3);
    // The type 0x0008 low byte first, the mark 1 for a text that is present, then the length as 32
    // bits counting units, not bytes: 3 units make the 6 bytes that follow. The last unit, 0x20AC,
    // goes as AC 20.
    EXPECT_EQ(bytes_of(text.value), (Bytes{0x08, 0x00, 1, 3, 0, 0, 0, 0x41, 0x00, 0xB5, 0x00, 0xAC, 0x20}));

    // Values are kept as 64-bit patterns so that one table serves every element type;
    // 0x3FF0000000000000 is the double 1.0.
    struct Case {
        VARTYPE element;
        std::vector<std::uint64_t> values;
        Bytes elements;  // what follows the type, the dimensions and the bounds
    } cases[] = {
        {VT_UI1, {0x01, 0xFE}, {0x01, 0xFE}},
        {VT_I2, {0x1234, 0xFFFE}, {0x34, 0x12, 0xFE, 0xFF}},
        {VT_BOOL, {0xFFFF, 0}, {0xFF, 0xFF, 0x00, 0x00}},
        {VT_I4, {0x01020304, 0xFFFFFFFF}, {0x04, 0x03, 0x02, 0x01, 0xFF, 0xFF, 0xFF, 0xFF}},
        {VT_R8, {0x3FF0000000000000, 1}, {0, 0, 0, 0, 0, 0, 0xF0, 0x3F, 1, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        Owned array;
        array.value.vt = VT_ARRAY | c.element;
        // The lower bound -2 is what the header below shows as FE FF FF FF.
        array.value.parray = SafeArrayCreateVector(c.element, -2, static_cast<ULONG>(c.values.size()));
        auto* data = static_cast<std::uint8_t*>(array.value.parray->pvData);
        const std::size_t size = scalar_size(c.element);
        // Copies the low `size` bytes of each pattern, which are its first bytes on a
        // little-endian host: 0x1234 as VT_I2 gives 34 12.
        for (std::size_t i = 0; i < c.values.size(); ++i) std::memcpy(data + i * size, &c.values[i], size);
        // The header is the type, one dimension in 16 bits, the count 2 in 32 bits and the lower
        // bound in 32 bits. For VT_I4 the type 0x2003 begins it as 03 20.
        Bytes expected = {static_cast<std::uint8_t>(c.element), static_cast<std::uint8_t>((VT_ARRAY | c.element) >> 8),
                          1, 0, 2, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF};
        expected.insert(expected.end(), c.elements.begin(), c.elements.end());
        const Bytes written = bytes_of(array.value);
        EXPECT_EQ(written, expected) << c.element;
        Owned back;
        ASSERT_EQ(read_all(written, back), S_OK) << c.element;
        // `data` still points into `array`, which lives until the end of this round.
        EXPECT_EQ(std::memcmp(back.value.parray->pvData, data, c.values.size() * size), 0) << c.element;
    }
}

TEST(Wire, TypesThatDoNotTravelAreRefused) {
    NoReferences references;
    // A plain type, a record, a raw string pointer and a vector flag: each must be refused by its
    // type alone, as the value behind it stays zeroed.
    const VARTYPE refused[] = {VT_DECIMAL, VT_RECORD, VT_LPSTR, static_cast<VARTYPE>(VT_VECTOR | VT_I4)};
    for (VARTYPE vt : refused) {
        VARIANT value;
        VariantInit(&value);
        value.vt = vt;
        Writer out;
        EXPECT_EQ(write_variant(out, value, references), DISP_E_BADVARTYPE) << vt;
    }
}

// Messages a peer may send that must be refused as bad data.
TEST(Wire, MalformedBytesAreRefused) {
    Writer huge_text;
    huge_text.u16(VT_BSTR);
    huge_text.u8(1);
    huge_text.u32(0x7FFFFFFF);  // far more units than the message holds
    Writer huge_array;
    huge_array.u16(VT_ARRAY | VT_I4);
    huge_array.u16(2);
    huge_array.u32(0x10000);
    huge_array.i32(0);
    huge_array.u32(0x10000);  // 2^32 elements claimed
    huge_array.i32(0);
    Writer many_dims;
    many_dims.u16(VT_ARRAY | VT_UI1);
    many_dims.u16(kMaxArrayDims + 1);
    Writer deep;  // arrays of VARIANTs holding arrays, beyond the depth bound
    // Runs kMaxDepth + 2 times. Each round opens a one-element array whose only element is the
    // array of the next round, so the nesting passes the bound before the bytes run out.
    for (int i = 0; i <= kMaxDepth + 1; ++i) {
        deep.u16(VT_ARRAY | VT_VARIANT);
        deep.u16(1);
        deep.u32(1);
        deep.i32(0);
    }
    Writer bad_type;
    bad_type.u16(VT_DECIMAL);
    // A presence mark other than the 1 that a present text carries.
    Writer bad_mark;
    bad_mark.u16(VT_BSTR);
    bad_mark.u8(7);
    Writer interface;
    interface.u16(VT_UNKNOWN);
    interface.u8(1);
    // The literal cases are no type at all, half a type, and a VT_I4 with one of its four bytes.
    const std::vector<std::uint8_t> cases[] = {
        {}, {0x03}, {0x03, 0x00, 0x01}, huge_text.bytes(), huge_array.bytes(), many_dims.bytes(),
        deep.bytes(), bad_type.bytes(), bad_mark.bytes(), interface.bytes(),
    };
    for (const auto& bytes : cases) {
        Owned read;
        EXPECT_EQ(read_all(bytes, read), kBadData) << "case of " << bytes.size() << " bytes";
        // A refused message must leave the target empty, so a caller never sees or frees a
        // half-built value.
        EXPECT_EQ(read.value.vt, VT_EMPTY);
    }
}

// Every prefix of a good message, and random changes to it, read cleanly
// (the sanitizers see to leaks and bad accesses).
TEST(Wire, DamagedMessagesReadCleanly) {
    // An array of VARIANTs holding texts makes a failed read most telling: elements already read
    // own memory that has to be freed when a later one is cut off.
    Owned array;
    array.value.vt = VT_ARRAY | VT_VARIANT;
    array.value.parray = SafeArrayCreateVector(VT_VARIANT, 0, 3);
    VARIANT* elements = nullptr;
    ASSERT_EQ(SafeArrayAccessData(array.value.parray, reinterpret_cast<void**>(&elements)), S_OK);
    // The array owns these BSTRs once they are stored; clearing `array` frees them with their
    // elements.
    elements[0].vt = VT_BSTR;
    elements[0].bstrVal = SysAllocString(u"first");
    elements[1].vt = VT_R8;
    elements[1].dblVal = 1.5;
    elements[2].vt = VT_BSTR;
    elements[2].bstrVal = SysAllocString(u"third");
    SafeArrayUnaccessData(array.value.parray);
    const std::vector<std::uint8_t> good = bytes_of(array.value);

    // Stops one short of the full size, so every message here is a strict prefix and must be
    // refused, the empty one included.
    for (std::size_t size = 0; size < good.size(); ++size) {
        Owned read;
        EXPECT_EQ(read_all({good.begin(), good.begin() + static_cast<std::ptrdiff_t>(size)}, read), kBadData)
            << size;
    }
    // The fixed seed repeats the same damage on each run, so a failing round can be reproduced.
    std::mt19937 random(12345);
    for (int round = 0; round < 2000; ++round) {
        std::vector<std::uint8_t> damaged = good;
        damaged[random() % damaged.size()] = static_cast<std::uint8_t>(random());
        Owned read;
        // The result is not checked, since a changed byte can still give a valid message, for
        // instance another letter in a text.
        read_all(damaged, read);
    }
}

}  // namespace
