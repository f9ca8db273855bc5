#pragma once
// A sequential XML writer and a pull reader over memory and files, for
// record-like files (database text streams, firmware lists). Both hold the
// document in memory as a pugixml DOM, which readers may use directly.
// Text is UTF-8. What the writer writes, the reader reads back unchanged,
// whitespace-only text of an element included; whitespace between elements
// is not content.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include <pugixml.hpp>

#include "platform/xml/file_io.h"
#include "platform/xml/status.h"

namespace quor::xml {

enum class Compression { none, gzip };

class XmlWriter {
public:
    XmlWriter() = default;
    XmlWriter(const XmlWriter&) = delete;
    XmlWriter& operator=(const XmlWriter&) = delete;

    // Opens a child of the open element (or the one top element).
    XmlWriter& start_element(std::string_view name);
    // Adds an attribute to the open element; a name may occur once.
    XmlWriter& attribute(std::string_view name, std::string_view value);
    // Appends text to the open element.
    XmlWriter& text(std::string_view text);
    XmlWriter& end_element();

    // The first mistake (bad name, text that XML cannot carry, unbalanced
    // elements); once set, later calls change nothing and the output
    // functions report it.
    const Status& status() const { return status_; }

    // The finished document: an XML declaration, then the elements without
    // whitespace between them.
    Status str(std::string& out) const;
    // Writes the finished document atomically (file_io.h), gzip-compressed
    // when asked.
    Status save(std::string_view path, Compression compression = Compression::none) const;

private:
    bool usable(const char* operation);

    pugi::xml_document doc_;
    pugi::xml_node open_;  // null before the top element and after it closed
    Status status_;
};

class XmlReader {
public:
    enum class Event { start_element, text, end_element, end_of_document };

    XmlReader() = default;
    XmlReader(const XmlReader&) = delete;
    XmlReader& operator=(const XmlReader&) = delete;

    // Parses a whole document; an ill-formed one gives its reason and line
    // and leaves the reader empty.
    Status load(std::string_view xml);
    // Reads and parses a file, inflating it when it is gzip-compressed; the
    // file and its inflated content are each bounded by `max_bytes`.
    Status load_file(std::string_view path, std::size_t max_bytes = kDefaultMaxFileBytes);

    // Moves to the next event in document order, from the top element's
    // start to its end, then end_of_document for ever.
    Event next();
    Event event() const { return event_; }
    // The element's name at start_element and end_element.
    std::string_view name() const;
    // The text at a text event.
    std::string_view text() const;
    // An attribute of the element at start_element.
    std::optional<std::string_view> attribute(std::string_view name) const;
    // The element or text node of the current event.
    pugi::xml_node node() const { return node_; }

    const pugi::xml_document& dom() const { return doc_; }

private:
    Event enter(pugi::xml_node node);
    Event leave(pugi::xml_node node);

    pugi::xml_document doc_;
    pugi::xml_node node_;
    Event event_ = Event::end_of_document;
    bool started_ = false;
};

}  // namespace quor::xml
