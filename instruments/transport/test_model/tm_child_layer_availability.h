#pragma once
// What a client learns of one node type that may be added: its maximum
// position, the positions still free and those taken.
#include <list>
#include <optional>

#include "instruments/transport/test_model/tm_position.h"

class TmChildLayerAvailability {
public:
    TmChildLayerAvailability() = default;
    TmChildLayerAvailability(const TmChildLayerAvailability&) = default;
    TmChildLayerAvailability& operator=(const TmChildLayerAvailability&) = default;
    virtual ~TmChildLayerAvailability() = default;

    void SetNodeType(int nodeType) { node_type_ = nodeType; }
    int GetNodeType() const { return node_type_; }
    void SetMaximumPosition(const TmPosition& position) { maximum_ = position; }
    const TmPosition& GetMaximumPosition() const { return maximum_; }
    void AddAvailablePosition(const TmPosition& position) {
        if (Wants(position)) available_.push_back(position);
    }
    // Keeps, of the free positions added after, only those equal to this
    // one: enough to tell whether it is free.
    void KeepOnly(const TmPosition& position) { only_ = position; }
    // Whether a free position would be kept, so that one that would not
    // need not be worked out.
    bool Wants(const TmPosition& position) const { return !only_ || *only_ == position; }
    void AddUnavailablePosition(const TmPosition& position) { unavailable_.push_back(position); }
    const std::list<TmPosition>& GetAvailablePositions() const { return available_; }
    const std::list<TmPosition>& GetUnavailablePositions() const { return unavailable_; }
    void ClearAvailablePositions() { available_.clear(); }
    void ClearUnavailablePositions() { unavailable_.clear(); }

private:
    int node_type_ = 0;
    TmPosition maximum_;
    std::list<TmPosition> available_;
    std::list<TmPosition> unavailable_;
    std::optional<TmPosition> only_;
};
