#pragma once
// One data path of a test-tree node: the path text, which ends with "/" and
// to which mounted applications append their objects' names, and the
// direction it carries (0 receive, 1 transmit, 2 both).
#include <cstdint>
#include <string>
#include <utility>

class TmDataPathType {
public:
    TmDataPathType() = default;
    TmDataPathType(std::string path, std::int32_t direction) : path_(std::move(path)), direction_(direction) {}
    TmDataPathType(const TmDataPathType&) = default;
    TmDataPathType& operator=(const TmDataPathType&) = default;
    virtual ~TmDataPathType() = default;

    const std::string& GetDataPath() const { return path_; }
    void SetDataPath(std::string path) { path_ = std::move(path); }
    std::int32_t GetDirection() const { return direction_; }
    void SetDirection(std::int32_t direction) { direction_ = direction; }

    bool operator==(const TmDataPathType& other) const {
        return path_ == other.path_ && direction_ == other.direction_;
    }

private:
    std::string path_;
    std::int32_t direction_ = 0;
};
