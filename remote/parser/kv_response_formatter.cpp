/*
 * Turns the VARIANT result of a command into response bytes and passes them to the channel piece
 * by piece. FormatResult chooses a path by response type, coerces the result and, for arrays,
 * walks the elements with a shared `first` flag that decides where commas go. Text and raw writers
 * alike end in Send, which needs the channel from Initialize and records that a response exists.
 * Radix, data format and digits persist between calls and shape later output. FormatResult does
 * not end the message; EndResponse is a separate call.
 */
#include "remote/parser/kv_response_formatter.h"

#include <bit>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

#include "platform/com/activation.h"
#include "platform/com/bstr.h"
#include "platform/com/ccomvariant.h"
#include "platform/com/codepage.h"
#include "platform/com/safearray.h"
#include "platform/com/variant.h"
#include "remote/exchange/kv4882_comm_exch.h"
#include "remote/parser/com_error_raise.h"
#include "remote/parser/command_map.h"
#include "remote/parser/executive_messages.h"
#include "remote/parser/parsed_command.h"
#include "remote/parser/tokens_table.h"

namespace quor::remote {

// The unit numbers are answered in: the response format converts from the
// server's unit into `target`.
struct CKvResponseFormatter::OutputUnit {
    const CKvResponseFormatDef* format = nullptr;
    IUnitConverter* converter = nullptr;
    LONG target = kNoUnit;

    // `value` is a copy that the format's conversion can alter in place, so the caller's number is
    // untouched. Without a format it comes back unchanged.
    double operator()(double value) const {
        if (format != nullptr) format->ConvertFromDefinedUnit(converter, target, value);
        return value;
    }
};

namespace {

constexpr DWORD kConverterContext = 0x17;

// Response types of a response format.
enum ResponseType : LONG {
    kBoolean = 0,
    kCharacterData = 3,
    kInteger = 4,
    kFixed = 5,
    kExponential = 6,
    kDefiniteBlock = 10,
    kQuotedString = 12,
    kExpression = 13,
    kArray = 15,
};

// SetDataFormat accepts no more digits than this, which also bounds the text AddExponential has to
// fit into its stack buffer.
constexpr LONG kMostDigits = 64;
// Stands in when data format 0 has 0 digits, so setting 0 digits there prints six decimals rather
// than none.
constexpr int kDefaultPrecision = 6;
// Arrays inside VARIANT arrays are written in line; this bounds how deep.
constexpr int kDeepestArray = 16;

// Instruments mark a measurement that is not a number with these patterns.
constexpr const char* kStateNames[] = {"(Underrange)", "(Overrange)", "(Invalid)", "(Inactive)"};
constexpr const char kPosInfinity[] = "(Pos. Infinity)";
constexpr const char kNegInfinity[] = "(Neg. Infinity)";
constexpr const char kNaN[] = "(NaN)";

// `bits` is compared as a whole; float patterns occupy the low 32 bits and leave the upper half
// zero.
struct SpecialPattern {
    ULONGLONG bits;
    const char* name;
};
constexpr SpecialPattern kFloatPatterns[] = {
    {0x7F800000, kPosInfinity}, {0xFF800000, kNegInfinity}, {0x7FC00000, kNaN}, {0xFFC00000, kNaN}};
constexpr SpecialPattern kDoublePatterns[] = {{0x7FF0000000000000, kPosInfinity},
                                              {0xFFF0000000000000, kNegInfinity},
                                              {0x7FF8000000000000, kNaN},
                                              {0xFFF8000000000000, kNaN}};
// The low bits that carry a measurement state: 1 to 4 in the low 16 bits of
// a float, 0x20000000 steps in the low 32 bits of a double.
constexpr ULONGLONG kDoubleStates[] = {0x20000000, 0x40000000, 0x60000000, 0x80000000};

// Only an exact match yields a name. A NaN with a different payload gives nullptr, and the callers
// then print a number alone.
const char* PatternName(ULONGLONG bits, const SpecialPattern* patterns, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i)
        if (patterns[i].bits == bits) return patterns[i].name;
    return nullptr;
}

// `value` as the type `vt` wants it; a failed coercion is raised.
CComVariant Coerced(const VARIANT& value, VARTYPE vt) {
    // The conversion goes into a separate variant, so the command's stored result keeps its own
    // type and value.
    CComVariant out;
    const HRESULT hr = VariantChangeType(&out, &value, 0, vt);
    if (FAILED(hr)) RaiseComError(hr);
    return out;
}

// A BSTR in the ANSI code page, all of its characters.
std::string Ansi(BSTR text) {
    // SysStringLen returns 0 for a null BSTR, so null and empty both become an empty string. Using
    // the stored length rather than a terminator keeps embedded zero characters.
    const int length = static_cast<int>(SysStringLen(text));
    if (length == 0) return {};
    // The first call only measures. Because the length is passed explicitly, no terminator is
    // counted, and `size` is exactly the number of bytes to send.
    const int size = WideCharToMultiByte(CP_ACP, 0, text, length, nullptr, 0, nullptr, nullptr);
    if (size <= 0) return {};
    std::string out(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_ACP, 0, text, length, out.data(), size, nullptr, nullptr);
    return out;
}

// The C runtime of the original system writes at least three exponent digits.
void WidenExponent(std::string& text) {
    const std::size_t e = text.find('E');
    if (e == std::string::npos || e + 2 >= text.size()) return;
    // The offset of 2 skips the 'E' and the exponent's sign. For "5.0E-01", `e` is 3 and two
    // digits remain, so one zero is inserted at index 5 to give "5.0E-001"; "1.0E+100" already has
    // three and stays as it is.
    const std::size_t digits = text.size() - (e + 2);
    if (digits < 3) text.insert(e + 2, 3 - digits, '0');
}

// A double truncated towards zero into 32 bits; values outside the range
// (and NaN) give the value the original processor gave: 0x80000000.
LONG Truncated(double value) {
    // Both limits are exclusive, and the lower one lies one below the smallest LONG because
    // -2147483648.5 still truncates to a value that fits. The test is negated so that NaN, which
    // fails each comparison, takes this branch too.
    if (!(value > -2147483649.0 && value < 2147483648.0)) return std::numeric_limits<LONG>::min();
    return static_cast<LONG>(value);
}

// Reinterprets the value as an unsigned integer of the same width and shifts the bytes out lowest
// first, so the result does not depend on the host's byte order. The float 1.0 is 0x3F800000 and
// becomes 00 00 80 3F.
template <class T>
void LittleEndian(T value, BYTE (&bytes)[sizeof(T)]) {
    using Bits = std::conditional_t<sizeof(T) == 8, ULONGLONG,
                                    std::conditional_t<sizeof(T) == 4, DWORD, std::conditional_t<sizeof(T) == 2, WORD, BYTE>>>;
    const Bits bits = std::bit_cast<Bits>(value);
    for (std::size_t i = 0; i < sizeof(T); ++i) bytes[i] = static_cast<BYTE>(bits >> (8 * i));
}

// The elements of a one-dimensional array, locked while the view lives.
template <class T>
class ArrayView {
public:
    // Type, dimension and element size are checked before the data is locked and cast to T. If any
    // check raises, the destructor does not run, so there must be no lock to release at that
    // point.
    ArrayView(SAFEARRAY* array, VARTYPE expected) : array_(array) {
        VARTYPE vt = VT_EMPTY;
        if (array == nullptr || FAILED(SafeArrayGetVartype(array, &vt)) || vt != expected ||
            SafeArrayGetDim(array) != 1 || SafeArrayGetElemsize(array) != sizeof(T))
            RaiseComError(E_INVALIDARG);
        void* data = nullptr;
        const HRESULT hr = SafeArrayAccessData(array, &data);
        if (FAILED(hr)) RaiseComError(hr);
        data_ = static_cast<const T*>(data);
        // With exactly one dimension, this bound is the whole element count. The lower bound plays
        // no part, since elements are reached by pointer.
        count_ = array->rgsabound[0].cElements;
    }
    // Also runs when a writer raises in the middle of the loop, so the array does not stay locked.
    ~ArrayView() { SafeArrayUnaccessData(array_); }
    // A copy would unlock the same array a second time.
    ArrayView(const ArrayView&) = delete;
    ArrayView& operator=(const ArrayView&) = delete;

    const T* begin() const { return data_; }
    const T* end() const { return data_ + count_; }

private:
    SAFEARRAY* array_;
    const T* data_ = nullptr;
    ULONG count_ = 0;
};

}  // namespace

// Delegating with null runs Reset and leaves an empty smart pointer for CoCreateInstance to fill.
CKvResponseFormatter::CKvResponseFormatter() : CKvResponseFormatter(nullptr) {
    CoCreateInstance(UnitConverter::clsid, nullptr, kConverterContext, IUnitConverter::iid,
                     reinterpret_cast<void**>(&m_pUnitConverter));
}

CKvResponseFormatter::CKvResponseFormatter(IUnitConverter* converter) : m_pUnitConverter(converter) { Reset(); }

CKvResponseFormatter::~CKvResponseFormatter() = default;

// The channel and the token table are kept as plain pointers, so they must outlive their use here;
// the settings object and the monitor are held by counted references.
HRESULT CKvResponseFormatter::Initialize(CKv4882CommExch* comm, IUnknown* config, IUnknown* monitor,
                                         CTokensTable* tokens) {
    m_pComm = comm;
    m_pConfig = config;
    m_pMonitor = monitor;
    m_pCTokensTable = tokens;
    return S_OK;
}

// The settings, the token table and the held interfaces stay in place; just the channel is
// dropped.
void CKvResponseFormatter::Uninitialize() {
    m_pComm = nullptr;
}

// Touches the output settings only. The indefinite and has-response flags keep their values and
// have their own setters.
void CKvResponseFormatter::Reset() {
    radix_ = KV_RADIX_DECIMAL;
    data_format_ = 0;
    for (LONG i = 0; i < kDataFormatCount; ++i) digits_[i] = {kDefaultDigits[i], kDefaultDigits[i]};
}

void CKvResponseFormatter::Send(const void* bytes, std::size_t count) {
    // The single channel check for the writers that go through here, made before anything is sent.
    if (m_pComm == nullptr) RaiseComError(E_POINTER);
    m_pComm->SendResponse(static_cast<ULONG>(count), static_cast<const BYTE*>(bytes), false);
    // Set after the call, so a send that raises does not mark a response as present.
    response_present_ = true;
}

void CKvResponseFormatter::Print(const char* format, ...) {
    char stack[512];
    va_list arguments;
    va_start(arguments, format);
    va_list again;
    // The first vsnprintf uses up `arguments`; the copy allows a second pass when the text does
    // not fit the stack buffer.
    va_copy(again, arguments);
    const int length = std::vsnprintf(stack, sizeof stack, format, arguments);
    va_end(arguments);
    if (length < 0) {
        va_end(again);
        RaiseComError(E_UNEXPECTED);
    }
    // vsnprintf reports the full length without the terminator, so 511 characters still fit into
    // 512 bytes while 512 characters need the heap.
    if (static_cast<std::size_t>(length) < sizeof stack) {
        va_end(again);
        Send(stack, static_cast<std::size_t>(length));
        return;
    }
    // The extra byte holds the terminator, which is written but not sent.
    std::vector<char> heap(static_cast<std::size_t>(length) + 1);
    std::vsnprintf(heap.data(), heap.size(), format, again);
    va_end(again);
    Send(heap.data(), static_cast<std::size_t>(length));
}

int CKvResponseFormatter::Precision() const {
    // Reads data format 0 whichever format is selected: after SetDataFormat(4, 3) the precision of
    // printed numbers is the same as before.
    return digits_[0].current == 0 ? kDefaultPrecision : digits_[0].current;
}

void CKvResponseFormatter::AddLong(LONG value) { Print("%d", static_cast<int>(value)); }
void CKvResponseFormatter::AddShort(SHORT value) { Print("%d", static_cast<int>(value)); }
// The detour through signed char fixes the sign whatever the platform's plain char is, so the byte
// 0xFF prints as -1.
void CKvResponseFormatter::AddChar(CHAR value) { Print("%d", static_cast<int>(static_cast<signed char>(value))); }
void CKvResponseFormatter::AddBoolean(BYTE value) { Print("%d", static_cast<int>(value)); }

void CKvResponseFormatter::AddRadixInteger(BYTE value) {
    switch (radix_) {
        case KV_RADIX_BINARY: {
            char digits[9];
            int first = 8;
            digits[8] = '\0';
            unsigned rest = value;
            // Digits are filled in from the right, and testing at the end makes 0 produce one
            // digit. For 5 the loop stores '1', '0', '1' at indexes 7, 6 and 5, and "101" is sent
            // without leading zeros.
            do {
                digits[--first] = static_cast<char>('0' + (rest & 1));
                rest >>= 1;
            } while (rest != 0);
            AddText(std::string_view(digits + first, static_cast<std::size_t>(8 - first)));
            return;
        }
        case KV_RADIX_HEXADECIMAL:
            Print("%x", static_cast<unsigned>(value));
            return;
        case KV_RADIX_OCTAL:
            Print("%o", static_cast<unsigned>(value));
            return;
        default:
            Print("%u", static_cast<unsigned>(value));
    }
}

void CKvResponseFormatter::AddFixed(double value) { Print("%.*f", Precision(), value); }

void CKvResponseFormatter::AddExponential(double value) {
    // Formatted locally instead of through Print, because the exponent must be widened before the
    // text is sent. With 64 digits the longest text is 72 characters: sign, digit, point, 64
    // decimals, 'E', exponent sign and three exponent digits.
    char stack[128];
    const int length = std::snprintf(stack, sizeof stack, "%.*E", Precision(), value);
    if (length < 0 || static_cast<std::size_t>(length) >= sizeof stack) RaiseComError(E_UNEXPECTED);
    std::string text(stack, static_cast<std::size_t>(length));
    WidenExponent(text);
    AddText(text);
}

void CKvResponseFormatter::AddText(std::string_view text) { Send(text.data(), text.size()); }

void CKvResponseFormatter::AddQuotedString(std::string_view text) {
    // Built as one string so that the quotes and the text reach the channel in a single send.
    std::string quoted;
    quoted.reserve(text.size() + 2);
    quoted.append(1, '"').append(text).append(1, '"');
    AddText(quoted);
}
void CKvResponseFormatter::AddQuotedString(BSTR text) { AddQuotedString(Ansi(text)); }

void CKvResponseFormatter::AddExpression(std::string_view text) {
    std::string expression;
    expression.reserve(text.size() + 2);
    expression.append(1, '(').append(text).append(1, ')');
    AddText(expression);
}
void CKvResponseFormatter::AddExpression(BSTR text) { AddExpression(Ansi(text)); }

void CKvResponseFormatter::AddIndefiniteText(std::string_view text) {
    // Sent first, so a failed send leaves the indefinite flag as it was.
    AddText(text);
    indefinite_ = true;
}
void CKvResponseFormatter::AddIndefiniteText(BSTR text) { AddIndefiniteText(Ansi(text)); }

void CKvResponseFormatter::AddSpecialFloat(DWORD bits) {
    const LONG pattern = static_cast<LONG>(bits);
    const DWORD state = bits & 0xFFFF;
    // A state in the low 16 bits takes precedence over the pattern table. 0x7F800001 is sent as
    // "2139095041 (Underrange)", while 0x7F800000 has no state and is sent as "2139095040 (Pos.
    // Infinity)".
    const char* name = state >= 1 && state <= 4 ? kStateNames[state - 1]
                                                : PatternName(bits, kFloatPatterns, std::size(kFloatPatterns));
    if (name)
        Print("%d %s", static_cast<int>(pattern), name);
    else
        Print("%d", static_cast<int>(pattern));
}

void CKvResponseFormatter::AddSpecialDouble(ULONGLONG bits) {
    const long long pattern = static_cast<long long>(bits);
    const ULONGLONG low = bits & 0xFFFFFFFF;
    // The table entries have a zero low half and the states a nonzero one, so the two lookups
    // cannot both match. A named pattern prints all 64 bits, an unnamed one only the low 32 as a
    // signed number.
    const char* name = PatternName(bits, kDoublePatterns, std::size(kDoublePatterns));
    for (std::size_t i = 0; i < std::size(kDoubleStates); ++i)
        if (low == kDoubleStates[i]) name = kStateNames[i];
    if (name)
        Print("%lld %s", pattern, name);
    else
        Print("%d", static_cast<int>(static_cast<LONG>(low)));
}

void CKvResponseFormatter::AddRawLong(LONG value) {
    BYTE bytes[sizeof value];
    LittleEndian(value, bytes);
    Send(bytes, sizeof bytes);
}
void CKvResponseFormatter::AddRawShort(SHORT value) {
    BYTE bytes[sizeof value];
    LittleEndian(value, bytes);
    Send(bytes, sizeof bytes);
}
void CKvResponseFormatter::AddRawChar(BYTE value) { Send(&value, 1); }
void CKvResponseFormatter::AddRawFloat(FLOAT value) {
    BYTE bytes[sizeof value];
    LittleEndian(value, bytes);
    Send(bytes, sizeof bytes);
}
void CKvResponseFormatter::AddRawDouble(DOUBLE value) {
    BYTE bytes[sizeof value];
    LittleEndian(value, bytes);
    Send(bytes, sizeof bytes);
}
void CKvResponseFormatter::AddRawText(std::string_view text) {
    // A string_view need not be terminated, so the copy supplies the zero byte. "AB" goes out as
    // three bytes.
    std::string terminated(text);
    Send(terminated.c_str(), terminated.size() + 1);
}

void CKvResponseFormatter::AddUnitSeparator() { AddText(";"); }
void CKvResponseFormatter::AddDataSeparator() { AddText(","); }

void CKvResponseFormatter::EndResponse() {
    if (m_pComm == nullptr) RaiseComError(E_POINTER);
    // Bypasses Send, which passes a clear end flag with each piece.
    m_pComm->SendResponse(0, nullptr, true);
    response_present_ = true;
}

HRESULT CKvResponseFormatter::SetRadix(LONG radix) {
    // The range test relies on the four radix constants being consecutive.
    if (radix < KV_RADIX_DECIMAL || radix > KV_RADIX_OCTAL) return KV_E_ILLEGAL_PARAMETER_VALUE;
    radix_ = radix;
    return S_OK;
}

HRESULT CKvResponseFormatter::SetDataFormat(LONG format, LONG digits) {
    // Checked before anything is stored, which keeps `data_format_` a valid index into `digits_`.
    if (format < 0 || format >= kDataFormatCount) return KV_E_ILLEGAL_PARAMETER_VALUE;
    data_format_ = format;
    // The format is already selected at this point, even if the digits are refused: on a fresh
    // formatter SetDataFormat(4, -1) selects format 4 and keeps its 16 digits.
    if (digits >= 0 && digits <= kMostDigits) digits_[format].current = static_cast<SHORT>(digits);
    return S_OK;
}

SHORT CKvResponseFormatter::GetDigits(LONG format) const {
    // An unknown format gives 0, which is also a legal digit count, so callers cannot tell the two
    // apart.
    return format >= 0 && format < kDataFormatCount ? digits_[format].current : 0;
}

// Tries the token groups of each parameter in order and sends the first name found for `value`.
// When it returns false nothing has been sent, so the caller is free to write something else.
bool CKvResponseFormatter::AddTokenName(CKvParsedCommand& command, SHORT value) {
    const CKvCommandDef* definition = command.GetCommandDef();
    if (definition == nullptr || m_pCTokensTable == nullptr) return false;
    std::string name;
    for (const auto& param : definition->GetParams()) {
        for (LONG group : param->value_tokens) {
            if (m_pCTokensTable->GetVTokenName(name, static_cast<WORD>(group), value)) {
                AddText(name);
                return true;
            }
        }
    }
    return false;
}

void CKvResponseFormatter::AddRadixName(CKvParsedCommand& command) {
    AddTokenName(command, static_cast<SHORT>(radix_));
}

void CKvResponseFormatter::AddDataFormatName(CKvParsedCommand& command) {
    AddTokenName(command, static_cast<SHORT>(data_format_));
    AddDataSeparator();
    AddLong(digits_[data_format_].current);
}

void CKvResponseFormatter::AddCharacterData(CKvParsedCommand& command, const VARIANT& result) {
    const CKvCommandDef* definition = command.GetCommandDef();
    // Without this test a text result would be coerced to a 16-bit integer, and text that is not a
    // number would raise instead of being sent.
    bool has_tokens = false;
    if (definition != nullptr)
        for (const auto& param : definition->GetParams()) has_tokens = has_tokens || !param->value_tokens.empty();
    // Only a result that can name a token is read as a token value.
    if (has_tokens && AddTokenName(command, Coerced(result, VT_I2).iVal)) return;
    // Reached without value tokens and also when no token has the result's value, so such a result
    // goes out as its own text.
    AddText(Ansi(Coerced(result, VT_BSTR).bstrVal));
}

void CKvResponseFormatter::AddNumber(const VARIANT& result, const OutputUnit& unit, bool exponential) {
    const double value = Coerced(result, VT_R8).dblVal;
    // Non-finite values skip the unit conversion, because arithmetic could change the bits that
    // carry the measurement state.
    if (!std::isfinite(value)) {
        AddSpecialDouble(std::bit_cast<ULONGLONG>(value));
        return;
    }
    if (exponential)
        AddExponential(unit(value));
    else
        AddFixed(unit(value));
}

// `first` is shared by reference through all nesting levels, so nested arrays flatten into one
// list: {1, {2, 3}} has the separators of 1,2,3. Raw elements follow each other directly.
void CKvResponseFormatter::BeginElement(bool& first) {
    if (!first && !Raw()) AddDataSeparator();
    first = false;
}

template <class T>
void CKvResponseFormatter::AddArrayElement(const T& element, const OutputUnit& unit, bool& first, int depth) {
    if constexpr (std::is_same_v<T, VARIANT>) {
        // No BeginElement here: AddVariantElement calls it itself, once it knows that the element
        // is not another array.
        AddVariantElement(element, unit, first, depth);
    } else {
        BeginElement(first);
        if constexpr (std::is_same_v<T, BSTR>) {
            if (Raw())
                AddRawText(Ansi(element));
            else
                AddQuotedString(element);
        } else if constexpr (std::is_floating_point_v<T>) {
            // A pattern that is not a number goes out unchanged.
            const bool finite = std::isfinite(element);
            const T value = finite ? static_cast<T>(unit(static_cast<double>(element))) : element;
            // The width picks the matching 32-bit or 64-bit writer. Raw is tested before
            // finiteness, so in raw mode an infinity goes out as its bytes and not as a named
            // number.
            if constexpr (sizeof(T) == 4) {
                if (Raw()) return AddRawFloat(value);
                if (!finite) return AddSpecialFloat(std::bit_cast<DWORD>(value));
            } else {
                if (Raw()) return AddRawDouble(value);
                if (!finite) return AddSpecialDouble(std::bit_cast<ULONGLONG>(value));
            }
            AddExponential(value);
        } else {
            // Integers of each supported width pass through double for the conversion and come out
            // as a LONG, fraction dropped. In raw mode a SHORT therefore takes four bytes: an
            // unconverted 7 becomes 07 00 00 00.
            const LONG converted = Truncated(unit(static_cast<double>(element)));
            if (Raw())
                AddRawLong(converted);
            else
                AddLong(converted);
        }
    }
}

template <class T>
void CKvResponseFormatter::AddTypedArray(SAFEARRAY* array, VARTYPE vt, const OutputUnit& unit, bool& first,
                                         int depth) {
    // Holds the lock for the whole loop. Elements are sent as they are visited, so a failure part
    // way leaves the earlier ones already with the channel.
    const ArrayView<T> elements(array, vt);
    for (const T& element : elements) AddArrayElement(element, unit, first, depth);
}

void CKvResponseFormatter::AddArray(const VARIANT& result, const OutputUnit& unit, bool& first, int depth) {
    // With VT_BYREF set, `parray` would not be the active member of the VARIANT. The outermost
    // array has depth 0, so depth 16 is still written and depth 17 raises.
    if ((result.vt & VT_ARRAY) == 0 || (result.vt & VT_BYREF) != 0 || depth > kDeepestArray)
        RaiseComError(E_UNEXPECTED);
    const VARTYPE vt = result.vt & VT_TYPEMASK;
    SAFEARRAY* array = result.parray;
    switch (vt) {
        case VT_I2: return AddTypedArray<SHORT>(array, vt, unit, first, depth);
        case VT_UI2: return AddTypedArray<USHORT>(array, vt, unit, first, depth);
        case VT_I4: return AddTypedArray<LONG>(array, vt, unit, first, depth);
        case VT_UI4: return AddTypedArray<ULONG>(array, vt, unit, first, depth);
        case VT_R4: return AddTypedArray<FLOAT>(array, vt, unit, first, depth);
        case VT_R8: return AddTypedArray<DOUBLE>(array, vt, unit, first, depth);
        case VT_BSTR: return AddTypedArray<BSTR>(array, vt, unit, first, depth);
        // Only VARIANT elements can hold further arrays, so this is the one place where the depth
        // grows.
        case VT_VARIANT: return AddTypedArray<VARIANT>(array, vt, unit, first, depth + 1);
        default: RaiseComError(E_UNEXPECTED);
    }
}

void CKvResponseFormatter::AddVariantElement(const VARIANT& element, const OutputUnit& unit, bool& first,
                                             int depth) {
    // Comes before any BeginElement, so the separator is left to the nested array's first element.
    // An empty nested array adds nothing: {1, {}, 2} is written with one comma, not two.
    if (element.vt & VT_ARRAY) {
        AddArray(element, unit, first, depth);
        return;
    }
    // Scalars inside a VARIANT array are written as they are, unconverted.
    const bool raw = Raw();
    switch (element.vt) {
        case VT_EMPTY:
            // Text shows an empty element as nothing between two commas, but raw bytes have no
            // separators that could mark the gap.
            if (raw) RaiseComError(E_UNEXPECTED);
            BeginElement(first);
            return;
        case VT_I2:
        case VT_UI2:
            BeginElement(first);
            // Raw mode keeps the element's own two bytes here, whereas elements of a typed 16-bit
            // array are widened to four.
            return raw ? AddRawShort(element.iVal) : AddShort(element.iVal);
        case VT_I4:
        case VT_UI4:
            BeginElement(first);
            return raw ? AddRawLong(element.lVal) : AddLong(element.lVal);
        case VT_I1:
        case VT_UI1:
            BeginElement(first);
            return raw ? AddRawChar(element.bVal) : AddChar(element.cVal);
        case VT_R4:
            BeginElement(first);
            if (raw) return AddRawFloat(element.fltVal);
            return std::isfinite(element.fltVal) ? AddExponential(element.fltVal)
                                                 : AddSpecialFloat(std::bit_cast<DWORD>(element.fltVal));
        case VT_R8:
            BeginElement(first);
            if (raw) return AddRawDouble(element.dblVal);
            return std::isfinite(element.dblVal) ? AddExponential(element.dblVal)
                                                 : AddSpecialDouble(std::bit_cast<ULONGLONG>(element.dblVal));
        case VT_BSTR:
            BeginElement(first);
            return raw ? AddRawText(Ansi(element.bstrVal)) : AddQuotedString(element.bstrVal);
        default:
            RaiseComError(E_UNEXPECTED);
    }
}

HRESULT CKvResponseFormatter::FormatResult(CKvParsedCommand& command) {
    const CKvResponseFormatDef* format = command.GetResponseFormat();
    if (format == nullptr) return S_OK;
    const VARIANT& result = *command.GetResult();

    // The fixed unit of the format is the starting target; a local property can replace it below.
    OutputUnit unit{format, m_pUnitConverter, format->unit_invoke_out};
    const bool numeric = format->type4882 == kFixed || format->type4882 == kExponential ||
                         format->type4882 == kDefiniteBlock || format->type4882 == kArray;
    // The property is looked up before any output, so a missing one raises while nothing has been
    // sent. Types that do not convert units skip the lookup and cannot fail on it.
    if (numeric && format->unit_invoke_out != kNoUnit && format->id_prop_unit_out != 0) {
        CKvCommandMap* map = command.GetCommandMap();
        if (map == nullptr) RaiseComError(KV_E_LOCAL_PROPERTY_NOT_FOUND, format->id_prop_unit_out);
        CComVariant target;
        map->GetLocalProperties().GetValue(&target, format->id_prop_unit_out);
        unit.target = Coerced(target, VT_I4).lVal;
    }

    bool first = true;
    switch (format->type4882) {
        case kBoolean:
            // VARIANT_TRUE is -1, so the value is reduced to 1 or 0 before printing.
            AddBoolean(Coerced(result, VT_BOOL).boolVal != VARIANT_FALSE ? 1 : 0);
            return S_OK;
        case kCharacterData:
            AddCharacterData(command, result);
            return S_OK;
        case kInteger:
            AddLong(Coerced(result, VT_I4).lVal);
            return S_OK;
        case kFixed:
        case kExponential:
            AddNumber(result, unit, format->type4882 == kExponential);
            return S_OK;
        case kDefiniteBlock:
            // FormatBlockHeader is called on the channel before Send could make this check.
            if (m_pComm == nullptr) RaiseComError(E_POINTER);
            m_pComm->FormatBlockHeader(true);
            try {
                AddArray(result, unit, first, 0);
            } catch (...) {
                // The block is closed either way; the failure's error empties the output.
                m_pComm->FormatBlockHeader(false);
                throw;
            }
            m_pComm->FormatBlockHeader(false);
            // An empty array sends no element, so Send would not have set the flag although a
            // block was written.
            response_present_ = true;
            return S_OK;
        case kQuotedString:
            AddQuotedString(Coerced(result, VT_BSTR).bstrVal);
            return S_OK;
        case kExpression:
            AddExpression(Coerced(result, VT_BSTR).bstrVal);
            return S_OK;
        case kArray:
            AddArray(result, unit, first, 0);
            return S_OK;
        default:
            return E_FAIL;
    }
}

}  // namespace quor::remote
