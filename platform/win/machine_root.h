#pragma once
// The machine root: the folder that stands for the installation's machine.
// It holds the registry file, one folder per drive ("C:\x\y.xml" lives at
// <root>/C/x/y.xml), logs and the run folder for sockets and locks. It is
// named by QUOR_ROOT (default ~/.local/share/quor) and created on first use.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quor::win {

std::filesystem::path machine_root();

// <root>/run, private to the user: local sockets, locks.
std::filesystem::path run_folder();

// Maps a Windows path (UTF-8) into the machine root:
//  - "C:\x\y" and "c:/x/y" map to <root>/C/x/y (drive upper-cased, the rest
//    kept as written);
//  - "\x\y" is on the current directory's drive; a POSIX path already inside
//    the machine root is kept as it is;
//  - a relative path is taken from the current directory;
//  - "." and ".." are resolved; ".." stops at the drive folder, as on the
//    original platform, so no path leaves the machine root.
// Device names ("\\.\X"), UNC paths, alternate streams and characters the
// original platform forbids in names give no path.
std::optional<std::filesystem::path> map_path(std::string_view windows_path);

// The drive-qualified, normalised Windows form ("C:\x\y") of a path, or no
// value where map_path gives none.
std::optional<std::string> full_windows_path(std::string_view windows_path);

// The Windows current directory of the process ("C:\" until set). Setting
// it checks nothing but the form; callers check that the folder exists.
std::string current_directory();
bool set_current_directory(std::string_view windows_path);

}  // namespace quor::win
