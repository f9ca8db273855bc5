#include "instruments/transport/runtime/observer_list.h"

#include <algorithm>
#include <bit>

// The helpers serve this file alone: inline, so that each operation is one
// straight path.

// Fibonacci hashing: the product's top bits mix all of the address.
inline std::size_t ObserverList::Home(const Observer* observer) const {
    const auto key = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(observer));
    return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> (64 - index_bits_));
}

inline std::size_t ObserverList::Probe(const Observer* observer) const {
    const std::size_t wrap = index_.size() - 1;
    std::size_t slot = Home(observer);
    for (std::uint32_t held; (held = index_[slot]) != 0 && nodes_[held - 1].entry.observer != observer;)
        slot = (slot + 1) & wrap;
    return slot;
}

// Backward-shift deletion: each later entry of the probe run that may move
// into the hole does, so that no run is cut and no tombstone is left.
inline void ObserverList::Unindex(std::size_t hole) {
    const std::size_t wrap = index_.size() - 1;
    for (std::size_t slot = (hole + 1) & wrap; index_[slot] != 0; slot = (slot + 1) & wrap) {
        const std::size_t home = Home(nodes_[index_[slot] - 1].entry.observer);
        if (((slot - home) & wrap) >= ((slot - hole) & wrap)) {
            index_[hole] = index_[slot];
            hole = slot;
        }
    }
    index_[hole] = 0;
}

void ObserverList::Grow() {
    const std::size_t slots = std::max<std::size_t>(8, index_.size() * 2);
    index_.assign(slots, 0);
    index_bits_ = static_cast<unsigned>(std::countr_zero(slots));
    for (std::uint32_t node = head_; node != kNone; node = nodes_[node].next)
        index_[Probe(nodes_[node].entry.observer)] = node + 1;
}

inline std::uint32_t ObserverList::Allocate(const Entry& entry) {
    if (free_ == kNone) {
        nodes_.push_back(Node{entry, kNone, kNone});
        return static_cast<std::uint32_t>(nodes_.size() - 1);
    }
    const std::uint32_t node = free_;
    free_ = nodes_[node].next;
    nodes_[node].entry = entry;
    return node;
}

// `after` kNone links the node first.
inline void ObserverList::LinkAfter(std::uint32_t node, std::uint32_t after) {
    std::uint32_t& link = after == kNone ? head_ : nodes_[after].next;
    Node& linked = nodes_[node];
    linked.previous = after;
    linked.next = link;
    if (link != kNone) nodes_[link].previous = node;
    link = node;
}

// The node joins the free chain.
inline void ObserverList::Unlink(std::uint32_t node) {
    Node& unlinked = nodes_[node];
    (unlinked.previous == kNone ? head_ : nodes_[unlinked.previous].next) = unlinked.next;
    if (unlinked.next != kNone) nodes_[unlinked.next].previous = unlinked.previous;
    unlinked.entry.observer = nullptr;
    unlinked.next = free_;
    free_ = node;
}

inline std::vector<ObserverList::Last>::iterator ObserverList::LastAtOrAfter(BYTE mask) {
    // Observers mostly come and go with the highest mask present.
    if (lasts_.empty() || lasts_.back().mask < mask) return lasts_.end();
    if (lasts_.back().mask == mask) return std::prev(lasts_.end());
    return std::lower_bound(lasts_.begin(), lasts_.end(), mask,
                            [](const Last& last, BYTE wanted) { return last.mask < wanted; });
}

// A leaving last node hands its place to the one before it, when that has
// the same mask.
inline void ObserverList::ForgetAsLast(std::uint32_t node) {
    const BYTE mask = nodes_[node].entry.mask;
    // Followed by its own mask, the node is not the last of its group.
    const std::uint32_t next = nodes_[node].next;
    if (next != kNone && nodes_[next].entry.mask == mask) return;
    auto last = LastAtOrAfter(mask);
    if (last->node != node) return;
    const std::uint32_t previous = nodes_[node].previous;
    if (previous != kNone && nodes_[previous].entry.mask == mask)
        last->node = previous;
    else
        lasts_.erase(last);
}

bool ObserverList::Insert(Observer* observer, BYTE mask) {
    if ((size_ + 1) * 4 > index_.size()) Grow();
    const std::size_t slot = Probe(observer);
    if (index_[slot] != 0) return false;
    const std::uint32_t node = Allocate(Entry{mask, observer});
    index_[slot] = node + 1;
    auto last = LastAtOrAfter(mask);
    if (last != lasts_.end() && last->mask == mask) {
        LinkAfter(node, last->node);
        last->node = node;
    } else {
        LinkAfter(node, last == lasts_.begin() ? kNone : std::prev(last)->node);
        lasts_.insert(last, Last{mask, node});
    }
    ++size_;
    ordered_stale_ = true;
    return true;
}

bool ObserverList::Remove(const Observer* observer, BYTE& mask) {
    if (index_.empty()) return false;
    const std::size_t slot = Probe(observer);
    if (index_[slot] == 0) return false;
    const std::uint32_t node = index_[slot] - 1;
    mask = nodes_[node].entry.mask;
    ForgetAsLast(node);
    Unindex(slot);
    Unlink(node);
    --size_;
    ordered_stale_ = true;
    return true;
}

bool ObserverList::Contains(const Observer* observer) const {
    return !index_.empty() && index_[Probe(observer)] != 0;
}

void ObserverList::Gather() const {
    ordered_.clear();
    for (std::uint32_t node = head_; node != kNone; node = nodes_[node].next) ordered_.push_back(nodes_[node].entry);
    ordered_stale_ = false;
}
