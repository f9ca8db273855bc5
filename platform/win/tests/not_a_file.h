#pragma once
// What can stand where a file belongs and is no regular file: a FIFO that
// nobody writes (let go after a bound, so a reader that waits on it fails
// its test instead of hanging the program), a link to /dev/zero (endless)
// and a directory. A table of cases runs each kind through one reader.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>

#include "platform/win/tests/fifo_in_place.h"

namespace quor::win::testing {

enum class NotAFileKind { fifo, endless_link, directory };
inline constexpr NotAFileKind kNotAFileKinds[] = {NotAFileKind::fifo, NotAFileKind::endless_link,
                                                  NotAFileKind::directory};

inline const char* KindName(NotAFileKind kind) {
    switch (kind) {
        case NotAFileKind::fifo: return "a FIFO";
        case NotAFileKind::endless_link: return "a link to /dev/zero";
        case NotAFileKind::directory: return "a directory";
    }
    return "?";
}

class NotAFile {
public:
    NotAFile(std::filesystem::path path, NotAFileKind kind,
             std::chrono::milliseconds bound = std::chrono::seconds(5))
        : path_(std::move(path)) {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
        if (kind == NotAFileKind::fifo) fifo_ = std::make_unique<FifoInPlace>(path_, bound);
        if (kind == NotAFileKind::endless_link) {
            EXPECT_EQ(::symlink("/dev/zero", path_.c_str()), 0) << path_;
        }
        if (kind == NotAFileKind::directory) {
            EXPECT_TRUE(std::filesystem::create_directory(path_)) << path_;
        }
    }
    ~NotAFile() {
        fifo_.reset();
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    NotAFile(const NotAFile&) = delete;
    NotAFile& operator=(const NotAFile&) = delete;

    // True once a reader was still waiting on the FIFO when the bound passed.
    bool WaitedOn() const { return fifo_ && fifo_->WaitedOn(); }

private:
    std::filesystem::path path_;
    std::unique_ptr<FifoInPlace> fifo_;
};

}  // namespace quor::win::testing
