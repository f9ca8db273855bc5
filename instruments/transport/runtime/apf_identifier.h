#pragma once
// The name and number of a sub-application. Identifiers order by name alone,
// byte by byte, so two with one name are one key whatever their numbers.
#include <cstdint>
#include <string>

class ApfIdentifier {
public:
    ApfIdentifier(std::string name, std::uint32_t number, std::uint32_t instance = 0)
        : name_(std::move(name)), number_(number), instance_(instance) {}
    ApfIdentifier(const ApfIdentifier&) = default;
    ApfIdentifier& operator=(const ApfIdentifier&) = default;
    virtual ~ApfIdentifier() = default;

    const std::string& GetName() const { return name_; }
    std::uint32_t GetNumber() const { return number_; }
    // 1 for the second receive application of a pair, else 0.
    std::uint32_t GetInstance() const { return instance_; }

    bool operator<(const ApfIdentifier& other) const { return name_ < other.name_; }

private:
    std::string name_;
    std::uint32_t number_;
    std::uint32_t instance_;
};
