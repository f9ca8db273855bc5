#pragma once
// A pseudo-terminal pair for serial-port tests: the code under test opens
// the slave as "COMn" (through the link <root>/dev/COMn), the test is the
// serial client on the master side. Reads on the master wait with a bound.
// line() gives the slave's terminal settings as the kernel holds them (a
// master answers for its slave).
//
// The kernel's termios2 header cannot be mixed with <termios.h>: a test that
// includes this one uses no <termios.h>.
#include <asm/termbits.h>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>

namespace quor::win::testing {

class PtyPair {
public:
    PtyPair() {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        char name[128] = {};
        if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0 ||
            ::ptsname_r(master_, name, sizeof name) != 0) {
            close_master();
            return;
        }
        ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
        slave_ = name;
    }
    ~PtyPair() { close_master(); }
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    bool ok() const { return master_ >= 0; }
    const std::string& slave() const { return slave_; }

    // Makes "COMn" of the machine root `root` this pair's slave.
    void link_as(const std::filesystem::path& root, const std::string& port) const {
        std::filesystem::create_directories(root / "dev");
        std::filesystem::create_symlink(slave_, root / "dev" / port);
    }

    bool write(std::string_view bytes) const {
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(master_, bytes.data() + done, bytes.size() - done);
            if (n > 0) {
                done += static_cast<std::size_t>(n);
            } else if (n < 0 && errno == EAGAIN) {
                pollfd p{master_, POLLOUT, 0};
                if (::poll(&p, 1, 5000) <= 0) return false;
            } else if (!(n < 0 && errno == EINTR)) {
                return false;
            }
        }
        return true;
    }

    // What the slave wrote, until `count` bytes came or `bound` passed.
    std::string read(std::size_t count, std::chrono::milliseconds bound = std::chrono::seconds(10)) const {
        std::string bytes;
        const auto deadline = std::chrono::steady_clock::now() + bound;
        char chunk[4096];
        while (bytes.size() < count) {
            const ssize_t n = ::read(master_, chunk, std::min(sizeof chunk, count - bytes.size()));
            if (n > 0) {
                bytes.append(chunk, static_cast<std::size_t>(n));
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && errno == EIO) break;  // no slave open
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                                    std::chrono::steady_clock::now());
            if (left.count() <= 0) break;
            pollfd p{master_, POLLIN, 0};
            ::poll(&p, 1, static_cast<int>(left.count()));
        }
        return bytes;
    }

    // What the slave has written so far, waiting up to `bound` for the first byte.
    std::string read_available(std::chrono::milliseconds bound) const {
        pollfd p{master_, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(bound.count())) <= 0) return {};
        std::string bytes(1 << 16, '\0');
        const ssize_t n = ::read(master_, bytes.data(), bytes.size());
        bytes.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
        return bytes;
    }

    termios2 line() const {
        termios2 t{};
        ::ioctl(master_, TCGETS2, &t);
        return t;
    }

    void close_master() {
        if (master_ >= 0) ::close(master_);
        master_ = -1;
    }

private:
    int master_ = -1;
    std::string slave_;
};

}  // namespace quor::win::testing
