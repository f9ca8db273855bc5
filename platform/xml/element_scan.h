#pragma once
// A look at an XML text before it is parsed: how many elements it opens and
// how deep they nest, read as a parser reads the markup (what lies in
// comments, CDATA sections, processing instructions, declarations and
// attribute values opens no element), in one pass that keeps nothing. It
// stops at the first element past either bound, so a reader can refuse a
// text that would build a huge or deep tree before anything is built.
#include <cstddef>
#include <string_view>

namespace quor::xml {

struct ElementScan {
    enum Outcome { within, too_deep, too_many };
    Outcome outcome = within;
    std::size_t elements = 0;  // opened, up to where the look stopped
    std::size_t deepest = 0;   // a top element is at depth 1
};

// The text is not checked: an ill-formed one is counted as far as it goes,
// for the parse after to refuse.
ElementScan scan_elements(std::string_view text, std::size_t max_depth, std::size_t max_elements);

}  // namespace quor::xml
