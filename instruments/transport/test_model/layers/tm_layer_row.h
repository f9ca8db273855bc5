#pragma once
// What the rows of the layer families are made of: a child rule, a
// relation that places a child's application below one of the parent's,
// a child type with its relations, and the element attributes that a node
// writes by its parent's type. A family's concrete kinds are rows of its
// constexpr table built from these.
#include <array>
#include <cstdint>
#include <span>

// One rule: the child's type, its maximum position (used levels, the rest
// -1), the background type given with it, the functionalities it needs
// (0 ends the list) and its width (ruleFlag).
struct TmLayerRule {
    int node_type;
    std::array<int, 3> maximum;
    int second_node_type;
    std::array<std::uint32_t, 4> functionalities;
    int width = 1;
};

// parent application -> child application. A child name beginning with
// '@' names what the child chose itself: "@rx", "@tx", "@rx2" (a payload's
// or PDH node's applications), "@hpRx", "@hpTx", "@memberRx", "@memberTx"
// (a virtual member's).
struct TmLayerRelation {
    const char* parent;
    const char* child;
};

// A child type this node makes, with its relations in order.
struct TmLayerChild {
    int node_type;
    std::span<const TmLayerRelation> relations;
};

// An attribute of the element name: level 1 to 3 of the node's own
// position written one-based, or 0 for the literal "0" (a level the class
// fixes).
struct TmLayerAttribute {
    const char* name;
    int level;
};

// The attributes under a parent of that type; -1 matches any other parent.
struct TmLayerAttributes {
    int parent_type;
    std::span<const TmLayerAttribute> attributes;
};

// A node type a row serves, with the Mapping it writes.
struct TmLayerKind {
    int node_type;
    int mapping;
};
