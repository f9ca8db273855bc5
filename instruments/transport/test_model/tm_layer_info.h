#pragma once
// What a node is made from and keeps: its data paths, node type, position,
// the test mode of its branch, the direction it serves, the timeslots it
// occupies under a line and the module functionalities it reserves.
#include <cstdint>
#include <string>
#include <vector>

#include "instruments/transport/test_model/tm_data_path_type.h"
#include "instruments/transport/test_model/tm_position.h"

class TmLayerInfo {
public:
    TmLayerInfo() = default;
    explicit TmLayerInfo(std::int32_t nodeType) : node_type_(nodeType) {}
    TmLayerInfo(const TmLayerInfo&) = default;
    TmLayerInfo& operator=(const TmLayerInfo&) = default;
    virtual ~TmLayerInfo() = default;

    std::int32_t GetNodeType() const { return node_type_; }
    void SetNodeType(std::int32_t nodeType) { node_type_ = nodeType; }
    const TmPosition& GetPosition() const { return position_; }
    void SetPosition(const TmPosition& position) { position_ = position; }
    std::int32_t GetTestMode() const { return test_mode_; }
    void SetTestMode(std::int32_t mode) { test_mode_ = mode; }
    std::int32_t GetDirection() const { return direction_; }
    void SetDirection(std::int32_t direction) { direction_ = direction; }
    std::int32_t GetCount() const { return count_; }
    void SetCount(std::int32_t count) { count_ = count; }

    void AddDataPath(const TmDataPathType& path) { data_paths_.push_back(path); }
    int GetDataPathCount() const { return static_cast<int>(data_paths_.size()); }
    const std::vector<TmDataPathType>& GetDataPaths() const { return data_paths_; }
    // The n-th path (from 1) of that direction; null when there is none.
    const std::string* GetDataPath(int direction, int n) const {
        for (const TmDataPathType& path : data_paths_)
            if (path.GetDirection() == direction && --n == 0) return &path.GetDataPath();
        return nullptr;
    }

    void AddFunctionalities(const std::vector<std::uint32_t>& functionalities) {
        functionalities_.insert(functionalities_.end(), functionalities.begin(), functionalities.end());
    }
    const std::vector<std::uint32_t>& GetFunctionalities() const { return functionalities_; }

private:
    std::vector<TmDataPathType> data_paths_;
    std::int32_t node_type_ = 0;
    TmPosition position_;
    std::int32_t test_mode_ = 0;
    std::int32_t direction_ = 2;
    std::int32_t count_ = 1;
    std::vector<std::uint32_t> functionalities_;
};
