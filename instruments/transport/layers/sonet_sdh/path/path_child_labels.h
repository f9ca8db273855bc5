#pragma once
// The signal label a path takes from the layer below it: the first row
// whose range of the child's Mapping holds it gives the label; a Mapping
// no row holds has none, and the table's `other` says what then happens.
#include <cstdint>
#include <optional>
#include <span>

struct PathChildLabel {
    std::uint8_t first;
    std::uint8_t last;
    std::uint8_t label;
};

struct PathChildLabels {
    std::span<const PathChildLabel> rows;
    // The label of any other Mapping; none when it is refused.
    std::optional<std::uint8_t> other;
};

std::optional<std::uint8_t> PathChildLabelOf(const PathChildLabels& table, std::uint8_t mapping);

class ApfTestApplication;

// The label for the child's Mapping, read from its placement brought up
// to date; ExceptionNotSupportedError with `refusal` when it has none.
std::uint8_t ChildLabel(const PathChildLabels& table, ApfTestApplication& child, const char* refusal,
                        const char* source);
