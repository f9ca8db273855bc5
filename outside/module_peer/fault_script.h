#pragma once
// What the network does to the datagrams of one direction of the module
// link, as a test scripts it: each of the next n datagrams dropped, delayed,
// duplicated, held back behind the one that follows, corrupted or cut, in the
// order the steps were added; and a seeded share of all of them dropped.
// Times are milliseconds on the peer's clock.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <random>
#include <vector>

class FaultScript {
public:
    enum class Fault { Drop, Delay, Duplicate, Reorder, Corrupt, Cut };
    using Datagram = std::vector<std::uint8_t>;
    static constexpr unsigned long long kNever = ~0ULL;

    // `argument`: the delay's milliseconds, the byte a corruption inverts,
    // the bytes a cut keeps.
    void Add(Fault fault, std::size_t count, unsigned argument = 0);
    void DropShare(unsigned percent, unsigned seed);
    // Forgets the steps, the share, and what is delayed or held back.
    void Clear();

    // What goes on for `datagram` at `now`: nothing, it, or more.
    std::vector<Datagram> Apply(Datagram datagram, unsigned long long now);
    // The delayed datagrams due by `now`, soonest first.
    std::vector<Datagram> Due(unsigned long long now);
    unsigned long long NextDue() const;
    // Whether every datagram passes as it is.
    bool Idle() const { return steps_.empty() && share_ == 0 && !held_; }

private:
    struct Step {
        Fault fault;
        std::size_t count;
        unsigned argument;
    };

    std::vector<Datagram> Transform(Datagram datagram, unsigned long long now);

    std::deque<Step> steps_;
    unsigned share_ = 0;
    std::mt19937 random_;
    std::optional<Datagram> held_;
    std::multimap<unsigned long long, Datagram> delayed_;
};
