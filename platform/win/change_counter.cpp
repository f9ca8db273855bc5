#include "platform/win/change_counter.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <mutex>

#include "platform/win/environment_place.h"
#include "platform/win/machine_root.h"

namespace quor::win {
namespace {

// What names the machine root: QUOR_ROOT where it is set and not empty,
// told apart by its place in the environment without comparing text (a
// value set again may get its old string back, which is the same value);
// without it the root follows HOME, looked up at each read.
struct RootName {
    EnvironmentPlace root;
    const char* home = nullptr;

    static RootName now() {
        RootName name{EnvironmentPlace::of("QUOR_ROOT="), nullptr};
        if (!name.named()) name.home = std::getenv("HOME");
        return name;
    }
    bool still_current() const { return root.still_holds() && (named() || std::getenv("HOME") == home); }

private:
    bool named() const { return root.present && root.entry[std::strlen("QUOR_ROOT=")] != '\0'; }
};

// One page at a fixed address of the process: a root's counter file is
// mapped over the last one in place, so that a reader that holds the
// address never touches an unmapped page.
class Page {
public:
    Page() : page_(::mmap(nullptr, kPage, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0)) {}
    ~Page() {
        if (page_ != MAP_FAILED) ::munmap(page_, kPage);
    }
    Page(const Page&) = delete;
    Page& operator=(const Page&) = delete;

    // Maps `path`, creating it; false (and a page of zeros) when it cannot.
    bool map(const std::filesystem::path& path) {
        if (page_ == MAP_FAILED) return false;
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        struct stat file {};
        const bool mapped = fd >= 0 && grow(fd) && ::fstat(fd, &file) == 0 &&
                            ::mmap(page_, kPage, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_FIXED, fd, 0) != MAP_FAILED;
        if (fd >= 0) ::close(fd);
        if (!mapped) ::mmap(page_, kPage, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
        device_ = mapped ? file.st_dev : 0;
        inode_ = mapped ? file.st_ino : 0;
        return mapped;
    }
    // Whether the page is that of the file now at `path`.
    bool maps(const std::filesystem::path& path) const {
        struct stat file {};
        return inode_ != 0 && ::stat(path.c_str(), &file) == 0 && file.st_dev == device_ && file.st_ino == inode_;
    }
    std::uint64_t value() const {
        if (page_ == MAP_FAILED) return 0;
        return std::atomic_ref<std::uint64_t>(*word()).load(std::memory_order_acquire);
    }
    // Only on a page that map() gave.
    void bump() { std::atomic_ref<std::uint64_t>(*word()).fetch_add(1, std::memory_order_acq_rel); }

private:
    static constexpr std::size_t kPage = 4096;
    std::uint64_t* word() const { return static_cast<std::uint64_t*>(page_); }
    static bool grow(int fd) {
        const off_t size = ::lseek(fd, 0, SEEK_END);
        return size >= static_cast<off_t>(sizeof(std::uint64_t)) ||
               (size >= 0 && ::ftruncate(fd, sizeof(std::uint64_t)) == 0);
    }
    void* page_;
    dev_t device_ = 0;
    ino_t inode_ = 0;
};

}  // namespace

class ChangeCounter::State {
public:
    explicit State(std::string name) : name_(std::move(name)) {}

    std::optional<ChangeVersion> version() {
        if (const Mapping* seen = current_.load(std::memory_order_acquire);
            seen != nullptr && seen->mapped && seen->name.still_current())
            return ChangeVersion{seen->root, page_.value()};
        std::lock_guard hold(lock_);
        return attach(false);
    }

    void bump() {
        std::lock_guard hold(lock_);
        // Mapped anew when the file is another: the root may have been
        // made anew under its name.
        if (attach(!page_.maps(run_folder() / name_))) page_.bump();
    }

private:
    struct Mapping {
        RootName name;
        std::uint64_t root = 0;
        bool mapped = false;
    };

    // Under the lock: the current root's counter, mapped when it is not
    // yet (or `again`).
    std::optional<ChangeVersion> attach(bool again) {
        const RootName name = RootName::now();
        const Mapping* seen = current_.load(std::memory_order_relaxed);
        if (again || seen == nullptr || !seen->mapped || !seen->name.still_current()) {
            const std::uint64_t root = mappings_.size() + 1;
            seen = &mappings_.emplace_back(Mapping{name, root, page_.map(run_folder() / name_)});
            current_.store(seen, std::memory_order_release);
            if (!seen->mapped) return std::nullopt;
        }
        return ChangeVersion{seen->root, page_.value()};
    }

    const std::string name_;
    std::mutex lock_;
    Page page_;
    // Every mapping made, one for each root the process moved to: a reader
    // takes the current one by its address, so none is freed or changed
    // while the counter lives.
    std::deque<Mapping> mappings_;
    std::atomic<const Mapping*> current_{nullptr};
};

ChangeCounter::ChangeCounter(std::string name) : state_(new State(std::move(name))) {}
ChangeCounter::~ChangeCounter() { delete state_; }

std::optional<ChangeVersion> ChangeCounter::version() { return state_->version(); }
void ChangeCounter::bump() { state_->bump(); }

}  // namespace quor::win
