#include "platform/win/machine_root.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace quor::win {
namespace {

std::mutex g_lock;
std::string g_current = "C:\\";

std::filesystem::path configured_root() {
    if (const char* root = std::getenv("QUOR_ROOT"); root != nullptr && *root != '\0')
        return std::filesystem::absolute(root).lexically_normal();
    const char* home = std::getenv("HOME");
    return std::filesystem::path(home != nullptr && *home != '\0' ? home : "/tmp") / ".local/share/quor";
}

bool is_separator(char c) { return c == '\\' || c == '/'; }

bool valid_component(std::string_view part) {
    for (unsigned char c : part) {
        if (c < 0x20 || c == '<' || c == '>' || c == ':' || c == '"' || c == '|' || c == '?' || c == '*')
            return false;
    }
    return true;
}

struct WindowsPath {
    char drive;
    std::vector<std::string> parts;
};

// Splits and resolves a path against a drive and the parts already there.
bool append_parts(std::string_view text, std::vector<std::string>& parts) {
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && is_separator(text[i])) ++i;
        std::size_t start = i;
        while (i < text.size() && !is_separator(text[i])) ++i;
        std::string_view part = text.substr(start, i - start);
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
            continue;
        }
        if (!valid_component(part)) return false;
        parts.emplace_back(part);
    }
    return true;
}

bool has_drive(std::string_view text) {
    return text.size() >= 2 && text[1] == ':' &&
           ((text[0] >= 'A' && text[0] <= 'Z') || (text[0] >= 'a' && text[0] <= 'z'));
}

char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

std::optional<WindowsPath> parse(std::string_view text, const std::string& current) {
    if (text.find('\0') != std::string_view::npos) return std::nullopt;
    if (text.size() >= 2 && is_separator(text[0]) && is_separator(text[1])) return std::nullopt;  // UNC, device
    WindowsPath path{};
    if (has_drive(text)) {
        path.drive = upper(text[0]);
        text.remove_prefix(2);
    } else {
        path.drive = current.empty() ? 'C' : current[0];
        if (text.empty() || !is_separator(text[0])) {
            if (!append_parts(std::string_view(current).substr(2), path.parts)) return std::nullopt;
        }
    }
    if (!append_parts(text, path.parts)) return std::nullopt;
    return path;
}

}  // namespace

std::filesystem::path machine_root() {
    // Never destroyed: modules unloaded at exit still find their root.
    static std::mutex& lock = *new std::mutex;
    static std::filesystem::path& created = *new std::filesystem::path;
    std::filesystem::path root = configured_root();
    std::lock_guard guard(lock);
    if (root != created || !std::filesystem::is_directory(root)) {
        std::error_code ignored;
        std::filesystem::create_directories(root, ignored);
        created = root;
    }
    return root;
}

std::filesystem::path run_folder() {
    std::filesystem::path run = machine_root() / "run";
    ::mkdir(run.c_str(), 0700);  // an existing folder is fine; its users report what fails
    return run;
}

std::optional<std::filesystem::path> map_path(std::string_view windows_path) {
    std::filesystem::path root = machine_root();
    if (!windows_path.empty() && windows_path[0] == '/') {
        // A POSIX path inside the machine root (tests, temporary folders) is
        // kept; any other is read as a path on the current drive.
        std::filesystem::path posix = std::filesystem::path(windows_path).lexically_normal();
        auto [root_end, unused] = std::mismatch(root.begin(), root.end(), posix.begin(), posix.end());
        if (root_end == root.end()) return posix;
    }
    std::string current;
    {
        std::lock_guard guard(g_lock);
        current = g_current;
    }
    auto parsed = parse(windows_path, current);
    if (!parsed) return std::nullopt;
    std::filesystem::path mapped = root / std::string(1, parsed->drive);
    for (const auto& part : parsed->parts) mapped /= part;
    return mapped;
}

std::optional<std::string> full_windows_path(std::string_view windows_path) {
    std::string current = current_directory();
    auto parsed = parse(windows_path, current);
    if (!parsed) return std::nullopt;
    std::string text{parsed->drive, ':'};
    for (const auto& part : parsed->parts) text += "\\" + part;
    if (parsed->parts.empty()) text += "\\";
    return text;
}

std::string current_directory() {
    std::lock_guard guard(g_lock);
    return g_current;
}

bool set_current_directory(std::string_view windows_path) {
    auto full = full_windows_path(windows_path);
    if (!full) return false;
    std::lock_guard guard(g_lock);
    g_current = *full;
    return true;
}

}  // namespace quor::win
