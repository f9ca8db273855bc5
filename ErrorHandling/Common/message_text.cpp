/*
 * Produces the narrow texts of the library: printf-style strings, HRESULT messages, error-info
 * texts and the computer name. Message lookups meet in LookUp, which fetches wide text, converts
 * it with ToAnsi and cuts the line end. MessageWithInserts needs two lookups: the first fetches
 * the raw template, InsertsOf reads from it which arguments the caller must have passed,
 * InsertArguments collects them into an array, and the second lookup formats with that array.
 */
#include "ErrorHandling/Common/message_text.h"

#include <cstdio>
#include <deque>
#include <optional>
#include <vector>

#include "platform/com/bstr.h"
#include "platform/com/codepage.h"
#include "platform/com/format_message.h"
#include "platform/com/module.h"
#include "platform/win/system_info.h"

namespace QuorError {

void FormatString(std::string& out, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    FormatStringV(out, format, arguments);
    va_end(arguments);
}

// The first pass only counts, and works on a copy because vsnprintf uses up the list it reads. For
// a length of 5 the string gets 5 characters and the second pass may write 6 bytes, the last being
// the string's own terminator. `out` is replaced at the very end, so an argument may point into
// its old text. An empty result and a formatting error both leave it empty.
void FormatStringV(std::string& out, const char* format, va_list arguments) {
    if (!format) {
        out.clear();
        return;
    }
    va_list counting;
    va_copy(counting, arguments);
    const int length = std::vsnprintf(nullptr, 0, format, counting);
    va_end(counting);
    if (length <= 0) {
        out.clear();
        return;
    }
    std::string text(static_cast<std::size_t>(length), '\0');
    std::vsnprintf(text.data(), text.size() + 1, format, arguments);
    out = std::move(text);
}

// "abc\r\n" has its carriage return at index 3 of 5 and becomes "abc"; in "abc\n" that place holds
// 'c', so the text stays whole.
void CutLineEnd(std::string& text) {
    if (text.size() < 2) return;
    const std::size_t last_but_one = text.size() - 2;
    if (text[last_but_one] == '\r' || text[last_but_one] == '\n') text.resize(last_but_one);
}

std::string ToAnsi(const OLECHAR* text) {
    if (!text || !*text) return {};
    // A length of -1 makes the counts include the terminator: "abc" gives 4, and the final resize
    // brings the string back to 3. A size of 0 (failure) or 1 (terminator only) ends as empty
    // text.
    const int size = WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 1) return {};
    std::string out(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_ACP, 0, text, -1, out.data(), size, nullptr, nullptr);
    out.resize(static_cast<std::size_t>(size - 1));
    return out;
}

std::u16string FromAnsi(const std::string& text) {
    if (text.empty()) return {};
    // With an explicit length the returned size has no terminator in it, so nothing is trimmed
    // afterwards.
    const int length = static_cast<int>(text.size());
    const int size = MultiByteToWideChar(CP_ACP, 0, text.data(), length, nullptr, 0);
    if (size <= 0) return {};
    std::u16string out(static_cast<std::size_t>(size), u'\0');
    MultiByteToWideChar(CP_ACP, 0, text.data(), length, out.data(), size);
    return out;
}

namespace {

std::string LookUp(DWORD flags, LPCVOID source, HRESULT hr, const DWORD_PTR* arguments) {
    const auto text = quor::com::format_message(flags, source, static_cast<DWORD>(hr), arguments);
    if (!text) return {};
    std::string narrow = ToAnsi(text->c_str());
    CutLineEnd(narrow);
    return narrow;
}

// One insert of a message template: its number and the conversion between
// its '!'s ("s" when it has none).
struct Insert {
    int number;
    std::string conversion;
};

// Lists the inserts in text order, repeated numbers included: "%1!d! of %2" gives {1, "d"} and {2,
// "s"}. Numbers have one or two digits, and an opening '!' that is never closed ends the scan.
std::vector<Insert> InsertsOf(const std::u16string& text) {
    std::vector<Insert> inserts;
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != u'%') continue;
        char16_t next = text[i + 1];
        if (next < u'1' || next > u'9') {
            ++i;  // an escape such as "%%" or "%n"
            continue;
        }
        int number = next - u'0';
        i += 2;
        if (i < text.size() && text[i] >= u'0' && text[i] <= u'9') number = number * 10 + (text[i++] - u'0');
        std::string conversion = "s";
        if (i < text.size() && text[i] == u'!') {
            const std::size_t close = text.find(u'!', i + 1);
            if (close == std::u16string::npos) break;
            conversion.clear();
            for (std::size_t k = i + 1; k < close; ++k) conversion += static_cast<char>(text[k]);
            i = close;
        } else {
            // Steps back so that the loop's increment lands on the character right after the
            // number; otherwise the second insert of "%1%2" would be missed.
            --i;
        }
        inserts.push_back({number, conversion});
    }
    return inserts;
}

bool IsWide(const std::string& conversion) {
    // Narrow callers: "s" is a narrow string, "S" (or "ls", "ws") a wide one.
    return conversion.ends_with('S') || conversion.ends_with("ls") || conversion.ends_with("ws");
}
bool IsString(const std::string& conversion) { return conversion.ends_with('s') || conversion.ends_with('S'); }
bool Is64Bit(const std::string& conversion) {
    return conversion.find("ll") != std::string::npos || conversion.find("I64") != std::string::npos;
}

// The printf-style inserts of a narrow caller as the argument array that the
// wide FormatMessage reads: "s" takes const char16_t*, "S" UTF-8 there, so
// narrow strings are widened and wide ones narrowed to UTF-8. Arguments are
// read in the order of their insert numbers, each as its conversion says.
class InsertArguments {
public:
    // A va_list can only be read forwards, so arguments are fetched from 1 up to the highest
    // number, wherever they stand in the text. For "%3!d! %1" slot 0 is read as a string, slot 1
    // as a 32-bit value because no insert describes it, and slot 2 as "d". When a number occurs
    // twice, its first conversion decides. One argument read with the wrong type would shift those
    // after it.
    InsertArguments(const std::u16string& text, va_list* arguments) {
        const std::vector<Insert> inserts = InsertsOf(text);
        int highest = 0;
        for (const auto& insert : inserts) highest = std::max(highest, insert.number);
        values_.assign(static_cast<std::size_t>(highest), 0);
        for (int number = 1; number <= highest; ++number) {
            const Insert* insert = nullptr;
            for (const auto& candidate : inserts)
                if (candidate.number == number) {
                    insert = &candidate;
                    break;
                }
            values_[static_cast<std::size_t>(number - 1)] = Read(insert ? insert->conversion : "d", arguments);
        }
    }
    const DWORD_PTR* data() const { return values_.empty() ? nullptr : values_.data(); }

private:
    // The list comes by pointer so that each read carries on where the last one stopped.
    DWORD_PTR Read(const std::string& conversion, va_list* arguments) {
        if (IsString(conversion)) {
            if (IsWide(conversion)) {
                const auto* wide = va_arg(*arguments, const char16_t*);
                narrow_.push_back(quor::com::to_utf8(wide));
                return reinterpret_cast<DWORD_PTR>(narrow_.back().c_str());
            }
            const char* narrow = va_arg(*arguments, const char*);
            wide_.push_back(FromAnsi(narrow ? narrow : ""));
            return reinterpret_cast<DWORD_PTR>(wide_.back().c_str());
        }
        if (Is64Bit(conversion)) return static_cast<DWORD_PTR>(va_arg(*arguments, unsigned long long));
        // Read as unsigned, so a negative int keeps its 32-bit pattern and is not sign-extended.
        return static_cast<DWORD_PTR>(va_arg(*arguments, unsigned int));
    }

    // String slots point into the two deques below, so this object must outlive the formatting
    // call, and a copy would still point into the original.
    std::vector<DWORD_PTR> values_;
    std::deque<std::u16string> wide_;  // deques keep the texts in place as they grow
    std::deque<std::string> narrow_;
};

}  // namespace

std::string SystemMessage(HRESULT hr) { return LookUp(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, hr, nullptr); }

std::string OwnModuleMessage(HRESULT hr) {
    return LookUp(FORMAT_MESSAGE_FROM_HMODULE, quor::com::this_module(), hr, nullptr);
}

std::string MessageWithInserts(HRESULT hr, HMODULE module, va_list* inserts) {
    constexpr DWORD kBoth = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_FROM_HMODULE;
    if (!inserts) return LookUp(kBoth, module, hr, nullptr);
    // Inserts are left unexpanded here, because their numbers and conversions are what tells how
    // to read the caller's list.
    const auto raw = quor::com::format_message(kBoth | FORMAT_MESSAGE_IGNORE_INSERTS, module, static_cast<DWORD>(hr));
    if (!raw) return {};
    const InsertArguments arguments(*raw, inserts);
    if (!arguments.data()) return LookUp(kBoth, module, hr, nullptr);
    return LookUp(kBoth | FORMAT_MESSAGE_ARGUMENT_ARRAY, module, hr, arguments.data());
}

namespace {

std::string ErrorInfoText(IErrorInfo* info, HRESULT (IErrorInfo::*get)(BSTR*)) {
    if (!info) return {};
    BSTR text = nullptr;
    if (FAILED((info->*get)(&text))) return {};
    std::string narrow;
    // The BSTR belongs to this function once the getter succeeds, so it is freed on both paths,
    // also when the conversion throws.
    try {
        narrow = ToAnsi(text);
    } catch (...) {
        SysFreeString(text);
        throw;
    }
    SysFreeString(text);
    return narrow;
}

}  // namespace

std::string ErrorInfoDescription(IErrorInfo* info) { return ErrorInfoText(info, &IErrorInfo::GetDescription); }
std::string ErrorInfoSource(IErrorInfo* info) { return ErrorInfoText(info, &IErrorInfo::GetSource); }

std::string GetTheComputerName() noexcept {
    try {
        char name[16] = {};
        DWORD size = sizeof(name);
        if (!GetComputerNameA(name, &size)) return {};
        // On success the size counts the characters without the terminator; the cap at 15 keeps
        // the read inside the 16-byte buffer whatever size comes back.
        return std::string(name, size < sizeof(name) ? size : sizeof(name) - 1);
    } catch (...) {
        return {};
    }
}

}  // namespace QuorError
