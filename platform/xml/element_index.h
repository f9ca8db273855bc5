#pragma once
// The elements of a parsed document laid out flat, in document order, each
// with its parent, first child element, next sibling element, name length
// and text, so that a reader which steps from element to element does so
// without a call into the parser's library for each step. Made in one walk,
// which also tells how deep the elements go.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>

#include <pugixml.hpp>

namespace quor::xml {

class ElementIndex {
public:
    using At = std::int32_t;
    static constexpr At kNone = -1;

    struct Element {
        const char* name;
        const char* text;  // the first character data in it (child_value()), null when none
        pugi::xml_node_struct* node;  // kept plain, so that room for elements is left unwritten
        At parent;
        At first;  // the first child element
        At next;   // the next sibling element
        std::uint32_t length;  // the name's bytes

        const char* Text() const { return text ? text : ""; }
        pugi::xml_node Node() const { return pugi::xml_node(node); }
    };

    // Entry 0 is `top` itself, the rest the elements below it. False, with
    // the elements met so far, when one lies more than `max_depth` levels
    // below `top`. `expected`: room for that many elements is made at once.
    // The index points into the document, which must outlive it unchanged.
    bool Build(pugi::xml_node top, std::size_t max_depth = std::numeric_limits<std::size_t>::max(),
               std::size_t expected = 0);

    At size() const { return size_; }
    const Element& operator[](At at) const { return elements_[static_cast<std::size_t>(at)]; }

    // Room for the elements of a text of `bytes`, as a guess: a saved element
    // is a name and a value between two tags, some dozen bytes or more.
    static std::size_t ExpectedFor(std::size_t bytes) { return bytes / 16 + 1; }

private:
    friend class IndexWalker;
    // The room for one more; the elements are left unwritten until added.
    Element& Added() {
        if (static_cast<std::size_t>(size_) == capacity_) Grow();
        return elements_[static_cast<std::size_t>(size_++)];
    }
    void Grow();  // by doubling

    std::unique_ptr<Element[]> elements_;
    At size_ = 0;
    std::size_t capacity_ = 0;
};

}  // namespace quor::xml
