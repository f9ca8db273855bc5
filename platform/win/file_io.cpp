/*
 * Reads whole files under a byte limit, replaces files through a temporary that is renamed over
 * the target, and turns errno values into Win32 codes or message text. The file steps report
 * failures as errno values, which callers pass on to the two translating functions at the end.
 * Writers and the cleaner of leftover temporaries cooperate through flock: a writer locks its
 * uniquely named temporary, and the cleaner deletes just those it can lock. The message lookup
 * shares one pointer, null until it is set, and falls back on the host's text.
 */
#include "platform/win/file_io.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/win/posix_error.h"

namespace quor::win::io {
namespace {

// Owns one descriptor and closes it on every return path. It can't be copied, since two owners
// would close the same number twice.
class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    int release() {
        int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    int fd_;
};

// write may take fewer bytes than offered, so the loop drops what was taken and offers the rest. A
// signal before any byte was written (EINTR) just repeats the call.
int write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return 0;
}

constexpr std::string_view kTemporaryTail = ".tmp-";
constexpr std::size_t kUniqueLetters = 6;  // what mkostemp puts in place of "XXXXXX"

// A unique temporary, locked for as long as its descriptor is open, so that
// a cleaner tells it from one that a killed write left. One that a cleaner
// took between its making and its lock is made anew.
int open_unique_temporary(const std::filesystem::path& target, std::string& name) {
    for (int attempt = 0; attempt < 8; ++attempt) {
        // Rebuilt on each attempt, because mkostemp overwrites the X's in place and needs them
        // there again.
        name = target.string() + std::string(kTemporaryTail) + std::string(kUniqueLetters, 'X');
        Fd fd(::mkostemp(name.data(), O_CLOEXEC));
        if (fd.get() < 0) return -1;
        struct stat info {};
        // This lock waits while a cleaner holds the file. Once it is granted, a link count of zero
        // shows that the cleaner unlinked the name, so the next attempt starts over.
        if (::flock(fd.get(), LOCK_EX) != 0 || ::fstat(fd.get(), &info) != 0) return -1;
        if (info.st_nlink > 0) return fd.release();
    }
    // The caller returns errno as the reason, and here no failed call has set it.
    errno = EEXIST;
    return -1;
}

int open_temporary(const std::filesystem::path& target, const AtomicWrite& how, std::string& name) {
    if (!how.temporary.empty()) {
        name = how.temporary.string();
        return ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, how.mode);
    }
    remove_stale_temporaries(target);
    int fd = open_unique_temporary(target, name);
    // mkostemp creates the file with mode 0600; fchmod sets the requested mode without the umask,
    // which does apply to the open of a named temporary above.
    if (fd >= 0) ::fchmod(fd, how.mode);
    return fd;
}

bool is_unique_temporary_of(const std::string& target_name, const std::string& name) {
    // For target "a.txt", "a.txt.tmp-Ab12Cd" has 5 + 5 + 6 = 16 characters and passes, while
    // "a.txt.tmp-Ab12Cd.bak" has 20 and fails. The exact length also keeps the subtraction below
    // from wrapping.
    if (name.size() != target_name.size() + kTemporaryTail.size() + kUniqueLetters ||
        !name.starts_with(target_name + std::string(kTemporaryTail)))
        return false;
    for (std::size_t at = name.size() - kUniqueLetters; at < name.size(); ++at)
        if (!std::isalnum(static_cast<unsigned char>(name[at]))) return false;
    return true;
}

// Removes `path` when it is a regular file that no write holds locked.
bool remove_if_unheld(const std::filesystem::path& path) {
    Fd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat info {};
    if (fd.get() < 0 || ::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
    // The lock lasts until fd closes, after the unlink, so a writer waiting for it finds the link
    // count already at zero.
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) return false;  // a write in progress
    return ::unlink(path.c_str()) == 0;
}

// A rename changes the folder, not the file, so the folder needs its own fsync for the new name to
// survive a crash.
int sync_folder(const std::filesystem::path& folder) {
    Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() < 0) return errno;
    return ::fsync(dir.get()) == 0 ? 0 : errno;
}

}  // namespace

std::size_t remove_stale_temporaries(const std::filesystem::path& target) {
    const std::string target_name = target.filename().string();
    std::error_code error;
    // A bare file name has no parent path and means the current folder. A folder that can't be
    // opened yields 0; an error midway ends the scan with the count so far.
    std::filesystem::directory_iterator entries(target.parent_path().empty() ? "." : target.parent_path(), error);
    std::size_t removed = 0;
    for (; !error && entries != std::filesystem::directory_iterator(); entries.increment(error))
        if (is_unique_temporary_of(target_name, entries->path().filename().string()) &&
            remove_if_unheld(entries->path()))
            ++removed;
    return removed;
}

ReadResult read_file(const std::filesystem::path& path, std::size_t max_bytes) {
    ReadResult result;
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) {
        result.error = errno;
        return result;
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) {
        result.error = errno;
        return result;
    }
    if (static_cast<std::uint64_t>(st.st_size) > max_bytes) {
        result.error = EFBIG;
        return result;
    }
    // The size is a hint only: read to the end, but never past the bound.
    result.bytes.reserve(static_cast<std::size_t>(st.st_size));
    char chunk[16384];
    for (;;) {
        ssize_t n = ::read(fd.get(), chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        // Catches a file that grew after fstat: with a limit of 10000, a size of 9000 passes the
        // check above, but a read returning 12000 bytes gives EFBIG and no bytes. A file of
        // exactly the limit is accepted.
        if (n <= 0 || result.bytes.size() + static_cast<std::size_t>(n) > max_bytes) {
            if (n != 0) {
                result.error = n < 0 ? errno : EFBIG;
                result.bytes.clear();
            }
            break;
        }
        result.bytes.append(chunk, static_cast<std::size_t>(n));
    }
    return result;
}

RegularFile::RegularFile(const std::filesystem::path& path, Links links) {
    const int nofollow = links == Links::refuse ? O_NOFOLLOW : 0;
    fd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | nofollow);
    struct stat info {};
    if (fd_ < 0 || ::fstat(fd_, &info) != 0) error_ = errno;
    else if (!S_ISREG(info.st_mode)) error_ = EINVAL;
    else size_ = static_cast<std::uint64_t>(info.st_size);
}

RegularFile::~RegularFile() {
    if (fd_ >= 0) ::close(fd_);
}

std::size_t RegularFile::read(void* buffer, std::size_t capacity) {
    std::size_t done = 0;
    // An error from opening or an earlier read sticks, so later calls return 0. A read that fails
    // midway still returns the bytes it got, so check error() as well as the count.
    while (error_ == 0 && done < capacity) {
        const ssize_t n = ::read(fd_, static_cast<char*>(buffer) + done, capacity - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) error_ = errno;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

int write_atomically(const std::filesystem::path& target, std::string_view bytes, const AtomicWrite& how) {
    std::string temporary;
    Fd fd(open_temporary(target, how, temporary));
    if (fd.get() < 0) return errno;
    int error = write_all(fd.get(), bytes);
    if (error == 0 && ::fsync(fd.get()) != 0) error = errno;
    // close can report a late write error, so it is checked before the rename. release() comes
    // first so that the destructor doesn't close the same number again.
    if (error == 0 && ::close(fd.release()) != 0) error = errno;
    if (error == 0 && how.before_rename) how.before_rename();
    // rename works within one file system, so a caller's own temporary must be on the target's;
    // otherwise this fails with EXDEV and the temporary is removed.
    if (error == 0 && ::rename(temporary.c_str(), target.c_str()) != 0) error = errno;
    if (error != 0) {
        ::unlink(temporary.c_str());
        return error;
    }
    // The rename is done; a failing folder sync only weakens durability.
    sync_folder(target.parent_path());
    return 0;
}

DWORD error_from_errno(int error) {
    // What files and folders add to the general mapping.
    struct Entry {
        int error;
        DWORD code;
    };
    static constexpr Entry kFileErrors[] = {
        {EISDIR, ERROR_ACCESS_DENIED},        {ENOTEMPTY, ERROR_DIR_NOT_EMPTY}, {ENOSPC, ERROR_DISK_FULL},
        {EDQUOT, ERROR_DISK_FULL},            {EFBIG, ERROR_DISK_FULL},         {ELOOP, ERROR_CANT_RESOLVE_FILENAME},
        {EBADF, ERROR_INVALID_HANDLE},        {EXDEV, ERROR_NOT_SAME_DEVICE},   {EBUSY, ERROR_BUSY},
        {EAGAIN, ERROR_LOCK_VIOLATION},       {EIO, ERROR_GEN_FAILURE},         {EROFS, ERROR_WRITE_PROTECT},
    };
    // Entries here win over the general mapping, which is asked last.
    for (const auto& entry : kFileErrors)
        if (entry.error == error) return entry.code;
    // The qualified name matters: unqualified, this would call itself without end.
    return quor::win::error_from_errno(error);
}

namespace {
std::atomic<SystemText> g_system_text{nullptr};
}  // namespace

void set_system_text(SystemText text) { g_system_text = text; }

std::string file_error_text(int error) {
    // The system would say "Access is denied.", which hides the cause.
    if (error == EISDIR) return "it is a directory, not a file";
    const DWORD code = error_from_errno(error);
    // Loaded once, so the null check and the call use the same pointer even if another thread sets
    // it meanwhile.
    const SystemText text = g_system_text.load();
    // ERROR_GEN_FAILURE is too vague to help, so EIO, for one, gets the host's strerror text
    // instead.
    std::string said = text && code != ERROR_GEN_FAILURE ? text(code) : std::string();
    return said.empty() ? std::strerror(error) : said;
}

}  // namespace quor::win::io
