#pragma once
// The node types of the tree with their type-library names and the layer
// name under which a node of that type is saved (none: no node can be of
// that type).
#include <span>
#include <string_view>

struct TmNodeTypeRow {
    int value;
    std::string_view name;
    std::string_view layer;  // empty: none
};

std::span<const TmNodeTypeRow> TmNodeTypes();
