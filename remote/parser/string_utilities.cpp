/*
 * Trims and changes the case of narrow strings in place, formats text, and fills caller buffers
 * with bounded or converted copies. Resource text is loaded as UTF-16, converted to the code page
 * and, in FormatResource, used as the printf format; Format and FormatResource both end in
 * FormatV. The copying and converting functions share CopyBounded, which settles the length and
 * writes the terminator.
 */
#include "remote/parser/string_utilities.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <locale>

#include "ErrorHandling/Common/message_text.h"
#include "platform/com/module.h"

namespace quor::remote {

namespace {

// The classic case table, made once when the module loads.
const std::ctype<char>& CaseTable() {
    static const std::ctype<char>& table = std::use_facet<std::ctype<char>>(std::locale::classic());
    return table;
}
// The comma operator drops the returned reference and yields true; the initializer is there for
// its call, which binds the static inside CaseTable.
const bool case_table_ready = (CaseTable(), true);

// isspace is undefined for negative values other than EOF, so the cast matters for bytes above 127
// where char is signed.
bool IsWhite(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

template <class Char>
void CopyBounded(Char* destination, const Char* source, std::size_t length, int maximum) {
    // Length 10 with maximum 4 copies four characters and puts the zero at index 4, five elements
    // in all; maximum 0 copies all ten.
    if (maximum >= 1) length = std::min(length, static_cast<std::size_t>(maximum));
    std::copy_n(source, length, destination);
    destination[length] = Char{};
}

}  // namespace

// The strings of the module that holds this code: the executive's own table,
// wherever the executive is loaded.
bool LoadResourceString(std::string& out, UINT id) {
    const std::u16string text = quor::com::load_string(quor::com::this_module(), id);
    if (text.empty()) return false;
    out = QuorError::ToAnsi(text.c_str());
    return true;
}

void FormatResource(std::string& out, UINT id, ...) {
    std::string format;
    if (!LoadResourceString(format, id)) return;
    va_list arguments;
    va_start(arguments, id);
    FormatV(out, format.c_str(), arguments);
    va_end(arguments);
}

void Format(std::string& out, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    FormatV(out, format, arguments);
    va_end(arguments);
}

void FormatV(std::string& out, const char* format, va_list arguments) {
    QuorError::FormatStringV(out, format, arguments);
}

void TrimRight(std::string& text) {
    const auto last = std::find_if_not(text.rbegin(), text.rend(), IsWhite);
    // base() is one past the last non-white character, index 2 for "ab  "; text that is all white
    // space gives begin(), so everything goes.
    text.erase(last.base(), text.end());
}

void TrimLeft(std::string& text) {
    text.erase(text.begin(), std::find_if_not(text.begin(), text.end(), IsWhite));
}

void MakeUpper(std::string& text) {
    if (!text.empty()) CaseTable().toupper(text.data(), text.data() + text.size());
}

void MakeLower(std::string& text) {
    if (!text.empty()) CaseTable().tolower(text.data(), text.data() + text.size());
}

void CopyString(char* destination, const char* source, int maximum) {
    if (!destination) return;
    if (!source) source = "";
    CopyBounded(destination, source, std::strlen(source), maximum);
}

void AnsiToWide(WCHAR* destination, const char* source, int maximum) {
    if (!destination) return;
    const std::u16string wide = QuorError::FromAnsi(source ? source : "");
    // The limit counts converted UTF-16 units, not source bytes.
    CopyBounded(destination, wide.c_str(), wide.size(), maximum);
}

void WideToAnsi(char* destination, const WCHAR* source, int maximum) {
    if (!destination) return;
    const std::string narrow = QuorError::ToAnsi(source);
    CopyBounded(destination, narrow.c_str(), narrow.size(), maximum);
}

}  // namespace quor::remote
