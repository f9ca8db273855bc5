/*
 * Builds message texts in three steps: format fetches the template from the caller's string or
 * from a table, Expander walks it once to fill inserts and escapes, and deliver copies the result
 * into the caller's buffer or a new one. All work between input and delivery is in UTF-16, so the
 * A form differs only in how it reads strings and in a last conversion to UTF-8. A failure travels
 * up as false or an empty optional with the last error already set, except from argument_array,
 * whose callers set it themselves.
 */
#include "platform/com/format_message.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/com/bstr.h"
#include "platform/com/module.h"

namespace {

// A fifth digit makes parse_number report failure, so an accepted width or precision is at most
// 9999.
constexpr int kMaxFieldDigits = 4;

// How the text of a string insert is read from its argument.
enum class Strings { utf16, utf8 };

// A width or precision of -1 means not given, which keeps an explicit precision of 0 distinct. The
// defaults describe a plain string insert and are used as they stand when an insert has no
// conversion.
struct Spec {
    std::string flags;
    int width = -1;
    int precision = -1;
    bool wide_integer = false;  // 64-bit
    bool short_integer = false;
    char conversion = 's';
};

// Consumes the digits at the front of `text`. `ok` is only ever cleared here, so one flag collects
// the outcome for both width and precision. Without digits the value is 0: "!.s!" means a
// precision of 0.
int parse_number(std::u16string_view& text, bool& ok) {
    int value = 0, digits = 0;
    while (!text.empty() && text.front() >= u'0' && text.front() <= u'9') {
        if (++digits > kMaxFieldDigits) ok = false;
        value = value * 10 + (text.front() - u'0');
        text.remove_prefix(1);
    }
    return value;
}

bool starts_with(std::u16string_view text, std::u16string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// Reads "<flags><width>.<precision><size><conversion>" (the part between the
// '!'s); false for anything this formatter does not know.
bool parse_spec(std::u16string_view text, Spec& spec) {
    // Leading zeros are taken as flags before the width is read: "08x" gives the flag "0", width 8
    // and conversion x.
    while (!text.empty() && std::u16string_view(u"-+0 #").find(text.front()) != std::u16string_view::npos) {
        spec.flags.push_back(static_cast<char>(text.front()));
        text.remove_prefix(1);
    }
    bool ok = true;
    if (!text.empty() && text.front() >= u'0' && text.front() <= u'9') spec.width = parse_number(text, ok);
    if (!text.empty() && text.front() == u'.') {
        text.remove_prefix(1);
        spec.precision = parse_number(text, ok);
    }
    // The longer sizes must be tried before the single l: taking only one l from "lld" would leave
    // "ld", which the one-character check below refuses.
    if (starts_with(text, u"I64") || starts_with(text, u"ll")) {
        spec.wide_integer = true;
        text.remove_prefix(text.front() == u'I' ? 3 : 2);
    } else if (starts_with(text, u"I32")) {
        text.remove_prefix(3);
    } else if (!text.empty() && (text.front() == u'l' || text.front() == u'h')) {
        spec.short_integer = text.front() == u'h';
        text.remove_prefix(1);
    }
    // Exactly one known conversion character must remain, so trailing text is refused and print
    // only gets formats built from known flags, numbers and conversions.
    if (text.size() != 1 || std::u16string_view(u"diuxXocsS").find(text.front()) == std::u16string_view::npos)
        return false;
    spec.conversion = static_cast<char>(text.front());
    return ok;
}

// Formats twice: the first call only measures, the second writes. The extra character is for the
// zero snprintf appends, and it is dropped from the result. A length of 0 is legitimate, as for
// the value 0 with precision 0.
template <class Value>
std::u16string print(const std::string& format, Value value) {
    const int length = std::snprintf(nullptr, 0, format.c_str(), value);
    if (length <= 0) return {};
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    std::snprintf(text.data(), text.size(), format.c_str(), value);
    return {text.begin(), text.end() - 1};
}

// Rebuilds a printf format and passes a value whose type matches it, as a variadic call requires.
// The argument 0xFFFFFFFF prints as -1 with d, but as 4294967295 with I64d.
std::u16string format_integer(const Spec& spec, DWORD_PTR argument) {
    std::string format = "%" + spec.flags;
    if (spec.width >= 0) format += std::to_string(spec.width);
    if (spec.precision >= 0) format += "." + std::to_string(spec.precision);
    const bool is_signed = spec.conversion == 'd' || spec.conversion == 'i';
    if (spec.wide_integer) {
        format += std::string("ll") + spec.conversion;
        return is_signed ? print(format, static_cast<long long>(argument))
                         : print(format, static_cast<unsigned long long>(argument));
    }
    format += spec.conversion;
    // The original arguments were 32-bit: only the low half counts.
    const auto low = static_cast<std::uint32_t>(argument);
    // The value is cut to 16 bits here, so the format needs no h. The argument 0x18000 becomes
    // 0x8000, which prints as -32768 with hd and as 32768 with hu.
    if (spec.short_integer)
        return is_signed ? print(format, static_cast<int>(static_cast<std::int16_t>(low)))
                         : print(format, static_cast<unsigned>(static_cast<std::uint16_t>(low)));
    return is_signed ? print(format, static_cast<int>(low)) : print(format, static_cast<unsigned>(low));
}

// The argument must be a zero-terminated string even when the insert has a precision, because the
// cut happens only after the whole string has been read.
std::u16string string_argument(DWORD_PTR argument, bool utf8) {
    if (!argument) return u"(null)";
    if (utf8) return quor::com::to_utf16(reinterpret_cast<const char*>(argument));
    return reinterpret_cast<const char16_t*>(argument);
}

std::u16string format_insert(const Spec& spec, DWORD_PTR argument, Strings strings) {
    std::u16string text;
    switch (spec.conversion) {
        case 'c':
            text.assign(1, static_cast<char16_t>(argument));
            break;
        case 's':
        case 'S': {
            // The lower-case s follows the form of the call and S takes the opposite: s is UTF-8
            // in the A form, S is UTF-8 in the W form.
            const bool utf8 = (spec.conversion == 's') == (strings == Strings::utf8);
            text = string_argument(argument, utf8);
            // Precision counts UTF-16 units of the converted text, not bytes of a UTF-8 argument.
            if (spec.precision >= 0 && text.size() > static_cast<std::size_t>(spec.precision))
                text.resize(static_cast<std::size_t>(spec.precision));
            break;
        }
        // Integers return early because snprintf has already applied their width.
        default:
            return format_integer(spec, argument);
    }
    // Padding follows the precision cut: "!5.2s!" with "abcd" gives three spaces and "ab". The
    // flag '-' moves the spaces to the end.
    if (spec.width > 0 && text.size() < static_cast<std::size_t>(spec.width)) {
        const std::size_t pad = static_cast<std::size_t>(spec.width) - text.size();
        if (spec.flags.find('-') != std::string::npos)
            text.append(pad, u' ');
        else
            text.insert(0, pad, u' ');
    }
    return text;
}

// Carries the settings of one formatting call. The argument array is borrowed and has no known
// length, so it must have an entry for the highest insert number in the text.
class Expander {
public:
    Expander(DWORD flags, const DWORD_PTR* arguments, Strings strings)
        : ignore_inserts_(flags & FORMAT_MESSAGE_IGNORE_INSERTS),
          join_lines_((flags & FORMAT_MESSAGE_MAX_WIDTH_MASK) != 0),
          arguments_(arguments),
          strings_(strings) {}

    // False with the last error set when an insert cannot be filled.
    bool expand(std::u16string_view text, std::u16string& out) {
        // Each pass consumes at least one character, so the loop ends. insert removes what it
        // reads itself, hence the continue.
        while (!text.empty()) {
            const char16_t c = text.front();
            if (c == u'%') {
                text.remove_prefix(1);
                if (text.empty()) {
                    out.push_back(u'%');
                    break;
                }
                const char16_t next = text.front();
                // Stops at once and drops the rest, including the line end table_text appended:
                // "Name: %0" plus "\r\n" gives "Name: ".
                if (next == u'0') return true;
                if (next >= u'1' && next <= u'9') {
                    if (!insert(text, out)) return false;
                    continue;
                }
                escape(next, out);
                text.remove_prefix(1);
            } else if (c == u'\r' || c == u'\n') {
                // "\r\n" counts as one line end, so joining turns "a\r\nb" into "a b" with a
                // single space.
                const bool pair = c == u'\r' && text.size() > 1 && text[1] == u'\n';
                if (join_lines_)
                    out.push_back(u' ');
                else
                    out.append(text.substr(0, pair ? 2 : 1));
                text.remove_prefix(pair ? 2 : 1);
            } else {
                out.push_back(c);
                text.remove_prefix(1);
            }
        }
        return true;
    }

private:
    static void escape(char16_t c, std::u16string& out) {
        switch (c) {
            case u'n': out.append(u"\r\n"); break;
            case u'r': out.push_back(u'\r'); break;
            case u't': out.push_back(u'\t'); break;
            default: out.push_back(c); break;  // "%%", "% ", "%.", "%!" and the rest
        }
    }

    // `text` starts at the insert's first digit: one or two digits, then an
    // optional "!conversion!".
    bool insert(std::u16string_view& text, std::u16string& out) {
        // Kept so that the insert can be copied back exactly as written.
        const std::u16string_view start = text;
        std::size_t number = static_cast<std::size_t>(text.front() - u'0');
        text.remove_prefix(1);
        // At most two digits belong to the number: "%123" is insert 12 followed by the character
        // 3.
        if (!text.empty() && text.front() >= u'0' && text.front() <= u'9') {
            number = number * 10 + static_cast<std::size_t>(text.front() - u'0');
            text.remove_prefix(1);
        }
        std::u16string_view conversion;
        if (!text.empty() && text.front() == u'!') {
            const std::size_t end = text.find(u'!', 1);
            // An unclosed '!' fails even when inserts are ignored, because the end of the insert
            // must be known first.
            if (end == std::u16string_view::npos) return fail();
            conversion = text.substr(1, end - 1);
            text.remove_prefix(end + 1);
        }
        if (ignore_inserts_) {
            out.push_back(u'%');
            // The size difference is what was consumed: for "2!08x! left" it is 11 - 5 = 6, which
            // copies "2!08x!". The conversion is not parsed, so an unknown one is copied as well.
            out.append(start.substr(0, start.size() - text.size()));
            return true;
        }
        Spec spec;
        // Missing arguments matter only once an insert is reached; a text without inserts expands
        // with a null array.
        if (!arguments_ || (!conversion.empty() && !parse_spec(conversion, spec))) return fail();
        // Insert numbers start at 1 and the array at 0. The number cannot be 0, since expand
        // handles "%0" before calling here.
        out += format_insert(spec, arguments_[number - 1], strings_);
        return true;
    }

    static bool fail() {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }

    bool ignore_inserts_;
    bool join_lines_;
    const DWORD_PTR* arguments_;
    Strings strings_;
};

// The message text of `message_id` from the tables `flags` name, with the
// line end a table text carries.
std::optional<std::u16string> table_text(DWORD flags, LPCVOID source, DWORD message_id) {
    // Stands when `flags` name no source at all.
    DWORD error = ERROR_INVALID_PARAMETER;
    std::u16string text;
    if (flags & FORMAT_MESSAGE_FROM_HMODULE) {
        HMODULE module = static_cast<HMODULE>(const_cast<void*>(source));
        error = quor::com::detail::find_module_message(module, message_id, text);
        // A failed module search falls through to the system table if that is requested too.
        // Should both miss, the error set below replaces the module's.
        if (error == ERROR_SUCCESS) return text + u"\r\n";
    }
    if (flags & FORMAT_MESSAGE_FROM_SYSTEM) {
        if (const char16_t* system = quor::com::detail::system_message(message_id))
            return std::u16string(system) + u"\r\n";
        error = ERROR_MR_MID_NOT_FOUND;
    }
    SetLastError(error);
    return std::nullopt;
}

std::optional<std::u16string> format(DWORD flags, LPCVOID source, DWORD message_id, const DWORD_PTR* arguments,
                                     Strings strings) {
    std::optional<std::u16string> text;
    // The string source takes precedence over the table flags, and no line end is added to it.
    if (flags & FORMAT_MESSAGE_FROM_STRING) {
        if (!source) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return std::nullopt;
        }
        text = strings == Strings::utf8 ? quor::com::to_utf16(static_cast<const char*>(source))
                                        : std::u16string(static_cast<const char16_t*>(source));
    } else {
        text = table_text(flags, source, message_id);
    }
    if (!text) return std::nullopt;
    std::u16string out;
    if (!Expander(flags, arguments, strings).expand(*text, out)) return std::nullopt;
    return out;
}

// The argument array, or null; false when arguments come in the va_list form.
bool argument_array(DWORD flags, va_list* arguments, const DWORD_PTR*& array) {
    array = nullptr;
    if (!arguments) return true;
    // Without the array flag, arguments are accepted only if inserts are ignored. The array then
    // stays null, which insert never reads in that mode.
    if (!(flags & FORMAT_MESSAGE_ARGUMENT_ARRAY)) return (flags & FORMAT_MESSAGE_IGNORE_INSERTS) != 0;
    array = reinterpret_cast<const DWORD_PTR*>(arguments);
    return true;
}

template <class Char>
DWORD deliver(std::basic_string_view<Char> text, DWORD flags, Char* buffer, DWORD size) {
    // Checked for both modes, since the allocating mode stores its result through `buffer` as
    // well.
    if (!buffer) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (flags & FORMAT_MESSAGE_ALLOCATE_BUFFER) {
        // Here `size` is a minimum: a text of 5 gets 6 units for size 0 and 100 for size 100.
        // calloc's zeros supply the terminator.
        const std::size_t units = std::max<std::size_t>(size, text.size() + 1);
        auto* memory = static_cast<Char*>(std::calloc(units, sizeof(Char)));
        if (!memory) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return 0;
        }
        std::copy(text.begin(), text.end(), memory);
        *reinterpret_cast<Char**>(buffer) = memory;
    } else {
        // Equality fails too, because the zero needs a place: 5 characters need a size of 6.
        // Nothing is written on failure.
        if (text.size() >= size) {
            SetLastError(ERROR_INSUFFICIENT_BUFFER);
            return 0;
        }
        std::copy(text.begin(), text.end(), buffer);
        buffer[text.size()] = Char{};
    }
    // An empty text also returns 0, without an error being set here.
    return static_cast<DWORD>(text.size());
}

}  // namespace

// Must stay paired with the calloc in deliver.
HLOCAL LocalFree(HLOCAL memory) {
    std::free(memory);
    return nullptr;
}

DWORD FormatMessageW(DWORD flags, LPCVOID source, DWORD message_id, DWORD, LPWSTR buffer, DWORD size,
                     va_list* arguments) {
    const DWORD_PTR* array;
    if (!argument_array(flags, arguments, array)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const auto text = format(flags, source, message_id, array, Strings::utf16);
    if (!text) return 0;
    // The character type is spelled out because a string argument does not deduce the view's
    // template parameter.
    return deliver<char16_t>(*text, flags, buffer, size);
}

DWORD FormatMessageA(DWORD flags, LPCVOID source, DWORD message_id, DWORD, LPSTR buffer, DWORD size,
                     va_list* arguments) {
    const DWORD_PTR* array;
    if (!argument_array(flags, arguments, array)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const auto text = format(flags, source, message_id, array, Strings::utf8);
    if (!text) return 0;
    // Size and returned length count UTF-8 bytes here, so a two-byte character takes two places.
    return deliver<char>(quor::com::to_utf8(*text), flags, buffer, size);
}

namespace quor::com {

std::optional<std::u16string> format_message(DWORD flags, LPCVOID source, DWORD message_id,
                                             const DWORD_PTR* arguments) {
    return format(flags, source, message_id, arguments, Strings::utf16);
}

// Inserts are ignored because there are no arguments to fill them; otherwise a system text
// containing "%1" would fail.
std::optional<std::u16string> system_message_text(HRESULT code) {
    std::optional<std::u16string> text =
        format_message(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, static_cast<DWORD>(code));
    while (text && !text->empty() && (text->back() == u'\n' || text->back() == u'\r')) text->pop_back();
    return text;
}

}  // namespace quor::com
