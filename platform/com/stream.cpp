/*
 * Implements IStream over a byte vector and over a POSIX file, then builds class-id and object
 * persistence on the interface alone. Every stream object keeps its own position, while its clones
 * hold the same shared state (the vector or the open descriptor) through a shared_ptr, and one
 * mutex in that state guards the contents and all those positions. The creation functions check
 * their arguments, build the shared state and hand it to a stream at position zero. Saving writes
 * sixteen bytes of class id and then the object's data, so loading must read in that same order
 * from the same position.
 */
#include "platform/com/stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>

#include "platform/com/activation.h"
#include "platform/com/bstr.h"
#include "platform/com/object.h"
#include "platform/com/task_memory.h"
#include "platform/win/clock.h"
#include "platform/win/machine_root.h"
#include "platform/win/posix_error.h"

namespace quor::com {
namespace {

// The largest offset that off_t can hold. File positions are kept unsigned, and one above this
// would turn negative when cast for pread, pwrite or ftruncate.
constexpr ULONGLONG kMaxFileOffset = static_cast<ULONGLONG>(std::numeric_limits<off_t>::max());

// The position that a Seek asks for, or STG_E_INVALIDFUNCTION for an unknown
// origin or a position before the start or past `limit`.
HRESULT seek_target(ULONGLONG current, ULONGLONG size, LARGE_INTEGER move, DWORD origin, ULONGLONG limit,
                    ULONGLONG& target) {
    // Both moves are checked before `target` is computed, so no unsigned sum or difference wraps.
    // On failure `target` is left untouched.
    ULONGLONG from = 0;
    switch (origin) {
        case STREAM_SEEK_SET: from = 0; break;
        case STREAM_SEEK_CUR: from = current; break;
        case STREAM_SEEK_END: from = size; break;
        default: return STG_E_INVALIDFUNCTION;
    }
    const LONGLONG delta = move.QuadPart;
    // The magnitude is taken as -(delta + 1) + 1 because negating the lowest LONGLONG would
    // overflow. From 10 with delta -4, that is 3 + 1 = 4, and the target is 6; with delta -11 the
    // magnitude 11 exceeds 10 and the move is refused.
    if (delta < 0 && static_cast<ULONGLONG>(-(delta + 1)) + 1 > from) return STG_E_INVALIDFUNCTION;
    // Compares the move with the room left rather than adding first. The min makes the room zero,
    // not a huge wrapped number, when `from` already lies past the limit.
    if (delta >= 0 && static_cast<ULONGLONG>(delta) > limit - std::min(from, limit)) return STG_E_INVALIDFUNCTION;
    target = delta < 0 ? from - (static_cast<ULONGLONG>(-(delta + 1)) + 1) : from + static_cast<ULONGLONG>(delta);
    return S_OK;
}

// The position outputs of Seek and CopyTo are optional, so null is accepted here once for all
// callers.
void set_position(ULARGE_INTEGER* out, ULONGLONG position) {
    if (out) out->QuadPart = position;
}

// What both kinds of stream answer alike.
struct StreamCommon : IStream {
    using com_interfaces = interfaces<IStream>;

    // Copies in pieces through Read and the target's Write, so that a target
    // sharing our bytes (a clone) never waits on our lock.
    HRESULT CopyTo(IStream* target, ULARGE_INTEGER size, ULARGE_INTEGER* read, ULARGE_INTEGER* written) override {
        // Both counts are cleared before the target is checked, so a refused call reports zero
        // rather than leaving the caller's old values.
        set_position(read, 0);
        set_position(written, 0);
        if (!target) return STG_E_INVALIDPOINTER;
        BYTE chunk[16 * 1024];
        ULONGLONG total_read = 0, total_written = 0;
        HRESULT result = S_OK;
        while (total_read < size.QuadPart) {
            // A request for 40000 bytes goes as 16384, 16384 and 7232. The minimum is taken in 64
            // bits, so a huge `size` is not cut down before the comparison.
            const ULONG want = static_cast<ULONG>(std::min<ULONGLONG>(sizeof chunk, size.QuadPart - total_read));
            ULONG got = 0;
            result = Read(chunk, want, &got);
            // Running out of source bytes is not an error: the copy ends with S_OK, and the caller
            // learns of the shortfall from the counts.
            if (FAILED(result) || got == 0) break;
            total_read += got;
            ULONG put = 0;
            result = target->Write(chunk, got, &put);
            // Counted before the failure check, so bytes that the target took in a failing Write
            // are still reported. The source has then already moved past the whole piece, and
            // `read` can exceed `written`.
            total_written += put;
            if (FAILED(result)) break;
            // A target that reports success for a short write would otherwise lose the rest of the
            // piece silently.
            if (put < got) {
                result = STG_E_MEDIUMFULL;
                break;
            }
        }
        set_position(read, total_read);
        set_position(written, total_written);
        // Other success codes from Read or Write are folded into S_OK.
        return FAILED(result) ? result : S_OK;
    }
    HRESULT Commit(DWORD) override { return S_OK; }
    HRESULT Revert() override { return S_OK; }
    HRESULT LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }
    HRESULT UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }

protected:
    // Protected and non-virtual: a stream cannot be deleted through a StreamCommon pointer, only
    // through its concrete class.
    ~StreamCommon() = default;
};

// Clears the whole structure first, so fields a stream does not fill read as zero and pwcsName is
// null if a later step fails.
HRESULT begin_stat(STATSTG* stat) {
    if (!stat) return STG_E_INVALIDPOINTER;
    *stat = STATSTG{};
    stat->type = STGTY_STREAM;
    return S_OK;
}

// ---- memory -----------------------------------------------------------------

// The bytes of a memory stream and its clones, with the lock that guards
// them and the streams' positions.
struct SharedBytes {
    // One lock serves all clones because a write through one of them can reallocate the vector
    // while another is copying from it.
    std::mutex lock;
    std::vector<BYTE> bytes;
};

// Holds a position of its own over bytes shared with its clones. The position may lie past the
// end, after a Seek or after a clone shrinks the bytes, but stays within kMemoryStreamMaxBytes.
class MemoryStream : public ComObject<MemoryStream, StreamCommon> {
public:
    MemoryStream(std::shared_ptr<SharedBytes> shared, ULONGLONG position)
        : shared_(std::move(shared)), position_(position) {}

    HRESULT Read(void* buffer, ULONG size, ULONG* read) override {
        if (read) *read = 0;
        if (!buffer) return STG_E_INVALIDPOINTER;
        std::lock_guard lock(shared_->lock);
        const auto& bytes = shared_->bytes;
        // The end test must come before the subtraction, which would wrap for a position past the
        // end. With 10 bytes, a read of 5 at position 8 gives 2, and at position 12 gives 0.
        const ULONG count = position_ >= bytes.size()
                                ? 0
                                : static_cast<ULONG>(std::min<ULONGLONG>(size, bytes.size() - position_));
        if (count > 0) std::memcpy(buffer, bytes.data() + position_, count);
        position_ += count;
        if (read) *read = count;
        return S_OK;
    }
    HRESULT Write(const void* buffer, ULONG size, ULONG* written) override {
        if (written) *written = 0;
        if (!buffer) return STG_E_INVALIDPOINTER;
        // Returns before any growth, so an empty write past the end does not extend the stream.
        if (size == 0) return S_OK;
        std::lock_guard lock(shared_->lock);
        // Cannot overflow: the position is at most 1 GiB and `size` has 32 bits.
        const ULONGLONG end = position_ + size;
        if (end > kMemoryStreamMaxBytes) return STG_E_MEDIUMFULL;
        // A write is all or nothing: if growing fails, bytes and position stay as they were.
        // Writing 2 bytes at position 10 of a 4-byte stream makes it 12 long, with bytes 4 to 9
        // zero.
        if (HRESULT grown = grow_to(end); FAILED(grown)) return grown;
        std::memcpy(shared_->bytes.data() + position_, buffer, size);
        position_ = end;
        if (written) *written = size;
        return S_OK;
    }
    HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* position) override {
        std::lock_guard lock(shared_->lock);
        ULONGLONG target = 0;
        const HRESULT result =
            seek_target(position_, shared_->bytes.size(), move, origin, kMemoryStreamMaxBytes, target);
        if (SUCCEEDED(result)) position_ = target;
        // Reported on failure too, when it is the unchanged position.
        set_position(position, position_);
        return result;
    }
    HRESULT SetSize(ULARGE_INTEGER size) override {
        if (size.QuadPart > kMemoryStreamMaxBytes) return STG_E_MEDIUMFULL;
        std::lock_guard lock(shared_->lock);
        // Shrinking is handled here because grow_to ignores smaller sizes. No position is moved,
        // neither this stream's nor a clone's.
        if (size.QuadPart < shared_->bytes.size()) {
            shared_->bytes.resize(size.QuadPart);
            return S_OK;
        }
        return grow_to(size.QuadPart);
    }
    HRESULT Stat(STATSTG* stat, DWORD) override {
        if (HRESULT begun = begin_stat(stat); FAILED(begun)) return begun;
        std::lock_guard lock(shared_->lock);
        stat->cbSize.QuadPart = shared_->bytes.size();
        stat->grfMode = STGM_READWRITE;
        return S_OK;
    }
    HRESULT Clone(IStream** copy) override {
        if (!copy) return STG_E_INVALIDPOINTER;
        *copy = nullptr;
        // Held so that the position is copied whole while another thread may be moving it. The new
        // stream's constructor takes no lock, which matters because this mutex is not recursive.
        std::lock_guard lock(shared_->lock);
        return MemoryStream::CreateInstance(IStream::iid, reinterpret_cast<void**>(copy), shared_, position_);
    }

private:
    // Called with the lock held; new bytes read as zero.
    HRESULT grow_to(ULONGLONG size) {
        if (size <= shared_->bytes.size()) return S_OK;
        // A failed resize leaves the vector unchanged, so the exception becomes a plain error code
        // with nothing to undo.
        try {
            shared_->bytes.resize(size);
        } catch (const std::bad_alloc&) {
            return STG_E_MEDIUMFULL;
        }
        return S_OK;
    }

    std::shared_ptr<SharedBytes> shared_;
    ULONGLONG position_;  // guarded by shared_->lock
};

// ---- files ------------------------------------------------------------------

// An open file shared by a file stream and its clones.
struct OpenFile {
    OpenFile(int descriptor, DWORD access_mode, std::u16string file_name)
        : fd(descriptor), mode(access_mode), name(std::move(file_name)) {}
    ~OpenFile() { ::close(fd); }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;

    // The low two bits of the mode are one access value, not separate flags: 0 reads, 1 writes and
    // 2 does both, so each test excludes the one opposite value.
    bool writable() const { return (mode & 3) != STGM_READ; }
    bool readable() const { return (mode & 3) != STGM_WRITE; }

    const int fd;
    const DWORD mode;
    const std::u16string name;
    std::mutex lock;
};

HRESULT win32_error_from_errno(int error) { return HRESULT_FROM_WIN32(quor::win::error_from_errno(error)); }

FILETIME filetime_of(const timespec& time) {
    return quor::win::make_filetime(quor::win::ticks_from_timespec(time));
}

// Uses pread and pwrite with its own position, so the descriptor's kernel offset plays no part and
// clones can share one descriptor without moving each other.
class FileStream : public ComObject<FileStream, StreamCommon> {
public:
    FileStream(std::shared_ptr<OpenFile> file, ULONGLONG position) : file_(std::move(file)), position_(position) {}

    HRESULT Read(void* buffer, ULONG size, ULONG* read) override {
        if (read) *read = 0;
        if (!buffer) return STG_E_INVALIDPOINTER;
        if (!file_->readable()) return STG_E_ACCESSDENIED;
        // Held over the whole loop, so a transfer made in several pieces is not interleaved with
        // one from a clone. A stream opened separately on the same file has another lock.
        std::lock_guard lock(file_->lock);
        ULONG done = 0;
        while (done < size) {
            const ssize_t got = ::pread(file_->fd, static_cast<BYTE*>(buffer) + done, size - done,
                                        static_cast<off_t>(position_ + done));
            // A call interrupted by a signal before it moved anything is simply repeated.
            if (got < 0 && errno == EINTR) continue;
            // On an error the position stays and `read` remains zero, even if earlier pieces have
            // already filled part of the buffer.
            if (got < 0) return STG_E_READFAULT;
            if (got == 0) break;
            done += static_cast<ULONG>(got);
        }
        position_ += done;
        if (read) *read = done;
        return S_OK;
    }
    HRESULT Write(const void* buffer, ULONG size, ULONG* written) override {
        if (written) *written = 0;
        if (!buffer) return STG_E_INVALIDPOINTER;
        if (!file_->writable()) return STG_E_ACCESSDENIED;
        std::lock_guard lock(file_->lock);
        // Written as a subtraction so that the end of the write is never formed before it is known
        // to fit in off_t.
        if (position_ > kMaxFileOffset - size) return STG_E_MEDIUMFULL;
        ULONG done = 0;
        while (done < size) {
            const ssize_t put = ::pwrite(file_->fd, static_cast<const BYTE*>(buffer) + done, size - done,
                                         static_cast<off_t>(position_ + done));
            if (put < 0 && errno == EINTR) continue;
            // A result of zero counts as a failure, since retrying it could loop for ever. Unlike
            // Read, a failed write keeps what was done: if 100 of 300 bytes went out, the position
            // advances by 100 and `written` says 100.
            if (put <= 0) {
                position_ += done;
                if (written) *written = done;
                return put < 0 && errno == ENOSPC ? STG_E_MEDIUMFULL : STG_E_WRITEFAULT;
            }
            done += static_cast<ULONG>(put);
        }
        position_ += done;
        if (written) *written = done;
        return S_OK;
    }
    HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* position) override {
        std::lock_guard lock(file_->lock);
        struct stat info {};
        // The size is asked for on every Seek, because clones and other processes can change the
        // file at any time.
        if (::fstat(file_->fd, &info) != 0) return STG_E_SEEKERROR;
        ULONGLONG target = 0;
        const HRESULT result =
            seek_target(position_, static_cast<ULONGLONG>(info.st_size), move, origin, kMaxFileOffset, target);
        if (SUCCEEDED(result)) position_ = target;
        set_position(position, position_);
        return result;
    }
    HRESULT SetSize(ULARGE_INTEGER size) override {
        if (!file_->writable()) return STG_E_ACCESSDENIED;
        if (size.QuadPart > kMaxFileOffset) return STG_E_MEDIUMFULL;
        std::lock_guard lock(file_->lock);
        // Cuts or extends the file without moving any position; an extended part reads as zeros.
        if (::ftruncate(file_->fd, static_cast<off_t>(size.QuadPart)) != 0)
            return errno == ENOSPC || errno == EFBIG ? STG_E_MEDIUMFULL : STG_E_WRITEFAULT;
        return S_OK;
    }
    HRESULT Stat(STATSTG* stat, DWORD flags) override {
        if (HRESULT begun = begin_stat(stat); FAILED(begun)) return begun;
        // No lock is taken: only the const members of the open file are used, and the position is
        // not part of the answer.
        struct stat info {};
        if (::fstat(file_->fd, &info) != 0) return STG_E_ACCESSDENIED;
        stat->cbSize.QuadPart = static_cast<ULONGLONG>(info.st_size);
        stat->mtime = filetime_of(info.st_mtim);
        stat->ctime = filetime_of(info.st_ctim);
        stat->atime = filetime_of(info.st_atim);
        stat->grfMode = file_->mode;
        if (!(flags & STATFLAG_NONAME)) {
            // The caller owns this string and frees it with CoTaskMemFree. It is the bare file
            // name, without directories.
            stat->pwcsName = copy_to_task_memory(file_->name);
            if (!stat->pwcsName) return STG_E_INSUFFICIENTMEMORY;
        }
        return S_OK;
    }
    HRESULT Clone(IStream** copy) override {
        if (!copy) return STG_E_INVALIDPOINTER;
        *copy = nullptr;
        std::lock_guard lock(file_->lock);
        return FileStream::CreateInstance(IStream::iid, reinterpret_cast<void**>(copy), file_, position_);
    }

private:
    static LPOLESTR copy_to_task_memory(const std::u16string& text) {
        // The extra character is the terminating zero, which is copied along with the text, so an
        // empty name still gives a valid string.
        auto* copy = static_cast<LPOLESTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(OLECHAR)));
        if (copy) std::copy(text.c_str(), text.c_str() + text.size() + 1, copy);
        return copy;
    }

    std::shared_ptr<OpenFile> file_;
    ULONGLONG position_;  // guarded by file_->lock
};

// Expects an access value of 0 to 2; a 3 would come out as O_RDWR, so create_file_stream refuses
// it beforehand. O_CLOEXEC keeps the descriptor out of programs this process executes.
int open_flags(DWORD mode) {
    const DWORD access = mode & 3;
    int flags = O_CLOEXEC | (access == STGM_READ ? O_RDONLY : access == STGM_WRITE ? O_WRONLY : O_RDWR);
    if (mode & STGM_CREATE) flags |= O_CREAT | O_TRUNC;
    return flags;
}

// Class ids are written field by field, little-endian.
void put_le(BYTE* out, ULONGLONG value, int bytes) {
    for (int i = 0; i < bytes; ++i) out[i] = static_cast<BYTE>(value >> (8 * i));
}
ULONGLONG get_le(const BYTE* in, int bytes) {
    ULONGLONG value = 0;
    // Starts at the last byte, the most significant one, so each step shifts the earlier ones up
    // and undoes put_le.
    for (int i = bytes - 1; i >= 0; --i) value = (value << 8) | in[i];
    return value;
}

// Wraps Seek for plain signed offsets. `position` is written even when the Seek fails, so callers
// must check the result before using it.
HRESULT seek_to(IStream* stream, LONGLONG offset, DWORD origin, ULONGLONG* position = nullptr) {
    LARGE_INTEGER move;
    move.QuadPart = offset;
    ULARGE_INTEGER at{};
    const HRESULT result = stream->Seek(move, origin, &at);
    if (position) *position = at.QuadPart;
    return result;
}

}  // namespace

HRESULT create_memory_stream(IStream** stream, std::vector<BYTE> initial) {
    if (!stream) return E_INVALIDARG;
    *stream = nullptr;
    // Keeps the size limit true from the start, as Write and SetSize do later.
    if (initial.size() > kMemoryStreamMaxBytes) return STG_E_MEDIUMFULL;
    std::shared_ptr<SharedBytes> shared;
    try {
        shared = std::make_shared<SharedBytes>();
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    // Moved rather than copied, so a large initial buffer needs no second allocation.
    shared->bytes = std::move(initial);
    return MemoryStream::CreateInstance(IStream::iid, reinterpret_cast<void**>(stream), std::move(shared), 0ull);
}

HRESULT create_file_stream(std::string_view windows_path, DWORD mode, IStream** stream) {
    if (!stream) return E_INVALIDARG;
    *stream = nullptr;
    const DWORD access = mode & 3;
    // Creating also empties the file, which needs write access: POSIX leaves O_TRUNC with O_RDONLY
    // undefined.
    if (access == 3 || ((mode & STGM_CREATE) && access == STGM_READ)) return E_INVALIDARG;
    const auto path = quor::win::map_path(windows_path);
    if (!path) return HRESULT_FROM_WIN32(ERROR_INVALID_NAME);
    const int fd = ::open(path->c_str(), open_flags(mode), 0644);
    if (fd < 0) {
        // Saved at once, because the directory check below makes system calls that can overwrite
        // errno.
        const int error = errno;
        // ENOENT covers both a missing file and a missing directory above it. Looking at the
        // parent tells them apart, so callers get the matching Windows code.
        if (error == ENOENT && !std::filesystem::is_directory(path->parent_path()))
            return HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
        return win32_error_from_errno(error);
    }
    struct stat info {};
    // Opening a directory for reading succeeds on POSIX, so the type is checked afterwards; the
    // streams rely on a real size and on positioned reads and writes.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED);
    }
    std::shared_ptr<OpenFile> file;
    try {
        // Until this succeeds the descriptor is owned here, so the handler closes it by hand.
        // Afterwards OpenFile closes it, even if creating the stream object fails.
        file = std::make_shared<OpenFile>(fd, mode, to_utf16(path->filename().string()));
    } catch (const std::bad_alloc&) {
        ::close(fd);
        return E_OUTOFMEMORY;
    }
    return FileStream::CreateInstance(IStream::iid, reinterpret_cast<void**>(stream), std::move(file), 0ull);
}

// Uses only Seek and Read, so it works through the stream's own position. Another thread using the
// same stream object meanwhile would disturb the result; a clone has a separate position and would
// not.
HRESULT stream_bytes(IStream* stream, std::vector<BYTE>& bytes) {
    bytes.clear();
    if (!stream) return E_INVALIDARG;
    ULONGLONG was = 0, size = 0;
    if (HRESULT result = seek_to(stream, 0, STREAM_SEEK_CUR, &was); FAILED(result)) return result;
    if (HRESULT result = seek_to(stream, 0, STREAM_SEEK_END, &size); FAILED(result)) return result;
    // The size is checked before memory is reserved for it, since a file stream may be far larger
    // than the limit.
    HRESULT result = size > kMemoryStreamMaxBytes ? STG_E_MEDIUMFULL : seek_to(stream, 0, STREAM_SEEK_SET);
    if (SUCCEEDED(result)) {
        try {
            bytes.resize(size);
        } catch (const std::bad_alloc&) {
            result = E_OUTOFMEMORY;
        }
    }
    ULONGLONG done = 0;
    while (SUCCEEDED(result) && done < size) {
        ULONG got = 0;
        // Pieces of at most 1 MiB keep the count within ULONG, and the loop continues after a
        // short read.
        result = stream->Read(bytes.data() + done, static_cast<ULONG>(std::min<ULONGLONG>(size - done, 1u << 20)), &got);
        // The stream may have shrunk since its size was taken; without this stop the loop would
        // never end.
        if (got == 0) break;
        done += got;
    }
    // Keeps only what was really read, and nothing at all after an error.
    bytes.resize(FAILED(result) ? 0 : done);
    // Tried after a failed read as well, so the caller's position is put back either way. The
    // earlier error takes precedence, but a failed restore alone is also reported, with the bytes
    // left filled.
    const HRESULT restored = seek_to(stream, static_cast<LONGLONG>(was), STREAM_SEEK_SET);
    return FAILED(result) ? result : restored;
}

}  // namespace quor::com

using namespace quor::com;

HRESULT CreateStreamOnHGlobal(HANDLE global, BOOL, LPSTREAM* stream) {
    if (global) {
        // The output is nulled on refusal too, so a caller that ignores the error does not use a
        // stale pointer.
        if (stream) *stream = nullptr;
        return E_INVALIDARG;
    }
    return create_memory_stream(stream);
}

HRESULT SHCreateStreamOnFileW(LPCWSTR file, DWORD mode, LPSTREAM* stream) {
    // Checked before the conversion to UTF-8, which needs a real string.
    if (!file) {
        if (stream) *stream = nullptr;
        return E_INVALIDARG;
    }
    return create_file_stream(to_utf8(file), mode, stream);
}

HRESULT WriteClassStm(IStream* stream, REFCLSID clsid) {
    if (!stream) return E_INVALIDARG;
    BYTE bytes[16];
    put_le(bytes, clsid.Data1, 4);
    put_le(bytes + 4, clsid.Data2, 2);
    put_le(bytes + 6, clsid.Data3, 2);
    // Data4 is an array of single bytes, so it has no byte order to convert.
    std::memcpy(bytes + 8, clsid.Data4, 8);
    ULONG written = 0;
    const HRESULT result = stream->Write(bytes, sizeof bytes, &written);
    if (FAILED(result)) return result;
    // A Write that succeeds but takes fewer than 16 bytes would leave a truncated class id, so it
    // is turned into an error.
    return written == sizeof bytes ? S_OK : STG_E_MEDIUMFULL;
}

HRESULT ReadClassStm(IStream* stream, CLSID* clsid) {
    if (!stream || !clsid) return E_INVALIDARG;
    *clsid = CLSID_NULL;
    BYTE bytes[16];
    ULONG read = 0;
    const HRESULT result = stream->Read(bytes, sizeof bytes, &read);
    if (FAILED(result)) return result;
    // `clsid` is still CLSID_NULL here, so a short read never yields a half-filled id. The bytes
    // that were read stay consumed.
    if (read != sizeof bytes) return STG_E_READFAULT;
    clsid->Data1 = static_cast<DWORD>(get_le(bytes, 4));
    clsid->Data2 = static_cast<WORD>(get_le(bytes + 4, 2));
    clsid->Data3 = static_cast<WORD>(get_le(bytes + 6, 2));
    std::memcpy(clsid->Data4, bytes + 8, 8);
    return S_OK;
}

HRESULT OleSaveToStream(IPersistStream* object, IStream* stream) {
    if (!object) return OLE_E_BLANK;
    if (!stream) return E_INVALIDARG;
    CLSID clsid{};
    // Asked first, so an object that cannot name its class leaves the stream untouched. If Save
    // fails later, the class id already written is not taken back.
    if (HRESULT result = object->GetClassID(&clsid); FAILED(result)) return result;
    if (HRESULT result = WriteClassStm(stream, clsid); FAILED(result)) return result;
    return object->Save(stream, TRUE);
}

HRESULT OleLoadFromStream(IStream* stream, REFIID riid, void** object) {
    if (!object) return E_INVALIDARG;
    *object = nullptr;
    if (!stream) return E_INVALIDARG;
    CLSID clsid{};
    if (HRESULT result = ReadClassStm(stream, &clsid); FAILED(result)) return result;
    CComPtr<IPersistStream> persist;
    HRESULT result = CoCreateInstance(clsid, nullptr, CLSCTX_SERVER, IPersistStream::iid,
                                      reinterpret_cast<void**>(&persist));
    // The stream now stands just past the 16 bytes of class id, where the object's own data
    // begins.
    if (SUCCEEDED(result)) result = persist->Load(stream);
    // Gives the caller a reference of its own; the one in `persist` is released on return, which
    // also destroys the new object if loading or this query failed.
    if (SUCCEEDED(result)) result = persist->QueryInterface(riid, object);
    return result;
}
