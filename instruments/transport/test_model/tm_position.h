#pragma once
// Where a node sits under its parent: five level numbers, zero-based inside
// the tree, -1 where a level does not apply. Two positions are the same
// when their first three levels are: levels 4 and 5 only refine a path.
#include <array>
#include <cstdint>

class TmPosition {
public:
    static constexpr int kLevels = 5;

    TmPosition() = default;
    TmPosition(std::int32_t l1, std::int32_t l2, std::int32_t l3, std::int32_t l4, std::int32_t l5)
        : levels_{l1, l2, l3, l4, l5} {}
    TmPosition(const TmPosition&) = default;
    TmPosition& operator=(const TmPosition&) = default;
    virtual ~TmPosition() = default;

    // Clients count from 1; -1 stays -1.
    void SetFromOneBased(std::int32_t l1, std::int32_t l2, std::int32_t l3, std::int32_t l4, std::int32_t l5) {
        const std::int32_t given[kLevels] = {l1, l2, l3, l4, l5};
        for (int i = 0; i < kLevels; ++i) levels_[i] = given[i] == -1 ? -1 : given[i] - 1;
    }
    // Level 1 to 5.
    std::int32_t GetLevel(int level) const { return levels_.at(level - 1); }
    void SetLevel(int level, std::int32_t value) { levels_.at(level - 1) = value; }
    const std::array<std::int32_t, kLevels>& GetLevels() const { return levels_; }

    bool operator==(const TmPosition& other) const {
        return levels_[0] == other.levels_[0] && levels_[1] == other.levels_[1] && levels_[2] == other.levels_[2];
    }

private:
    std::array<std::int32_t, kLevels> levels_{0, -1, -1, -1, -1};
};
