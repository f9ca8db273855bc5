#include "hardware_access/service/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/win/machine_root.h"

bool CInstanceLock::Acquire(long* holder) {
    std::error_code ignored;
    const std::filesystem::path folder = quor::win::machine_root() / "run";
    std::filesystem::create_directories(folder, ignored);
    fd_ = ::open((folder / "ostran.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ < 0) return true;  // no lock to be had: nothing to share the root with either
    if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
        char text[32] = {};
        const ssize_t got = ::pread(fd_, text, sizeof text - 1, 0);
        *holder = got > 0 ? std::atol(text) : 0;
        ::close(fd_);
        fd_ = -1;
        return false;
    }
    const std::string pid = std::to_string(::getpid()) + "\n";
    if (::ftruncate(fd_, 0) != 0 || ::pwrite(fd_, pid.data(), pid.size(), 0) < 0) {
        // The number only names the holder to a second start.
    }
    return true;
}

CInstanceLock::~CInstanceLock() {
    if (fd_ >= 0) ::close(fd_);
}
