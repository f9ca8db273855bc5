#pragma once
// In the test structure, the application childApplication sits below the
// application parentApplication (both by their registered names).
#include <string>
#include <utility>

class TmTestAppRelation {
public:
    TmTestAppRelation(std::string parentApplication, std::string childApplication)
        : parent_(std::move(parentApplication)), child_(std::move(childApplication)) {}
    virtual ~TmTestAppRelation() = default;

    const std::string& GetParentApplication() const { return parent_; }
    const std::string& GetChildApplication() const { return child_; }

private:
    std::string parent_;
    std::string child_;
};
