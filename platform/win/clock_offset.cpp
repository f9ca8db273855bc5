#include "platform/win/clock_offset.h"

#include <charconv>
#include <filesystem>
#include <mutex>
#include <string>

#include "platform/win/change_counter.h"
#include "platform/win/debug_output.h"
#include "platform/win/file_io.h"
#include "platform/win/machine_root.h"
#include "platform/win/seq_locked.h"

namespace quor::win {
namespace {

using Ticks = LONGLONG;
// An offset beyond some 20000 years is damage, not a setting.
constexpr Ticks kMaxOffset = 20'000LL * 366 * 86'400LL * 10'000'000LL;

std::filesystem::path offset_file(const std::filesystem::path& root) { return root / "clock_offset"; }

Ticks read_offset(const std::filesystem::path& root) {
    const std::filesystem::path path = offset_file(root);
    auto file = io::read_file(path, 64);
    if (file.error == ENOENT) return 0;
    Ticks offset = 0;
    const char* begin = file.bytes.data();
    const char* end = begin + file.bytes.size();
    while (end > begin && (end[-1] == '\n' || end[-1] == '\r')) --end;
    auto [stop, error] = std::from_chars(begin, end, offset);
    if (file.error != 0 || error != std::errc() || stop != end || begin == end || offset > kMaxOffset ||
        offset < -kMaxOffset) {
        trace("clock: " + path.string() + " is not an offset; the host's time is used");
        return 0;
    }
    return offset;
}

// The offset as the process last read it, with the version it was read at.
class OffsetCache {
public:
    Ticks offset() {
        const auto version = changes_.version();
        if (const auto seen = cached_.load(); version && seen && seen->version == *version) return seen->offset;
        std::lock_guard hold(lock_);
        return refresh();
    }

    int write(Ticks offset) {
        std::lock_guard hold(lock_);
        io::AtomicWrite how;
        how.mode = 0644;
        if (int error = io::write_atomically(offset_file(machine_root()), std::to_string(offset) + "\n", how);
            error != 0)
            return error;
        changes_.bump();
        refresh();
        return 0;
    }

private:
    struct Cached {
        ChangeVersion version;
        Ticks offset = 0;
    };

    // Under the lock. The version is taken before the file is read: a
    // change made while it is read shows at the next read.
    Ticks refresh() {
        const auto version = changes_.version();
        const Ticks offset = read_offset(machine_root());
        // Without a version there is nothing to keep: every read reads the file.
        if (version) cached_.store(Cached{*version, offset});
        return offset;
    }

    ChangeCounter changes_{"clock_changes"};
    std::mutex lock_;
    SeqLocked<Cached> cached_;
};

// Never destroyed: clocks are read until the very end of the process.
OffsetCache& cache() {
    static OffsetCache& instance = *new OffsetCache;
    return instance;
}

}  // namespace

LONGLONG clock_offset() { return cache().offset(); }

int write_clock_offset(LONGLONG offset) { return cache().write(offset); }

}  // namespace quor::win
