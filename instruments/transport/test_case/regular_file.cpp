#include "instruments/transport/test_case/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

RegularFileRead ReadRegularFile(const std::filesystem::path& file, std::size_t bound) {
    RegularFileRead read;
    // Not blocking at the open: that is where a FIFO without a writer waits.
    const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        read.error = errno;
        return read;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0) read.error = errno;
    else if (!S_ISREG(info.st_mode)) read.error = EINVAL;
    if (read.error == 0) {
        // The size is a hint only: read to the end, one byte past the bound at most.
        read.bytes.resize(std::min<std::size_t>(static_cast<std::size_t>(info.st_size), bound) + 1);
        std::size_t done = 0;
        for (;;) {
            if (done == read.bytes.size()) {
                if (done > bound) break;
                read.bytes.resize(std::min(bound + 1, done * 2 + 1));
            }
            const ssize_t n = ::read(fd, read.bytes.data() + done, read.bytes.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) read.error = errno;
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
        read.longer = done > bound;
        read.bytes.resize(read.error ? 0 : std::min(done, bound));
    }
    ::close(fd);
    return read;
}
