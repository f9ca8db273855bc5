#pragma once
// What the test tree tells its observers of a change: which kind, the data
// paths of the node concerned and its node type (the "layer" of the
// clients' events). Built with its fields cleared.
#include <cstdint>
#include <utility>
#include <vector>

#include "instruments/transport/runtime/argument.h"
#include "instruments/transport/test_model/tm_data_path_type.h"

class TmEventId : public Argument {
public:
    enum Kind : std::int32_t { NodeAdded = 0, NodeRemoved = 1, NodeChanged = 2 };

    TmEventId() = default;
    TmEventId(std::int32_t kind, std::vector<TmDataPathType> paths, std::int32_t layer)
        : kind_(kind), paths_(std::move(paths)), layer_(layer) {}

    std::int32_t GetKind() const { return kind_; }
    void SetKind(std::int32_t kind) { kind_ = kind; }
    const std::vector<TmDataPathType>& GetDataPaths() const { return paths_; }
    void SetDataPaths(std::vector<TmDataPathType> paths) { paths_ = std::move(paths); }
    // The node type of the node concerned.
    std::int32_t GetLayerName() const { return layer_; }
    void SetLayerName(std::int32_t layer) { layer_ = layer; }

private:
    std::int32_t kind_ = 0;
    std::vector<TmDataPathType> paths_;
    std::int32_t layer_ = 0;
};
