#pragma once
// Whether the machine root may be trusted. The registry in it names the
// libraries that are loaded, so a root, run folder or registry file that is
// not the user's own, or that others may write, is refused. Without
// QUOR_ROOT and HOME, the root is in the account's own home folder, never
// in one that every user shares. A refused root ends the process with a
// message on standard error that names the folder and its owner or mode.
#include <sys/stat.h>

#include <filesystem>
#include <string>

namespace quor::win {

// Where the machine root is, without looking at it.
std::filesystem::path machine_root_location();

// Why a folder or file of the machine root, as `st` describes it, may not be
// trusted (it names the path, and the owner or the mode); empty when it may.
std::string untrusted_reason(const std::filesystem::path& path, const struct stat& st);

}  // namespace quor::win
