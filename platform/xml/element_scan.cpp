#include "platform/xml/element_scan.h"

namespace quor::xml {
namespace {

// Where the markup that begins at `at` with `open` ends: past `close`, or
// the end of the text.
std::size_t past(std::string_view text, std::size_t at, std::string_view open, std::string_view close) {
    const std::size_t end = text.find(close, at + open.size());
    return end == std::string_view::npos ? text.size() : end + close.size();
}

// The end of a tag or declaration: its '>' outside quotes (and, in a
// declaration, outside its internal subset's brackets), or the text's end.
std::size_t tag_end(std::string_view text, std::size_t at) {
    char quote = 0;
    int brackets = 0;
    for (; at < text.size(); ++at) {
        const char c = text[at];
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '[') {
            ++brackets;
        } else if (c == ']') {
            --brackets;
        } else if (c == '>' && brackets <= 0) {
            return at;
        }
    }
    return text.size();
}

}  // namespace

ElementScan scan_elements(std::string_view text, std::size_t max_depth, std::size_t max_elements) {
    ElementScan scan;
    std::size_t depth = 0;
    for (std::size_t at = text.find('<'); at < text.size(); at = text.find('<', at)) {
        const std::string_view rest = text.substr(at);
        if (rest.starts_with("<!--")) {
            at = past(text, at, "<!--", "-->");
        } else if (rest.starts_with("<![CDATA[")) {
            at = past(text, at, "<![CDATA[", "]]>");
        } else if (rest.starts_with("<?")) {
            at = past(text, at, "<?", "?>");
        } else if (rest.starts_with("<!")) {
            at = tag_end(text, at + 2) + 1;
        } else if (rest.starts_with("</")) {
            if (depth > 0) --depth;
            at = tag_end(text, at + 2) + 1;
        } else {
            ++scan.elements;
            ++depth;
            if (depth > scan.deepest) scan.deepest = depth;
            if (depth > max_depth) scan.outcome = ElementScan::too_deep;
            else if (scan.elements > max_elements) scan.outcome = ElementScan::too_many;
            if (scan.outcome != ElementScan::within) return scan;
            const std::size_t end = tag_end(text, at + 1);
            if (end < text.size() && text[end - 1] == '/') --depth;  // an empty element
            at = end + 1;
        }
    }
    return scan;
}

}  // namespace quor::xml
