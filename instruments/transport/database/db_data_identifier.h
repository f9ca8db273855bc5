#pragma once
// The name of a database member; also its key in the object's member map.
#include <string>
#include <utility>

class DbDataIdentifier {
public:
    explicit DbDataIdentifier(std::string name) : name_(std::move(name)) {}

    const std::string& GetName() const { return name_; }

    bool operator==(const DbDataIdentifier& other) const { return name_ == other.name_; }
    // Byte-wise, as std::string compares.
    bool operator<(const DbDataIdentifier& other) const { return name_ < other.name_; }

private:
    std::string name_;
};

