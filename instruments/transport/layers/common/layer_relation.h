#pragma once
// What a layer does when the test tree relates it to another application:
// a child placed under it or taken away (with the child's Mapping as it
// was), its parent set, a VCG member attached or detached, its coupled twin
// set or cleared. Each hook is a named function of the layer; a row flagged
// `idle_while_loading` does nothing while the test is loaded from a file
// (test state 8), so that what the file brings stays. The base
// application's own step (keeping the child, parent or twin) runs first,
// unless a row of the event `replaces_base`.
//
//     void SetChildLabel(const LayerRelationEvent& event);
//     inline constexpr LayerRelation kRelations[] = {
//         {.kind = LayerRelationKind::ChildAdded, .hook = SetChildLabel, .idle_while_loading = true}};
#include <cstdint>
#include <span>

class ApfTestApplication;

enum class LayerRelationKind : std::uint8_t {
    ChildAdded,
    ChildRemoved,
    ParentSet,
    VcgMemberAttached,
    VcgMemberDetached,
    CoupledTwin,
};

struct LayerRelationEvent {
    LayerRelationKind kind;
    // The application the layer is.
    ApfTestApplication& layer;
    // The child, parent, member or twin; null where one is cleared.
    ApfTestApplication* other;
    // The child's Mapping when it was taken away; 0 for the other events.
    std::uint8_t child_mapping = 0;
};
using LayerRelationHook = void (*)(const LayerRelationEvent&);

struct LayerRelation {
    LayerRelationKind kind;
    LayerRelationHook hook;
    bool idle_while_loading = false;
    bool replaces_base = false;
};
