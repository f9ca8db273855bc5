#pragma once
// The facts a controller's member rows test, as bits of one word. A class
// declares its own facts on top of the facts of the class it builds on (and
// of any family whose facts it tests as well): they take the bits above the
// highest one used. Sources that share a bit, and more facts than the word
// holds, fail the build, since the declarations are constant expressions:
//
//     static constexpr SCtrlFacts kFacts = SCtrlAppInjection::kFacts.Declare(2);
//     constexpr std::uint32_t kTraceOff = kFacts[0], kTraceOn = kFacts[1];
#include <cstdint>
#include <stdexcept>

class SCtrlFacts {
public:
    static constexpr unsigned kWidth = 32;

    constexpr SCtrlFacts() = default;
    // Facts given as bits, all the class's own.
    static constexpr SCtrlFacts Of(std::uint32_t bits) {
        SCtrlFacts facts;
        facts.used_ = bits;
        facts.own_ = bits;
        return facts;
    }
    // The facts of both; one bit in both is a collision.
    constexpr SCtrlFacts With(const SCtrlFacts& other) const {
        if (used_ & other.used_) throw std::logic_error("two sources of facts share a bit");
        SCtrlFacts both;
        both.used_ = used_ | other.used_;
        return both;
    }
    // `count` facts of a class's own, above every bit used so far.
    constexpr SCtrlFacts Declare(unsigned count) const {
        const unsigned first = Above();
        if (count > kWidth - first) throw std::length_error("more facts than the word holds");
        SCtrlFacts declared;
        declared.first_ = first;
        declared.count_ = count;
        declared.own_ = count == 0 ? 0 : static_cast<std::uint32_t>((std::uint64_t{1} << (first + count)) - (std::uint64_t{1} << first));
        declared.used_ = used_ | declared.own_;
        return declared;
    }
    // The class's own fact of that index.
    constexpr std::uint32_t operator[](unsigned index) const {
        if (index >= count_) throw std::out_of_range("not a declared fact");
        return std::uint32_t{1} << (first_ + index);
    }
    // Every bit the class and the ones it builds on use.
    constexpr std::uint32_t Used() const { return used_; }
    // The class's own bits.
    constexpr std::uint32_t Own() const { return own_; }

private:
    constexpr unsigned Above() const {
        unsigned first = 0;
        while (first < kWidth && (used_ >> first) != 0) ++first;
        return first;
    }

    std::uint32_t used_ = 0;
    std::uint32_t own_ = 0;
    unsigned first_ = 0;
    unsigned count_ = 0;
};
