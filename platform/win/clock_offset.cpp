#include "platform/win/clock_offset.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>

#include "platform/win/debug_output.h"
#include "platform/win/file_io.h"
#include "platform/win/machine_root.h"

namespace quor::win {
namespace {

using Ticks = LONGLONG;
// An offset beyond some 20000 years is damage, not a setting.
constexpr Ticks kMaxOffset = 20'000LL * 366 * 86'400LL * 10'000'000LL;
constexpr char kRootVariable[] = "QUOR_ROOT=";
constexpr std::size_t kRootVariableLength = sizeof kRootVariable - 1;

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

// What names the machine root in the environment, told apart without
// comparing text: the C library gives a variable that is set a string of
// its own and never frees or rewrites one it gave (a value set again may get
// its old string back, which is the same value). So while the environment's
// array and the entry at QUOR_ROOT's place are the same, so is the root.
// Without QUOR_ROOT the root follows HOME, looked up at each read.
struct RootName {
    char** array = nullptr;
    std::size_t index = 0;
    const char* entry = nullptr;  // none: QUOR_ROOT unset or empty
    const char* home = nullptr;

    static RootName now() {
        RootName name;
        name.array = environ;
        for (std::size_t i = 0; environ != nullptr && environ[i] != nullptr; ++i) {
            if (std::strncmp(environ[i], kRootVariable, kRootVariableLength) != 0) continue;
            if (environ[i][kRootVariableLength] != '\0') {
                name.index = i;
                name.entry = environ[i];
                return name;
            }
            break;
        }
        name.home = std::getenv("HOME");
        return name;
    }
    bool still_current() const {
        if (entry != nullptr) return environ == array && environ[index] == entry;
        const char* root = std::getenv("QUOR_ROOT");
        return (root == nullptr || *root == '\0') && std::getenv("HOME") == home;
    }
};

// The change counter of the current root, in one page at a fixed address:
// a root's page is mapped over the last one in place, so that a reader that
// holds the address never touches an unmapped page.
class ChangeCounter {
public:
    ChangeCounter()
        : page_(::mmap(nullptr, kPage, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0)) {}

    // Maps <run>/clock_changes, creating it, unless it is mapped already
    // (`again`: map it anew all the same); false when it cannot be mapped.
    bool attach(const std::filesystem::path& run, bool again = false) {
        if (page_ == MAP_FAILED) return false;
        if (mapped_ && !again && run == run_) return true;
        const std::filesystem::path path = run / "clock_changes";
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        mapped_ = fd >= 0 && grow(fd) &&
                  ::mmap(page_, kPage, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_FIXED, fd, 0) != MAP_FAILED;
        if (fd >= 0) ::close(fd);
        if (!mapped_) ::mmap(page_, kPage, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
        run_ = run;
        return mapped_;
    }
    std::uint64_t value() const {
        if (page_ == MAP_FAILED) return 0;
        return std::atomic_ref<std::uint64_t>(*word()).load(std::memory_order_acquire);
    }
    void bump() {
        if (mapped_) std::atomic_ref<std::uint64_t>(*word()).fetch_add(1, std::memory_order_acq_rel);
    }

private:
    static constexpr std::size_t kPage = 4096;
    std::uint64_t* word() const { return static_cast<std::uint64_t*>(page_); }
    static bool grow(int fd) {
        const off_t size = ::lseek(fd, 0, SEEK_END);
        return size >= static_cast<off_t>(sizeof(std::uint64_t)) ||
               (size >= 0 && ::ftruncate(fd, sizeof(std::uint64_t)) == 0);
    }
    void* page_;
    bool mapped_ = false;
    std::filesystem::path run_;
};

// The offset as the process last read it, with what it was read under.
// Readers take it without a lock, by a sequence count that is odd while it
// changes; the lock orders those who read the file and publish.
class OffsetCache {
public:
    Ticks offset() {
        if (Ticks cached = 0; fresh(cached)) return cached;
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
        // The counter is mapped again: the root may be another since the
        // last read, or made anew under the same name.
        counter_.attach(run_folder(), true);
        counter_.bump();
        refresh();
        return 0;
    }

private:
    bool fresh(Ticks& offset) const {
        const std::uint64_t before = sequence_.load(std::memory_order_acquire);
        if ((before & 1) != 0) return false;
        const RootName name{array_.load(std::memory_order_relaxed), index_.load(std::memory_order_relaxed),
                            entry_.load(std::memory_order_relaxed), home_.load(std::memory_order_relaxed)};
        const std::uint64_t changes = changes_.load(std::memory_order_relaxed);
        const bool counted = counted_.load(std::memory_order_relaxed);
        offset = offset_.load(std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_acquire);
        if (sequence_.load(std::memory_order_relaxed) != before) return false;
        return counted && name.still_current() && counter_.value() == changes;
    }

    // Under the lock.
    Ticks refresh() {
        const RootName name = RootName::now();
        const std::filesystem::path run = run_folder();
        const bool counted = counter_.attach(run);
        // Taken before the file is read: a change made while it is read
        // shows at the next read.
        const std::uint64_t changes = counter_.value();
        const Ticks offset = read_offset(run.parent_path());
        const std::uint64_t sequence = sequence_.load(std::memory_order_relaxed);
        sequence_.store(sequence + 1, std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_release);
        array_.store(name.array, std::memory_order_relaxed);
        index_.store(name.index, std::memory_order_relaxed);
        entry_.store(name.entry, std::memory_order_relaxed);
        home_.store(name.home, std::memory_order_relaxed);
        changes_.store(changes, std::memory_order_relaxed);
        counted_.store(counted, std::memory_order_relaxed);
        offset_.store(offset, std::memory_order_relaxed);
        sequence_.store(sequence + 2, std::memory_order_release);
        return offset;
    }

    std::atomic<std::uint64_t> sequence_{0};
    std::atomic<char**> array_{nullptr};
    std::atomic<std::size_t> index_{0};
    std::atomic<const char*> entry_{nullptr};
    std::atomic<const char*> home_{nullptr};
    std::atomic<std::uint64_t> changes_{0};
    std::atomic<bool> counted_{false};
    std::atomic<Ticks> offset_{0};
    std::mutex lock_;
    ChangeCounter counter_;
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
