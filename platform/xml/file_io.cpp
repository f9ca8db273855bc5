#include "platform/xml/file_io.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/win/file_io.h"
#include "platform/win/machine_root.h"
#include "platform/xml/gzip.h"

namespace quor::xml {
namespace {

Status os_failure(const std::string& what, const std::filesystem::path& path, int error) {
    if (error == EFBIG) return Status::failure(what + " " + path.string() + ": exceeds the limit", error);
    return Status::failure(what + " " + path.string() + ": " + std::strerror(error), error);
}

// A replaced file keeps its permission bits; a new one is readable by all,
// as files written with the default umask are.
unsigned mode_for(const std::filesystem::path& target) {
    struct stat old_file {};
    if (::stat(target.c_str(), &old_file) == 0 && S_ISREG(old_file.st_mode)) return old_file.st_mode & 07777;
    return 0644;
}

// The mapped path, or a failure naming the path that cannot be used.
Status resolve_path(std::string_view path, std::filesystem::path& mapped) {
    auto result = quor::win::map_path(path);
    if (!result) return Status::failure("not a usable path: " + std::string(path), ENOENT);
    mapped = std::move(*result);
    return {};
}

}  // namespace

Status read_file(std::string_view path, std::string& bytes, std::size_t max_bytes) {
    bytes.clear();
    std::filesystem::path mapped;
    if (Status status = resolve_path(path, mapped); !status) return status;
    // A folder, device or pipe is refused, never waited on.
    auto result = quor::win::io::read_file(mapped, max_bytes);
    if (result.error == EINVAL) return Status::failure(mapped.string() + " is not a regular file", EISDIR);
    if (result.error != 0) return os_failure(result.error == ENOENT ? "cannot open" : "cannot read", mapped, result.error);
    bytes = std::move(result.bytes);
    return {};
}

Status read_text_file(std::string_view path, std::string& text, std::size_t max_bytes) {
    std::string stored;
    if (Status status = read_file(path, stored, max_bytes); !status) {
        text.clear();
        return status;
    }
    if (!is_gzip(stored)) {
        text = std::move(stored);
        return {};
    }
    return gzip_decompress(stored, text, max_bytes);
}

Status write_file(std::string_view path, std::string_view bytes) {
    std::filesystem::path target;
    if (Status status = resolve_path(path, target); !status) return status;
    quor::win::io::AtomicWrite how;
    how.mode = mode_for(target);
    if (const int error = quor::win::io::write_atomically(target, bytes, how); error != 0)
        return os_failure("cannot write", target, error);
    return {};
}

}  // namespace quor::xml
