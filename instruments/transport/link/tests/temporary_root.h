#pragma once
// A fresh machine root for as long as it lives: the link's settings, and the
// files a handler keeps between runs (its log, its signs of life), which a
// test must not share with the other test programs running at the same time.
#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <string>

namespace link_testing {

class TemporaryRoot {
public:
    TemporaryRoot() {
        if (const char* outer = ::getenv("QUOR_ROOT")) outer_ = outer;
        std::string pattern = (std::filesystem::temp_directory_path() / "quor-link-XXXXXX").string();
        if (::mkdtemp(pattern.data())) path_ = pattern;
        ::setenv("QUOR_ROOT", path_.c_str(), 1);
    }
    // Gives back the root it replaced, so that one made inside another's
    // life does not leave the rest of that life on the shared default.
    ~TemporaryRoot() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
        if (outer_) ::setenv("QUOR_ROOT", outer_->c_str(), 1);
        else ::unsetenv("QUOR_ROOT");
    }
    TemporaryRoot(const TemporaryRoot&) = delete;
    TemporaryRoot& operator=(const TemporaryRoot&) = delete;

private:
    std::optional<std::string> outer_;
    std::filesystem::path path_;
};

}  // namespace link_testing
