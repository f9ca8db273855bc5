#pragma once
// Parsing of one XML document from bytes, shared by the DOM and the stream
// reader. pugixml is lenient where XML is not; this adds the checks that make
// "ill-formed" mean what it means to the system's files: exactly one top
// element, no text beside it, a declaration only at the start, valid UTF-8
// without control characters.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <pugixml.hpp>

namespace quor::xml {

struct ParseOutcome {
    bool ok = true;
    std::string reason;
    std::int32_t line = 0;    // 1-based position of the fault; 0 when none
    std::int32_t column = 0;
    std::int64_t offset = -1;  // byte offset of the fault
    std::string source_text;   // the line of the fault
};

// Latin-1 when a text that begins with an XML declaration names an 8-bit
// Western encoding (pugixml reads every 8-bit encoding as UTF-8 otherwise);
// else encoding_auto.
pugi::xml_encoding declared_encoding(std::string_view text);

// Offset of the first byte of `text` that is not valid UTF-8, is NUL, or
// (unless `allow_controls`) is a control character XML forbids; npos when none.
std::size_t first_bad_character(std::string_view text, bool allow_controls = false);

// What the top level may hold: one element (a document), or any number of
// elements one after another (a fragment, such as a log of records).
enum class Shape { document, fragment };

// Replaces the content of `doc`. `options` are pugixml parse flags added to
// those that the structure checks need; `encoding` other than encoding_auto
// overrides what the bytes declare (text that is already UTF-8 in memory).
// An ill-formed document leaves `doc` empty. An ill-formed fragment read as
// UTF-8 (encoding_utf8) leaves in `doc` the top elements that were complete
// before the fault, so that a cut log still gives its whole records; the
// outcome reports the fault.
ParseOutcome parse_document(pugi::xml_document& doc, std::string_view bytes, unsigned options,
                            pugi::xml_encoding encoding = pugi::encoding_auto, Shape shape = Shape::document);

// As parse_document for one whole document of UTF-8, parsed in `bytes`
// itself, which `doc` then reads from: nothing is copied, so `bytes` must
// outlive `doc` and stay as the parse left them. The parse changes the
// bytes whether or not they are a whole document, so a caller that must
// tell why they are not keeps or reads them again. False, and `doc` empty,
// when they are not.
bool parse_document_in_place(pugi::xml_document& doc, char* bytes, std::size_t size, unsigned options);

// XML's Name production, with every non-ASCII character taken as a letter.
bool valid_name(std::string_view name);

}  // namespace quor::xml
