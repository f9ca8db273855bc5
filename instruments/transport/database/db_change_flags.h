#pragma once
// What a member operation changed. Members never notify: their owner reads
// these bits to decide whether to update its peer and observers.
#include <cstdint>

class DbChangeFlags {
public:
    static constexpr std::uint32_t VALUE_CHANGED = 0x1;
    static constexpr std::uint32_t PROPERTY_CHANGED = 0x2;

    constexpr DbChangeFlags(std::uint32_t flags = 0) : flags_(flags) {}

    constexpr std::uint32_t GetFlags() const { return flags_; }
    constexpr bool IsValueChanged() const { return (flags_ & VALUE_CHANGED) != 0; }
    constexpr bool IsPropertyChanged() const { return (flags_ & PROPERTY_CHANGED) != 0; }
    constexpr bool Any() const { return flags_ != 0; }

    constexpr DbChangeFlags& operator|=(DbChangeFlags other) {
        flags_ |= other.flags_;
        return *this;
    }
    friend constexpr DbChangeFlags operator|(DbChangeFlags a, DbChangeFlags b) { return a |= b; }
    friend constexpr bool operator==(DbChangeFlags a, DbChangeFlags b) { return a.flags_ == b.flags_; }

private:
    std::uint32_t flags_;
};
