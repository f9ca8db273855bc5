/*
 * Loads XML through pugixml and adds the checks it leaves out. parse_document settles the
 * encoding, then parse_once loads the bytes, looks for forbidden characters in UTF-8 input and
 * inspects the top level; a check that fails goes through fault, which turns a byte offset into a
 * line, a column and the source line. For a broken UTF-8 fragment, parse_document keeps shortening
 * the text with complete_prefix and parsing again until the rest parses, while still returning the
 * first fault. parse_document_in_place applies the same checks to the caller's buffer and answers
 * only yes or no.
 */
#include "platform/xml/parse.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/text/ascii.h"
#include "platform/text/utf8.h"

namespace quor::xml {
namespace {

// parse_fragment lets pugixml accept top-level text and a missing element, so that check_top_level
// can see and name them itself. parse_declaration keeps declarations in the tree, which pugixml
// would otherwise drop, so that their place can be checked.
constexpr unsigned kStructureOptions = pugi::parse_fragment | pugi::parse_declaration;

bool equals_ignoring_case(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
               return lower(x) == lower(y);
           });
}

ParseOutcome fault(std::string reason, std::string_view bytes, std::ptrdiff_t offset) {
    ParseOutcome outcome;
    outcome.ok = false;
    outcome.reason = std::move(reason);
    // Clamped into the text: a negative offset becomes 0 and one past the end becomes the size.
    const std::size_t end = std::min(bytes.size(), static_cast<std::size_t>(std::max<std::ptrdiff_t>(offset, 0)));
    const std::string_view before = bytes.substr(0, end);
    const std::size_t last_newline = before.rfind('\n');
    outcome.offset = static_cast<std::int64_t>(end);
    outcome.line = static_cast<std::int32_t>(1 + std::count(before.begin(), before.end(), '\n'));
    const std::size_t line_start = last_newline == std::string_view::npos ? 0 : last_newline + 1;
    outcome.column = static_cast<std::int32_t>(end - line_start + 1);
    // The line as far as its end, but never a whole file that has no newlines.
    constexpr std::size_t kMaxSourceText = 1024;
    // On a last line without a newline find gives npos, so the cap wins and substr stops at the
    // end of the text.
    const std::size_t line_end = std::min(bytes.find('\n', end), line_start + kMaxSourceText);
    outcome.source_text = std::string(bytes.substr(line_start, line_end - line_start));
    if (!outcome.source_text.empty() && outcome.source_text.back() == '\r') outcome.source_text.pop_back();
    return outcome;
}

// The top level of a document holds one element (a fragment: any number),
// optionally a declaration first, and comments or processing instructions
// around it.
ParseOutcome check_top_level(const pugi::xml_document& doc, std::string_view bytes, Shape shape) {
    pugi::xml_node root_element;
    for (pugi::xml_node child : doc.children()) {
        switch (child.type()) {
            case pugi::node_element:
                if (root_element && shape == Shape::document)
                    return fault("Only one top level element is allowed.", bytes, child.offset_debug());
                root_element = child;
                break;
            case pugi::node_pcdata:
            case pugi::node_cdata: {
                // Point at the text itself, not at the whitespace before it.
                const std::string_view text = child.value();
                // Text of nothing but whitespace, or an empty CDATA section, has no such
                // character; the minimum then keeps npos out of the offset.
                const std::size_t lead = std::min(text.find_first_not_of(" \t\r\n"), text.size());
                return fault("Invalid at the top level of the document.", bytes,
                             child.offset_debug() + static_cast<std::ptrdiff_t>(lead));
            }
            case pugi::node_declaration:
                if (child != doc.first_child())  // at its "<?", two before its name
                    return fault("Invalid xml declaration.", bytes, std::max<std::ptrdiff_t>(child.offset_debug() - 2, 0));
                break;
            default:
                break;
        }
    }
    if (!root_element && shape == Shape::document)
        return fault("XML document must have a top level element.", bytes, bytes.size());
    return {};
}

ParseOutcome parse_once(pugi::xml_document& doc, std::string_view bytes, unsigned options,
                        pugi::xml_encoding requested, Shape shape) {
    // load_buffer parses a copy, so bytes still holds the original text for the scan and for the
    // source line in a fault.
    const pugi::xml_parse_result result =
        doc.load_buffer(bytes.data(), bytes.size(), options | kStructureOptions, requested);
    if (!result) return fault(result.description(), bytes, result.offset);
    // Only UTF-8 input is scanned, as bytes in another encoding would not decode as UTF-8. A
    // syntax fault has already returned above, so it is reported ahead of a bad character, even
    // one that comes earlier.
    if (result.encoding == pugi::encoding_utf8 && requested != pugi::encoding_latin1) {
        if (const std::size_t bad = first_bad_character(bytes); bad != std::string_view::npos)
            return fault("An invalid character was found in text content.", bytes, static_cast<std::ptrdiff_t>(bad));
    }
    return check_top_level(doc, bytes, shape);
}

// Where the top elements that ended before `fault_offset` end, judged from
// the partial tree pugixml leaves. Every element before the last one begun
// closed before the next began; the last one is complete when the text from
// its start to the fault parses alone.
std::size_t complete_prefix(const pugi::xml_document& doc, std::string_view bytes, std::size_t fault_offset,
                            unsigned options) {
    // For "<r/><r><x" the last element begun starts at 4, and "<r><x" does not parse alone, so the
    // result is 4 and "<r/>" is kept.
    std::ptrdiff_t last_start = -1;
    for (pugi::xml_node child : doc.children()) {
        if (child.type() != pugi::node_element) continue;
        const std::ptrdiff_t start = child.offset_debug() - 1;  // the offset is the name's, after '<'
        // The tree can reach past the fault when a check after the parse found it, so elements
        // from there on are left out.
        if (start < 0 || static_cast<std::size_t>(start) >= fault_offset) break;
        last_start = start;
    }
    if (last_start < 0) return 0;
    const std::string_view last = bytes.substr(static_cast<std::size_t>(last_start),
                                               fault_offset - static_cast<std::size_t>(last_start));
    // A separate document, so that the trial parse leaves doc as it is.
    pugi::xml_document alone;
    const bool complete = parse_once(alone, last, options, pugi::encoding_utf8, Shape::fragment).ok;
    return complete ? fault_offset : static_cast<std::size_t>(last_start);
}

}  // namespace

// Reads the encoding name by plain search, before any parser runs. The text must begin with
// "<?xml" at its first byte, and each missing piece falls back to encoding_auto.
pugi::xml_encoding declared_encoding(std::string_view bytes) {
    constexpr std::array<std::string_view, 5> latin = {"ISO-8859-1", "latin1", "ISO_8859-1", "windows-1252",
                                                       "cp1252"};
    if (!bytes.starts_with("<?xml")) return pugi::encoding_auto;
    const std::string_view prolog = bytes.substr(0, bytes.find("?>"));
    const std::size_t key = prolog.find("encoding");
    if (key == std::string_view::npos) return pugi::encoding_auto;
    const std::size_t open = prolog.find_first_of("\"'", key);
    if (open == std::string_view::npos) return pugi::encoding_auto;
    // The closing quote must be the same character as the opening one.
    const std::size_t close = prolog.find(prolog[open], open + 1);
    if (close == std::string_view::npos) return pugi::encoding_auto;
    const std::string_view name = prolog.substr(open + 1, close - open - 1);
    for (std::string_view candidate : latin)
        if (equals_ignoring_case(name, candidate)) return pugi::encoding_latin1;
    return pugi::encoding_auto;
}

std::size_t first_bad_character(std::string_view text, bool allow_controls) {
    const auto allowed = [&](char32_t c) {
        // allow_controls admits the other control characters but still not NUL.
        return c >= 0x20 || c == '\t' || c == '\n' || c == '\r' || (allow_controls && c != 0);
    };
    const auto plain = [](unsigned char c) { return (c >= 0x20 && c < 0x80) || c == '\t' || c == '\n' || c == '\r'; };
    std::size_t at = 0;
    while (at < text.size()) {
        at += text::printable_ascii_length(text.substr(at));
        if (at == text.size()) break;
        const auto lead = static_cast<unsigned char>(text[at]);
        if (plain(lead)) {  // most text: no decoding needed
            ++at;
            continue;
        }
        // Such a pair encodes U+0080 to U+07FF, all allowed, so it needs no decoding: C2 B5
        // passes, as B5 & C0 is 80. C0 and C1 are left out as leads because they only begin
        // overlong forms. A pair like C3 28 fails the mask and goes to the decoder.
        if (lead >= 0xC2 && lead <= 0xDF && at + 1 < text.size() &&
            (static_cast<unsigned char>(text[at + 1]) & 0xC0) == 0x80) {  // two bytes: Latin letters and signs
            at += 2;
            continue;
        }
        const auto decoded = text::utf8::decode(text.substr(at));
        // The offset returned is where the character starts, not the byte inside it that broke it.
        if (!decoded.valid || !allowed(decoded.code_point)) return at;
        at += decoded.consumed;
    }
    return std::string_view::npos;
}

bool parse_document_in_place(pugi::xml_document& doc, char* bytes, std::size_t size, unsigned options) {
    // Judged before the parse changes them.
    const std::string_view text(bytes, size);
    // The order matters: the scan needs the untouched bytes, and the structure check needs the
    // tree. Only ok is taken from that check, since its position and source line would be drawn
    // from bytes the parse has changed.
    const bool whole = first_bad_character(text) == std::string_view::npos &&
                       doc.load_buffer_inplace(bytes, size, options | kStructureOptions, pugi::encoding_utf8) &&
                       check_top_level(doc, text, Shape::document).ok;
    if (!whole) doc.reset();
    return whole;
}

// Bytes from 0x80 up pass as letters in the loop, and the final scan then makes sure that they
// form valid UTF-8. "a-1" is a name; "1x" fails on its first byte and "a b" on the space.
bool valid_name(std::string_view name) {
    const auto start = [](unsigned char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':' || c >= 0x80;
    };
    const auto rest = [&](unsigned char c) { return start(c) || (c >= '0' && c <= '9') || c == '-' || c == '.'; };
    if (name.empty() || !start(static_cast<unsigned char>(name[0]))) return false;
    for (unsigned char c : name)
        if (!rest(c)) return false;
    return first_bad_character(name) == std::string_view::npos;
}

ParseOutcome parse_document(pugi::xml_document& doc, std::string_view bytes, unsigned options,
                            pugi::xml_encoding encoding, Shape shape) {
    // An explicit encoding wins over the one the bytes declare.
    const pugi::xml_encoding requested = encoding != pugi::encoding_auto ? encoding : declared_encoding(bytes);
    const ParseOutcome outcome = parse_once(doc, bytes, options, requested, shape);
    if (outcome.ok) return outcome;
    // Offsets into the bytes mean something only when nothing was converted.
    if (shape == Shape::fragment && requested == pugi::encoding_utf8) {
        // Each step shrinks the text, and the last possible prefix is empty.
        std::size_t end = std::min(bytes.size(), static_cast<std::size_t>(outcome.offset));
        // doc must hold the tree of the latest attempt here, as complete_prefix reads it. end
        // falls by at least one on each failed turn, and end - 1 cannot wrap because an empty
        // prefix parses as a fragment and returns first.
        while (end > 0) {
            end = complete_prefix(doc, bytes, end, options);
            const ParseOutcome kept = parse_once(doc, bytes.substr(0, end), options, requested, shape);
            if (kept.ok) return outcome;
            end = std::min(end - 1, static_cast<std::size_t>(kept.offset));
        }
    }
    // A broken document, or a fragment not requested as UTF-8, keeps nothing of its partial tree.
    doc.reset();
    return outcome;
}

}  // namespace quor::xml
