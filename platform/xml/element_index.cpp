#include "platform/xml/element_index.h"

#include <algorithm>
#include <cstring>
#include <type_traits>
#include <vector>

namespace quor::xml {

static_assert(std::is_trivially_copyable_v<ElementIndex::Element>);

// pugixml's own walk, without recursion: one virtual call a node, where a
// loop of our own would make several calls into the library a node.
class IndexWalker : public pugi::xml_tree_walker {
public:
    IndexWalker(ElementIndex& index, std::size_t max_depth) : index_(index), max_depth_(max_depth) {
        levels_[0].open = 0;
    }

    bool too_deep() const { return too_deep_; }

private:
    // At each level, the element open there and the last child met in it.
    struct Level {
        ElementIndex::At open = ElementIndex::kNone;
        ElementIndex::At last = ElementIndex::kNone;
    };

    bool for_each(pugi::xml_node& node) override {
        const pugi::xml_node_type type = node.type();
        // Levels below the walked node; the walker counts its children as 0.
        const std::size_t level = static_cast<std::size_t>(depth()) + 1;
        if (type == pugi::node_element) return Add(node, level);
        if (type == pugi::node_pcdata || type == pugi::node_cdata) {
            ElementIndex::Element& parent = index_.elements_[static_cast<std::size_t>(levels_[level - 1].open)];
            if (!parent.text) parent.text = node.value();
        }
        return true;
    }

    bool Add(pugi::xml_node& node, std::size_t level) {
        if (level > max_depth_) {
            too_deep_ = true;
            return false;
        }
        // The library's calls first, so that the walk's own state is read
        // once after them rather than again after each.
        const char* name = node.name();
        // A text parsed with its first character data kept in the element
        // has it as the element's value; the data is never empty.
        const char* value = node.value();
        pugi::xml_node_struct* const internal = node.internal_object();
        const auto length = static_cast<std::uint32_t>(std::strlen(name));
        if (level + 1 >= levels_.size()) levels_.resize(level + 2);
        Level* const levels = levels_.data();
        const ElementIndex::At at = index_.size_;
        ElementIndex::Element& added = index_.Added();
        ElementIndex::Element* const elements = index_.elements_.get();  // after Added, which may grow them
        const ElementIndex::At parent = levels[level - 1].open;
        added = {name, *value ? value : nullptr, internal, parent, ElementIndex::kNone, ElementIndex::kNone, length};
        // The walk goes in document order: the element open one level up is
        // the parent, and the one last met at this level since that parent
        // opened is the sibling before.
        Level& here = levels[level];
        (here.last != ElementIndex::kNone ? elements[here.last].next : elements[parent].first) = at;
        here.open = here.last = at;
        levels[level + 1].last = ElementIndex::kNone;
        return true;
    }

    ElementIndex& index_;
    std::size_t max_depth_;
    // Room for the levels a saved test has, made at once; deeper ones grow it.
    std::vector<Level> levels_ = std::vector<Level>(16);
    bool too_deep_ = false;
};

void ElementIndex::Grow() {
    const std::size_t larger = std::max<std::size_t>(2 * capacity_, 16);
    auto grown = std::make_unique_for_overwrite<Element[]>(larger);
    if (size_) std::memcpy(grown.get(), elements_.get(), static_cast<std::size_t>(size_) * sizeof(Element));
    elements_ = std::move(grown);
    capacity_ = larger;
}

bool ElementIndex::Build(pugi::xml_node top, std::size_t max_depth, std::size_t expected) {
    size_ = 0;
    if (expected > capacity_) {
        elements_ = std::make_unique_for_overwrite<Element[]>(expected);
        capacity_ = expected;
    }
    Element& document = Added();
    document = {top.name(), nullptr, top.internal_object(), kNone, kNone, kNone,
                static_cast<std::uint32_t>(std::strlen(top.name()))};
    IndexWalker walker(*this, max_depth);
    top.traverse(walker);
    return !walker.too_deep();
}

}  // namespace quor::xml
