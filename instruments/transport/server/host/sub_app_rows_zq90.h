#pragma once
// What the module's sub-application table holds: per row the identifier
// name, the class created, its description and the group unit it joins.
// A row of a range stands for "name" (index 0) or "name_<index>", from
// `first` to `last`; a row paired with the next goes through its range in
// step with it, one of each in turn.
#include <cstdint>
#include <span>

struct SubAppRow {
    const char* name;
    const char* class_name;
    const char* description = "";
    const char* group = "";
    std::uint8_t first = 0;
    std::uint8_t last = 0;
    bool paired_with_next = false;
};

std::span<const SubAppRow> SubAppRowsZq90();
