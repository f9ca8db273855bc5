// The data-element parsers of CKvParser: from the bytes of a message unit's
// data elements to the typed arguments of its parsed command.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>

#include "platform/com/bstr.h"
#include "platform/com/ccomvariant.h"
#include "platform/com/codepage.h"
#include "platform/com/com_error.h"
#include "platform/com/safearray.h"
#include "remote/parser/com_error_raise.h"
#include "remote/parser/executive_messages.h"
#include "remote/executive/parser.h"

namespace quor::remote {

namespace {

// Caps shared by IntegerValue and ParseNumber: mantissa digits, counted without the leading zeros
// that SkipLeadingZeros drops, and the magnitude of a written exponent, whatever its sign.
constexpr std::size_t kMaxDigits = 255;
constexpr LONG kMaxExponent = 32000;

bool IsDataType(LONG type, std::initializer_list<LONG> types) {
    return std::find(types.begin(), types.end(), type) != types.end();
}

std::string_view TextOf(const std::vector<BYTE>& bytes) {
    return std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// The bytes, in the system code page, as a BSTR VARIANT.
HRESULT SetText(VARIANT* out, const BYTE* bytes, std::size_t count) {
    std::u16string wide(count, u'\0');
    if (count > 0) {
        // One UTF-16 unit per byte is room enough; the string is then cut to the length written. A
        // count of 0 is kept away from the call, which treats it as an error. A failed conversion
        // leaves an empty text.
        const int length = MultiByteToWideChar(CP_ACP, 0, reinterpret_cast<LPCSTR>(bytes), static_cast<int>(count),
                                               wide.data(), static_cast<int>(wide.size()));
        wide.resize(length > 0 ? static_cast<std::size_t>(length) : 0);
    }
    // VariantInit releases nothing, so `out` must come in empty, as the fresh CComVariant of each
    // pass in TryParseParameters does; the other Set helpers rely on the same.
    VariantInit(out);
    out->vt = VT_BSTR;
    out->bstrVal = quor::com::bstr_from_utf16(wide);
    return out->bstrVal == nullptr ? E_OUTOFMEMORY : S_OK;
}

HRESULT SetEmptyText(VARIANT* out) { return SetText(out, nullptr, 0); }

HRESULT SetLong(VARIANT* out, LONG value) {
    VariantInit(out);
    out->vt = VT_I4;
    out->lVal = value;
    return S_OK;
}

HRESULT SetShort(VARIANT* out, SHORT value) {
    VariantInit(out);
    out->vt = VT_I2;
    out->iVal = value;
    return S_OK;
}

HRESULT SetBool(VARIANT* out, bool value) {
    VariantInit(out);
    out->vt = VT_BOOL;
    out->boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

HRESULT SetDouble(VARIANT* out, double value) {
    VariantInit(out);
    out->vt = VT_R8;
    out->dblVal = value;
    return S_OK;
}

// Toward zero, kept within 32 bits (a default value of the file may lie outside).
LONG TruncateToLong(double value) {
    // The limits are tested before the cast because casting a double outside LONG's range is
    // undefined. So 3e9 becomes 2147483647, -2.9 becomes -2 and NaN becomes 0.
    if (std::isnan(value)) return 0;
    if (value >= 2147483647.0) return std::numeric_limits<LONG>::max();
    if (value <= -2147483648.0) return std::numeric_limits<LONG>::min();
    return static_cast<LONG>(value);
}

// A run of decimal digits as atoi reads it, kept within 32 bits.
LONG DigitsValue(const BYTE* begin, const BYTE* end) {
    std::int64_t value = 0;
    for (const BYTE* at = begin; at != end && IsDigitChar(*at); ++at) {
        // The cap at 2^32 keeps the next multiplication far inside 64 bits however long the run
        // is, yet lies above LONG's maximum, so the final test still sees the overflow:
        // "99999999999" is capped at its tenth digit and comes back as 2147483647.
        value = std::min<std::int64_t>(value * 10 + (*at - '0'), std::int64_t{1} << 32);
    }
    return value > std::numeric_limits<LONG>::max() ? std::numeric_limits<LONG>::max() : static_cast<LONG>(value);
}

// Skips leading zeros from `at`; one is kept (and counted as a digit) when
// nothing but zeros came before a byte that is not a digit.
std::size_t SkipLeadingZeros(const std::vector<BYTE>& bytes, std::size_t at, std::string& text, std::size_t& digits) {
    const std::size_t start = at;
    while (at < bytes.size() && bytes[at] == '0') ++at;
    // "007" drops both zeros and leaves the 7 to the caller; "0.5" and "000" each put one 0 into
    // the text. Without it a plain "0" would count no digit and be refused by both callers.
    if (at > start && (at == bytes.size() || !IsDigitChar(bytes[at]))) {
        text.push_back('0');
        ++digits;
    }
    return at;
}

// An integer parameter's decimal number: sign, mantissa with an optional
// fraction and exponent, rounded to the nearest integer (halves away from
// zero); what follows the number is ignored.
HRESULT IntegerValue(const std::vector<BYTE>& bytes, VARIANT* out) {
    std::size_t at = 0;
    std::string number;
    // `bytes` must hold at least one byte; ParseInteger makes sure of it with Absent() before it
    // comes here.
    if (bytes[0] == '+' || bytes[0] == '-') number.push_back(static_cast<char>(bytes[at++]));
    std::size_t count = 0;
    at = SkipLeadingZeros(bytes, at, number, count);
    // Each run of digits is taken whole, and whether the text stays digits
    // alone is noted as it is made: both are read for every integer.
    bool digits_alone = true;
    auto take_run = [&](std::size_t from) {
        std::size_t end = from;
        while (end < bytes.size() && IsDigitChar(bytes[end])) ++end;
        number.append(reinterpret_cast<const char*>(bytes.data()) + from, end - from);
        return end;
    };
    auto take_digits = [&](std::size_t& counted) {
        const std::size_t from = at;
        at = take_run(from);
        counted += at - from;
    };
    take_digits(count);
    if (at < bytes.size() && bytes[at] == '.') {
        digits_alone = false;
        number.push_back('.');
        ++at;
        take_digits(count);
    }
    // A sign or a point alone has no digit. Digits on both sides of the point count together, so
    // "12.50" counts four.
    if (count == 0) return KV_E_INVALID_CHARACTER_FOR_TYPE;
    if (count > kMaxDigits) return KV_E_TOO_MANY_DIGITS;
    // An exponent only where a digit follows its letter and sign.
    std::size_t exponent = at;
    while (exponent < bytes.size() && IsWhiteSpaceChar(bytes[exponent])) ++exponent;
    if (exponent < bytes.size() && (bytes[exponent] == 'E' || bytes[exponent] == 'e')) {
        std::size_t digits = exponent + 1;
        while (digits < bytes.size() && IsWhiteSpaceChar(bytes[digits])) ++digits;
        const bool sign = digits < bytes.size() && (bytes[digits] == '+' || bytes[digits] == '-');
        const std::size_t first = sign ? digits + 1 : digits;
        // Otherwise `at` stays put and the letter belongs to the ignored rest: "5 EX" gives 5,
        // while "5 E 3" gives 5000.
        if (first < bytes.size() && IsDigitChar(bytes[first])) {
            if (DigitsValue(bytes.data() + first, bytes.data() + bytes.size()) > kMaxExponent) {
                return KV_E_EXPONENT_TOO_LARGE;
            }
            digits_alone = false;
            number.push_back('e');
            if (sign) number.push_back(static_cast<char>(bytes[digits]));
            at = take_run(first);
        }
    }
    // A well-formed number that no 32-bit parameter can hold (1E10, 1E400)
    // is out of range, as a value past the parameter's own range is.
    if (count <= 10 && digits_alone) {
        // Digits alone, the common case: their value, without a conversion
        // through floating point.
        std::int64_t whole = 0;
        // At most ten digits keep `whole` below 10^10, well inside 64 bits. The loop steps over
        // the sign, which is applied before the range test so that -2147483648 passes while
        // 2147483648 does not.
        for (char c : number)
            if (c >= '0' && c <= '9') whole = whole * 10 + (c - '0');
        if (number[0] == '-') whole = -whole;
        if (whole < -2147483648LL || whole > 2147483647LL) return KV_E_PARAMETER_OUT_OF_RANGE;
        return SetLong(out, static_cast<LONG>(whole));
    }
    const double value = std::round(std::strtod(number.c_str(), nullptr));
    // Rounding comes before the range test, so 2147483647.4 still fits. An infinity, which strtod
    // makes of 1E400, fails the test as well.
    if (!(value >= -2147483648.0 && value <= 2147483647.0)) return KV_E_PARAMETER_OUT_OF_RANGE;
    return SetLong(out, static_cast<LONG>(value));
}

}  // namespace

void CKvParser::ParseParameters(CKvQueuedMessage& unit, CKvCommandMap* map, CKvCommandDef* definition,
                                CKvParsedCommand& command, LONG recipient) {
    if (const HRESULT hr = TryParseParameters(unit, map, definition, command, recipient); FAILED(hr))
        RaiseComError(hr);
}

HRESULT CKvParser::TryParseParameters(CKvQueuedMessage& unit, CKvCommandMap* map, CKvCommandDef* definition,
                                      CKvParsedCommand& command, LONG recipient) {
    const auto& params = definition->GetParams();
    const std::size_t elements = static_cast<std::size_t>(unit.GetDataElementCount());
    if (elements > params.size()) return KV_E_PARAMETER_NOT_ALLOWED;
    const bool query = command.IsQuery();
    if (query) {
        for (std::size_t i = 0; i < elements; ++i) {
            // Types 4 to 7 are let through for now, since their element may be a word that
            // FindDToken knows; the loop below refuses it if it is not. A query refused here has
            // had no argument added yet.
            if (!params[i]->present_on_query && !IsDataType(params[i]->type4882, {4, 5, 6, 7})) {
                return KV_E_PARAMETER_NOT_ALLOWED;
            }
        }
    }
    // The suffix arguments must come before the data arguments, and from here on a refusal leaves
    // `command` partly filled.
    AddSuffixParameters(unit, command);

    unit.ResetDataPosition();
    for (const auto& owned : params) {
        const CKvParamDef& param = *owned;
        const CKvDataElement* element = unit.NextDataElement();
        SHORT dispatch_token = -1;
        // For types 0, 12 and 13 no dispatch token is looked up, so their element goes to its own
        // parser even if it spells such a word.
        if (element != nullptr && !IsDataType(param.type4882, {0, 12, 13}) && m_pCTokensTable) {
            dispatch_token = m_pCTokensTable->FindDToken(TextOf(element->bytes));
        }
        // On a query, a parameter not marked present_on_query may be left out even if it is not
        // optional; an element given for it has to be a dispatch token.
        if (query && !param.present_on_query && dispatch_token == -1) {
            if (element == nullptr) continue;
            return KV_E_PARAMETER_NOT_ALLOWED;
        }
        if (element == nullptr && !param.opt) return KV_E_MISSING_PARAMETER;
        // Sets what Absent(), Bytes() and the parsers read, so it must be done anew for each
        // parameter. The pointers are borrowed: no parser may run once the unit, definition or
        // command is gone.
        m_context = Context{element, &param, map, &command, recipient};
        CComVariant value;
        if (dispatch_token != -1) {
            // A dispatch token takes the place of a value: it sets the command's dispatch id, its
            // number goes in as VT_I4 whatever the parameter's variant_type, and the type's parser
            // is not run.
            command.SetDispId(query ? param.disp_query : param.disp_cmd);
            SetLong(&value, dispatch_token);
            command.AddArgument(std::move(static_cast<VARIANT&>(value)), VT_I4);
            continue;
        }
        // type4882 indexes the table directly, hence the bounds test; a type outside 0 to 14 ends
        // the same way as an empty slot.
        const Parser parser =
            param.type4882 >= 0 && param.type4882 < kDataTypeCount ? m_parsers[param.type4882] : nullptr;
        // A command tree that names a data type without a parser.
        if (parser == nullptr) return KV_E_DATA_TYPE;
        if (const HRESULT parsed = (this->*parser)(&value); FAILED(parsed)) return parsed;
        command.AddArgument(std::move(static_cast<VARIANT&>(value)), param.variant_type);
    }
    return S_OK;
}

void CKvParser::AddSuffixParameters(CKvQueuedMessage& unit, CKvParsedCommand& command) {
    const std::span<const LONG> suffixes = command.GetSuffixes();
    // Levels start at 0, so header level 2 covers three suffixes; the size bound serves a command
    // with fewer, or none. Zeros are skipped, not passed on: suffixes 1, 0, 3 give just the two
    // arguments 1 and 3.
    const std::size_t levels = std::min<std::size_t>(std::size_t{unit.GetHeaderLevel()} + 1, suffixes.size());
    for (std::size_t level = 0; level < levels; ++level) {
        if (suffixes[level] == 0) continue;
        CComVariant value;
        SetLong(&value, suffixes[level]);
        command.AddArgument(value, VT_I4);
    }
}

// The value of the token that fills the element from `from` on; its group
// must be one the parameter accepts.
HRESULT CKvParser::ValueToken(std::size_t from, WORD& value) const {
    // Two refusals are kept apart: a byte that cannot belong to a word, as in "ON1", gives
    // KV_E_DATA_TYPE, and a word that is not among the accepted ones gives
    // KV_E_INVALID_CHARACTER_DATA, also when there is no token table.
    const std::vector<BYTE>& bytes = Bytes();
    for (std::size_t i = from; i < bytes.size(); ++i) {
        if (!IsAlphaOrUnderscoreChar(bytes[i])) return KV_E_DATA_TYPE;
    }
    const std::vector<LONG>& accepted = m_context.param->value_tokens;
    const SHORT id = m_pCTokensTable ? m_pCTokensTable->FindVToken(TextOf(bytes), accepted, value) : SHORT{-1};
    return id == -1 ? KV_E_INVALID_CHARACTER_DATA : S_OK;
}

HRESULT CKvParser::ParseBoolean(VARIANT* out) {
    if (Absent()) {
        if (!m_context.param->opt) return KV_E_MISSING_PARAMETER;
        return SetBool(out, m_context.param->def_value != 0.0);
    }
    // This leans on the order of the DE_ constants: the indefinite block type and each type
    // numbered above it are refused.
    if (ElementType() >= DE_INDEFINITE_BLOCK) return KV_E_DATA_TYPE;
    const std::vector<BYTE>& bytes = Bytes();
    // The first byte chooses between number and word; a signed "+1" is neither and is refused. A
    // non-zero number is true, and DigitsValue's cap cannot turn a long one into 0.
    if (IsDigitChar(bytes[0])) {
        if (!std::all_of(bytes.begin(), bytes.end(), IsDigitChar)) return KV_E_INVALID_CHARACTER_FOR_TYPE;
        return SetBool(out, DigitsValue(bytes.data(), bytes.data() + bytes.size()) != 0);
    }
    if (!IsAlphaOrUnderscoreChar(bytes[0])) return KV_E_INVALID_CHARACTER_FOR_TYPE;
    WORD value = 0;
    const HRESULT found = ValueToken(0, value);
    return FAILED(found) ? found : SetBool(out, value != 0);
}

HRESULT CKvParser::ParseShort(VARIANT* out) {
    if (Absent()) {
        if (!m_context.param->opt) return KV_E_MISSING_PARAMETER;
        return SetShort(out, static_cast<SHORT>(TruncateToLong(m_context.param->def_value)));
    }
    if (ElementType() >= DE_INDEFINITE_BLOCK) return KV_E_DATA_TYPE;
    const std::vector<BYTE>& bytes = Bytes();
    if (IsDigitChar(bytes[0])) {
        if (!std::all_of(bytes.begin(), bytes.end(), IsDigitChar)) return KV_E_INVALID_CHARACTER_FOR_TYPE;
        const LONG value = DigitsValue(bytes.data(), bytes.data() + bytes.size());
        // The low 16 bits are kept as they are, so 65535 is stored as -1 and 70000 as 4464.
        return SetShort(out, static_cast<SHORT>(static_cast<WORD>(value & 0xFFFF)));
    }
    if (!IsAlphaOrUnderscoreChar(bytes[0])) return KV_E_INVALID_CHARACTER_FOR_TYPE;
    WORD value = 0;
    const HRESULT found = ValueToken(0, value);
    return FAILED(found) ? found : SetShort(out, static_cast<SHORT>(value));
}

HRESULT CKvParser::ParseInteger(VARIANT* out) {
    if (Absent()) {
        if (!m_context.param->opt) return KV_E_MISSING_PARAMETER;
        return SetLong(out, TruncateToLong(m_context.param->def_value));
    }
    if (ElementType() >= DE_INDEFINITE_BLOCK) return KV_E_DATA_TYPE;
    // "#H", "#Q" and "#B" numbers are read by their base.
    if (IsDataType(ElementType(), {DE_HEX, DE_OCTAL, DE_BINARY})) return ParseNonDecimal(out);
    const std::vector<BYTE>& bytes = Bytes();
    // A digit, sign or point in front means a number, a letter or underscore a word. A word's
    // value widens without sign, so 65535 stays 65535 here, where ParseShort stores -1.
    if (!IsDigitChar(bytes[0]) && bytes[0] != '+' && bytes[0] != '-' && bytes[0] != '.') {
        if (!IsAlphaOrUnderscoreChar(bytes[0])) return KV_E_INVALID_CHARACTER_DATA;
        WORD value = 0;
        const HRESULT found = ValueToken(0, value);
        return FAILED(found) ? found : SetLong(out, value);
    }
    return IntegerValue(bytes, out);
}

HRESULT CKvParser::ParseDecimal(VARIANT* out) { return ParseNumber(out, false); }

HRESULT CKvParser::ParseDecimalWithExponent(VARIANT* out) { return ParseNumber(out, true); }

// The unit of a number written without one: the parameter's, or the one a
// local property of the command map holds.
LONG CKvParser::DefaultUnit() const {
    const CKvParamDef& param = *m_context.param;
    // An id of 0 selects the parameter's own unit. Otherwise the property is read on each call,
    // and failures are raised, not returned.
    if (param.id_local_prop_def_unit == 0) return param.unit_invoke;
    if (m_context.map == nullptr) RaiseComError(KV_E_LOCAL_PROPERTY_NOT_FOUND, param.id_local_prop_def_unit);
    CComVariant value;
    m_context.map->GetLocalProperties().GetValue(&value, param.id_local_prop_def_unit);
    if (value.vt != VT_I4) {
        const HRESULT result = value.ChangeType(VT_I4);
        if (FAILED(result)) RaiseComError(result);
    }
    return value.lVal;
}

// The converter's id of a unit suffix.
LONG CKvParser::UnitIdOf(const std::string& suffix) const {
    // The converter may be null after construction. This and a converter failure are raised, so
    // they pass through TryParseParameters as exceptions.
    if (!m_pUnitConverter) RaiseComError(E_POINTER);
    CComBSTR text(ConverterUnitName(std::string_view(suffix)));
    LONG id = 0;
    const HRESULT result = m_pUnitConverter->GetUnitId(text, &id);
    if (FAILED(result)) _com_issue_errorex(result, m_pUnitConverter, IUnitConverter::iid);
    return id;
}

HRESULT CKvParser::ParseNumber(VARIANT* out, bool exponent) {
    const CKvParamDef& param = *m_context.param;
    if (Absent()) {
        if (!m_context.param->opt) return KV_E_MISSING_PARAMETER;
        return SetDouble(out, param.def_value);
    }
    if (ElementType() >= DE_INDEFINITE_BLOCK) return KV_E_DATA_TYPE;
    if (exponent && IsDataType(ElementType(), {DE_HEX, DE_OCTAL, DE_BINARY})) return ParseNonDecimal(out);

    // Fetched before the text is read, so a failure to get the default unit is raised even if the
    // number carries its own.
    LONG unit = DefaultUnit();
    const std::vector<BYTE>& bytes = Bytes();
    std::string number;
    std::string suffix;
    std::size_t at = 0;
    if (bytes[0] == '+' || bytes[0] == '-') number.push_back(static_cast<char>(bytes[at++]));
    std::size_t mantissa = 0;
    at = SkipLeadingZeros(bytes, at, number, mantissa);
    bool point = false;
    bool exponent_seen = false;
    // One pass sorts the bytes into `number` and `suffix`, dropping blanks wherever they stand:
    // "1.5 kV" gives "1.5" and "kV". With `exponent`, E, e and signs go to the number, so "2E3V"
    // gives "2E3" and "V"; without it, E goes to the suffix and a sign past the first byte is
    // refused.
    for (; at < bytes.size(); ++at) {
        const BYTE b = bytes[at];
        if (IsDigitChar(b)) {
            if (!suffix.empty()) return KV_E_INVALID_CHARACTER_FOR_TYPE;
            number.push_back(static_cast<char>(b));
            if (!exponent_seen) ++mantissa;
        } else if (b == '.') {
            if (point || exponent_seen) return KV_E_INVALID_CHARACTER_FOR_TYPE;
            point = true;
            number.push_back('.');
        } else if (IsWhiteSpaceChar(b)) {
        } else if (exponent && IsNumberChar(b)) {
            exponent_seen = true;
            number.push_back(static_cast<char>(b));
        } else if (IsLetterChar(b) || (exponent && b == '/')) {
            suffix.push_back(static_cast<char>(b));
        } else {
            return KV_E_INVALID_CHARACTER_FOR_TYPE;
        }
    }
    if (mantissa == 0) return KV_E_NUMERIC_DATA;
    if (mantissa > kMaxDigits) return KV_E_TOO_MANY_DIGITS;

    float multiplier = -1.0f;
    // For these two pairs of default unit and letter the suffix skips the multiplier lookup and
    // goes to the converter as a unit name. Other suffixes are tried as a multiplier first, and
    // clearing a matched one keeps the default unit in force.
    const bool base_unit_name = (unit == 0 && (suffix == "m" || suffix == "M")) ||
                                (unit == 30000 && (suffix == "a" || suffix == "A"));
    if (!suffix.empty() && !base_unit_name && m_pCTokensTable) {
        multiplier = m_pCTokensTable->FindSFToken(suffix);
        if (multiplier > -1.0f) suffix.clear();
    }
    if (!suffix.empty()) unit = UnitIdOf(suffix);

    if (exponent) {
        // The exponent's magnitude is checked before the number is read.
        const std::size_t e = number.find_first_of("Ee");
        if (e != std::string::npos) {
            std::size_t digits = e + 1;
            if (digits < number.size() && (number[digits] == '+' || number[digits] == '-')) ++digits;
            const auto* text = reinterpret_cast<const BYTE*>(number.data());
            if (DigitsValue(text + digits, text + number.size()) > kMaxExponent) return KV_E_EXPONENT_TOO_LARGE;
        }
    }
    double value = std::strtod(number.c_str(), nullptr);
    // An exponent within the limit can still be too big for a double: 1E400 passes the check
    // above, becomes infinite and is refused here.
    if (!std::isfinite(value)) return KV_E_NUMERIC_DATA;
    param.ConvertToDefinedUnit(m_pUnitConverter, unit, value);
    if (multiplier > -1.0f) {
        // The multiplier scales the converted value, not the written one; the two differ when the
        // conversion is more than a factor. The product can overflow again, hence the second test.
        value *= multiplier;
        if (!std::isfinite(value)) return KV_E_NUMERIC_DATA;
    }
    return SetDouble(out, value);
}

HRESULT CKvParser::ParseNonDecimal(VARIANT* out) {
    if (Absent()) {
        if (!m_context.param->opt) return KV_E_MISSING_PARAMETER;
        return SetDouble(out, m_context.param->def_value);
    }
    struct Base {
        LONG type;
        unsigned radix;
        bool (*is_digit)(BYTE);
        std::size_t max_digits;  // binary: every digit counts; otherwise the value must fit 32 bits
    };
    static constexpr Base kBases[] = {
        {DE_HEX, 16, IsHexDigitChar, 0},
        {DE_OCTAL, 8, IsOctalDigitChar, 0},
        {DE_BINARY, 2, IsBinaryDigitChar, 32},
    };
    const Base* base = nullptr;
    for (const Base& candidate : kBases) {
        if (candidate.type == ElementType()) base = &candidate;
    }
    if (base == nullptr) return KV_E_INVALID_CHARACTER_FOR_TYPE;
    const std::vector<BYTE>& bytes = Bytes();
    // Not a digit of its base: the value stays empty.
    if (!base->is_digit(bytes[0])) {
        VariantInit(out);
        return S_OK;
    }
    if (!std::all_of(bytes.begin(), bytes.end(), base->is_digit)) return KV_E_INVALID_CHARACTER_FOR_TYPE;
    // A limit of 0 lets hex and octal carry extra leading zeros, so "0000000001F" is read as 31;
    // binary refuses a 33rd digit even if it is a zero.
    if (base->max_digits != 0 && bytes.size() > base->max_digits) return KV_E_TOO_MANY_DIGITS;
    std::uint64_t value = 0;
    for (BYTE b : bytes) {
        // Setting bit 0x20 turns an upper case letter into lower case, so 'F' and 'f' both give
        // 15. The test in each pass keeps `value` below 2^32 before the next multiplication, so 64
        // bits cannot overflow.
        const unsigned digit = IsDigitChar(b) ? b - '0' : (b | 0x20) - 'a' + 10;
        value = value * base->radix + digit;
        // More than 32 bits would be cut without a word: out of range.
        if (value > 0xFFFFFFFFu) return KV_E_PARAMETER_OUT_OF_RANGE;
    }
    // The bit pattern is kept, not the amount: FFFFFFFF comes out as -1.
    return SetLong(out, static_cast<LONG>(static_cast<ULONG>(value)));
}

HRESULT CKvParser::ParseCharacterData(VARIANT* out) {
    if (Absent()) {
        if (!m_context.param->opt) return KV_E_MISSING_PARAMETER;
        return SetEmptyText(out);
    }
    const std::vector<BYTE>& bytes = Bytes();
    if (!std::all_of(bytes.begin(), bytes.end(), IsIdentifierChar)) return KV_E_INVALID_CHARACTER_DATA;
    return ParseString(out);
}

HRESULT CKvParser::ParseString(VARIANT* out) {
    if (Absent()) {
        if (!m_context.param->opt) return KV_E_MISSING_PARAMETER;
        return SetEmptyText(out);
    }
    const std::vector<BYTE>& bytes = Bytes();
    const std::vector<LONG>& accepted = m_context.param->value_tokens;
    // The token list decides the result's type: without one the text goes out as a BSTR, with one
    // the element must match a listed word, whose value goes out as VT_I4.
    if (accepted.empty()) return SetText(out, bytes.data(), bytes.size());
    WORD value = 0;
    const SHORT id = m_pCTokensTable ? m_pCTokensTable->FindVToken(TextOf(bytes), accepted, value) : SHORT{-1};
    if (id == -1) return KV_E_INVALID_CHARACTER_DATA;
    return SetLong(out, value);
}

HRESULT CKvParser::ParseText(VARIANT* out) {
    // `opt` is not looked at here: an element with no bytes gives an empty text even for a
    // required parameter. One missing altogether has already been refused by TryParseParameters.
    if (Absent()) return SetEmptyText(out);
    return SetText(out, Bytes().data(), Bytes().size());
}

HRESULT CKvParser::ParseExpression(VARIANT* out) {
    if (Absent()) {
        if (!m_context.param->opt) return KV_E_MISSING_PARAMETER;
        return SetEmptyText(out);
    }
    std::vector<BYTE> text;
    for (BYTE b : Bytes()) {
        // Parentheses must be dropped before the test, since IsExpressionChar refuses them. They
        // go at every depth and need not balance: "(1,(2:3))" becomes "1,2:3".
        if (b == '(' || b == ')') continue;
        if (!IsExpressionChar(b)) return KV_E_INVALID_EXPRESSION;
        text.push_back(b);
    }
    return SetText(out, text.data(), text.size());
}

HRESULT CKvParser::ParseBlock(VARIANT* out) {
    if (Absent()) {
        if (!m_context.param->opt) return KV_E_MISSING_PARAMETER;
        return SetEmptyText(out);
    }
    const std::vector<BYTE>& bytes = Bytes();
    SAFEARRAY* array = quor::com::safe_array_of(VT_UI1, bytes.data(), static_cast<ULONG>(bytes.size()));
    if (array == nullptr) return E_OUTOFMEMORY;
    // `out` is written only once the array exists. After that the VARIANT owns the array, and
    // clearing the VARIANT frees it.
    VariantInit(out);
    // The type the executive has always given a block.
    out->vt = VT_ARRAY | VT_I1;
    out->parray = array;
    return S_OK;
}

}  // namespace quor::remote
