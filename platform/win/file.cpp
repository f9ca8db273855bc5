/*
 * Serves Windows file, folder, search and device calls on a Linux host. The exported functions at
 * the end turn wide names into UTF-8 and hand over to shared helpers, which map each name to a
 * host path under the machine root and turn errno values into Windows error codes. Opens become
 * objects in the handle table, and later calls find them there by type. Sharing modes, which the
 * host lacks, are kept as byte-range locks on the file itself; an open must pass that check before
 * it may truncate. Device names are split off first and go to registered factories.
 */
#include "platform/win/file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/win/clock.h"
#include "platform/win/file_io.h"
#include "platform/win/handle.h"
#include "platform/win/debug_output.h"
#include "platform/win/machine_root.h"
#include "platform/win/text.h"

namespace quor::win {

// The defaults for a device that does not override an operation: it is refused, and the count is
// still set so that callers can pass it on.
DWORD Device::read(void*, DWORD, DWORD& done) {
    done = 0;
    return ERROR_INVALID_FUNCTION;
}
DWORD Device::write(const void*, DWORD, DWORD& done) {
    done = 0;
    return ERROR_INVALID_FUNCTION;
}
DWORD Device::io_control(DWORD, const void*, DWORD, void*, DWORD, DWORD& returned) {
    returned = 0;
    return ERROR_INVALID_FUNCTION;
}

namespace {

namespace fs = std::filesystem;

// Sets the error and yields the failure value in one expression, so that a caller can write
// `return fail(...)`.
BOOL fail(DWORD error) {
    SetLastError(error);
    return FALSE;
}
HANDLE fail_handle(DWORD error) {
    SetLastError(error);
    return INVALID_HANDLE_VALUE;
}
// For the calls whose failure is a special DWORD value.
DWORD fail_value(DWORD error, DWORD value) {
    SetLastError(error);
    return value;
}

// Folds ASCII letters without regard to the locale; the bytes of longer UTF-8 characters stay as
// they are.
char ascii_upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
char16_t ascii_upper16(char16_t c) { return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 0x20) : c; }

// ---- paths ----

std::optional<fs::path> resolve(LPCSTR name, DWORD& error) {
    // Null, empty and unmappable names each get an error of their own. `error` is written on
    // failure alone, so callers set it beforehand.
    if (name == nullptr) {
        error = ERROR_INVALID_PARAMETER;
        return std::nullopt;
    }
    if (*name == '\0') {
        error = ERROR_PATH_NOT_FOUND;
        return std::nullopt;
    }
    auto mapped = map_path(name);
    if (!mapped) {
        error = ERROR_INVALID_NAME;
        return std::nullopt;
    }
    ::mkdir((machine_root() / "C").c_str(), 0777);  // drive C always exists
    return mapped;
}

// The root itself and the folders right under it (drives, run folder) keep
// the machine's shape.
bool is_protected(const fs::path& path) {
    // Compares the path text without touching the disk. <root>/C gives "C", one part, and is
    // protected; <root>/C/a gives two parts and is not.
    const fs::path relative = path.lexically_relative(machine_root());
    return relative.empty() || relative == "." || std::distance(relative.begin(), relative.end()) <= 1;
}

// ENOENT says the file or a folder on its way is missing.
DWORD path_error(int error, const fs::path& path) {
    if (error == ENOENT) {
        // The host has one errno for both cases, so the parent is looked up. For a missing
        // C:\a\f.txt the answer is "file not found" if C:\a is a folder, and "path not found"
        // otherwise.
        struct stat st {};
        const bool folder_there = ::stat(path.parent_path().c_str(), &st) == 0 && S_ISDIR(st.st_mode);
        return folder_there ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
    }
    if (error == ENOTDIR) return ERROR_PATH_NOT_FOUND;
    return io::error_from_errno(error);
}

// ---- what the host knows of a file ----

struct Info {
    // Attributes are FILE_ATTRIBUTE_ bits, and the times are tick counts as make_filetime takes
    // them.
    DWORD attributes = 0;
    ULONGLONG size = 0;
    ULONGLONG creation = 0, last_access = 0, last_write = 0;
};

ULONGLONG ticks_of(const struct statx_timestamp& t) { return ticks_from_timespec(timespec{t.tv_sec, t.tv_nsec}); }

// `path` is taken relative to the descriptor `folder`; an empty path with AT_EMPTY_PATH describes
// that descriptor itself. On failure `error` holds the errno.
std::optional<Info> info_of(int folder, const char* path, int flags, int& error) {
    struct statx sx {};
    if (::statx(folder, path, flags, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0) {
        error = errno;
        return std::nullopt;
    }
    Info info;
    if (S_ISDIR(sx.stx_mode)) info.attributes |= FILE_ATTRIBUTE_DIRECTORY;
    // Read-only means that the owner's write bit is missing, whoever the process runs as.
    if ((sx.stx_mode & S_IWUSR) == 0) info.attributes |= FILE_ATTRIBUTE_READONLY;
    // NORMAL stands alone: it is given when no other attribute applies.
    if (info.attributes == 0) info.attributes = FILE_ATTRIBUTE_NORMAL;
    info.size = sx.stx_size;
    info.last_access = ticks_of(sx.stx_atime);
    info.last_write = ticks_of(sx.stx_mtime);
    // Some file systems keep no birth time and leave the bit out of the mask; the last write then
    // stands in.
    info.creation = (sx.stx_mask & STATX_BTIME) ? ticks_of(sx.stx_btime) : info.last_write;
    return info;
}

// ---- sharing ----
//
// Byte-range locks far past any data stand for the opens of a file: slot i
// is held (shared) by every open with access kind i, slot 3 + i by every
// open that does not share kind i. The locks belong to the open file
// description, so other descriptions in this process and in others see them.

constexpr off_t kLockBase = 0x7FFF'FFFF'0000'0000;

struct ShareKind {
    DWORD access;
    DWORD share;
};
// The position in this table is the slot number, 0 read, 1 write, 2 delete. Processes that share
// files must agree on it, so the order cannot change for one of them alone.
constexpr ShareKind kKinds[] = {{GENERIC_READ, FILE_SHARE_READ}, {GENERIC_WRITE, FILE_SHARE_WRITE}, {DELETE, FILE_SHARE_DELETE}};
constexpr off_t kDenySlots = 3;
// Slot 5: held by each open that does not share deletion, and asked before a file is removed,
// moved or replaced.
constexpr off_t kDenyDelete = kDenySlots + 2;

// Reduces an access mask to the three kinds that sharing knows. GENERIC_ALL counts as all three;
// other bits drop out, so an open with none of these yields 0 and takes no part in sharing.
DWORD access_kinds(DWORD access) {
    DWORD kinds = access & (GENERIC_READ | GENERIC_WRITE | DELETE);
    if (access & GENERIC_ALL) kinds |= GENERIC_READ | GENERIC_WRITE | DELETE;
    return kinds;
}

// Describes one byte at the slot's offset. `l_pid` must be zero for the F_OFD_ commands, which the
// empty initialiser sees to.
struct flock slot_lock(short type, off_t slot) {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = kLockBase + slot;
    lock.l_len = 1;
    return lock;
}

bool held_by_another(int fd, off_t slot) {
    // Asks whether an exclusive lock would fit, without taking it. A shared lock of any other open
    // file description stands in its way, while locks of `fd`'s own description do not count.
    struct flock lock = slot_lock(F_WRLCK, slot);
    return ::fcntl(fd, F_OFD_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
}

bool hold(int fd, off_t slot) {
    // A shared lock needs a descriptor open for reading, which is why write-only opens carry a
    // second one. Many opens can hold the same slot at once.
    struct flock lock = slot_lock(F_RDLCK, slot);
    return ::fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

// Makes checking and entering one step for every process (flock does not
// meet the byte-range locks). A gate over no descriptor (-1) holds nothing.
class Gate {
public:
    explicit Gate(int fd) : fd_(fd) {
        // A signal can interrupt the wait for the gate, which is then taken up again.
        while (fd_ >= 0 && ::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
        }
    }
    ~Gate() { Open(); }
    Gate(const Gate&) = delete;
    Gate& operator=(const Gate&) = delete;
    void Open() {
        if (fd_ >= 0) ::flock(fd_, LOCK_UN);
        // Forgetting the descriptor makes a second call, or the destructor after it, do nothing.
        // Otherwise the destructor could unlock a descriptor number that was closed and given out
        // again.
        fd_ = -1;
    }

private:
    int fd_;
};

// Sharing is checked both ways: no other open may deny what this one wants, nor use what this one
// denies. If a reader shares reading alone, it holds slots 0, 4 and 5; a new writer then meets
// slot 4 and is refused, and so is a new reader that does not share reading, at slot 0.
DWORD check_share(int fd, DWORD kinds, DWORD share) {
    for (off_t i = 0; i < 3; ++i) {
        if ((kinds & kKinds[i].access) && held_by_another(fd, kDenySlots + i)) return ERROR_SHARING_VIOLATION;
        if (!(share & kKinds[i].share) && held_by_another(fd, i)) return ERROR_SHARING_VIOLATION;
    }
    return ERROR_SUCCESS;
}

// Enters an open with access `kinds` and sharing `share`, or refuses it. An
// open without data access neither meets nor limits the others.
DWORD enter_share(int lock_fd, DWORD kinds, DWORD share) {
    if (kinds == 0) return ERROR_SUCCESS;
    // Without the gate two opens could both pass the check before either had set its locks.
    Gate gate(lock_fd);
    if (DWORD error = check_share(lock_fd, kinds, share)) return error;
    bool held = true;
    for (off_t i = 0; i < 3; ++i) {
        // hold() stands first in the condition so that each slot is tried even after one has
        // failed.
        if (kinds & kKinds[i].access) held = hold(lock_fd, i) && held;
        if (!(share & kKinds[i].share)) held = hold(lock_fd, kDenySlots + i) && held;
    }
    if (!held) trace("files: this file system keeps no byte-range locks; sharing is not enforced");
    // There is no matching leave step: the host drops the locks when the description behind
    // `lock_fd` is closed, even if the process dies.
    return ERROR_SUCCESS;
}

// Runs `action` (an errno-returning step) when no open of `path` refuses
// deletion; a file that cannot be opened has no opens of ours to ask. An
// errno is read as a fault of `blame`.
DWORD when_deletable(const fs::path& path, const fs::path& blame, const std::function<int()>& action) {
    // Opened just to ask about locks. O_NONBLOCK keeps a FIFO without a writer from holding up the
    // call.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    // Stays shut until `action` is done, so that no open can enter between the check and the
    // removal.
    Gate gate(fd);
    if (fd >= 0 && held_by_another(fd, kDenyDelete)) {
        gate.Open();
        ::close(fd);
        return ERROR_SHARING_VIOLATION;
    }
    const int error = action();
    // The gate has to open before the descriptor is closed, since the destructor runs after that.
    gate.Open();
    if (fd >= 0) ::close(fd);
    return error == 0 ? ERROR_SUCCESS : path_error(error, blame);
}

// ---- handles ----

class FileObject final : public KernelObject {
public:
    // Takes ownership of `fd`, so that an early return in open_file closes it through the object.
    FileObject(int fd, DWORD kinds) : fd(fd), kinds(kinds) {}
    ~FileObject() override {
        // For an open that can read, both members name the same descriptor, which must be closed
        // once. Closing also gives up the sharing locks.
        if (lock_fd >= 0 && lock_fd != fd) ::close(lock_fd);
        ::close(fd);
    }
    const int fd;
    // The access asked for at the open. Reads and writes check it, because the host descriptor may
    // allow more.
    const DWORD kinds;
    int lock_fd = -1;  // readable, for the sharing locks
};

class DeviceObject final : public KernelObject {
public:
    // Shares the device, so an open handle keeps it alive after its name has been unregistered.
    explicit DeviceObject(std::shared_ptr<Device> d) : device(std::move(d)) {}
    const std::shared_ptr<Device> device;
};

// ---- devices ----

struct DeviceTable {
    // Guards `factories`, whose keys are upper case as device_key() makes them.
    std::mutex lock;
    std::map<std::string, DeviceFactory> factories;
};
DeviceTable& devices() {
    // Left allocated on purpose, so that threads still running at exit find a whole table.
    static auto* table = new DeviceTable;
    return *table;
}

std::string device_key(std::string_view name) {
    std::string key(name);
    std::transform(key.begin(), key.end(), key.begin(), ascii_upper);
    return key;
}

bool is_separator(char c) { return c == '\\' || c == '/'; }

// "COM1".."COM255", with or without a colon.
bool is_serial_name(std::string_view name) {
    if (!name.empty() && name.back() == ':') name.remove_suffix(1);
    // The test for '0' looks at the first digit, so COM0 and COM01 are file names while COM10 is a
    // port.
    if (name.size() < 4 || name.size() > 6 || device_key(name.substr(0, 3)) != "COM" || name[3] == '0') return false;
    return std::all_of(name.begin() + 3, name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The device a name opens, or nothing for a file name.
std::optional<std::string> device_name(std::string_view name) {
    if (name.size() >= 4 && is_separator(name[0]) && is_separator(name[1]) && name[2] == '.' && is_separator(name[3])) {
        name.remove_prefix(4);
    } else if (!is_serial_name(name)) {
        return std::nullopt;
    }
    // A colon is dropped from serial names alone; another device keeps it as part of its key.
    if (is_serial_name(name) && name.back() == ':') name.remove_suffix(1);
    return device_key(name);
}

HANDLE open_device(const std::string& name, DWORD access) {
    DeviceFactory factory;
    {
        auto& table = devices();
        std::lock_guard guard(table.lock);
        auto it = table.factories.find(name);
        // The factory is copied out and called after the lock is released, so it may itself
        // register or unregister devices, and a slow one holds up nobody.
        if (it != table.factories.end()) factory = it->second;
    }
    if (!factory) return fail_handle(ERROR_FILE_NOT_FOUND);
    DWORD error = ERROR_SUCCESS;
    std::shared_ptr<Device> device = factory(access, error);
    // A factory that returns no device and sets no error counts as an unknown name.
    if (!device) return fail_handle(error != ERROR_SUCCESS ? error : ERROR_FILE_NOT_FOUND);
    SetLastError(ERROR_SUCCESS);
    return add_handle(std::make_shared<DeviceObject>(std::move(device)));
}

// ---- opening files ----

struct Opened {
    // The caller owns the descriptor; it is -1 whenever `error` is set.
    int fd = -1;
    bool existed = false;
    DWORD error = ERROR_SUCCESS;
};

// Opens or creates as `disposition` says, telling whether the file was there.
Opened open_path(const fs::path& path, int flags, DWORD disposition, mode_t create_mode) {
    flags |= O_CLOEXEC | O_NOCTTY | O_NONBLOCK;  // no open waits on a FIFO someone left in the root
    const bool must_exist = disposition == OPEN_EXISTING || disposition == TRUNCATE_EXISTING;
    // When the plain open finds nothing and the exclusive create then finds a file, someone made
    // it in between, and the next round opens it. Each success thus knows for certain whether the
    // file was there before. After eight rounds the call gives up with a sharing violation.
    for (int attempt = 0; attempt < 8; ++attempt) {  // the file may come and go meanwhile
        if (disposition != CREATE_NEW) {
            int fd = ::open(path.c_str(), flags);
            if (fd >= 0) return {fd, true};
            if (errno != ENOENT || must_exist) return {-1, false, path_error(errno, path)};
        }
        // O_EXCL makes the creation ours alone, which open_file relies on when it removes the file
        // after a failure.
        int fd = ::open(path.c_str(), flags | O_CREAT | O_EXCL, create_mode);
        if (fd >= 0) return {fd, false};
        if (errno != EEXIST) return {-1, false, path_error(errno, path)};
        if (disposition == CREATE_NEW) return {-1, false, ERROR_FILE_EXISTS};
    }
    return {-1, false, ERROR_SHARING_VIOLATION};
}

int readable_fd(int fd) {
    // Opening through /proc reaches the same file even if its name has changed, and yields a new
    // description that can be read and locked. Without read permission it fails and returns -1.
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    return ::open(self.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
}

struct OpenResult {
    // Null on failure, with the reason in `error`.
    std::shared_ptr<FileObject> file;
    DWORD error = ERROR_SUCCESS;
    bool existed = false;
};

OpenResult open_file(LPCSTR name, DWORD access, DWORD share, DWORD disposition, DWORD attributes) {
    // A range check is enough because the five dispositions are consecutive numbers.
    if (disposition < CREATE_NEW || disposition > TRUNCATE_EXISTING) return {nullptr, ERROR_INVALID_PARAMETER};
    const DWORD kinds = access_kinds(access);
    const bool reading = kinds & GENERIC_READ, writing = kinds & GENERIC_WRITE;
    if (disposition == TRUNCATE_EXISTING && !writing) return {nullptr, ERROR_INVALID_PARAMETER};
    DWORD error = ERROR_SUCCESS;
    auto path = resolve(name, error);
    if (!path) return {nullptr, error};

    // The host has no open without access, so DELETE alone or no data access opens for reading;
    // `kinds` still bars ReadFile on such a handle.
    const int flags = reading && writing ? O_RDWR : writing ? O_WRONLY : O_RDONLY;
    // The mode rules later opens. The call that creates a read-only file can still write through
    // its own descriptor.
    const Opened opened = open_path(*path, flags, disposition, (attributes & FILE_ATTRIBUTE_READONLY) ? 0444 : 0666);
    if (opened.error != ERROR_SUCCESS) return {nullptr, opened.error};
    auto file = std::make_shared<FileObject>(opened.fd, kinds);
    const bool truncate = disposition == TRUNCATE_EXISTING || (disposition == CREATE_ALWAYS && opened.existed);
    struct stat st {};
    if (::fstat(file->fd, &st) != 0) {
        error = io::error_from_errno(errno);
    } else if (!S_ISREG(st.st_mode)) {
        error = ERROR_ACCESS_DENIED;  // folders and special files
    } else if (opened.existed && (writing || truncate) && (st.st_mode & S_IWUSR) == 0) {
        error = ERROR_ACCESS_DENIED;  // read-only, whoever we run as
    }
    // O_NONBLOCK was wanted for the open alone and is taken off again, so that reads and writes on
    // the handle may wait.
    if (error == ERROR_SUCCESS) {
        ::fcntl(file->fd, F_SETFL, ::fcntl(file->fd, F_GETFL) & ~O_NONBLOCK);
        file->lock_fd = reading ? file->fd : readable_fd(file->fd);
        if (file->lock_fd >= 0) error = enter_share(file->lock_fd, kinds, share);
        else trace("files: cannot watch the sharing of " + path->string());
    }
    // Emptying comes after sharing has been granted; with O_TRUNC at the open, a refused call
    // would already have destroyed the data.
    if (error == ERROR_SUCCESS && truncate && ::ftruncate(file->fd, 0) != 0) error = io::error_from_errno(errno);
    if (error != ERROR_SUCCESS) {
        // A file this call created goes away again; one that was there before stays.
        if (!opened.existed) ::unlink(path->c_str());
        return {nullptr, error};
    }
    return {std::move(file), ERROR_SUCCESS, opened.existed};
}

HANDLE create_file(LPCSTR name, DWORD access, DWORD share, DWORD disposition, DWORD attributes) {
    if (name == nullptr) return fail_handle(ERROR_INVALID_PARAMETER);
    // Tested before any path mapping, so that "COM3" does not turn into a file in the current
    // folder.
    if (auto device = device_name(name)) return open_device(*device, access);
    OpenResult result = open_file(name, access, share, disposition, attributes);
    if (!result.file) return fail_handle(result.error);
    const bool reports_existing = disposition == OPEN_ALWAYS || disposition == CREATE_ALWAYS;
    // The call succeeds either way; this code is how a caller learns that OPEN_ALWAYS or
    // CREATE_ALWAYS met an existing file.
    SetLastError(result.existed && reports_existing ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return add_handle(std::move(result.file));
}

// ---- reading and writing ----

// Moves all of `size` bytes unless the file ends (reading) first.
int transfer(int fd, bool writing, void* buffer, DWORD size, DWORD& done) {
    // The host may move fewer bytes than asked, so the loop goes on from `done`. That count holds
    // even when an errno is returned.
    auto* bytes = static_cast<char*>(buffer);
    done = 0;
    while (done < size) {
        ssize_t n = writing ? ::write(fd, bytes + done, size - done) : ::read(fd, bytes + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        // At the end of the file a read is a success with a smaller count, possibly 0.
        if (n == 0) break;
        done += static_cast<DWORD>(n);
    }
    return 0;
}

BOOL read_or_write(HANDLE handle, bool writing, void* buffer, DWORD size, LPDWORD done, LPOVERLAPPED overlapped) {
    // Cleared first, so that each refusal below leaves a count of 0 behind.
    if (done != nullptr) *done = 0;
    if (overlapped != nullptr || (buffer == nullptr && size != 0)) return fail(ERROR_INVALID_PARAMETER);
    // Keeps the object, and with it the descriptor, alive if another thread closes the handle
    // during the transfer.
    auto object = find_handle(handle);
    DWORD moved = 0;
    DWORD error = ERROR_SUCCESS;
    if (auto* file = dynamic_cast<FileObject*>(object.get())) {
        if (!(file->kinds & (writing ? GENERIC_WRITE : GENERIC_READ))) return fail(ERROR_ACCESS_DENIED);
        error = io::error_from_errno(transfer(file->fd, writing, buffer, size, moved));
    } else if (auto* device = dynamic_cast<DeviceObject*>(object.get())) {
        error = writing ? device->device->write(buffer, size, moved) : device->device->read(buffer, size, moved);
    } else {
        return fail(ERROR_INVALID_HANDLE);
    }
    // Set before the error is returned, so a caller sees how much was moved before the failure.
    if (done != nullptr) *done = moved;
    return error == ERROR_SUCCESS ? TRUE : fail(error);
}

std::shared_ptr<FileObject> file_of(HANDLE handle, DWORD& error) {
    auto object = find_handle(handle);
    auto file = std::dynamic_pointer_cast<FileObject>(object);
    // A device handle is valid but the wrong kind for a file operation, so it gets an error of its
    // own. With `object` empty, the cast gives null and the handle counts as invalid.
    if (!file) error = dynamic_cast<DeviceObject*>(object.get()) ? ERROR_INVALID_FUNCTION : ERROR_INVALID_HANDLE;
    return file;
}

// ---- copying ----

DWORD copy_data(int from, int to) {
    char chunk[65536];
    for (;;) {
        DWORD got = 0, put = 0;
        if (int error = transfer(from, false, chunk, sizeof chunk, got)) return io::error_from_errno(error);
        if (got == 0) return ERROR_SUCCESS;
        if (int error = transfer(to, true, chunk, got, put)) return io::error_from_errno(error);
    }
}

BOOL copy_file(LPCSTR existing, LPCSTR target, BOOL fail_if_exists) {
    // The source shares everything, so the copy is refused only where another open denies reading.
    OpenResult source =
        open_file(existing, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING, 0);
    if (!source.file) return fail(source.error);
    struct stat st {};
    if (::fstat(source.file->fd, &st) != 0) return fail(io::error_from_errno(errno));
    // Sharing nothing keeps others out until the copy is whole. Copying a file onto itself meets
    // the source's read slot and is refused before the truncation, so its data survives.
    OpenResult copy = open_file(target, GENERIC_WRITE, 0, fail_if_exists ? CREATE_NEW : CREATE_ALWAYS, 0);
    if (!copy.file) return fail(copy.error);
    DWORD error = copy_data(source.file->fd, copy.file->fd);
    // Set after the data, since each write would move the modification time again. The mode goes
    // last and through the descriptor, so a read-only source is no obstacle.
    const timespec times[2] = {st.st_atim, st.st_mtim};
    if (error == ERROR_SUCCESS && (::futimens(copy.file->fd, times) != 0 || ::fchmod(copy.file->fd, st.st_mode & 07777) != 0))
        error = io::error_from_errno(errno);
    if (error != ERROR_SUCCESS) {
        DWORD ignored = ERROR_SUCCESS;
        // This also removes a target that existed before, as its old content was lost when it was
        // opened.
        if (auto path = resolve(target, ignored)) ::unlink(path->c_str());  // no half copy stays
        return fail(error);
    }
    return TRUE;
}

// ---- names in folders ----

BOOL move_file(LPCSTR existing, LPCSTR target, DWORD flags) {
    if (target == nullptr) return fail(ERROR_INVALID_PARAMETER);
    DWORD error = ERROR_SUCCESS;
    auto from = resolve(existing, error);
    // The target is resolved only if the source was, so `error` tells of the first name that
    // failed.
    auto to = from ? resolve(target, error) : std::nullopt;
    if (!to) return fail(error);
    if (is_protected(*from) || is_protected(*to)) return fail(ERROR_ACCESS_DENIED);
    struct stat st {};
    if (::lstat(from->c_str(), &st) != 0) return fail(path_error(errno, *from));
    const bool replace = flags & MOVEFILE_REPLACE_EXISTING;
    if (::lstat(to->c_str(), &st) == 0) {
        if (!replace) return fail(ERROR_ALREADY_EXISTS);
        // The host's rename looks at folder permissions alone and would replace a read-only file,
        // so that is refused here.
        if (S_ISDIR(st.st_mode) || (st.st_mode & S_IWUSR) == 0) return fail(ERROR_ACCESS_DENIED);
        const int fd = ::open(to->c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
        // Replacing a file deletes it, so the opens of the target must share deletion just as
        // those of the source do.
        const bool refused = fd >= 0 && held_by_another(fd, kDenyDelete);
        if (fd >= 0) ::close(fd);
        if (refused) return fail(ERROR_SHARING_VIOLATION);
    }
    // The source is known to exist by now, so a missing path is blamed on the target: moving into
    // a folder that is not there gives "path not found".
    error = when_deletable(*from, *to, [&] {
        // RENAME_NOREPLACE lets the host refuse a target that appeared after the check above,
        // where a plain rename would overwrite it.
        const int result = replace ? ::rename(from->c_str(), to->c_str())
                                   : ::renameat2(AT_FDCWD, from->c_str(), AT_FDCWD, to->c_str(), RENAME_NOREPLACE);
        return result == 0 ? 0 : errno;
    });
    return error == ERROR_SUCCESS ? TRUE : fail(error);
}

BOOL delete_file(LPCSTR name) {
    DWORD error = ERROR_SUCCESS;
    auto path = resolve(name, error);
    if (!path) return fail(error);
    if (is_protected(*path)) return fail(ERROR_ACCESS_DENIED);
    struct stat st {};
    if (::lstat(path->c_str(), &st) != 0) return fail(path_error(errno, *path));
    // unlink does not look at the file's own write bit, so read-only is enforced here. For links
    // and special files the bit does not count.
    if (S_ISDIR(st.st_mode) || (S_ISREG(st.st_mode) && (st.st_mode & S_IWUSR) == 0)) return fail(ERROR_ACCESS_DENIED);
    // Opens that share deletion can go on using the file: the host keeps its data until the last
    // descriptor is closed.
    error = when_deletable(*path, *path, [&] { return ::unlink(path->c_str()) == 0 ? 0 : errno; });
    return error == ERROR_SUCCESS ? TRUE : fail(error);
}

BOOL create_directory(LPCSTR name) {
    DWORD error = ERROR_SUCCESS;
    auto path = resolve(name, error);
    if (!path) return fail(error);
    if (::mkdir(path->c_str(), 0777) == 0) return TRUE;
    // Here a missing entry means a folder on the way, as the last name is the one to be made.
    return fail(errno == ENOENT ? ERROR_PATH_NOT_FOUND : path_error(errno, *path));
}

BOOL remove_directory(LPCSTR name) {
    DWORD error = ERROR_SUCCESS;
    auto path = resolve(name, error);
    if (!path) return fail(error);
    if (is_protected(*path)) return fail(ERROR_ACCESS_DENIED);
    if (::rmdir(path->c_str()) == 0) return TRUE;
    if (errno == ENOTDIR) return fail(ERROR_DIRECTORY);
    if (errno == EEXIST) return fail(ERROR_DIR_NOT_EMPTY);
    return fail(path_error(errno, *path));
}

DWORD file_attributes(LPCSTR name) {
    DWORD error = ERROR_SUCCESS;
    auto path = resolve(name, error);
    if (!path) return fail_value(error, INVALID_FILE_ATTRIBUTES);
    int host_error = 0;
    // Flags of 0 follow a link, so the attributes are those of its target.
    auto info = info_of(AT_FDCWD, path->c_str(), 0, host_error);
    if (!info) return fail_value(path_error(host_error, *path), INVALID_FILE_ATTRIBUTES);
    return info->attributes;
}

// ---- the current directory ----

// "X:\a\b" for a path under a drive folder of the root.
std::optional<std::string> windows_form(const fs::path& path) {
    const fs::path relative = path.lexically_relative(machine_root());
    auto part = relative.begin();
    if (part == relative.end()) return std::nullopt;
    const std::string drive = part->string();
    // A drive is a folder with a single capital letter. This turns away the run folder, and paths
    // outside the root, whose first part is "..".
    if (drive.size() != 1 || drive[0] < 'A' || drive[0] > 'Z') return std::nullopt;
    std::string text = drive + ":";
    for (++part; part != relative.end(); ++part) text += "\\" + part->string();
    // <root>/C leaves just "C:", which needs the backslash to mean the top folder; <root>/C/a/b
    // gives C:\a\b.
    if (text.size() == 2) text += "\\";
    return text;
}

BOOL set_current(LPCSTR name) {
    DWORD error = ERROR_SUCCESS;
    auto path = resolve(name, error);
    if (!path) return fail(error);
    struct stat st {};
    if (::stat(path->c_str(), &st) != 0) return fail(path_error(errno, *path));
    if (!S_ISDIR(st.st_mode)) return fail(ERROR_DIRECTORY);
    auto text = windows_form(*path);
    // Only a folder under a drive has a Windows form and can become current.
    if (!text || !set_current_directory(*text)) return fail(ERROR_PATH_NOT_FOUND);
    return TRUE;
}

template <class Char>
DWORD copy_out(std::basic_string_view<Char> text, DWORD size, Char* buffer) {
    // The two results differ on purpose: too small a buffer gets the size needed with the
    // terminator, a good one the length without it. For "C:\" a size of 3 returns 4 and writes
    // nothing, while a size of 4 returns 3.
    if (buffer == nullptr || size < text.size() + 1) return static_cast<DWORD>(text.size() + 1);
    std::copy(text.begin(), text.end(), buffer);
    buffer[text.size()] = Char{};
    return static_cast<DWORD>(text.size());
}

// ---- finding files ----

struct Found {
    std::string name;
    Info info;
};

class FindObject final : public KernelObject {
public:
    // Filled once by find_first and not changed later, so files that come or go during a search do
    // not show.
    std::vector<Found> entries;
    // Index of the entry to hand out next; read and advanced under `lock`, so two threads do not
    // get the same one.
    std::size_t next = 0;
    std::mutex lock;
};

bool matches(std::u16string_view spec, std::u16string_view name) {
    std::size_t s = 0, n = 0, star = std::u16string_view::npos, resume = 0;
    while (n < name.size()) {
        // Works on UTF-16 units, so a '?' takes one unit; a character outside the basic plane
        // needs two.
        if (s < spec.size() && (spec[s] == u'?' || ascii_upper16(spec[s]) == ascii_upper16(name[n]))) {
            ++s, ++n;
        } else if (s < spec.size() && spec[s] == u'*') {
            // Remembers the star and lets it match nothing at first. On a later mismatch it takes
            // in one more character and the rest is tried again: with *.txt on a.b.txt, the first
            // dot matches, 'b' is not 't', and the star grows until it covers "a.b".
            star = s++;
            resume = n;
        } else if (star != std::u16string_view::npos) {
            s = star + 1;
            n = ++resume;
        } else {
            return false;
        }
    }
    while (s < spec.size() && spec[s] == u'*') ++s;
    // The name is used up, and stars left over match nothing, so a spec that still has other
    // characters fails.
    return s == spec.size();
}

HANDLE find_first(LPCSTR pattern, Found& first) {
    if (pattern == nullptr) return fail_handle(ERROR_INVALID_PARAMETER);
    std::string_view text(pattern);
    const std::size_t cut = text.find_last_of("\\/");
    // Three shapes: C:\a\*.c splits into "C:\a\" and "*.c", C:*.c into "C:" and "*.c", and a bare
    // *.c looks in ".".
    std::string folder = cut != std::string_view::npos ? std::string(text.substr(0, cut + 1))
                         : text.size() >= 2 && text[1] == ':' ? std::string(text.substr(0, 2))
                                                               : std::string(".");
    std::u16string spec = to_utf16(cut != std::string_view::npos ? text.substr(cut + 1)
                                   : folder == "." ? text
                                                   : text.substr(2));
    // A pattern that ends in a separator names a folder and nothing in it.
    if (spec.empty()) return fail_handle(ERROR_FILE_NOT_FOUND);
    if (spec.find_first_of(u"<>:\"|") != std::u16string::npos) return fail_handle(ERROR_INVALID_NAME);
    // By Windows custom *.* means every name, while matches() would insist on a dot.
    if (spec == u"*.*") spec = u"*";
    DWORD error = ERROR_SUCCESS;
    auto path = resolve(folder.c_str(), error);
    if (!path) return fail_handle(error);
    DIR* dir = ::opendir(path->c_str());
    if (dir == nullptr) return fail_handle(errno == ENOENT || errno == ENOTDIR ? ERROR_PATH_NOT_FOUND : path_error(errno, *path));
    auto found = std::make_shared<FindObject>();
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == ".." || !matches(spec, to_utf16(name))) continue;
        int ignored = 0;
        // Looked up through the folder's descriptor, so renaming the folder meanwhile does no
        // harm.
        auto info = info_of(::dirfd(dir), entry->d_name, 0, ignored);
        // A link whose target is gone is listed with its own data. An entry deleted since it was
        // read fails here too and is left out.
        if (!info) info = info_of(::dirfd(dir), entry->d_name, AT_SYMLINK_NOFOLLOW, ignored);
        if (info) found->entries.push_back({name, *info});
    }
    ::closedir(dir);
    if (found->entries.empty()) return fail_handle(ERROR_FILE_NOT_FOUND);
    // The host lists names in no set order; sorting by bytes makes the results repeatable.
    std::sort(found->entries.begin(), found->entries.end(), [](const Found& a, const Found& b) { return a.name < b.name; });
    first = found->entries[0];
    // Entry 0 goes out with this call, so the next search step starts at 1.
    found->next = 1;
    SetLastError(ERROR_SUCCESS);
    return add_handle(std::move(found));
}

BOOL find_next(HANDLE handle, Found& next) {
    auto found = handle_cast<FindObject>(handle);
    if (!found) return fail(ERROR_INVALID_HANDLE);
    // Threads may share one search handle; each call takes a different entry.
    std::lock_guard guard(found->lock);
    if (found->next >= found->entries.size()) return fail(ERROR_NO_MORE_FILES);
    next = found->entries[found->next++];
    return TRUE;
}

template <class Data, class Char>
void fill(const Found& found, std::basic_string_view<Char> name, Data* data) {
    *data = Data{};
    data->dwFileAttributes = found.info.attributes;
    data->ftCreationTime = make_filetime(found.info.creation);
    data->ftLastAccessTime = make_filetime(found.info.last_access);
    data->ftLastWriteTime = make_filetime(found.info.last_write);
    // A file of 5 GiB, 0x140000000 bytes, gives 1 in the high half and 0x40000000 in the low one.
    data->nFileSizeHigh = static_cast<DWORD>(found.info.size >> 32);
    data->nFileSizeLow = static_cast<DWORD>(found.info.size);
    // The field holds MAX_PATH units. Cutting one short leaves the zero written by the reset above
    // as the terminator.
    name = name.substr(0, MAX_PATH - 1);
    std::copy(name.begin(), name.end(), data->cFileName);
}

void fill_wide(const Found& found, LPWIN32_FIND_DATAW data) {
    const std::u16string name = to_utf16(found.name);
    fill(found, std::u16string_view(name), data);
}
void fill_narrow(const Found& found, LPWIN32_FIND_DATAA data) { fill(found, std::string_view(found.name), data); }

}  // namespace

void register_device(std::string_view name, DeviceFactory factory) {
    auto& table = devices();
    std::lock_guard guard(table.lock);
    table.factories[device_key(name)] = std::move(factory);
}

void unregister_device(std::string_view name) {
    auto& table = devices();
    std::lock_guard guard(table.lock);
    // An unknown name is no error, and handles already open keep their device.
    table.factories.erase(device_key(name));
}

}  // namespace quor::win

using namespace quor::win;

HANDLE CreateFileA(LPCSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES, DWORD disposition, DWORD flags,
                   HANDLE) {
    // Of the flags word only FILE_ATTRIBUTE_READONLY has an effect; security attributes and the
    // template handle are ignored.
    return create_file(name, access, share, disposition, flags);
}
HANDLE CreateFileW(LPCWSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES, DWORD disposition, DWORD flags,
                   HANDLE) {
    // The converted name is a temporary that lives until the call has returned, so the pointer
    // must not be kept.
    return create_file(Utf8Arg(name).get(), access, share, disposition, flags);
}

BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD size, LPDWORD done, LPOVERLAPPED overlapped) {
    return read_or_write(file, false, buffer, size, done, overlapped);
}
BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD size, LPDWORD done, LPOVERLAPPED overlapped) {
    // The cast only fits the shared helper's signature; with `writing` true the buffer is just
    // read.
    return read_or_write(file, true, const_cast<void*>(buffer), size, done, overlapped);
}

DWORD SetFilePointer(HANDLE handle, LONG distance, PLONG distance_high, DWORD method) {
    DWORD error = ERROR_SUCCESS;
    auto file = file_of(handle, error);
    if (!file) return fail_value(error, INVALID_SET_FILE_POINTER);
    // Without a high half the distance is a signed 32-bit number. With one, both halves are joined
    // as unsigned so that the low half's sign does not spill over: -1 and -16 give
    // 0xFFFFFFFFFFFFFFF0, which is -16.
    const LONGLONG move =
        distance_high == nullptr
            ? distance
            : static_cast<LONGLONG>((static_cast<ULONGLONG>(static_cast<DWORD>(*distance_high)) << 32) |
                                    static_cast<DWORD>(distance));
    static constexpr int kWhence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
    // Has to come before `method` is used as an index into kWhence.
    if (method > FILE_END) return fail_value(ERROR_INVALID_PARAMETER, INVALID_SET_FILE_POINTER);
    const off_t base = method == FILE_BEGIN ? 0 : ::lseek(file->fd, 0, kWhence[method]);
    if (base < 0) return fail_value(io::error_from_errno(errno), INVALID_SET_FILE_POINTER);
    // From position 10 a move of -11 is refused, because 11 is more than 10, and -10 ends at the
    // start.
    if (move < 0 && -move > base) return fail_value(ERROR_NEGATIVE_SEEK, INVALID_SET_FILE_POINTER);
    const LONGLONG target = base + move;
    // A caller that passed no high half could not be told a position past 32 bits.
    if (distance_high == nullptr && target > 0xFFFFFFFFLL) return fail_value(ERROR_INVALID_PARAMETER, INVALID_SET_FILE_POINTER);
    if (::lseek(file->fd, target, SEEK_SET) < 0) return fail_value(io::error_from_errno(errno), INVALID_SET_FILE_POINTER);
    if (distance_high != nullptr) *distance_high = static_cast<LONG>(target >> 32);
    // The low half of a good position can equal INVALID_SET_FILE_POINTER, so a caller tells
    // success by the last error, which must be cleared.
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(target);
}

DWORD GetFileSize(HANDLE handle, LPDWORD size_high) {
    DWORD error = ERROR_SUCCESS;
    auto file = file_of(handle, error);
    struct stat st {};
    if (file && ::fstat(file->fd, &st) != 0) error = io::error_from_errno(errno);
    // `error` comes from file_of for a bad handle and from fstat otherwise.
    if (!file || error != ERROR_SUCCESS) return fail_value(error, INVALID_FILE_SIZE);
    if (size_high != nullptr) *size_high = static_cast<DWORD>(static_cast<ULONGLONG>(st.st_size) >> 32);
    // As with SetFilePointer, a low half of 0xFFFFFFFF can be a true size, and the cleared error
    // says so.
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(st.st_size);
}

BOOL FlushFileBuffers(HANDLE handle) {
    // A device is asked nothing and the flush succeeds; file_of would refuse its handle.
    if (handle_cast<DeviceObject>(handle)) return TRUE;
    DWORD error = ERROR_SUCCESS;
    auto file = file_of(handle, error);
    if (!file) return fail(error);
    return ::fsync(file->fd) == 0 ? TRUE : fail(io::error_from_errno(errno));
}

BOOL GetFileTime(HANDLE handle, LPFILETIME creation, LPFILETIME last_access, LPFILETIME last_write) {
    DWORD error = ERROR_SUCCESS;
    auto file = file_of(handle, error);
    if (!file) return fail(error);
    int host_error = 0;
    // The empty path describes the open file itself, even if it has been renamed or deleted since.
    auto info = info_of(file->fd, "", AT_EMPTY_PATH, host_error);
    if (!info) return fail(io::error_from_errno(host_error));
    const std::pair<LPFILETIME, ULONGLONG> outputs[] = {
        {creation, info->creation}, {last_access, info->last_access}, {last_write, info->last_write}};
    for (auto [out, ticks] : outputs)
        if (out != nullptr) *out = make_filetime(ticks);
    return TRUE;
}

// The creation time is accepted and ignored, as futimens has no place for it.
BOOL SetFileTime(HANDLE handle, const FILETIME*, const FILETIME* last_access, const FILETIME* last_write) {
    DWORD error = ERROR_SUCCESS;
    auto file = file_of(handle, error);
    if (!file) return fail(error);
    auto host = [](const FILETIME* time) {
        // A null time means "leave it as it is", which UTIME_OMIT tells the host for that one
        // field.
        return time == nullptr ? timespec{0, UTIME_OMIT} : timespec_from_ticks(filetime_ticks(*time));
    };
    const timespec times[2] = {host(last_access), host(last_write)};
    return ::futimens(file->fd, times) == 0 ? TRUE : fail(io::error_from_errno(errno));
}

BOOL DeviceIoControl(HANDLE handle, DWORD code, LPVOID in, DWORD in_size, LPVOID out, DWORD out_size,
                     LPDWORD returned, LPOVERLAPPED overlapped) {
    if (returned != nullptr) *returned = 0;
    // A null buffer is accepted only with a size of 0, so a device does not get a length without
    // memory behind it.
    if (overlapped != nullptr || (in == nullptr && in_size != 0) || (out == nullptr && out_size != 0))
        return fail(ERROR_INVALID_PARAMETER);
    auto device = handle_cast<DeviceObject>(handle);
    // A valid handle of another kind gets a different error from one that is not in the table.
    if (!device) return fail(find_handle(handle) ? ERROR_INVALID_FUNCTION : ERROR_INVALID_HANDLE);
    DWORD count = 0;
    const DWORD error = device->device->io_control(code, in, in_size, out, out_size, count);
    // Capped so that the caller does not trust more bytes than its buffer has, whatever count the
    // device reports.
    if (returned != nullptr) *returned = std::min(count, out_size);
    return error == ERROR_SUCCESS ? TRUE : fail(error);
}

BOOL DeleteFileA(LPCSTR name) { return delete_file(name); }
BOOL DeleteFileW(LPCWSTR name) { return delete_file(Utf8Arg(name).get()); }

BOOL CopyFileA(LPCSTR existing, LPCSTR target, BOOL fail_if_exists) {
    return copy_file(existing, target, fail_if_exists);
}
BOOL CopyFileW(LPCWSTR existing, LPCWSTR target, BOOL fail_if_exists) {
    return copy_file(Utf8Arg(existing).get(), Utf8Arg(target).get(), fail_if_exists);
}

BOOL MoveFileExA(LPCSTR existing, LPCSTR target, DWORD flags) { return move_file(existing, target, flags); }
BOOL MoveFileExW(LPCWSTR existing, LPCWSTR target, DWORD flags) {
    return move_file(Utf8Arg(existing).get(), Utf8Arg(target).get(), flags);
}

BOOL CreateDirectoryA(LPCSTR name, LPSECURITY_ATTRIBUTES) { return create_directory(name); }
BOOL CreateDirectoryW(LPCWSTR name, LPSECURITY_ATTRIBUTES) { return create_directory(Utf8Arg(name).get()); }

BOOL RemoveDirectoryA(LPCSTR name) { return remove_directory(name); }
BOOL RemoveDirectoryW(LPCWSTR name) { return remove_directory(Utf8Arg(name).get()); }

DWORD GetFileAttributesA(LPCSTR name) { return file_attributes(name); }
DWORD GetFileAttributesW(LPCWSTR name) { return file_attributes(Utf8Arg(name).get()); }

BOOL SetCurrentDirectoryA(LPCSTR name) { return set_current(name); }
BOOL SetCurrentDirectoryW(LPCWSTR name) { return set_current(Utf8Arg(name).get()); }

DWORD GetCurrentDirectoryA(DWORD size, LPSTR buffer) {
    // Sizes and results here are in UTF-8 bytes, so they can differ from those of the wide form,
    // which counts UTF-16 units.
    const std::string text = current_directory();
    return copy_out(std::string_view(text), size, buffer);
}
DWORD GetCurrentDirectoryW(DWORD size, LPWSTR buffer) {
    const std::u16string text = to_utf16(current_directory());
    return copy_out(std::u16string_view(text), size, buffer);
}

HANDLE FindFirstFileA(LPCSTR pattern, LPWIN32_FIND_DATAA data) {
    if (data == nullptr) return fail_handle(ERROR_INVALID_PARAMETER);
    Found first;
    HANDLE handle = find_first(pattern, first);
    // On failure `data` is left untouched.
    if (handle != INVALID_HANDLE_VALUE) fill_narrow(first, data);
    return handle;
}
HANDLE FindFirstFileW(LPCWSTR pattern, LPWIN32_FIND_DATAW data) {
    if (data == nullptr) return fail_handle(ERROR_INVALID_PARAMETER);
    Found first;
    HANDLE handle = find_first(Utf8Arg(pattern).get(), first);
    if (handle != INVALID_HANDLE_VALUE) fill_wide(first, data);
    return handle;
}

BOOL FindNextFileA(HANDLE find, LPWIN32_FIND_DATAA data) {
    Found next;
    if (data == nullptr) return fail(ERROR_INVALID_PARAMETER);
    // find_next has set the last error already, so that at the end a caller finds
    // ERROR_NO_MORE_FILES.
    if (!find_next(find, next)) return FALSE;
    fill_narrow(next, data);
    return TRUE;
}
BOOL FindNextFileW(HANDLE find, LPWIN32_FIND_DATAW data) {
    Found next;
    if (data == nullptr) return fail(ERROR_INVALID_PARAMETER);
    if (!find_next(find, next)) return FALSE;
    fill_wide(next, data);
    return TRUE;
}

BOOL FindClose(HANDLE find) {
    // The type is tested first, so passing a file's handle here fails without closing the file. If
    // two threads close one search, remove_handle decides which of them succeeds.
    if (!handle_cast<FindObject>(find) || !remove_handle(find)) return fail(ERROR_INVALID_HANDLE);
    return TRUE;
}
