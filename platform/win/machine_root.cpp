#include "platform/win/machine_root.h"
#include "platform/win/root_trust.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace quor::win {
namespace {

std::mutex g_lock;
std::string g_current = "C:\\";

// The account's own home folder when HOME says nothing: a shared folder
// such as /tmp would let others choose the registry and so the code loaded.
std::string home_folder() {
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') return home;
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
        found->pw_dir != nullptr && found->pw_dir[0] == '/')
        return found->pw_dir;
    return {};
}

std::string octal_mode(mode_t mode) {
    char text[8];
    std::snprintf(text, sizeof text, "0%03o", static_cast<unsigned>(mode & 07777));
    return text;
}

// Ends the process: nothing of a root that others control may be used.
[[noreturn]] void refuse_root(const std::string& reason) {
    std::fprintf(stderr, "%s; refusing to use it\n", reason.c_str());
    std::fflush(stderr);
    std::_Exit(1);
}

// The root's folder as it stands, created private to the user when missing.
void check_root(const std::filesystem::path& root) {
    struct stat st {};
    if (::stat(root.c_str(), &st) != 0) {
        std::error_code ignored;
        std::filesystem::create_directories(root.parent_path(), ignored);
        ::mkdir(root.c_str(), 0700);
        if (::stat(root.c_str(), &st) != 0) return;  // its users report what they cannot open
    }
    if (std::string reason = untrusted_reason(root, st); !reason.empty()) refuse_root(reason);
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

// Whether `text` is absolute with no empty, "." or ".." component: then
// absolute() and lexically_normal() would give it back as it is.
bool is_normal_absolute(std::string_view text) {
    if (text.empty() || text[0] != '/') return false;
    for (std::size_t start = 1; start < text.size();) {
        const std::size_t end = std::min(text.find('/', start), text.size());
        const std::string_view part = text.substr(start, end - start);
        if (part.empty() || part == "." || part == "..") return false;
        start = end + 1;
    }
    return true;
}

}  // namespace

std::filesystem::path machine_root_location() {
    if (const char* root = std::getenv("QUOR_ROOT"); root != nullptr && *root != '\0') {
        // The usual root is named in its normal form and is taken as written.
        if (is_normal_absolute(root)) return std::filesystem::path(root);
        return std::filesystem::absolute(root).lexically_normal();
    }
    const std::string home = home_folder();
    if (home.empty()) refuse_root("no machine root: QUOR_ROOT and HOME are unset and the account has no home folder");
    return std::filesystem::path(home) / ".local/share/quor";
}

std::string untrusted_reason(const std::filesystem::path& path, const struct stat& st) {
    if (st.st_uid != ::geteuid())
        return path.string() + " is owned by user " + std::to_string(st.st_uid) + ", not by this user (" +
               std::to_string(::geteuid()) + ")";
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return path.string() + " has mode " + octal_mode(st.st_mode) + ": others may write it";
    return {};
}

std::filesystem::path machine_root() {
    // Never destroyed: modules unloaded at exit still find their root.
    static std::mutex& lock = *new std::mutex;
    std::filesystem::path root = machine_root_location();
    std::lock_guard guard(lock);
    check_root(root);
    return root;
}

std::filesystem::path run_folder() {
    std::filesystem::path run = machine_root() / "run";
    ::mkdir(run.c_str(), 0700);  // an existing folder is fine when it is private
    check_root(run);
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
    // Joined as text and made a path once: each `/=` would split it again.
    std::string mapped = root.native();
    if (mapped.empty() || mapped.back() != '/') mapped += '/';
    mapped += parsed->drive;
    for (const auto& part : parsed->parts) (mapped += '/') += part;
    return std::filesystem::path(std::move(mapped));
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
