/*
 * Implements initialising, clearing, copying and converting of VARIANT values. The public
 * functions at the end build their result in a separate VARIANT and clear the destination only
 * afterwards. Conversion runs through change, which checks both types, follows references and
 * calls convert; that picks the route for arrays, objects, text or numbers. Numeric conversions
 * pass through a Number, which keeps integers and currency exact. Arrays and object values lead
 * back into change for their elements or default property, and a failed change leaves its output
 * empty.
 */
#include "platform/com/variant.h"

#include <bit>
#include <charconv>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "platform/com/bstr.h"
#include "platform/com/datetime.h"
#include "platform/com/safearray.h"
#include "platform/com/unknown.h"
#include "platform/com/vartype.h"

namespace {

using namespace quor::com::detail;
using Int128 = __int128;

static_assert(std::endian::native == std::endian::little,
              "integer members are read and written through their low bytes");

// A currency value is an integer count of 1/10000, so 12.5 is held as 125000.
constexpr std::int64_t kCurrencyScale = 10000;
constexpr int kMaxValueDepth = 8;  // objects whose value is again an object

VARIANT empty_variant() {
    VARIANT v;
    VariantInit(&v);
    return v;
}

// Copies by byte length, so embedded NULs and an odd number of bytes survive.
BSTR copy_bstr(BSTR text) {
    return SysAllocStringByteLen(reinterpret_cast<LPCSTR>(text), SysStringByteLen(text));
}

// Deep copy of a valid `source` into the empty `out`; a VT_BYREF source stays
// the same reference.
HRESULT copy_value(VARIANT& out, const VARIANT& source) {
    if (!valid_variant_type(source.vt)) return DISP_E_BADVARTYPE;
    // The plain assignment completes the copy for scalars and references. For owning types it is
    // only a start: until replaced, out holds the source's own pointer, and so a failure below
    // must reset it, or a later VariantClear would free what the source still owns.
    out = source;
    if (source.vt & VT_BYREF) return S_OK;
    if (source.vt & VT_ARRAY) {
        const HRESULT result = SafeArrayCopy(source.parray, &out.parray);
        if (FAILED(result)) VariantInit(&out);
        return result;
    }
    if (source.vt == VT_BSTR && source.bstrVal) {
        out.bstrVal = copy_bstr(source.bstrVal);
        if (!out.bstrVal) {
            VariantInit(&out);
            return E_OUTOFMEMORY;
        }
    }
    // An interface is not duplicated: both values point to the same object, and the copy needs a
    // reference of its own.
    if (is_interface(source.vt) && source.punkVal) source.punkVal->AddRef();
    return S_OK;
}

// Copies the value a VT_BYREF `source` refers to into the empty `out`.
HRESULT copy_referenced(VARIANT& out, const VARIANT& source) {
    if (!valid_variant_type(source.vt)) return DISP_E_BADVARTYPE;
    if (!source.byref) return E_INVALIDARG;
    const VARTYPE base = source.vt & ~VT_BYREF;
    if (base == VT_VARIANT) {
        const VARIANT& inner = *source.pvarVal;
        // A VARIANT reached by reference may itself be a reference, but not to yet another
        // VARIANT. This limits the recursion to one further step and rules out endless loops.
        if (inner.vt == (VT_BYREF | VT_VARIANT)) return E_INVALIDARG;
        return (inner.vt & VT_BYREF) ? copy_referenced(out, inner) : copy_value(out, inner);
    }
    if (base == VT_DECIMAL) return DISP_E_BADVARTYPE;  // no VARIANT here can hold one
    // A borrowed view of the referenced data: it must not be cleared, as its pointers belong to
    // the source. copy_value makes the owned copy.
    VARIANT shallow = empty_variant();
    shallow.vt = base;
    // A reference to an array points to a SAFEARRAY pointer, whatever the element type; other
    // references point to a value of the type's own size.
    std::memcpy(&shallow.llVal, source.byref, (base & VT_ARRAY) ? sizeof(SAFEARRAY*) : find_vartype(base)->size);
    return copy_value(out, shallow);
}

// ---------------------------------------------------------------- numbers

struct IntegerType {
    VARTYPE vt;
    unsigned size;
    bool is_signed;
    // Int128 holds the limits of all the listed types at once, from -2^63 to 2^64 - 1. For two
    // signed bytes this gives -32768 and max gives 32767.
    Int128 min() const { return is_signed ? -(Int128{1} << (size * 8 - 1)) : 0; }
    Int128 max() const { return (Int128{1} << (size * 8 - (is_signed ? 1 : 0))) - 1; }
};

constexpr IntegerType kIntegerTypes[] = {
    {VT_I1, 1, true},  {VT_UI1, 1, false}, {VT_I2, 2, true},  {VT_UI2, 2, false}, {VT_I4, 4, true},
    {VT_UI4, 4, false}, {VT_INT, 4, true}, {VT_UINT, 4, false}, {VT_I8, 8, true}, {VT_UI8, 8, false},
};

const IntegerType* find_integer_type(VARTYPE vt) {
    for (const auto& type : kIntegerTypes)
        if (type.vt == vt) return &type;
    return nullptr;
}

// Only the type's own low bytes are read, as the rest of the union may hold anything. A VT_I1 byte
// of 0xFF is shifted left by 56 and back arithmetically, giving -1; as VT_UI1 the same byte stays
// 255.
Int128 read_integer(const VARIANT& v, const IntegerType& type) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &v.llVal, type.size);
    if (type.is_signed) {
        const unsigned shift = 64 - type.size * 8;
        return static_cast<std::int64_t>(bits << shift) >> shift;  // sign-extend
    }
    return bits;
}

// Stores the low bytes without a range check, so the value must have passed to_integer first.
void write_integer(VARIANT& v, const IntegerType& type, Int128 value) {
    const auto bits = static_cast<std::uint64_t>(value);
    v.vt = type.vt;
    std::memcpy(&v.llVal, &bits, type.size);
}

// A numeric value on its way between two VARIANT types.
struct Number {
    enum class Kind { integer, real, currency, boolean } kind;
    Int128 integer = 0;  // integer, boolean (-1 or 0), currency (in 1/10000)
    double real = 0;
};

// Ties go to the even neighbour: 2.5 gives 2 and 3.5 gives 4. Negative values work through floor:
// -2.5 has -3 below it with a rest of 0.5, and since -3 is odd the result is -2.
double round_half_even(double x) {
    const double below = std::floor(x);
    const double rest = x - below;
    if (rest < 0.5) return below;
    if (rest > 0.5) return below + 1.0;
    return std::fmod(below, 2.0) == 0.0 ? below : below + 1.0;
}

// The same rounding in integers, without passing through a double. 25000 units (2.5) give whole 2
// and twice 10000, a tie on an even number, so 2; 35000 give 4. The direction comes from units,
// not whole, because whole is 0 for -7500, which must become -1.
Int128 currency_to_integer(Int128 units) {
    Int128 whole = units / kCurrencyScale;
    const Int128 rest = units % kCurrencyScale;
    const Int128 twice = rest < 0 ? -2 * rest : 2 * rest;
    if (twice > kCurrencyScale || (twice == kCurrencyScale && whole % 2 != 0)) whole += units < 0 ? -1 : 1;
    return whole;
}

// VT_EMPTY counts as the integer 0. A type that is not listed gives no value, which convert
// reports as a type mismatch.
std::optional<Number> read_number(const VARIANT& v) {
    if (v.vt == VT_EMPTY) return Number{Number::Kind::integer};
    if (const auto* type = find_integer_type(v.vt)) return Number{Number::Kind::integer, read_integer(v, *type)};
    switch (v.vt) {
        case VT_R4: return Number{Number::Kind::real, 0, v.fltVal};
        case VT_R8: return Number{Number::Kind::real, 0, v.dblVal};
        case VT_DATE: return Number{Number::Kind::real, 0, v.date};
        case VT_CY: return Number{Number::Kind::currency, v.cyVal.int64};
        case VT_BOOL: return Number{Number::Kind::boolean, v.boolVal ? -1 : 0};
        default: return std::nullopt;
    }
}

HRESULT to_integer(const Number& n, const IntegerType& type, Int128& out) {
    switch (n.kind) {
        case Number::Kind::integer: out = n.integer; break;
        // True is all bits set in the target: -1 for a signed type, the maximum for an unsigned
        // one, such as 255 for VT_UI1.
        case Number::Kind::boolean: out = n.integer == 0 ? 0 : type.is_signed ? -1 : type.max(); break;
        case Number::Kind::currency: out = currency_to_integer(n.integer); break;
        case Number::Kind::real: {
            if (!std::isfinite(n.real)) return DISP_E_OVERFLOW;
            // Rounding comes before the range check: 255.5 becomes 256 and overflows VT_UI1, while
            // 254.5 becomes 254 and fits. The check must precede the cast, which is undefined for
            // a double out of range.
            const double rounded = round_half_even(n.real);
            // Bounds as doubles: both ends are exact or round up to a power of two.
            if (rounded < static_cast<double>(type.min()) || rounded >= static_cast<double>(type.max()) + 1.0)
                return DISP_E_OVERFLOW;
            out = static_cast<Int128>(rounded);
            break;
        }
    }
    // Integers and currency get their only range check here. On overflow out may already be
    // written, so callers must look at the result first.
    return out < type.min() || out > type.max() ? DISP_E_OVERFLOW : S_OK;
}

double to_real(const Number& n) {
    switch (n.kind) {
        case Number::Kind::real: return n.real;
        case Number::Kind::currency: return static_cast<double>(n.integer) / kCurrencyScale;
        default: return static_cast<double>(n.integer);
    }
}

HRESULT to_currency(const Number& n, LONGLONG& out) {
    constexpr Int128 kMin = std::numeric_limits<LONGLONG>::min(), kMax = std::numeric_limits<LONGLONG>::max();
    Int128 units = 0;
    switch (n.kind) {
        case Number::Kind::currency: units = n.integer; break;
        case Number::Kind::integer:
        // The product is formed in 128 bits, so it cannot wrap before the limits are tested below.
        case Number::Kind::boolean: units = n.integer * kCurrencyScale; break;
        case Number::Kind::real: {
            const double scaled = round_half_even(n.real * kCurrencyScale);
            // Written as a negated range so that NaN, which fails both comparisons, is rejected
            // too. The upper bound is exclusive because 2^63 itself does not fit.
            if (!(scaled >= -0x1p63 && scaled < 0x1p63)) return DISP_E_OVERFLOW;
            units = static_cast<Int128>(scaled);
            break;
        }
    }
    if (units < kMin || units > kMax) return DISP_E_OVERFLOW;
    out = static_cast<LONGLONG>(units);
    return S_OK;
}

bool is_nonzero(const Number& n) { return n.kind == Number::Kind::real ? n.real != 0.0 : n.integer != 0; }

// For types other than integers, vt is set only at the end, so an error return leaves out marked
// as empty.
HRESULT write_number(const Number& n, VARTYPE vt, VARIANT& out) {
    if (const auto* type = find_integer_type(vt)) {
        Int128 value = 0;
        const HRESULT result = to_integer(n, *type, value);
        if (SUCCEEDED(result)) write_integer(out, *type, value);
        return result;
    }
    const double real = to_real(n);
    switch (vt) {
        case VT_R4:
            // Only finite values can overflow here; infinities and NaN pass through to the float.
            if (std::isfinite(real) && std::fabs(real) > std::numeric_limits<float>::max()) return DISP_E_OVERFLOW;
            out.fltVal = static_cast<float>(real);
            break;
        case VT_R8: out.dblVal = real; break;
        case VT_DATE:
            if (!quor::com::is_valid_date(real)) return DISP_E_OVERFLOW;
            out.date = real;
            break;
        case VT_CY: {
            // Uses n and not the double computed above, so large integers and currency keep all
            // their digits.
            const HRESULT result = to_currency(n, out.cyVal.int64);
            if (FAILED(result)) return result;
            break;
        }
        case VT_BOOL: out.boolVal = is_nonzero(n) ? VARIANT_TRUE : VARIANT_FALSE; break;
        default: return DISP_E_TYPEMISMATCH;
    }
    out.vt = vt;
    return S_OK;
}

// ---------------------------------------------------------------- text

std::string integer_text(Int128 value) {
    // The longest texts, the minimum of VT_I8 and the maximum of VT_UI8, have 20 characters.
    // Splitting by sign lets one function cover both ranges.
    char buffer[24];
    const auto end = value < 0 ? std::to_chars(buffer, buffer + sizeof buffer, static_cast<std::int64_t>(value)).ptr
                               : std::to_chars(buffer, buffer + sizeof buffer, static_cast<std::uint64_t>(value)).ptr;
    return std::string(buffer, end);
}

std::string real_text(double value, int significant_digits) {
    if (value == 0.0) return "0";  // never "-0"
    char buffer[64];
    // The general format picks fixed or exponent notation and drops trailing zeros. With 7 digits
    // a float 0.1 prints as "0.1" and not with the noise of its binary form; 1e20 becomes "1E+20"
    // after the loop below.
    const auto end =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, significant_digits).ptr;
    std::string text(buffer, end);
    for (char& c : text)
        if (c == 'e') c = 'E';
    return text;
}

std::string currency_text(LONGLONG units) {
    const bool negative = units < 0;
    // Negating in unsigned arithmetic also works for the smallest LONGLONG, whose magnitude has no
    // signed form.
    const std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(units) : static_cast<std::uint64_t>(units);
    std::string text = (negative ? "-" : "") + integer_text(magnitude / kCurrencyScale);
    // Adding 10000 keeps leading zeros: for 10500 units the remainder 500 becomes "10500", then
    // "0500", and after trimming "05", so the text is "1.05".
    std::string fraction = integer_text(magnitude % kCurrencyScale + kCurrencyScale).substr(1);  // four digits
    while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
    return fraction.empty() ? text : text + "." + fraction;
}

struct Flags {
    // Used only for the Invoke call in from_object; the number and text forms here do not depend
    // on it.
    LCID lcid;
    USHORT flags;
    // Counts how many objects have been followed to their default property, up to kMaxValueDepth.
    int depth;
};

HRESULT to_text(const VARIANT& source, const Flags& flags, VARIANT& out) {
    std::string text;
    if (const auto* type = find_integer_type(source.vt)) {
        text = integer_text(read_integer(source, *type));
    } else {
        switch (source.vt) {
            case VT_EMPTY: break;
            case VT_R4: text = real_text(source.fltVal, 7); break;
            case VT_R8: text = real_text(source.dblVal, 15); break;
            case VT_CY: text = currency_text(source.cyVal.int64); break;
            case VT_BOOL: {
                // Both flags give the same English words; without them a boolean prints as its
                // number.
                const bool alpha = flags.flags & (VARIANT_ALPHABOOL | VARIANT_LOCALBOOL);
                text = source.boolVal ? (alpha ? "True" : "-1") : (alpha ? "False" : "0");
                break;
            }
            case VT_DATE: {
                const auto date = quor::com::format_date(source.date);
                if (!date) return DISP_E_OVERFLOW;
                // The date is already UTF-16, so it is stored here and does not take the UTF-8
                // exit below.
                out.bstrVal = quor::com::bstr_from_utf16(*date);
                out.vt = VT_BSTR;
                return out.bstrVal ? S_OK : E_OUTOFMEMORY;
            }
            default: return DISP_E_TYPEMISMATCH;
        }
    }
    out.bstrVal = quor::com::bstr_from_utf8(text);
    out.vt = VT_BSTR;
    return out.bstrVal ? S_OK : E_OUTOFMEMORY;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The text as ASCII without surrounding blanks; no value if any other
// character appears (none could belong to a number).
std::optional<std::string> ascii_trimmed(std::u16string_view text) {
    std::string ascii;
    for (char16_t c : text) {
        if (c == 0 || c >= 0x80) return std::nullopt;
        ascii.push_back(static_cast<char>(c));
    }
    const auto first = ascii.find_first_not_of(" \t");
    // Blank text becomes an empty string, not a missing value; the number parsers then refuse it
    // as a type mismatch.
    if (first == std::string::npos) return std::string();
    return ascii.substr(first, ascii.find_last_not_of(" \t") + 1 - first);
}

struct Parsed {
    HRESULT result;
    Number number;
};

// [+|-]digits
Parsed parse_integer(std::string_view text) {
    // Takes no point or exponent, so "1.5" converted to VT_I4 is a type mismatch and is not
    // rounded.
    const bool negative = !text.empty() && text[0] == '-';
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) text.remove_prefix(1);
    if (text.empty()) return {DISP_E_TYPEMISMATCH, {}};
    constexpr Int128 kCeiling = Int128{1} << 65;  // beyond every integer type
    Int128 value = 0;
    for (char c : text) {
        if (!is_digit(c)) return {DISP_E_TYPEMISMATCH, {}};
        // Stops accumulating at the ceiling, so any number of digits cannot overflow Int128. The
        // loop still checks the remaining characters, so a long number with a stray letter is a
        // mismatch and not an overflow.
        if (value < kCeiling) value = value * 10 + (c - '0');
    }
    if (value >= kCeiling) return {DISP_E_OVERFLOW, {}};
    return {S_OK, {Number::Kind::integer, negative ? -value : value}};
}

// Decimal exponent of the first significant digit of digits[.digits]eN;
// only its sign matters, so the exponent saturates.
long leading_exponent(std::string_view whole, std::string_view fraction, long exponent) {
    // For "0012" the first nonzero digit is at index 2 of 4, giving 1. For "0" and "005" the
    // fraction's index 2 gives -3. One part must hold a nonzero digit, which holds where this is
    // called, since zero is never out of range.
    const auto first = whole.find_first_not_of('0');
    if (first != std::string_view::npos) return static_cast<long>(whole.size() - first) - 1 + exponent;
    return -static_cast<long>(fraction.find_first_not_of('0')) - 1 + exponent;
}

// [+|-](digits[.[digits]] | .digits)[(e|E)[+|-]digits]
Parsed parse_real(std::string_view text) {
    std::size_t pos = 0;
    // Both lambdas advance the shared pos, so the order of their calls below is the grammar
    // itself. digits may return an empty view, which the callers test.
    const auto digits = [&] {
        const std::size_t start = pos;
        while (pos < text.size() && is_digit(text[pos])) ++pos;
        return text.substr(start, pos - start);
    };
    const auto sign = [&] {
        const bool negative = pos < text.size() && text[pos] == '-';
        if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) ++pos;
        return negative;
    };
    sign();
    const std::string_view whole = digits();
    std::string_view fraction;
    if (pos < text.size() && text[pos] == '.') ++pos, fraction = digits();
    // One side of the point is enough: "5." and ".5" pass, a lone "." does not.
    if (whole.empty() && fraction.empty()) return {DISP_E_TYPEMISMATCH, {}};
    long exponent = 0;
    if (pos < text.size() && (text[pos] == 'e' || text[pos] == 'E')) {
        ++pos;
        const bool negative = sign();
        const std::string_view exponent_digits = digits();
        if (exponent_digits.empty()) return {DISP_E_TYPEMISMATCH, {}};
        // Capped at every step, so a very long exponent cannot overflow long while its sign and
        // rough size survive.
        for (char c : exponent_digits) exponent = std::min(exponent * 10 + (c - '0'), 1000000L);
        if (negative) exponent = -exponent;
    }
    // The whole text must have matched the grammar before from_chars sees it, as that function
    // would also take words such as "inf" and "nan".
    if (pos != text.size()) return {DISP_E_TYPEMISMATCH, {}};

    if (text[0] == '+') text.remove_prefix(1);  // from_chars takes no plus sign
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars reports both directions with one error code. "1e400" has a leading exponent of
    // 400 and overflows; "1e-400" has -400 and reads as 0.
    if (error == std::errc::result_out_of_range) {
        // Too small reads as zero, too large overflows.
        if (leading_exponent(whole, fraction, exponent) >= 0) return {DISP_E_OVERFLOW, {}};
        value = 0;
    } else if (error != std::errc() || end != text.data() + text.size()) {
        return {DISP_E_TYPEMISMATCH, {}};
    }
    return {S_OK, {Number::Kind::real, 0, value}};
}

bool equals_ignoring_case(std::string_view text, std::string_view word) {
    if (text.size() != word.size()) return false;
    // Setting bit 0x20 turns ASCII capitals into small letters. The words compared against hold
    // letters only, so no other character can match.
    for (std::size_t i = 0; i < text.size(); ++i)
        if ((text[i] | 0x20) != (word[i] | 0x20)) return false;
    return true;
}

Parsed parse_for(std::string_view text, VARTYPE vt) {
    if (vt == VT_BOOL) {
        if (equals_ignoring_case(text, "true")) return {S_OK, {Number::Kind::boolean, -1}};
        if (equals_ignoring_case(text, "false")) return {S_OK, {Number::Kind::boolean, 0}};
    }
    // For VT_BOOL, text that is neither word is read as a real number, so "0.5" becomes true
    // because it is not zero.
    return find_integer_type(vt) ? parse_integer(text) : parse_real(text);
}

HRESULT from_text(const VARIANT& source, VARTYPE vt, VARIANT& out) {
    const std::u16string_view text = quor::com::bstr_view(source.bstrVal);
    if (vt == VT_DATE) {
        // Refuses an embedded NUL before the date parser is called; for the other targets
        // ascii_trimmed does the same.
        if (text.find(u'\0') != std::u16string_view::npos) return DISP_E_TYPEMISMATCH;
        const auto date = quor::com::parse_date(text);
        if (!date) return DISP_E_TYPEMISMATCH;
        out.vt = VT_DATE;
        out.date = *date;
        return S_OK;
    }
    const auto ascii = ascii_trimmed(text);
    if (!ascii) return DISP_E_TYPEMISMATCH;
    const Parsed parsed = parse_for(*ascii, vt);
    return FAILED(parsed.result) ? parsed.result : write_number(parsed.number, vt, out);
}

// ---------------------------------------------------------------- dispatch

HRESULT change(const VARIANT& source, VARTYPE vt, const Flags& flags, VARIANT& out);

HRESULT from_object(const VARIANT& source, VARTYPE vt, const Flags& flags, VARIANT& out) {
    IUnknown* object = source.punkVal;
    // For an interface target, QueryInterface already adds the reference that out takes over, so
    // there is no AddRef. A null object becomes a null pointer of the new type.
    if (is_interface(vt)) {
        void* converted = nullptr;
        if (object) {
            const HRESULT result = object->QueryInterface(vt == VT_DISPATCH ? IID_IDispatch : IID_IUnknown, &converted);
            if (FAILED(result)) return result;
        }
        out.vt = vt;
        out.punkVal = static_cast<IUnknown*>(converted);
        return S_OK;
    }
    // To become a plain value, an object must give its default property. The depth limit stops an
    // object whose value is itself, or a ring of such objects, from recursing forever.
    if ((flags.flags & VARIANT_NOVALUEPROP) || !object || flags.depth >= kMaxValueDepth) return DISP_E_TYPEMISMATCH;
    IDispatch* dispatch = nullptr;
    if (FAILED(object->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch)))) return DISP_E_TYPEMISMATCH;
    DISPPARAMS no_arguments{nullptr, nullptr, 0, 0};
    VARIANT value = empty_variant();
    HRESULT result = dispatch->Invoke(DISPID_VALUE, IID_NULL, flags.lcid, DISPATCH_PROPERTYGET, &no_arguments, &value,
                                      nullptr, nullptr);
    dispatch->Release();
    // The property may have any type, even another object, so it goes through change one level
    // deeper. The result owns its own data, and value can be cleared whatever the outcome.
    if (SUCCEEDED(result)) result = change(value, vt, Flags{flags.lcid, flags.flags, flags.depth + 1}, out);
    VariantClear(&value);
    return result;
}

HRESULT convert(const VARIANT& source, VARTYPE vt, const Flags& flags, VARIANT& out);

// Converts an array element by element into a new array of the same shape.
HRESULT convert_array(const VARIANT& source, VARTYPE vt, const Flags& flags, VARIANT& out) {
    if (!(source.vt & VT_ARRAY) || !(vt & VT_ARRAY)) return DISP_E_TYPEMISMATCH;
    const VARTYPE from = source.vt & VT_TYPEMASK, to = vt & VT_TYPEMASK;
    SAFEARRAY* input = source.parray;
    if (!input) {
        // A null array converts to a null array of the new type, not to an error.
        out.vt = vt;
        out.parray = nullptr;
        return S_OK;
    }
    const std::size_t from_size = find_vartype(from)->size, to_size = find_vartype(to)->size;
    // The loop below steps through raw memory by from_size, so the descriptor must agree with the
    // type and have data.
    if (input->cbElements != from_size || !input->pvData) return DISP_E_TYPEMISMATCH;
    std::vector<SAFEARRAYBOUND> shape(input->cDims);
    std::size_t count = 1;
    for (UINT d = 0; d < input->cDims; ++d) {
        // The descriptor lists its bounds last dimension first, while SafeArrayCreate takes them
        // first to last, hence the reversed index. A dimension of zero elements makes count 0, and
        // the result is an empty array of the same shape.
        shape[d] = input->rgsabound[input->cDims - 1 - d];
        count *= shape[d].cElements;
    }
    SAFEARRAY* result_array = SafeArrayCreate(to, input->cDims, shape.data());
    if (!result_array) return E_OUTOFMEMORY;
    HRESULT result = SafeArrayLock(input);
    for (std::size_t i = 0; i < count && SUCCEEDED(result); ++i) {
        const auto* from_element = static_cast<const unsigned char*>(input->pvData) + i * from_size;
        auto* to_element = static_cast<unsigned char*>(result_array->pvData) + i * to_size;
        // A borrowed view of one element, needed because the elements carry no type of their own
        // unless they are VARIANTs. It must not be cleared: the data still belongs to the input
        // array.
        VARIANT scalar = empty_variant();
        if (from != VT_VARIANT) {
            scalar.vt = from;
            std::memcpy(&scalar.llVal, from_element, from_size);
        }
        const VARIANT& item = from == VT_VARIANT ? *reinterpret_cast<const VARIANT*>(from_element) : scalar;
        if (to == VT_VARIANT) {
            // VariantCopy clears its target first, so this relies on the new array's elements
            // starting out zeroed.
            result = VariantCopy(reinterpret_cast<VARIANT*>(to_element), &item);
        } else {
            VARIANT converted = empty_variant();
            result = change(item, to, flags, converted);
            if (SUCCEEDED(result)) std::memcpy(to_element, &converted.llVal, to_size);  // takes ownership
        }
    }
    SafeArrayUnlock(input);
    if (FAILED(result)) {
        // Also frees the elements converted before the failure, as they already belong to the new
        // array.
        SafeArrayDestroy(result_array);
        return result;
    }
    out.vt = vt;
    out.parray = result_array;
    return S_OK;
}

// `source` is valid, not VT_BYREF and of another type than `vt`.
HRESULT convert(const VARIANT& source, VARTYPE vt, const Flags& flags, VARIANT& out) {
    // out arrives empty, so any source converts to VT_EMPTY with nothing left to do.
    if (vt == VT_EMPTY) return S_OK;
    if (vt == VT_NULL) {
        if (source.vt != VT_EMPTY) return DISP_E_TYPEMISMATCH;
        out.vt = VT_NULL;
        return S_OK;
    }
    // Must follow the two tests above, which still allow VT_NULL to become VT_EMPTY and VT_EMPTY
    // to become VT_NULL.
    if (source.vt == VT_NULL || source.vt == VT_ERROR || vt == VT_ERROR) return DISP_E_TYPEMISMATCH;
    // True if either side is an array; convert_array then refuses a mix of array and scalar.
    if ((source.vt | vt) & VT_ARRAY) return convert_array(source, vt, flags, out);
    if (is_interface(source.vt)) return from_object(source, vt, flags, out);
    if (is_interface(vt)) return DISP_E_TYPEMISMATCH;
    if (vt == VT_BSTR) return to_text(source, flags, out);
    if (source.vt == VT_BSTR) return from_text(source, vt, out);
    const auto number = read_number(source);
    return number ? write_number(*number, vt, out) : DISP_E_TYPEMISMATCH;
}

// Converts `source` into the empty `out`, leaving `out` empty on failure.
HRESULT change(const VARIANT& source, VARTYPE vt, const Flags& flags, VARIANT& out) {
    if (!valid_variant_type(source.vt) || !valid_variant_type(vt)) return DISP_E_BADVARTYPE;
    // Equal types need only a copy, and this is the one way a VT_BYREF target can succeed; the
    // next line turns down the others.
    if (source.vt == vt) return copy_value(out, source);
    if (vt & VT_BYREF) return DISP_E_TYPEMISMATCH;
    HRESULT result = S_OK;
    if (source.vt & VT_BYREF) {
        // Holds an owned copy of the referenced value. That copy is never a reference itself, so
        // the nested change goes straight to its conversion.
        VARIANT referenced = empty_variant();
        result = copy_referenced(referenced, source);
        if (SUCCEEDED(result)) result = change(referenced, vt, flags, out);
        VariantClear(&referenced);
    } else {
        result = convert(source, vt, flags, out);
    }
    if (FAILED(result)) {
        VariantClear(&out);
        // VariantClear leaves its argument untouched when it fails, so the reset is repeated to
        // make sure that out ends up empty.
        VariantInit(&out);
    }
    return result;
}

}  // namespace

void VariantInit(VARIANTARG* variant) {
    // Zeroes the whole structure, not just vt, so every pointer in the union is null as well.
    if (variant) std::memset(variant, 0, sizeof *variant);
}

HRESULT VariantClear(VARIANTARG* variant) {
    if (!variant) return E_INVALIDARG;
    if (!valid_variant_type(variant->vt)) return DISP_E_BADVARTYPE;
    // A reference owns nothing: its target belongs to someone else and is neither freed nor
    // released.
    if (!(variant->vt & VT_BYREF)) {
        if (variant->vt & VT_ARRAY) {
            const HRESULT result = SafeArrayDestroy(variant->parray);
            // The array could not be destroyed, for instance because it is locked; the variant
            // keeps it, so the caller can try again.
            if (FAILED(result)) return result;
        } else if (variant->vt == VT_BSTR) {
            SysFreeString(variant->bstrVal);
        } else if (is_interface(variant->vt) && variant->punkVal) {
            variant->punkVal->Release();
        }
    }
    VariantInit(variant);
    return S_OK;
}

HRESULT VariantCopy(VARIANTARG* dest, const VARIANTARG* src) {
    if (!dest || !src) return E_INVALIDARG;
    if (dest == src) return valid_variant_type(src->vt) ? S_OK : DISP_E_BADVARTYPE;
    // Copy first: the source may live inside what the destination owns.
    VARIANT copy = empty_variant();
    // A failed copy does not return early: dest is still cleared and ends as VT_EMPTY, and the
    // error is returned at the end.
    const HRESULT result = copy_value(copy, *src);
    const HRESULT cleared = VariantClear(dest);
    if (FAILED(cleared)) {
        // dest could not be cleared and keeps its value, so the finished copy has to be released
        // here or it would leak.
        VariantClear(&copy);
        return cleared;
    }
    *dest = copy;
    return result;
}

HRESULT VariantCopyInd(VARIANT* dest, const VARIANTARG* src) {
    if (!dest || !src) return E_INVALIDARG;
    if (!(src->vt & VT_BYREF)) return VariantCopy(dest, src);
    VARIANT copy = empty_variant();
    // Following the reference before dest is cleared matters when it points into data that dest
    // owns.
    const HRESULT result = copy_referenced(copy, *src);
    const HRESULT cleared = VariantClear(dest);  // a VT_BYREF dest == src owns nothing
    if (FAILED(cleared)) {
        VariantClear(&copy);
        return cleared;
    }
    *dest = copy;
    return result;
}

HRESULT VariantChangeTypeEx(VARIANTARG* dest, const VARIANTARG* src, LCID lcid, USHORT flags, VARTYPE vt) {
    if (!dest || !src) return E_INVALIDARG;
    if (!valid_variant_type(src->vt) || !valid_variant_type(vt)) return DISP_E_BADVARTYPE;
    // Convert before clearing: the source may refer to the destination.
    VARIANT result = empty_variant();
    // The depth starts at 0 here and grows only in from_object.
    const HRESULT converted = change(*src, vt, Flags{lcid, flags, 0}, result);
    if (FAILED(converted) && dest == src) return converted;  // in place: left as it was
    const HRESULT cleared = VariantClear(dest);
    // The destination keeps what it had, and the converted value, which has no owner yet, is
    // released.
    if (FAILED(cleared)) {
        VariantClear(&result);
        return cleared;
    }
    *dest = result;  // VT_EMPTY on failure
    return converted;
}

HRESULT VariantChangeType(VARIANTARG* dest, const VARIANTARG* src, USHORT flags, VARTYPE vt) {
    return VariantChangeTypeEx(dest, src, LOCALE_USER_DEFAULT, flags, vt);
}
