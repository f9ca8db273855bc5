/*
 * Writes and reads XML through a pugixml tree. The writer appends nodes below open_, the innermost
 * unclosed element, and keeps its first failure in status_, so a chain of calls can be checked
 * once at the end; str then needs every element closed. The reader parses a whole document in
 * load, after which each next moves node_ one step and sets event_. The accessors answer from that
 * pair, so what they return depends on the current event.
 */
#include "platform/xml/xml_stream.h"

#include <sstream>

#include "platform/xml/gzip.h"
#include "platform/xml/parse.h"

namespace quor::xml {
namespace {

bool valid_text(std::string_view text) { return first_bad_character(text, true) == std::string_view::npos; }

// The reader reports elements and text; comments and the like are skipped.
bool is_content(pugi::xml_node node) {
    // Character data and CDATA are separate nodes, so "a" followed by a CDATA section "b" gives
    // two text events.
    const auto type = node.type();
    return type == pugi::node_element || type == pugi::node_pcdata || type == pugi::node_cdata;
}

// Starts with the given node itself, and returns a null node when no content is left.
pugi::xml_node content_from(pugi::xml_node node) {
    while (node && !is_content(node)) node = node.next_sibling();
    return node;
}

// Whitespace-only text is kept only as the sole child of its element: the blank in <a> </a> stays,
// the indentation around <b/> in <a> goes.
constexpr unsigned kReaderOptions = pugi::parse_default | pugi::parse_ws_pcdata_single;

}  // namespace

bool XmlWriter::usable(const char* operation) {
    if (!status_) return false;
    if (!open_) {
        status_ = Status::failure(std::string("XmlWriter: ") + operation + " outside an element");
        return false;
    }
    return true;
}

XmlWriter& XmlWriter::start_element(std::string_view name) {
    if (!status_) return *this;
    if (!valid_name(name)) {
        status_ = Status::failure("XmlWriter: invalid element name \"" + std::string(name) + "\"");
    } else if (!open_ && doc_.first_child()) {
        status_ = Status::failure("XmlWriter: a document has one top element");
    } else {
        // With nothing open the document itself is the parent. The copy supplies the terminating
        // zero that pugixml needs and a string_view may lack.
        open_ = (open_ ? open_ : pugi::xml_node(doc_)).append_child(std::string(name).c_str());
    }
    return *this;
}

XmlWriter& XmlWriter::attribute(std::string_view name, std::string_view value) {
    if (!usable("attribute")) return *this;
    const std::string key(name);
    if (!valid_name(name) || open_.attribute(key.c_str()))
        status_ = Status::failure("XmlWriter: invalid or repeated attribute name \"" + key + "\"");
    else if (!valid_text(value))
        status_ = Status::failure("XmlWriter: attribute \"" + key + "\" holds text XML cannot carry");
    else
        open_.append_attribute(key.c_str()).set_value(std::string(value).c_str());
    return *this;
}

XmlWriter& XmlWriter::text(std::string_view text) {
    if (!usable("text")) return *this;
    // Empty text adds no node, so such an element reads back without a text event.
    if (!valid_text(text))
        status_ = Status::failure("XmlWriter: text XML cannot carry in <" + std::string(open_.name()) + ">");
    else if (!text.empty())
        open_.append_child(pugi::node_pcdata).set_value(std::string(text).c_str());
    return *this;
}

XmlWriter& XmlWriter::end_element() {
    if (!usable("end_element")) return *this;
    open_ = open_.parent();
    // The top element's parent is the document node, which would count as open: str would report
    // an unclosed element and start_element would add a second top one.
    if (open_ == doc_) open_ = pugi::xml_node();
    return *this;
}

Status XmlWriter::str(std::string& out) const {
    out.clear();
    if (!status_) return status_;
    if (open_) return Status::failure("XmlWriter: element <" + std::string(open_.name()) + "> is not closed");
    if (!doc_.first_child()) return Status::failure("XmlWriter: the document has no element");
    std::ostringstream stream;
    doc_.save(stream, "", pugi::format_raw, pugi::encoding_utf8);
    out = std::move(stream).str();
    return {};
}

Status XmlWriter::save(std::string_view path, Compression compression) const {
    std::string text;
    // An unfinished document fails here, before the file is touched.
    if (Status status = str(text); !status) return status;
    if (compression == Compression::none) return write_file(path, text);
    std::string packed;
    if (Status status = gzip_compress(text, packed); !status) return status;
    return write_file(path, packed);
}

Status XmlReader::load(std::string_view xml) {
    node_ = pugi::xml_node();
    event_ = Event::end_of_document;
    started_ = false;
    const ParseOutcome outcome = parse_document(doc_, xml, kReaderOptions);
    if (!outcome.ok)
        return Status::failure("XML error at line " + std::to_string(outcome.line) + ", column " +
                               std::to_string(outcome.column) + ": " + outcome.reason);
    return {};
}

Status XmlReader::load_file(std::string_view path, std::size_t max_bytes) {
    std::string text;
    Status status = read_text_file(path, text, max_bytes);
    if (status) status = load(text);
    if (!status) {
        doc_.reset();
        return Status::failure(std::string(path) + ": " + status.message(), status.os_error());
    }
    return status;
}

XmlReader::Event XmlReader::enter(pugi::xml_node node) {
    node_ = node;
    return event_ = node.type() == pugi::node_element ? Event::start_element : Event::text;
}

XmlReader::Event XmlReader::leave(pugi::xml_node node) {
    node_ = node;
    return event_ = node ? Event::end_element : Event::end_of_document;
}

// Walks depth first without a stack, since node_ and event_ tell where to go next. <a>x<b/></a>
// gives start a, text x, start b, end b, end a, end_of_document.
XmlReader::Event XmlReader::next() {
    if (!started_) {
        started_ = true;
        const pugi::xml_node top = doc_.document_element();
        return top ? enter(top) : leave(top);
    }
    if (event_ == Event::end_of_document) return event_;
    if (event_ == Event::start_element) {
        if (const pugi::xml_node child = content_from(node_.first_child())) return enter(child);
        return leave(node_);
    }
    // Must precede the sibling step: the top element's parent is the document node, which leave
    // would report as one more end_element.
    if (node_ == doc_.document_element()) return leave(pugi::xml_node());
    if (const pugi::xml_node sibling = content_from(node_.next_sibling())) return enter(sibling);
    return leave(node_.parent());
}

std::string_view XmlReader::name() const {
    return event_ == Event::start_element || event_ == Event::end_element ? node_.name() : "";
}

std::string_view XmlReader::text() const { return event_ == Event::text ? node_.value() : ""; }

// An absent attribute gives nullopt, one written as n="" an empty view. The views point into the
// document tree, so they do not outlast it.
std::optional<std::string_view> XmlReader::attribute(std::string_view name) const {
    if (event_ != Event::start_element) return std::nullopt;
    for (pugi::xml_attribute a : node_.attributes())
        if (name == a.name()) return std::string_view(a.value());
    return std::nullopt;
}

}  // namespace quor::xml
