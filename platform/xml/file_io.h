#pragma once
// Whole-file reads with a size bound and atomic whole-file writes. A path is
// a Windows path or a POSIX path inside the machine root; both are mapped by
// quor::win::map_path, so no path leaves the machine root.
#include <cstddef>
#include <string>
#include <string_view>

#include "platform/xml/status.h"

namespace quor::xml {

inline constexpr std::size_t kDefaultMaxFileBytes = 64u << 20;

// Replaces `bytes` with the file's content. A file larger than `max_bytes`,
// a folder or a device is refused without being read.
Status read_file(std::string_view path, std::string& bytes, std::size_t max_bytes = kDefaultMaxFileBytes);

// As read_file; a gzip file is inflated, its content bounded by the same
// `max_bytes`.
Status read_text_file(std::string_view path, std::string& text, std::size_t max_bytes = kDefaultMaxFileBytes);

// Writes `bytes` to a temporary file in the target's folder and renames it
// over the target, so the old file stays whole when anything fails. An
// existing file keeps its permission bits.
Status write_file(std::string_view path, std::string_view bytes);

}  // namespace quor::xml
