/*
 * Tests the functions that convert, copy and clear a VARIANT, with most of the weight on the
 * conversion rules of VariantChangeType. Those rules stand in tables: a row gives a source, a
 * target type, the expected HRESULT and the expected value, and one runner builds the VARIANTs,
 * converts, compares and frees them. The rows hold plain descriptions and not VARIANTs, so no row
 * owns a BSTR. What a row can't express has a test that builds its VARIANTs by hand: null
 * pointers, conversion in place, references, reference counts, locked arrays and arrays of values.
 */
#include "platform/com/variant.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "platform/com/bstr.h"
#include "platform/com/safearray.h"
#include "platform/com/unknown.h"

using namespace quor::com;

namespace {

// A value described by its type and one of a number or a text; turned into
// a VARIANT when a case runs.
struct Val {
    VARTYPE vt;
    // Wide enough for the integer cases when long double has a 64-bit mantissa:
    // 18446744073709551615 needs all 64 bits, and a double would round it up to 2^64, outside the
    // range of VT_UI8.
    long double number = 0;
    std::u16string text;

    // The caller owns the result and must pass it to VariantClear, because a VT_BSTR value
    // allocates a new string on each call.
    VARIANT make() const {
        VARIANT v;
        // Members narrower than eight bytes leave the rest of the union as it was, and expect_same
        // later compares all of llVal, so the union has to start out as zero.
        VariantInit(&v);
        v.vt = vt;
        switch (vt) {
            // The length is passed along, so a text with a zero character inside, such as the
            // three characters 1, NUL, 2, arrives whole and not cut at the NUL.
            case VT_BSTR: v.bstrVal = SysAllocStringLen(text.data(), static_cast<UINT>(text.size())); break;
            case VT_I1: v.cVal = static_cast<CHAR>(number); break;
            case VT_UI1: v.bVal = static_cast<BYTE>(number); break;
            case VT_I2: v.iVal = static_cast<SHORT>(number); break;
            case VT_UI2: v.uiVal = static_cast<USHORT>(number); break;
            case VT_I4: case VT_INT: case VT_ERROR: v.lVal = static_cast<LONG>(number); break;
            case VT_UI4: case VT_UINT: v.ulVal = static_cast<ULONG>(number); break;
            case VT_I8: v.llVal = static_cast<LONGLONG>(number); break;
            case VT_UI8: v.ullVal = static_cast<ULONGLONG>(number); break;
            case VT_R4: v.fltVal = static_cast<FLOAT>(number); break;
            case VT_R8: case VT_DATE: v.dblVal = static_cast<DOUBLE>(number); break;
            case VT_CY: v.cyVal.int64 = static_cast<LONGLONG>(number); break;  // in 1/10000
            // VARIANT_TRUE is -1 with all bits set, so num(VT_BOOL, 1) makes the proper true value
            // and not a 1.
            case VT_BOOL: v.boolVal = number != 0 ? VARIANT_TRUE : VARIANT_FALSE; break;
            // Types without a value here, such as VT_EMPTY and VT_NULL, and invalid ones such as
            // 0x7F keep a zero union with just the type set.
            default: break;
        }
        return v;
    }
};

// For VT_CY the number is already scaled by 10000, so 25000 means 2.5.
Val num(VARTYPE vt, long double n) { return {vt, n, {}}; }
// An empty text gives an allocated BSTR of length 0, not a null one.
Val str(std::u16string text) { return {VT_BSTR, 0, std::move(text)}; }
// A type with no value: for VT_EMPTY and VT_NULL, and for a type number that is not valid at all.
Val of(VARTYPE vt) { return {vt, 0, {}}; }

// Text for failure messages. Types without a case of their own show the raw union bits, so an
// array or an object is printed as a number and not followed.
std::string describe(const VARIANT& v) {
    switch (v.vt) {
        case VT_BSTR: return "BSTR \"" + to_utf8(bstr_view(v.bstrVal)) + "\"";
        case VT_R4: return "R4 " + std::to_string(v.fltVal);
        case VT_R8: case VT_DATE: return "vt " + std::to_string(v.vt) + " " + std::to_string(v.dblVal);
        default: return "vt " + std::to_string(v.vt) + " bits " + std::to_string(v.llVal);
    }
}

// The type is compared first, and the value is read just when it matches, since a wrong type would
// mean reading the wrong union member. Floating values are compared with the tolerance of a few
// last-place units that the FLOAT_EQ and DOUBLE_EQ macros allow. `actual` stays the caller's to
// clear.
void expect_same(const VARIANT& actual, const Val& expected) {
    VARIANT want = expected.make();
    EXPECT_EQ(actual.vt, want.vt) << describe(actual);
    if (actual.vt == want.vt) {
        if (want.vt == VT_BSTR) {
            EXPECT_EQ(bstr_view(actual.bstrVal), bstr_view(want.bstrVal)) << describe(actual);
        } else if (want.vt == VT_R4) {
            EXPECT_FLOAT_EQ(actual.fltVal, want.fltVal);
        } else if (want.vt == VT_R8 || want.vt == VT_DATE) {
            EXPECT_DOUBLE_EQ(actual.dblVal, want.dblVal);
        } else {
            // Compare the bytes the type uses; the rest of the union is zero in both.
            EXPECT_EQ(actual.llVal, want.llVal) << describe(actual);
        }
    }
    VariantClear(&want);
}

// Rows that expect a failure put {} for `expected`, which the runner then ignores. `flags` comes
// last with a default, so just the rows that need a flag mention it.
struct ChangeCase {
    Val from;
    VARTYPE to;
    HRESULT result;
    Val expected;  // when result is S_OK
    USHORT flags = 0;
};

// Each row gets fresh VARIANTs, so no row depends on the one before it. The checks are EXPECTs,
// which lets the remaining rows run after a failure, and the trace names the row by its source
// value and target type. A failed conversion must also leave the destination as VT_EMPTY.
void run(const std::vector<ChangeCase>& cases) {
    for (const auto& c : cases) {
        VARIANT src = c.from.make();
        SCOPED_TRACE(describe(src) + " -> vt " + std::to_string(c.to));
        VARIANT dst;
        VariantInit(&dst);
        EXPECT_EQ(VariantChangeType(&dst, &src, c.flags, c.to), c.result);
        if (c.result == S_OK)
            expect_same(dst, c.expected);
        else
            EXPECT_EQ(dst.vt, VT_EMPTY);
        // A converted value may own a string, and the source still owns its own, so both are
        // cleared whatever the result was.
        VariantClear(&dst);
        VariantClear(&src);
    }
}

// Two failures are kept apart: text that is no integer is a type mismatch, while a proper integer
// that doesn't fit the target is an overflow. So "-1" and "256" overflow VT_UI1, and even 26 nines
// overflow VT_I8 and don't count as bad text.
TEST(VariantChangeType, TextToIntegers) {
    // Spaces and tabs around the number are skipped, but a newline is not. A sign, leading zeros
    // and ASCII digits are accepted; separators, hexadecimal, fractions, exponents and an embedded
    // NUL are refused. Both ends of several ranges are tried, such as -32768 for VT_I2.
    run({
        {str(u"255"), VT_UI1, S_OK, num(VT_UI1, 255)},
        {str(u"-1"), VT_UI1, DISP_E_OVERFLOW, {}},
        {str(u"256"), VT_UI1, DISP_E_OVERFLOW, {}},
        {str(u"115200"), VT_UI1, DISP_E_OVERFLOW, {}},
        {str(u"0"), VT_UI1, S_OK, num(VT_UI1, 0)},
        {str(u" \t12 "), VT_UI1, S_OK, num(VT_UI1, 12)},
        {str(u"+7"), VT_I4, S_OK, num(VT_I4, 7)},
        {str(u"0007"), VT_I4, S_OK, num(VT_I4, 7)},
        {str(u"70000"), VT_I2, DISP_E_OVERFLOW, {}},
        {str(u"-32768"), VT_I2, S_OK, num(VT_I2, -32768)},
        {str(u"abc"), VT_I4, DISP_E_TYPEMISMATCH, {}},
        {str(u""), VT_I4, DISP_E_TYPEMISMATCH, {}},
        {str(u"  "), VT_I4, DISP_E_TYPEMISMATCH, {}},
        {str(u"-"), VT_I4, DISP_E_TYPEMISMATCH, {}},
        {str(u"12abc"), VT_I4, DISP_E_TYPEMISMATCH, {}},
        {str(u"1,000"), VT_I4, DISP_E_TYPEMISMATCH, {}},
        {str(u"1 000"), VT_I4, DISP_E_TYPEMISMATCH, {}},
        {str(u"0x10"), VT_I4, DISP_E_TYPEMISMATCH, {}},
        {str(u"1.5"), VT_I4, DISP_E_TYPEMISMATCH, {}},
        {str(u"1e3"), VT_I4, DISP_E_TYPEMISMATCH, {}},
        {str(u"12\n"), VT_I4, DISP_E_TYPEMISMATCH, {}},
        {str(std::u16string(u"1\0" "2", 3)), VT_I4, DISP_E_TYPEMISMATCH, {}},
        {str(u"\uFF11"), VT_I4, DISP_E_TYPEMISMATCH, {}},  // full-width digit
        {str(u"2147483647"), VT_I4, S_OK, num(VT_I4, 2147483647)},
        {str(u"2147483648"), VT_I4, DISP_E_OVERFLOW, {}},
        {str(u"-2147483648"), VT_I4, S_OK, num(VT_I4, -2147483648.0L)},
        {str(u"4294967295"), VT_UI4, S_OK, num(VT_UI4, 4294967295.0L)},
        {str(u"99999999999999999999999999"), VT_I8, DISP_E_OVERFLOW, {}},
        {str(u"18446744073709551615"), VT_UI8, S_OK, num(VT_UI8, 18446744073709551615.0L)},
        {str(u"-9223372036854775808"), VT_I8, S_OK, num(VT_I8, -9223372036854775808.0L)},
        {str(u"-128"), VT_I1, S_OK, num(VT_I1, -128)},
        {str(u"128"), VT_I1, DISP_E_OVERFLOW, {}},
    });
}

// At least one digit is needed, before or after the point, so "5." and "-.5e1" pass and "." fails.
// A value too large overflows, but one too small becomes 0: "1e400" fails and "1e-400" succeeds.
// "0.000e999" is 0 because a zero stays zero whatever its exponent.
TEST(VariantChangeType, TextToFloating) {
    // The VT_CY rows expect units of 1/10000: "1.23456" is 12345.6 units and rounds to 12346.
    // "9e14" becomes 9e18, which still fits a signed 64-bit integer, while "1e15" would need 1e19.
    run({
        {str(u"1.5"), VT_R8, S_OK, num(VT_R8, 1.5)},
        {str(u" -.5e1 "), VT_R8, S_OK, num(VT_R8, -5)},
        {str(u"5."), VT_R8, S_OK, num(VT_R8, 5)},
        {str(u"+2E-3"), VT_R8, S_OK, num(VT_R8, 0.002)},
        {str(u"1e400"), VT_R8, DISP_E_OVERFLOW, {}},
        {str(u"1e-400"), VT_R8, S_OK, num(VT_R8, 0)},
        {str(u"0.000e999"), VT_R8, S_OK, num(VT_R8, 0)},
        {str(u"3.4e39"), VT_R4, DISP_E_OVERFLOW, {}},
        {str(u"0.25"), VT_R4, S_OK, num(VT_R4, 0.25)},
        {str(u"."), VT_R8, DISP_E_TYPEMISMATCH, {}},
        {str(u"1e"), VT_R8, DISP_E_TYPEMISMATCH, {}},
        {str(u"1.5.2"), VT_R8, DISP_E_TYPEMISMATCH, {}},
        {str(u"1,5"), VT_R8, DISP_E_TYPEMISMATCH, {}},
        {str(u"inf"), VT_R8, DISP_E_TYPEMISMATCH, {}},
        {str(u"nan"), VT_R8, DISP_E_TYPEMISMATCH, {}},
        {str(u"1.23456"), VT_CY, S_OK, num(VT_CY, 12346)},
        {str(u"-3"), VT_CY, S_OK, num(VT_CY, -30000)},
        {str(u"9e14"), VT_CY, S_OK, num(VT_CY, 9e18L)},
        {str(u"1e15"), VT_CY, DISP_E_OVERFLOW, {}},
    });
}

// An exact half goes to the even neighbour: 2.5 gives 2 and 3.5 gives 4, and the negative values
// mirror them. Anything past the half rounds normally, so 2.5001 gives 3. A date rounds like any
// other number: 36526.75 becomes 36527 and is not cut to its day.
TEST(VariantChangeType, FloatingToIntegerRoundsHalfToEven) {
    // The range is judged after rounding. For VT_UI1, 255.4 becomes 255 and fits, 255.5 becomes
    // 256 and overflows, and -0.4 becomes 0 and fits although it is negative. NaN and infinity
    // have no integer and count as overflow. The double 9223372036854775808 is 2^63, one more than
    // VT_I8 can hold.
    run({
        {num(VT_R8, 2.5), VT_I4, S_OK, num(VT_I4, 2)},
        {num(VT_R8, 3.5), VT_I4, S_OK, num(VT_I4, 4)},
        {num(VT_R8, -2.5), VT_I4, S_OK, num(VT_I4, -2)},
        {num(VT_R8, -3.5), VT_I4, S_OK, num(VT_I4, -4)},
        {num(VT_R8, 0.5), VT_I4, S_OK, num(VT_I4, 0)},
        {num(VT_R8, 2.4999), VT_I4, S_OK, num(VT_I4, 2)},
        {num(VT_R8, 2.5001), VT_I4, S_OK, num(VT_I4, 3)},
        {num(VT_R8, -0.4), VT_UI1, S_OK, num(VT_UI1, 0)},
        {num(VT_R8, 255.5), VT_UI1, DISP_E_OVERFLOW, {}},
        {num(VT_R8, 255.4), VT_UI1, S_OK, num(VT_UI1, 255)},
        {num(VT_R8, 2147483647.4), VT_I4, S_OK, num(VT_I4, 2147483647)},
        {num(VT_R8, 2147483647.5), VT_I4, DISP_E_OVERFLOW, {}},
        {num(VT_R8, 1e300), VT_I8, DISP_E_OVERFLOW, {}},
        {num(VT_R8, 9223372036854775808.0L), VT_I8, DISP_E_OVERFLOW, {}},
        {num(VT_R8, std::numeric_limits<double>::quiet_NaN()), VT_I4, DISP_E_OVERFLOW, {}},
        {num(VT_R8, std::numeric_limits<double>::infinity()), VT_I4, DISP_E_OVERFLOW, {}},
        {num(VT_R4, 1.5f), VT_I2, S_OK, num(VT_I2, 2)},
        {num(VT_DATE, 36526.75), VT_I4, S_OK, num(VT_I4, 36527)},
        {num(VT_CY, 25000), VT_I4, S_OK, num(VT_I4, 2)},   // 2.5
        {num(VT_CY, 35000), VT_I4, S_OK, num(VT_I4, 4)},   // 3.5
        {num(VT_CY, -25000), VT_I4, S_OK, num(VT_I4, -2)}, // -2.5
        {num(VT_CY, 25001), VT_I4, S_OK, num(VT_I4, 3)},
    });
}

// Values are converted, not bit patterns: -1 as VT_I4 overflows VT_UI4 although both have 32 bits.
// Going to VT_CY multiplies by 10000, so 5 becomes 50000 and 1e18 no longer fits 64 bits. A date
// has a range of its own: day -657434 is accepted and day 3000000 is not.
TEST(VariantChangeType, IntegerRanges) {
    run({
        {num(VT_I4, 70000), VT_I2, DISP_E_OVERFLOW, {}},
        {num(VT_I4, -1), VT_UI4, DISP_E_OVERFLOW, {}},
        {num(VT_UI4, 4294967295.0L), VT_I4, DISP_E_OVERFLOW, {}},
        {num(VT_UI4, 4294967295.0L), VT_I8, S_OK, num(VT_I8, 4294967295.0L)},
        {num(VT_I8, 2147483648.0L), VT_INT, DISP_E_OVERFLOW, {}},
        {num(VT_UI8, 18446744073709551615.0L), VT_I8, DISP_E_OVERFLOW, {}},
        {num(VT_I1, -5), VT_I8, S_OK, num(VT_I8, -5)},
        {num(VT_UI2, 65535), VT_I2, DISP_E_OVERFLOW, {}},
        {num(VT_I4, 5), VT_CY, S_OK, num(VT_CY, 50000)},
        {num(VT_I8, 1e18L), VT_CY, DISP_E_OVERFLOW, {}},
        {num(VT_I4, 7), VT_R4, S_OK, num(VT_R4, 7)},
        {num(VT_R8, 1e39), VT_R4, DISP_E_OVERFLOW, {}},
        {num(VT_I4, 3000000), VT_DATE, DISP_E_OVERFLOW, {}},
        {num(VT_I4, -657434), VT_DATE, S_OK, num(VT_DATE, -657434)},
        {num(VT_CY, 15000), VT_R8, S_OK, num(VT_R8, 1.5)},
    });
}

// True is -1 as a number, hence VT_I4 -1 and VT_CY -10000. VT_UI1 is the exception to the range
// rule: true gives 255, the byte with all bits set, and not an overflow. As text it is "-1" unless
// a flag asks for the word.
TEST(VariantChangeType, Booleans) {
    // From text, the words True and False are accepted in any case with blanks around them, and so
    // are numbers, where anything but zero is true. Numbers are compared with zero without
    // rounding first, so 0.1 is true although it would round to the integer 0.
    run({
        {num(VT_BOOL, 1), VT_BSTR, S_OK, str(u"-1")},
        {num(VT_BOOL, 0), VT_BSTR, S_OK, str(u"0")},
        {num(VT_BOOL, 1), VT_BSTR, S_OK, str(u"True"), VARIANT_ALPHABOOL},
        {num(VT_BOOL, 0), VT_BSTR, S_OK, str(u"False"), VARIANT_ALPHABOOL},
        {num(VT_BOOL, 1), VT_BSTR, S_OK, str(u"True"), VARIANT_LOCALBOOL},
        {str(u"True"), VT_BOOL, S_OK, num(VT_BOOL, 1)},
        {str(u" fALSE "), VT_BOOL, S_OK, num(VT_BOOL, 0)},
        {str(u"0"), VT_BOOL, S_OK, num(VT_BOOL, 0)},
        {str(u"-2.5"), VT_BOOL, S_OK, num(VT_BOOL, 1)},
        {str(u"yes"), VT_BOOL, DISP_E_TYPEMISMATCH, {}},
        {num(VT_BOOL, 1), VT_I4, S_OK, num(VT_I4, -1)},
        {num(VT_BOOL, 1), VT_UI1, S_OK, num(VT_UI1, 255)},
        {num(VT_BOOL, 1), VT_R8, S_OK, num(VT_R8, -1)},
        {num(VT_BOOL, 1), VT_CY, S_OK, num(VT_CY, -10000)},
        {num(VT_I4, 2), VT_BOOL, S_OK, num(VT_BOOL, 1)},
        {num(VT_R8, 0.0), VT_BOOL, S_OK, num(VT_BOOL, 0)},
        {num(VT_R8, 0.1), VT_BOOL, S_OK, num(VT_BOOL, 1)},
    });
}

// VT_R8 is written with up to 15 significant digits and VT_R4 with up to 7, which turns 0.1f back
// into "0.1" and hides its binary error. 123456789012345678 has 18 digits before the point, so it
// takes the exponent form and is rounded to 15.
TEST(VariantChangeType, NumbersToText) {
    // The exponent has at least two digits, as in "1E-05", while 0.0001 is still written plainly.
    // Negative zero loses its sign. Currency drops trailing zeros, so 10000 units print as "1".
    // The lowest currency value is written as a subtraction and checks a number whose magnitude
    // doesn't fit a signed 64-bit integer.
    run({
        {num(VT_I4, -42), VT_BSTR, S_OK, str(u"-42")},
        {num(VT_UI8, 18446744073709551615.0L), VT_BSTR, S_OK, str(u"18446744073709551615")},
        {num(VT_I1, -128), VT_BSTR, S_OK, str(u"-128")},
        {num(VT_R8, 0.1), VT_BSTR, S_OK, str(u"0.1")},
        {num(VT_R8, 1.5), VT_BSTR, S_OK, str(u"1.5")},
        {num(VT_R8, 1e20), VT_BSTR, S_OK, str(u"1E+20")},
        {num(VT_R8, 1e-5), VT_BSTR, S_OK, str(u"1E-05")},
        {num(VT_R8, 0.0001), VT_BSTR, S_OK, str(u"0.0001")},
        {num(VT_R8, 1.0 / 3), VT_BSTR, S_OK, str(u"0.333333333333333")},
        {num(VT_R8, -0.0), VT_BSTR, S_OK, str(u"0")},
        {num(VT_R8, 123456789012345678.0), VT_BSTR, S_OK, str(u"1.23456789012346E+17")},
        {num(VT_R4, 0.1f), VT_BSTR, S_OK, str(u"0.1")},
        {num(VT_R4, 1.0f / 3), VT_BSTR, S_OK, str(u"0.3333333")},
        {num(VT_CY, 12345), VT_BSTR, S_OK, str(u"1.2345")},
        {num(VT_CY, 10000), VT_BSTR, S_OK, str(u"1")},
        {num(VT_CY, -15000), VT_BSTR, S_OK, str(u"-1.5")},
        {num(VT_CY, -9223372036854775807.0L - 1), VT_BSTR, S_OK, str(u"-922337203685477.5808")},
        {num(VT_R8, 2.5), VT_BSTR, S_OK, str(u"2.5")},
    });
}

// The whole part counts days from 12/30/1899 and the fraction is the time of day, taken without
// the sign. So -1.25 is one day back, 12/29/1899, at a quarter of a day, 6:00 AM, and not 6:00 PM
// of the day before. The rows check this in both directions.
TEST(VariantChangeType, Dates) {
    // Day 0 prints the time alone, and a date at midnight prints the date alone. Text must be a
    // real date: 2/29/2000 is day 36585, which is 36526 plus 59, while 2/30/2000, a two-digit year
    // and 13:00 PM are mismatches. A bare "36526" is no date as text, although a VT_R8 number
    // converts.
    run({
        {num(VT_DATE, 0), VT_BSTR, S_OK, str(u"12:00:00 AM")},
        {num(VT_DATE, 0.5), VT_BSTR, S_OK, str(u"12:00:00 PM")},
        {num(VT_DATE, 36526), VT_BSTR, S_OK, str(u"1/1/2000")},
        {num(VT_DATE, 36526.75), VT_BSTR, S_OK, str(u"1/1/2000 6:00:00 PM")},
        {num(VT_DATE, -1.25), VT_BSTR, S_OK, str(u"12/29/1899 6:00:00 AM")},
        {num(VT_DATE, 1e7), VT_BSTR, DISP_E_OVERFLOW, {}},
        {str(u"1/1/2000"), VT_DATE, S_OK, num(VT_DATE, 36526)},
        {str(u" 1/1/2000 6:00 PM "), VT_DATE, S_OK, num(VT_DATE, 36526.75)},
        {str(u"12/29/1899 6:00:00 AM"), VT_DATE, S_OK, num(VT_DATE, -1.25)},
        {str(u"18:00:00"), VT_DATE, S_OK, num(VT_DATE, 0.75)},
        {str(u"12:00 am"), VT_DATE, S_OK, num(VT_DATE, 0)},
        {str(u"13:00 PM"), VT_DATE, DISP_E_TYPEMISMATCH, {}},
        {str(u"2/30/2000"), VT_DATE, DISP_E_TYPEMISMATCH, {}},
        {str(u"2/29/2000"), VT_DATE, S_OK, num(VT_DATE, 36585)},
        {str(u"1/1/99"), VT_DATE, DISP_E_TYPEMISMATCH, {}},
        {str(u"1/1/2000 25:00"), VT_DATE, DISP_E_TYPEMISMATCH, {}},
        {str(u"1/1/2000 6:00 XM"), VT_DATE, DISP_E_TYPEMISMATCH, {}},
        {str(u"36526"), VT_DATE, DISP_E_TYPEMISMATCH, {}},
        {num(VT_R8, 36526.5), VT_DATE, S_OK, num(VT_DATE, 36526.5)},
        {num(VT_DATE, 36526.5), VT_R8, S_OK, num(VT_R8, 36526.5)},
    });
}

// Empty acts as the zero of the target type: 0, "" or false. Null has no such value and is refused
// by VT_I4 and VT_BSTR. The rules are not symmetric: the number 5 may become empty but not null,
// while empty may become null. An error code converts to its own type but not to or from a number.
TEST(VariantChangeType, EmptyNullAndError) {
    run({
        {of(VT_EMPTY), VT_I4, S_OK, num(VT_I4, 0)},
        {of(VT_EMPTY), VT_BSTR, S_OK, str(u"")},
        {of(VT_EMPTY), VT_BOOL, S_OK, num(VT_BOOL, 0)},
        {of(VT_EMPTY), VT_NULL, S_OK, of(VT_NULL)},
        {of(VT_EMPTY), VT_DISPATCH, DISP_E_TYPEMISMATCH, {}},
        {of(VT_NULL), VT_I4, DISP_E_TYPEMISMATCH, {}},
        {of(VT_NULL), VT_BSTR, DISP_E_TYPEMISMATCH, {}},
        {of(VT_NULL), VT_EMPTY, S_OK, of(VT_EMPTY)},
        {num(VT_I4, 5), VT_EMPTY, S_OK, of(VT_EMPTY)},
        {num(VT_I4, 5), VT_NULL, DISP_E_TYPEMISMATCH, {}},
        {num(VT_ERROR, 5), VT_I4, DISP_E_TYPEMISMATCH, {}},
        {num(VT_I4, 5), VT_ERROR, DISP_E_TYPEMISMATCH, {}},
        {num(VT_ERROR, 5), VT_ERROR, S_OK, num(VT_ERROR, 5)},
        {str(u"x"), VT_BSTR, S_OK, str(u"x")},
        {num(VT_I4, 5), VT_ARRAY | VT_I4, DISP_E_TYPEMISMATCH, {}},
        {num(VT_I4, 5), VT_BYREF | VT_I4, DISP_E_TYPEMISMATCH, {}},
    });
}

// A type that is invalid or not supported as a target gives DISP_E_BADVARTYPE, unlike a valid type
// that the value merely can't become. VT_ARRAY | VT_I4 gave a mismatch in the test above, but
// VT_ARRAY | VT_EMPTY is no type at all and is reported here.
TEST(VariantChangeType, BadTypes) {
    run({
        {of(0x7F), VT_I4, DISP_E_BADVARTYPE, {}},
        {num(VT_I4, 1), VT_DECIMAL, DISP_E_BADVARTYPE, {}},
        {num(VT_I4, 1), VT_VARIANT, DISP_E_BADVARTYPE, {}},
        {num(VT_I4, 1), VT_VECTOR | VT_I4, DISP_E_BADVARTYPE, {}},
        {num(VT_I4, 1), VT_ARRAY | VT_EMPTY, DISP_E_BADVARTYPE, {}},
        {num(VT_I4, 1), VT_RECORD, DISP_E_BADVARTYPE, {}},
    });
}

TEST(VariantChangeType, NullPointers) {
    // Stays VT_EMPTY through the whole test, since each call is refused, so there is nothing to
    // clear at the end.
    VARIANT v;
    VariantInit(&v);
    EXPECT_EQ(VariantChangeType(nullptr, &v, 0, VT_I4), E_INVALIDARG);
    EXPECT_EQ(VariantChangeType(&v, nullptr, 0, VT_I4), E_INVALIDARG);
    EXPECT_EQ(VariantChangeTypeEx(nullptr, nullptr, 0, 0, VT_I4), E_INVALIDARG);
    EXPECT_EQ(VariantClear(nullptr), E_INVALIDARG);
    EXPECT_EQ(VariantCopy(nullptr, &v), E_INVALIDARG);
    EXPECT_EQ(VariantCopy(&v, nullptr), E_INVALIDARG);
    EXPECT_EQ(VariantCopyInd(&v, nullptr), E_INVALIDARG);
    VariantInit(nullptr);  // harmless
    // A reference whose pointer is null: its type is valid, so the pointer itself has to be
    // checked before the value is read. It owns nothing and needs no clearing.
    VARIANT dangling;
    VariantInit(&dangling);
    dangling.vt = VT_BYREF | VT_I4;  // with a null reference
    EXPECT_EQ(VariantChangeType(&v, &dangling, 0, VT_BSTR), E_INVALIDARG);
    EXPECT_EQ(VariantCopyInd(&v, &dangling), E_INVALIDARG);
}

TEST(VariantChangeType, DestinationClearedOnFailure) {
    VARIANT src = str(u"abc").make();
    // Starts with a string of its own, which the table runner can't cover because its destination
    // is always empty at first.
    VARIANT dst = str(u"old").make();
    EXPECT_EQ(VariantChangeType(&dst, &src, 0, VT_I4), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(dst.vt, VT_EMPTY);  // and "old" was freed
    // In place, a failure leaves the value alone.
    EXPECT_EQ(VariantChangeType(&src, &src, 0, VT_I4), DISP_E_TYPEMISMATCH);
    // The two cases differ for a reason: here the destination is also the source, and clearing it
    // would lose the caller's only copy of the text.
    EXPECT_EQ(bstr_view(src.bstrVal), u"abc");
    VariantClear(&src);
}

// With one VARIANT as both source and destination, the old string has to be read before it is
// freed. The round trip from "12" to 12 and back covers a source that owns memory and a result
// that does.
TEST(VariantChangeType, InPlace) {
    VARIANT v = str(u"12").make();
    ASSERT_EQ(VariantChangeType(&v, &v, 0, VT_I4), S_OK);
    expect_same(v, num(VT_I4, 12));
    ASSERT_EQ(VariantChangeType(&v, &v, 0, VT_BSTR), S_OK);
    expect_same(v, str(u"12"));
    VariantClear(&v);
}

// A reference is followed to the value and converted from there. VT_BYREF | VT_VARIANT adds a
// step: outer leads to inner, whose text "12" becomes 12.
TEST(VariantChangeType, ReadsThroughReferences) {
    LONG value = 7;
    VARIANT ref;
    VariantInit(&ref);
    ref.vt = VT_BYREF | VT_I4;
    ref.plVal = &value;
    VARIANT out;
    VariantInit(&out);
    ASSERT_EQ(VariantChangeType(&out, &ref, 0, VT_BSTR), S_OK);
    expect_same(out, str(u"7"));
    VariantClear(&out);

    VARIANT inner = str(u"12").make();
    VARIANT outer;
    VariantInit(&outer);
    outer.vt = VT_BYREF | VT_VARIANT;
    outer.pvarVal = &inner;
    ASSERT_EQ(VariantChangeType(&out, &outer, 0, VT_I4), S_OK);
    expect_same(out, num(VT_I4, 12));
    // Same type: the reference itself is copied.
    ASSERT_EQ(VariantChangeType(&out, &outer, 0, VT_BYREF | VT_VARIANT), S_OK);
    // The address is unchanged, so `out` borrows `inner` and owns nothing. That is why `inner`
    // alone is cleared.
    EXPECT_EQ(out.pvarVal, &inner);
    VariantClear(&inner);
}

TEST(VariantCopy, DeepCopiesAndCopyIndDereferences) {
    VARIANT a = str(u"text").make();
    VARIANT b = num(VT_I4, 3).make();
    ASSERT_EQ(VariantCopy(&b, &a), S_OK);
    // Different addresses with equal text show that b has its own string, and so a and b can each
    // be cleared without freeing the same memory twice.
    EXPECT_NE(b.bstrVal, a.bstrVal);
    EXPECT_EQ(bstr_view(b.bstrVal), u"text");
    // Copying a VARIANT onto itself must not free the string first; the checks below still read
    // a's text.
    EXPECT_EQ(VariantCopy(&a, &a), S_OK);

    VARIANT ref;
    VariantInit(&ref);
    ref.vt = VT_BYREF | VT_BSTR;
    ref.pbstrVal = &a.bstrVal;
    VARIANT c;
    VariantInit(&c);
    ASSERT_EQ(VariantCopy(&c, &ref), S_OK);
    EXPECT_EQ(c.pbstrVal, &a.bstrVal);  // still a reference
    // At this point c is a reference to a's string. Replacing it must not free what it refers to,
    // since a still owns that, and the copy that c receives is a new string.
    ASSERT_EQ(VariantCopyInd(&c, &ref), S_OK);
    EXPECT_EQ(c.vt, VT_BSTR);
    EXPECT_NE(c.bstrVal, a.bstrVal);
    EXPECT_EQ(bstr_view(c.bstrVal), u"text");
    ASSERT_EQ(VariantCopyInd(&ref, &ref), S_OK);  // in place
    EXPECT_EQ(ref.vt, VT_BSTR);
    // All four own separate strings by now, `ref` included, because the copy in place turned it
    // from a reference into a value.
    for (VARIANT* v : {&a, &b, &c, &ref}) EXPECT_EQ(VariantClear(v), S_OK);
}

TEST(VariantClear, RejectsBadTypesAndLockedArrays) {
    VARIANT v;
    VariantInit(&v);
    // The type is set by hand on an empty value, with nothing behind it, so the refused clear
    // leaks nothing and v can be given another type next.
    v.vt = VT_VECTOR | VT_I4;
    EXPECT_EQ(VariantClear(&v), DISP_E_BADVARTYPE);
    v.vt = VT_ARRAY | VT_I4;
    v.parray = SafeArrayCreateVector(VT_I4, 0, 2);
    // A locked array may have its data in use, so clearing must refuse it and leave v as it was.
    // Because the type and the pointer survive, the same VariantClear succeeds after the unlock.
    ASSERT_EQ(SafeArrayLock(v.parray), S_OK);
    EXPECT_EQ(VariantClear(&v), DISP_E_ARRAYISLOCKED);
    EXPECT_EQ(v.vt, VT_ARRAY | VT_I4);
    ASSERT_EQ(SafeArrayUnlock(v.parray), S_OK);
    EXPECT_EQ(VariantClear(&v), S_OK);
    EXPECT_EQ(v.vt, VT_EMPTY);
}

// An object with a value property (DISPID_VALUE) that counts its references.
class ValueObject final : public IDispatch {
public:
    // Starts at 1 for the test that holds the object, so a count of 1 at the end means that each
    // reference taken was given back.
    ULONG refs = 1;
    LONG value = 42;

    // Answers for IUnknown and IDispatch with the same pointer, adds the reference the caller will
    // release, and sets the output to null when it refuses.
    HRESULT QueryInterface(REFIID riid, void** object) override {
        if (!object) return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_IDispatch) {
            *object = static_cast<IDispatch*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs; }
    // Doesn't delete at zero, because the object lives on the test's stack and its count is read
    // after the last release.
    ULONG Release() override { return --refs; }
    HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID member, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO*,
                   UINT*) override {
        // The flag is tested with & because a caller may combine the property get with other bits,
        // such as a method call.
        if (member != DISPID_VALUE || !(flags & DISPATCH_PROPERTYGET) || params->cArgs != 0)
            return DISP_E_MEMBERNOTFOUND;
        result->vt = VT_I4;
        result->lVal = value;
        return S_OK;
    }
};

TEST(VariantChangeType, ObjectsUseTheirValueProperty) {
    ValueObject object;
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_DISPATCH;
    // Stored without AddRef, so v merely borrows the object and must not be cleared.
    v.pdispVal = &object;
    VARIANT out;
    VariantInit(&out);
    ASSERT_EQ(VariantChangeType(&out, &v, 0, VT_BSTR), S_OK);
    expect_same(out, str(u"42"));
    VariantClear(&out);
    // With this flag the value property isn't asked for, and an object without it has no number to
    // give.
    EXPECT_EQ(VariantChangeType(&out, &v, VARIANT_NOVALUEPROP, VT_I4), DISP_E_TYPEMISMATCH);

    ASSERT_EQ(VariantChangeType(&out, &v, 0, VT_UNKNOWN), S_OK);
    EXPECT_EQ(out.punkVal, static_cast<IUnknown*>(&object));
    // One reference for the test and one for `out`. The count also shows that the two conversions
    // before left no reference behind.
    EXPECT_EQ(object.refs, 2u);
    VARIANT copy;
    VariantInit(&copy);
    ASSERT_EQ(VariantCopy(&copy, &out), S_OK);
    EXPECT_EQ(object.refs, 3u);
    VariantClear(&copy);
    VariantClear(&out);
    EXPECT_EQ(object.refs, 1u);

    // A null object converts to a null IUnknown pointer, but it has no value property to read, so
    // turning it into a number is a mismatch.
    v.pdispVal = nullptr;
    ASSERT_EQ(VariantChangeType(&out, &v, 0, VT_UNKNOWN), S_OK);
    EXPECT_EQ(out.punkVal, nullptr);
    EXPECT_EQ(VariantChangeType(&out, &v, 0, VT_I4), DISP_E_TYPEMISMATCH);
}

// Builds a one-dimensional array with lower bound 1, so item i goes to index i + 1. The caller
// owns the array. Each item's type is expected to match `vt` unless `vt` is VT_VARIANT, since the
// raw value is stored as it is.
SAFEARRAY* vector_of(VARTYPE vt, const std::vector<Val>& items) {
    SAFEARRAY* array = SafeArrayCreateVector(vt, 1, static_cast<ULONG>(items.size()));
    for (LONG i = 0; i < static_cast<LONG>(items.size()); ++i) {
        VARIANT item = items[i].make();
        LONG index = i + 1;
        // SafeArrayPutElement wants the address of the value, except for a BSTR, which is passed
        // itself. For numbers &item.llVal serves each width, because the union members share one
        // address. The function stores a copy, so the item is cleared right after.
        if (vt == VT_VARIANT)
            SafeArrayPutElement(array, &index, &item);
        else
            SafeArrayPutElement(array, &index, vt == VT_BSTR ? static_cast<void*>(item.bstrVal) : &item.llVal);
        VariantClear(&item);
    }
    return array;
}

TEST(VariantChangeType, ArraysConvertElementByElement) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_ARRAY | VT_VARIANT;
    // Mixed on purpose: text, a number and a Boolean each go through their own rule, giving 2.5,
    // 3.0 and -1.0 as doubles.
    v.parray = vector_of(VT_VARIANT, {str(u"2.5"), num(VT_I4, 3), num(VT_BOOL, 1)});
    VARIANT out;
    VariantInit(&out);
    ASSERT_EQ(VariantChangeType(&out, &v, 0, VT_ARRAY | VT_R8), S_OK);
    ASSERT_EQ(out.vt, VT_ARRAY | VT_R8);
    LONG lower = 0;
    ASSERT_EQ(SafeArrayGetLBound(out.parray, 1, &lower), S_OK);
    // The conversion keeps the lower bound of 1 and doesn't start the new array at 0, so a
    // client's indexes stay valid.
    EXPECT_EQ(lower, 1);
    const auto* doubles = static_cast<const double*>(out.parray->pvData);
    EXPECT_EQ(doubles[0], 2.5);
    EXPECT_EQ(doubles[1], 3.0);
    EXPECT_EQ(doubles[2], -1.0);
    VariantClear(&out);

    ASSERT_EQ(VariantChangeType(&out, &v, 0, VT_ARRAY | VT_BSTR), S_OK);
    const auto* texts = static_cast<const BSTR*>(out.parray->pvData);
    EXPECT_EQ(bstr_view(texts[0]), u"2.5");
    EXPECT_EQ(bstr_view(texts[1]), u"3");
    EXPECT_EQ(bstr_view(texts[2]), u"-1");
    VariantClear(&out);

    // One bad element fails the whole conversion without leaks.
    EXPECT_EQ(VariantChangeType(&out, &v, 0, VT_ARRAY | VT_UI1), DISP_E_TYPEMISMATCH);  // "2.5"
    // "2.5" can't become a byte, and the first failure decides the result of the whole array; no
    // partly filled array is handed out.
    EXPECT_EQ(out.vt, VT_EMPTY);
    EXPECT_EQ(VariantChangeType(&out, &v, 0, VT_R8), DISP_E_TYPEMISMATCH);

    VARIANT ints;
    VariantInit(&ints);
    ints.vt = VT_ARRAY | VT_I4;
    // Turned the other way, from typed elements to VARIANTs. The 300 is also there to exceed the
    // 255 of VT_UI1 further down, so an element's overflow shows up as the result for the array.
    ints.parray = vector_of(VT_I4, {num(VT_I4, 1), num(VT_I4, 300)});
    ASSERT_EQ(VariantChangeType(&out, &ints, 0, VT_ARRAY | VT_VARIANT), S_OK);
    const auto* items = static_cast<const VARIANT*>(out.parray->pvData);
    expect_same(items[1], num(VT_I4, 300));
    VariantClear(&out);
    EXPECT_EQ(VariantChangeType(&out, &ints, 0, VT_ARRAY | VT_UI1), DISP_E_OVERFLOW);
    ASSERT_EQ(VariantChangeType(&out, &ints, 0, VT_ARRAY | VT_I4), S_OK);  // a copy
    // Even with no conversion to do, the destination gets its own array, so `ints` and `out` can
    // both be cleared below.
    EXPECT_NE(out.parray, ints.parray);
    for (VARIANT* x : {&v, &ints, &out}) EXPECT_EQ(VariantClear(x), S_OK);
}

TEST(VariantChangeType, ArrayWithWrongElementSizeIsRejected) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_ARRAY | VT_I4;
    // The VARIANT claims LONGs while the array holds four single bytes. Reading four LONGs would
    // take 16 bytes, so the element size has to be compared with the claimed type before any
    // element is read.
    v.parray = SafeArrayCreateVector(VT_UI1, 0, 4);  // bytes, not LONGs
    VARIANT out;
    VariantInit(&out);
    EXPECT_EQ(VariantChangeType(&out, &v, 0, VT_ARRAY | VT_R8), DISP_E_TYPEMISMATCH);
    VariantClear(&v);
}

}  // namespace
