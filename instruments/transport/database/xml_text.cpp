/*
 * Converts between the system's ANSI code page and the UTF-8 used in XML. The first call that
 * needs it builds one table that gives, for each of the 256 bytes, its code point and its spelling
 * at each place in a document; later calls only look things up. Writers take their spellings from
 * it, and append_narrow uses the same code points to turn UTF-8 back into bytes. What can't be
 * represented becomes a question mark.
 */
#include "instruments/transport/database/xml_text.h"

#include <algorithm>
#include <cstring>

#include "platform/com/codepage.h"
#include "platform/text/ascii.h"
#include "platform/text/utf8.h"

namespace quor::transport::xml_text {
namespace {

namespace utf8 = quor::text::utf8;

char32_t code_point_of(unsigned char byte) {
    const char narrow = static_cast<char>(byte);
    char16_t wide = 0;
    return MultiByteToWideChar(CP_ACP, 0, &narrow, 1, reinterpret_cast<LPWSTR>(&wide), 1) == 1 ? wide : U'?';
}

struct CodePage {
    std::array<char32_t, 256> code_points;
    Spellings spelled;
};

// The text must fit into the fixed array of a Spelling. The longest one passed here is the escaped
// double quote, with six characters.
Spelling spell(std::string_view text) {
    Spelling spelling{static_cast<std::uint8_t>(text.size()), {}};
    std::copy(text.begin(), text.end(), spelling.bytes);
    return spelling;
}

Spelling spell_code_point(char32_t cp) {
    std::string bytes;
    utf8::encode(cp, bytes);
    return spell(bytes);
}

// What a byte becomes at a place; nullptr when it is written as a character.
const char* escape(Place place, unsigned char byte) {
    // XML 1.0 permits no control characters but these three, not even as references. The test
    // comes first so that it covers names too.
    const bool control = byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r';
    if (control) return "?";
    // A name can't contain references, so its other bytes are written as characters.
    if (place == kName) return nullptr;
    switch (byte) {
        case '&': return "&amp;";
        case '<': return "&lt;";
        case '>': return "&gt;";
        case '\r': return "&#13;";  // a reader would turn it into a line feed
        default: break;
    }
    if (place != kAttribute) return nullptr;
    switch (byte) {  // an attribute's reader turns these into blanks
        case '"': return "&quot;";
        case '\t': return "&#9;";
        case '\n': return "&#10;";
        default: return nullptr;
    }
}

// Built once, on the first call, and kept until the program ends, so references into it stay
// valid. C++ makes this initialization safe between threads.
const CodePage& code_page() {
    static const CodePage page = [] {
        CodePage built{};
        for (unsigned byte = 0; byte < 256; ++byte) {
            built.code_points[byte] = code_point_of(static_cast<unsigned char>(byte));
            for (int place = 0; place < kPlaces; ++place) {
                const char* escaped = escape(static_cast<Place>(place), static_cast<unsigned char>(byte));
                // Uses the code point stored just above, so that assignment has to come before
                // this loop.
                built.spelled[place][byte] = escaped ? spell(escaped) : spell_code_point(built.code_points[byte]);
            }
        }
        return built;
    }();
    return page;
}

// Bytes that equal their code point, such as ASCII, are answered directly; others are searched for
// in the upper half. With code page 1252 the euro sign, U+20AC, is found at 0x80.
char narrow_of(char32_t cp) {
    const auto& points = code_page().code_points;
    if (cp < points.size() && points[cp] == cp) return static_cast<char>(cp);
    const auto found = std::find(points.begin() + 0x80, points.end(), cp);
    return found == points.end() ? '?' : static_cast<char>(found - points.begin());
}

}  // namespace

const Spellings& spellings() { return code_page().spelled; }

void append_narrow(std::string& out, std::string_view text) {
    while (!text.empty()) {
        const std::size_t ascii = quor::text::ascii_length(text);
        out.append(text.data(), ascii);
        text.remove_prefix(ascii);
        // The text may end with the ASCII run, and decoding needs at least one byte.
        if (text.empty()) break;
        const utf8::Decoded decoded = utf8::decode(text);
        out.push_back(decoded.valid ? narrow_of(decoded.code_point) : '?');
        text.remove_prefix(decoded.consumed);
    }
}

bool is_plain_name(std::string_view name) { return quor::text::printable_ascii_length(name) == name.size(); }

// The result points into either the name or scratch, so it holds only while that string lives
// unchanged. A plain name is returned without copying.
std::string_view utf8_name(std::string_view name, std::string& scratch) {
    if (is_plain_name(name)) return name;
    scratch.clear();
    // Unsigned, because a byte from 0x80 up could otherwise become a negative index.
    for (unsigned char byte : name) {
        const Spelling& spelled = spellings()[kName][byte];
        scratch.append(spelled.bytes, spelled.size);
    }
    return scratch;
}

}  // namespace quor::transport::xml_text
