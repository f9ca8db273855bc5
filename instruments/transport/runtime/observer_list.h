#pragma once
// A subject's observers in notification order: by type mask value, equal
// masks in registration order. Subjects of the test structure carry
// hundreds of observers that come and go at every join and leave, so an
// observer is found through an index, never by a walk, and a removal
// unlinks its entry without moving the others. Not synchronised: the
// subject's lock guards it.
#include <cstdint>
#include <span>
#include <vector>

#include "platform/win/wintypes.h"

class Observer;

class ObserverList {
public:
    struct Entry {
        BYTE mask;
        Observer* observer;
    };

    // False, changing nothing, when the observer is already listed.
    bool Insert(Observer* observer, BYTE mask);
    // The removed entry's mask through `mask`; false when it is not listed.
    bool Remove(const Observer* observer, BYTE& mask);
    bool Contains(const Observer* observer) const;

    // The entries in notification order, valid until the next change.
    std::span<const Entry> Entries() const {
        if (ordered_stale_) Gather();
        return ordered_;
    }

private:
    static constexpr std::uint32_t kNone = UINT32_MAX;
    struct Node {
        Entry entry;
        std::uint32_t previous;
        std::uint32_t next;  // also the free nodes' chain
    };
    // The last node of each mask present, ascending by mask: where an
    // observer of that mask goes, or after which a new mask goes.
    struct Last {
        BYTE mask;
        std::uint32_t node;
    };

    // The index slot that holds the observer's node, or the free slot where
    // it would go; the index must not be empty.
    std::size_t Probe(const Observer* observer) const;
    std::size_t Home(const Observer* observer) const;
    void Unindex(std::size_t slot);
    void Grow();
    std::uint32_t Allocate(const Entry& entry);
    void LinkAfter(std::uint32_t node, std::uint32_t after);
    void Unlink(std::uint32_t node);
    std::vector<Last>::iterator LastAtOrAfter(BYTE mask);
    void ForgetAsLast(std::uint32_t node);
    void Gather() const;

    std::vector<Node> nodes_;
    std::uint32_t head_ = kNone;
    std::uint32_t free_ = kNone;
    std::size_t size_ = 0;
    std::vector<Last> lasts_;
    // Open addressing with linear probing: node + 1 per slot, 0 when free;
    // kept at most a quarter full, so that probes and removals seldom step.
    std::vector<std::uint32_t> index_;
    unsigned index_bits_ = 0;
    // The entries in order, gathered from the links at the first copy after
    // a change: subjects are notified far more often than they change, and
    // a notification then copies one block.
    mutable std::vector<Entry> ordered_;
    mutable bool ordered_stale_ = false;
};
