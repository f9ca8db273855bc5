#pragma once
// File steps that the platform layers share: reading a bounded file, writing
// one atomically (temporary file, fsync, rename, fsync of the folder), and
// the Win32 code for an errno value.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/win/wintypes.h"

namespace quor::win::io {

struct ReadResult {
    int error = 0;             // errno; ENOENT when the file is missing, EFBIG when over the bound
    std::string bytes;
};
ReadResult read_file(const std::filesystem::path& path, std::size_t max_bytes);

// Whether an open goes through a symbolic link that is the path's last part.
enum class Links { follow, refuse };

// A regular file open to read. The open never waits (a FIFO without a
// writer would hold it there for good) and anything but a regular file is
// refused once open, so nothing at the path can block its reader.
class RegularFile {
public:
    explicit RegularFile(const std::filesystem::path& path, Links links = Links::follow);
    ~RegularFile();
    RegularFile(const RegularFile&) = delete;
    RegularFile& operator=(const RegularFile&) = delete;

    // 0 while all went well; otherwise the errno of the failing step: ENOENT
    // when missing, ELOOP for a link refused, EINVAL when no regular file.
    int error() const { return error_; }
    // The size when it was opened.
    std::uint64_t size() const { return size_; }
    // Reads up to `capacity` bytes from where the last read ended; fewer only
    // at the end of the file or on an error. The count read.
    std::size_t read(void* buffer, std::size_t capacity);

private:
    int fd_ = -1;
    int error_ = 0;
    std::uint64_t size_ = 0;
};

struct AtomicWrite {
    // The temporary file; empty: a unique name beside the target,
    // "<target>.tmp-XXXXXX", locked while it is written, and the unlocked
    // ones that writes killed before their rename left are removed first.
    std::filesystem::path temporary;
    // Runs after the temporary file is complete and synced, before the rename.
    std::function<void()> before_rename;
    unsigned mode = 0600;
};
// Replaces `target` with `bytes` so that a reader sees the old or the new
// content, never a mix. Returns 0 or the errno of the failing step; on
// failure the target is untouched and the temporary file removed.
int write_atomically(const std::filesystem::path& target, std::string_view bytes, const AtomicWrite& how = {});

// Removes the unique temporaries of `target` ("<target>.tmp-" and six
// letters or digits, regular files) that no write holds any more: those of
// writes killed before their rename. Nothing else beside it is touched.
// The number removed.
std::size_t remove_stale_temporaries(const std::filesystem::path& target);

// The Win32 error that stands for an errno value of a file step (the
// general mapping of posix_error.h, with what files add to it).
DWORD error_from_errno(int error);

// Why a file step failed, for a message that names the file: the system's
// text of the Win32 error that the errno stands for ("There is not enough
// space on the disk."), else the host's own text; a directory where a file
// belongs is said as such. The system texts live in
// the object model's message table, which fills them in here when it loads.
std::string file_error_text(int error);
using SystemText = std::string (*)(DWORD code);  // empty: no text
void set_system_text(SystemText text);

}  // namespace quor::win::io
