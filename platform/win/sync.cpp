#include "platform/win/sync.h"

#include <fcntl.h>
#include <unistd.h>

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/win/fnv1a.h"
#include "platform/win/futex.h"
#include "platform/win/machine_root.h"
#include "platform/win/posix_error.h"
#include "platform/win/thread.h"
#include "platform/win/text.h"
#include "platform/win/winerror.h"

// ---- Critical sections ----------------------------------------------------

namespace {

// The thread sanitizer is told that a section is a recursive mutex, so that
// it checks the order of locks and names the locks held in its reports, as
// it did for the C library's mutex.
#if defined(__SANITIZE_THREAD__)
constexpr unsigned kTryLock = __tsan_mutex_try_lock;
constexpr unsigned kTryFailed = __tsan_mutex_try_lock_failed;
void note_created(void* section) { __tsan_mutex_create(section, __tsan_mutex_write_reentrant); }
void note_destroyed(void* section) { __tsan_mutex_destroy(section, 0); }
void note_pre_lock(void* section, unsigned flags) {
    __tsan_mutex_pre_lock(section, __tsan_mutex_write_reentrant | flags);
}
void note_post_lock(void* section, unsigned flags) {
    __tsan_mutex_post_lock(section, __tsan_mutex_write_reentrant | flags, 0);
}
void note_pre_unlock(void* section) { __tsan_mutex_pre_unlock(section, 0); }
void note_post_unlock(void* section) { __tsan_mutex_post_unlock(section, 0); }
#else
constexpr unsigned kTryLock = 0;
constexpr unsigned kTryFailed = 0;
void note_created(void*) {}
void note_destroyed(void*) {}
void note_pre_lock(void*, unsigned) {}
void note_post_lock(void*, unsigned) {}
void note_pre_unlock(void*) {}
void note_post_unlock(void*) {}
#endif

// The thread's own pointer, unique while it lives (glibc's pthread_self),
// read from its register without a call into the C library.
std::uintptr_t this_thread() { return reinterpret_cast<std::uintptr_t>(__builtin_thread_pointer()); }

using quor::win::futex_wait;
using quor::win::futex_wake_one;

void take_section(LPCRITICAL_SECTION section, std::uintptr_t me) {
    section->owner.store(me, std::memory_order_relaxed);
    section->recursion = 1;
}

}  // namespace

void InitializeCriticalSection(LPCRITICAL_SECTION section) {
    section->word.store(0, std::memory_order_relaxed);
    section->owner.store(0, std::memory_order_relaxed);
    section->recursion = 0;
    note_created(section);
}

// A held word becomes 2 before its taker sleeps, so that the holder's leave
// knows to wake one.
void EnterCriticalSection(LPCRITICAL_SECTION section) {
    note_pre_lock(section, 0);
    const std::uintptr_t me = this_thread();
    if (section->owner.load(std::memory_order_relaxed) == me) {
        ++section->recursion;
        return note_post_lock(section, 0);
    }
    std::uint32_t word = 0;
    if (!section->word.compare_exchange_strong(word, 1, std::memory_order_acquire, std::memory_order_relaxed)) {
        if (word != 2) word = section->word.exchange(2, std::memory_order_acquire);
        while (word != 0) {
            futex_wait(section->word, 2);
            word = section->word.exchange(2, std::memory_order_acquire);
        }
    }
    take_section(section, me);
    note_post_lock(section, 0);
}

BOOL TryEnterCriticalSection(LPCRITICAL_SECTION section) {
    note_pre_lock(section, kTryLock);
    const std::uintptr_t me = this_thread();
    if (section->owner.load(std::memory_order_relaxed) == me) {
        ++section->recursion;
        note_post_lock(section, kTryLock);
        return TRUE;
    }
    std::uint32_t word = 0;
    if (!section->word.compare_exchange_strong(word, 1, std::memory_order_acquire, std::memory_order_relaxed)) {
        note_post_lock(section, kTryLock | kTryFailed);
        return FALSE;
    }
    take_section(section, me);
    note_post_lock(section, kTryLock);
    return TRUE;
}

// A thread that does not hold the section leaves nothing.
void LeaveCriticalSection(LPCRITICAL_SECTION section) {
    if (section->owner.load(std::memory_order_relaxed) != this_thread()) return;
    note_pre_unlock(section);
    if (--section->recursion == 0) {
        section->owner.store(0, std::memory_order_relaxed);
        if (section->word.exchange(0, std::memory_order_release) == 2) futex_wake_one(section->word);
    }
    note_post_unlock(section);
}

void DeleteCriticalSection(LPCRITICAL_SECTION section) { note_destroyed(section); }

namespace quor::win {
namespace {

// A wait going on: what it waits for, for whom, and its own condition.
struct Wait {
    std::span<const std::shared_ptr<Waitable>> objects;
    DWORD thread;
    std::condition_variable changed;
};

struct WaitState {
    std::mutex lock;
    std::vector<Wait*> waits;  // under the lock
};

WaitState& wait_state() {
    static WaitState* state = new WaitState;  // lives past static destructors, for threads still waiting
    return *state;
}

// ---- Names ----------------------------------------------------------------

struct ObjectName {
    std::optional<std::string> name;  // none: an unnamed object
    DWORD error = ERROR_SUCCESS;
};

// Checks a name where it enters: at most MAX_PATH characters, an optional
// namespace prefix, no further backslash.
ObjectName parse_name(LPCSTR text) {
    if (text == nullptr || *text == '\0') return {};
    std::string_view name = text;
    if (name.size() > MAX_PATH) return {std::nullopt, ERROR_FILENAME_EXCED_RANGE};
    for (std::string_view prefix : {"Global\\", "Local\\"}) {
        if (name.starts_with(prefix)) {
            name.remove_prefix(prefix.size());
            break;
        }
    }
    if (name.find('\\') != std::string_view::npos) return {std::nullopt, ERROR_PATH_NOT_FOUND};
    if (name.empty()) return {std::nullopt, ERROR_INVALID_NAME};
    return {std::string(name)};
}

struct NameTable {
    std::mutex lock;
    std::unordered_map<std::string, std::weak_ptr<Waitable>> objects;
};

NameTable& names() {
    static NameTable* table = new NameTable;
    return *table;
}

// ---- Events and semaphores ------------------------------------------------

class EventObject : public Waitable {
public:
    static constexpr std::uint32_t kKind = kEventKind;
    EventObject(bool manual_reset, bool state) : manual_reset_(manual_reset), word_(state ? kSignalled : 0) {
        add_kind(kKind);
    }
    bool signaled(DWORD) const override { return (word_.load() & kSignalled) != 0; }
    bool acquire(DWORD) override {
        if (!manual_reset_) word_.fetch_and(~kSignalled);
        return false;
    }
    void watch(int change) override {
        if (change > 0) word_.fetch_add(kWatcher);
        else word_.fetch_sub(kWatcher);
    }
    // An auto-reset event is taken without the lock only while no wait
    // watches it, since a watching wait may be taking it under the lock.
    AtOnce take_at_once() override {
        std::uint32_t word = word_.load();
        if ((word & kSignalled) == 0) return AtOnce::kNotSignalled;
        if (manual_reset_) return AtOnce::kTaken;
        if (word == kSignalled && word_.compare_exchange_strong(word, 0)) return AtOnce::kTaken;
        return AtOnce::kUnknown;
    }
    // An event no wait looks at changes without the wait lock, and one that
    // is already in the state changes nothing: the state and the count of
    // watching waits are one word, so such a change cannot slip in while a
    // wait looks (a wait-all sees its objects at one instant).
    void set(bool state) {
        const std::uint32_t wanted = state ? kSignalled : 0;
        for (std::uint32_t word = word_.load(); word < kWatcher;) {
            if (word == wanted || word_.compare_exchange_weak(word, wanted)) return;
        }
        change_state([&] {
            if (state) word_.fetch_or(kSignalled);
            else word_.fetch_and(~kSignalled);
        });
    }

private:
    static constexpr std::uint32_t kSignalled = 1;
    static constexpr std::uint32_t kWatcher = 2;  // one watching wait

    const bool manual_reset_;
    std::atomic<std::uint32_t> word_;
};

class SemaphoreObject : public Waitable {
public:
    SemaphoreObject(LONG count, LONG maximum) : count_(count), maximum_(maximum) {}
    bool signaled(DWORD) const override { return count_ > 0; }
    bool acquire(DWORD) override {
        --count_;
        return false;
    }
    // The count before, or none when the release would pass the maximum.
    std::optional<LONG> release(LONG count) {
        return change_state([&]() -> std::optional<LONG> {
            if (count > maximum_ - count_) return std::nullopt;
            LONG previous = count_;
            count_ += count;
            return previous;
        });
    }

private:
    LONG count_;
    const LONG maximum_;
};

// ---- Mutexes --------------------------------------------------------------

// The lock file's name: a readable part of the mutex name and a hash of all
// of it, so that any name fits a file name.
std::string lock_file_name(std::string_view name) {
    std::string readable;
    for (char c : name.substr(0, 40)) {
        bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                     c == '_' || c == '.';
        readable += plain ? c : '_';
    }
    char hash[17];
    std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(fnv1a(name)));
    return "mutex-" + readable + "-" + hash + ".lock";
}

// The part of a named mutex that other processes see: a lock file in the run
// folder with open-file-description locks, which the kernel drops when the
// holder dies. Byte 0 is held by the process whose thread owns the mutex;
// byte 1 is held shared by every process that has the mutex open. The file
// holds the owner's process id while owned and 0 after a clean release, so
// the next owner learns whether the mutex was abandoned.
class MutexFile {
public:
    // Opens the file and marks this process present. `create`: make the file
    // where it is missing. Null with `error` set when it cannot.
    static std::unique_ptr<MutexFile> open(std::string_view name, bool create, DWORD& error) {
        std::filesystem::path path = run_folder() / lock_file_name(name);
        int flags = O_RDWR | O_CLOEXEC | O_NOFOLLOW | (create ? O_CREAT : 0);
        int fd = ::open(path.c_str(), flags, 0600);
        if (fd < 0) {
            error = error_from_errno(errno);
            return nullptr;
        }
        auto file = std::unique_ptr<MutexFile>(new MutexFile(fd));
        if (!file->set_lock(1, F_RDLCK)) {
            error = error_from_errno(errno);
            return nullptr;
        }
        return file;
    }
    ~MutexFile() { ::close(fd_); }

    bool open_elsewhere() const {
        struct flock query = range(1, F_WRLCK);
        return ::fcntl(fd_, F_OFD_GETLK, &query) == 0 && query.l_type != F_UNLCK;
    }
    bool try_lock() { return set_lock(0, F_WRLCK); }
    void unlock() { set_lock(0, F_UNLCK); }

    // Under the lock: records this process as owner; true when the previous
    // owner ended without releasing.
    bool take_ownership() {
        bool abandoned = read_owner() != 0;
        write_owner(static_cast<std::uint32_t>(::getpid()));
        return abandoned;
    }
    void clear_owner() { write_owner(0); }

private:
    explicit MutexFile(int fd) : fd_(fd) {}

    static struct flock range(off_t start, short type) {
        struct flock lock {};
        lock.l_type = type;
        lock.l_whence = SEEK_SET;
        lock.l_start = start;
        lock.l_len = 1;
        return lock;
    }
    bool set_lock(off_t start, short type) {
        struct flock lock = range(start, type);
        return ::fcntl(fd_, F_OFD_SETLK, &lock) == 0;
    }
    std::uint32_t read_owner() const {
        unsigned char bytes[4] = {};
        if (::pread(fd_, bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) return 0;
        return bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (static_cast<std::uint32_t>(bytes[3]) << 24);
    }
    void write_owner(std::uint32_t pid) {
        const unsigned char bytes[4] = {static_cast<unsigned char>(pid), static_cast<unsigned char>(pid >> 8),
                                        static_cast<unsigned char>(pid >> 16), static_cast<unsigned char>(pid >> 24)};
        // A failed write leaves the previous owner's id: the next owner then
        // sees the mutex as abandoned, which errs on the side of caution.
        [[maybe_unused]] ssize_t written = ::pwrite(fd_, bytes, sizeof bytes, 0);
    }

    int fd_;
};

class MutexObject;
void note_owned(const std::shared_ptr<MutexObject>& mutex);
void note_released(const MutexObject* mutex);

class MutexObject : public Waitable, public std::enable_shared_from_this<MutexObject> {
public:
    explicit MutexObject(std::unique_ptr<MutexFile> file = nullptr) : file_(std::move(file)) {}

    bool signaled(DWORD thread) const override { return owner_ == 0 || owner_ == thread; }

    bool shared_across_processes() const override { return file_ != nullptr; }
    bool claim_shared(DWORD thread) override {
        if (file_ == nullptr || owner_ == thread) return true;  // recursion: the file lock is held already
        claimed_ = file_->try_lock();
        return claimed_;
    }
    void unclaim_shared() override {
        if (claimed_) file_->unlock();
        claimed_ = false;
    }

    bool acquire(DWORD thread) override {
        if (owner_ == thread) {
            ++count_;
            return false;
        }
        bool abandoned = abandoned_;
        if (file_ != nullptr && file_->take_ownership()) abandoned = true;
        claimed_ = false;
        abandoned_ = false;
        owner_ = thread;
        count_ = 1;
        note_owned(shared_from_this());
        return abandoned;
    }

    bool release(DWORD thread) {
        return change_state([&] {
            if (owner_ != thread || count_ == 0) return false;
            if (--count_ == 0) {
                owner_ = 0;
                if (file_ != nullptr) {
                    file_->clear_owner();
                    file_->unlock();
                }
                note_released(this);
            }
            return true;
        });
    }

    // The owner thread ended while holding the mutex.
    void abandon(DWORD thread) {
        change_state([&] {
            if (owner_ != thread) return;
            owner_ = 0;
            count_ = 0;
            abandoned_ = true;
            if (file_ != nullptr) file_->unlock();  // keeps the owner's id: the next owner sees it abandoned
        });
    }

    // A mutex new to every process: forgets what a dead process left behind
    // and, when asked, takes ownership for `thread`.
    void start_fresh(DWORD thread, bool take) {
        change_state([&] {
            if (file_ != nullptr) {
                if (!file_->try_lock()) return;  // another process came first; the mutex is not new
                file_->clear_owner();
                if (!take) file_->unlock();
            }
            if (take) acquire(thread);
        });
    }

private:
    std::unique_ptr<MutexFile> file_;
    DWORD owner_ = 0;
    LONG count_ = 0;
    bool abandoned_ = false;
    bool claimed_ = false;
};

// The mutexes the current thread owns, abandoned when it ends. Kept on the
// heap and freed by the thread's exit action (see thread.cpp).
thread_local std::vector<std::weak_ptr<MutexObject>>* t_owned = nullptr;

void note_owned(const std::shared_ptr<MutexObject>& mutex) {
    if (t_owned == nullptr) {
        t_owned = new std::vector<std::weak_ptr<MutexObject>>;
        at_thread_exit([] {
            std::unique_ptr<std::vector<std::weak_ptr<MutexObject>>> owned(t_owned);
            t_owned = nullptr;
            DWORD me = GetCurrentThreadId();
            for (auto& weak : *owned) {
                if (auto held = weak.lock()) held->abandon(me);
            }
        });
    }
    t_owned->push_back(mutex);
}

void note_released(const MutexObject* mutex) {
    if (t_owned == nullptr) return;
    std::erase_if(*t_owned, [&](const std::weak_ptr<MutexObject>& weak) {
        auto held = weak.lock();
        return held == nullptr || held.get() == mutex;
    });
}

// ---- Creating and opening named objects -----------------------------------

struct Made {
    std::shared_ptr<Waitable> object;
    bool existed_elsewhere = false;
};

// Creates an object, or opens the one of that name (ERROR_ALREADY_EXISTS).
// `make` builds a new object for a parsed name (none for unnamed) and may
// fail with a last error; `fresh` runs on an object that no one had before.
template <class T, class Make, class Fresh>
HANDLE create_object(LPCSTR text, Make make, Fresh fresh) {
    ObjectName parsed = parse_name(text);
    if (parsed.error != ERROR_SUCCESS) {
        SetLastError(parsed.error);
        return nullptr;
    }
    if (!parsed.name) {
        Made made = make(parsed.name);
        fresh(*std::static_pointer_cast<T>(made.object));
        SetLastError(ERROR_SUCCESS);
        return add_handle(made.object);
    }
    auto& table = names();
    std::unique_lock guard(table.lock);
    if (auto existing = table.objects[*parsed.name].lock()) {
        guard.unlock();
        if (std::dynamic_pointer_cast<T>(existing) == nullptr) {
            SetLastError(ERROR_INVALID_HANDLE);  // the name belongs to another kind of object
            return nullptr;
        }
        HANDLE handle = add_handle(existing);
        SetLastError(ERROR_ALREADY_EXISTS);
        return handle;
    }
    Made made = make(parsed.name);
    if (made.object == nullptr) {
        table.objects.erase(*parsed.name);
        return nullptr;  // `make` set the error
    }
    std::erase_if(table.objects, [](const auto& entry) { return entry.second.expired(); });
    table.objects[*parsed.name] = made.object;
    // Still under the table lock, so no other thread sees the object before it is ready.
    if (!made.existed_elsewhere) fresh(*std::static_pointer_cast<T>(made.object));
    guard.unlock();
    HANDLE handle = add_handle(made.object);
    SetLastError(made.existed_elsewhere ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return handle;
}

// Opens a named object of kind T; `open_elsewhere` may find one that only
// another process has (named mutexes), else null.
template <class T, class OpenElsewhere>
HANDLE open_object(LPCSTR text, OpenElsewhere open_elsewhere) {
    if (text == nullptr || *text == '\0') {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    ObjectName parsed = parse_name(text);
    if (parsed.error != ERROR_SUCCESS) {
        SetLastError(parsed.error);
        return nullptr;
    }
    auto& table = names();
    std::lock_guard guard(table.lock);
    auto existing = table.objects[*parsed.name].lock();
    if (existing == nullptr) {
        existing = open_elsewhere(*parsed.name);
        if (existing == nullptr) {
            table.objects.erase(*parsed.name);
            SetLastError(ERROR_FILE_NOT_FOUND);
            return nullptr;
        }
        table.objects[*parsed.name] = existing;
    }
    if (std::dynamic_pointer_cast<T>(existing) == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return add_handle(existing);
}

std::shared_ptr<Waitable> nothing_elsewhere(const std::string&) { return nullptr; }

template <class T>
std::shared_ptr<T> object_of(HANDLE handle) {
    auto object = handle_cast<T>(handle);
    if (object == nullptr) SetLastError(ERROR_INVALID_HANDLE);
    return object;
}

}  // namespace

std::mutex& Waitable::wait_lock() { return wait_state().lock; }
// Only the waits that may now take one of their objects look again: a
// change wakes no thread that waits for other objects.
void Waitable::wake_waiters() {
    for (Wait* wait : wait_state().waits) {
        if (std::any_of(wait->objects.begin(), wait->objects.end(),
                        [&](const auto& object) { return object->signaled(wait->thread); }))
            wait->changed.notify_one();
    }
}

bool CompletionObject::completed() const {
    return read_state([&] { return done_; });
}

void CompletionObject::complete() {
    change_state([&] { done_ = true; });
}

namespace {

// An object that is never signalled: the current process, waited on by itself.
class NeverSignaled : public Waitable {
public:
    bool signaled(DWORD) const override { return false; }
};

// Takes what the wait asks for, under the wait lock; none when it must wait.
std::optional<DWORD> try_take(std::span<const std::shared_ptr<Waitable>> objects, bool wait_all, DWORD me) {
    if (!wait_all) {
        for (std::size_t i = 0; i < objects.size(); ++i) {
            if (objects[i]->signaled(me) && objects[i]->claim_shared(me)) {
                DWORD base = objects[i]->acquire(me) ? WAIT_ABANDONED_0 : WAIT_OBJECT_0;
                return base + static_cast<DWORD>(i);
            }
        }
        return std::nullopt;
    }
    for (const auto& object : objects) {
        if (!object->signaled(me)) return std::nullopt;
    }
    for (std::size_t i = 0; i < objects.size(); ++i) {
        if (!objects[i]->claim_shared(me)) {
            for (std::size_t j = 0; j < i; ++j) objects[j]->unclaim_shared();
            return std::nullopt;
        }
    }
    std::optional<DWORD> abandoned;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        if (objects[i]->acquire(me) && !abandoned) abandoned = WAIT_ABANDONED_0 + static_cast<DWORD>(i);
    }
    return abandoned.value_or(WAIT_OBJECT_0);
}

// A wait for any of its objects (or for its one object) that finds the
// first signalled one takeable without the wait lock, every one before it
// unsignalled as it looked, takes it there; one that may not wait and finds
// none signalled times out there: no clock, lock or registration. Any other
// object, or a wait for several at once, is left to the look under the lock.
std::optional<DWORD> take_at_once(std::span<const std::shared_ptr<Waitable>> objects, bool wait_all,
                                  DWORD milliseconds) {
    if (wait_all && objects.size() != 1) return std::nullopt;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        switch (objects[i]->take_at_once()) {
            case Waitable::AtOnce::kTaken: return WAIT_OBJECT_0 + static_cast<DWORD>(i);
            case Waitable::AtOnce::kNotSignalled: continue;
            case Waitable::AtOnce::kUnknown: return std::nullopt;
        }
    }
    if (milliseconds == 0) return WAIT_TIMEOUT;
    return std::nullopt;
}

// The wait under the wait lock, which may sleep: for a wait that could not
// take its object at once. Kept out of line, so that the code of the waits
// that can stays on a few pages.
[[gnu::noinline]] DWORD wait_under_lock(std::span<const std::shared_ptr<Waitable>> objects, bool wait_all,
                                        DWORD milliseconds) {
    using Clock = std::chrono::steady_clock;
    const DWORD me = GetCurrentThreadId();
    const bool forever = milliseconds == INFINITE;
    const auto deadline = forever ? Clock::time_point::max() : Clock::now() + std::chrono::milliseconds(milliseconds);
    const bool polls = std::any_of(objects.begin(), objects.end(),
                                   [](const auto& object) { return object->shared_across_processes(); });
    auto poll_interval = std::chrono::milliseconds(1);
    auto& state = wait_state();
    std::unique_lock lock(state.lock);
    // Watched from the first look to the return, under the lock.
    struct Watching {
        std::span<const std::shared_ptr<Waitable>> objects;
        explicit Watching(std::span<const std::shared_ptr<Waitable>> watched) : objects(watched) {
            for (const auto& object : objects) object->watch(1);
        }
        ~Watching() {
            for (const auto& object : objects) object->watch(-1);
        }
    } watching{objects};
    if (auto taken = try_take(objects, wait_all, me)) return *taken;
    // Listed while it waits, so that a change of one of its objects wakes it.
    Wait wait{objects, me, {}};
    state.waits.push_back(&wait);
    struct Registration {
        std::vector<Wait*>& waits;
        Wait* wait;
        ~Registration() { waits.erase(std::find(waits.begin(), waits.end(), wait)); }
    } registration{state.waits, &wait};
    for (;;) {
        if (auto taken = try_take(objects, wait_all, me)) return *taken;
        if (!polls && forever) {
            wait.changed.wait(lock);
            continue;
        }
        const auto now = Clock::now();
        if (!forever && now >= deadline) return WAIT_TIMEOUT;
        auto until = deadline;
        if (polls) {
            until = std::min(until, now + poll_interval);
            poll_interval = std::min(poll_interval * 2, std::chrono::milliseconds(16));
        }
        wait.changed.wait_until(lock, until);
    }
}

}  // namespace

DWORD wait_for(std::span<const std::shared_ptr<Waitable>> objects, bool wait_all, DWORD milliseconds) {
    if (auto taken = take_at_once(objects, wait_all, milliseconds)) return *taken;
    return wait_under_lock(objects, wait_all, milliseconds);
}

EventSignal::EventSignal(HANDLE event) : object_(handle_cast<EventObject>(event)) {}

void EventSignal::set(bool signalled) const {
    if (object_) static_cast<EventObject&>(*object_).set(signalled);
}

std::shared_ptr<Waitable> find_waitable(HANDLE handle) {
    if (handle == GetCurrentThread()) return current_thread_object();
    if (handle == GetCurrentProcess()) {
        static auto* self = new std::shared_ptr<Waitable>(std::make_shared<NeverSignaled>());
        return *self;
    }
    return handle_cast<Waitable>(handle);
}

}  // namespace quor::win

using namespace quor::win;

// ---- Events ----------------------------------------------------------------

HANDLE CreateEventA(LPSECURITY_ATTRIBUTES, BOOL manual_reset, BOOL initial_state, LPCSTR name) {
    return create_object<EventObject>(
        name,
        [&](const std::optional<std::string>&) {
            return Made{std::make_shared<EventObject>(manual_reset != FALSE, initial_state != FALSE)};
        },
        [](EventObject&) {});
}

HANDLE CreateEventW(LPSECURITY_ATTRIBUTES attributes, BOOL manual_reset, BOOL initial_state, LPCWSTR name) {
    return CreateEventA(attributes, manual_reset, initial_state, Utf8Arg(name).get());
}

HANDLE OpenEventA(DWORD, BOOL, LPCSTR name) { return open_object<EventObject>(name, nothing_elsewhere); }

HANDLE OpenEventW(DWORD access, BOOL inherit, LPCWSTR name) {
    return OpenEventA(access, inherit, Utf8Arg(name).get());
}

BOOL SetEvent(HANDLE event) {
    auto object = object_of<EventObject>(event);
    if (object == nullptr) return FALSE;
    object->set(true);
    return TRUE;
}

BOOL ResetEvent(HANDLE event) {
    auto object = object_of<EventObject>(event);
    if (object == nullptr) return FALSE;
    object->set(false);
    return TRUE;
}

// ---- Mutexes -----------------------------------------------------------------

HANDLE CreateMutexA(LPSECURITY_ATTRIBUTES, BOOL initial_owner, LPCSTR name) {
    return create_object<MutexObject>(
        name,
        [](const std::optional<std::string>& parsed) {
            if (!parsed) return Made{std::make_shared<MutexObject>()};
            DWORD error = ERROR_SUCCESS;
            auto file = MutexFile::open(*parsed, true, error);
            if (file == nullptr) {
                SetLastError(error);
                return Made{};
            }
            bool elsewhere = file->open_elsewhere();
            return Made{std::make_shared<MutexObject>(std::move(file)), elsewhere};
        },
        [&](MutexObject& mutex) { mutex.start_fresh(GetCurrentThreadId(), initial_owner != FALSE); });
}

HANDLE CreateMutexW(LPSECURITY_ATTRIBUTES attributes, BOOL initial_owner, LPCWSTR name) {
    return CreateMutexA(attributes, initial_owner, Utf8Arg(name).get());
}

HANDLE OpenMutexA(DWORD, BOOL, LPCSTR name) {
    return open_object<MutexObject>(name, [](const std::string& parsed) -> std::shared_ptr<Waitable> {
        DWORD error = ERROR_SUCCESS;
        auto file = MutexFile::open(parsed, false, error);
        if (file == nullptr || !file->open_elsewhere()) return nullptr;
        return std::make_shared<MutexObject>(std::move(file));
    });
}

HANDLE OpenMutexW(DWORD access, BOOL inherit, LPCWSTR name) {
    return OpenMutexA(access, inherit, Utf8Arg(name).get());
}

BOOL ReleaseMutex(HANDLE mutex) {
    auto object = object_of<MutexObject>(mutex);
    if (object == nullptr) return FALSE;
    if (!object->release(GetCurrentThreadId())) {
        SetLastError(ERROR_NOT_OWNER);
        return FALSE;
    }
    return TRUE;
}

// ---- Semaphores ----------------------------------------------------------------

HANDLE CreateSemaphoreA(LPSECURITY_ATTRIBUTES, LONG initial_count, LONG maximum_count, LPCSTR name) {
    if (maximum_count <= 0 || initial_count < 0 || initial_count > maximum_count) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return create_object<SemaphoreObject>(
        name,
        [&](const std::optional<std::string>&) {
            return Made{std::make_shared<SemaphoreObject>(initial_count, maximum_count)};
        },
        [](SemaphoreObject&) {});
}

HANDLE CreateSemaphoreW(LPSECURITY_ATTRIBUTES attributes, LONG initial_count, LONG maximum_count, LPCWSTR name) {
    return CreateSemaphoreA(attributes, initial_count, maximum_count, Utf8Arg(name).get());
}

HANDLE OpenSemaphoreA(DWORD, BOOL, LPCSTR name) { return open_object<SemaphoreObject>(name, nothing_elsewhere); }

HANDLE OpenSemaphoreW(DWORD access, BOOL inherit, LPCWSTR name) {
    return OpenSemaphoreA(access, inherit, Utf8Arg(name).get());
}

BOOL ReleaseSemaphore(HANDLE semaphore, LONG release_count, PLONG previous_count) {
    auto object = object_of<SemaphoreObject>(semaphore);
    if (object == nullptr) return FALSE;
    if (release_count <= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    auto previous = object->release(release_count);
    if (!previous) {
        SetLastError(ERROR_TOO_MANY_POSTS);
        return FALSE;
    }
    if (previous_count != nullptr) *previous_count = *previous;
    return TRUE;
}

// ---- Waits -----------------------------------------------------------------------

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) { return WaitForMultipleObjects(1, &handle, FALSE, milliseconds); }

namespace {

// The objects of `handles` in `objects`, for a wait on them; false, with
// the error set, when one is not a handle to wait on.
bool find_waitables(const HANDLE* handles, BOOL wait_all, std::span<std::shared_ptr<Waitable>> objects) {
    for (std::size_t i = 0; i < objects.size(); ++i) {
        auto object = find_waitable(handles[i]);
        if (object == nullptr) {
            SetLastError(ERROR_INVALID_HANDLE);
            return false;
        }
        // A wait-all cannot take one object twice.
        if (wait_all && std::find(objects.begin(), objects.begin() + i, object) != objects.begin() + i) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return false;
        }
        objects[i] = std::move(object);
    }
    return true;
}

// A wait on more objects than stay on the stack.
[[gnu::noinline]] DWORD wait_for_many(DWORD count, const HANDLE* handles, BOOL wait_all, DWORD milliseconds) {
    std::vector<std::shared_ptr<Waitable>> objects(count);
    if (!find_waitables(handles, wait_all, objects)) return WAIT_FAILED;
    return wait_for(objects, wait_all != FALSE, milliseconds);
}

}  // namespace

DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL wait_all, DWORD milliseconds) {
    if (count == 0 || count > MAXIMUM_WAIT_OBJECTS || handles == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
    }
    // The usual few objects stay on the stack.
    constexpr DWORD kOnStack = 4;
    if (count > kOnStack) return wait_for_many(count, handles, wait_all, milliseconds);
    std::array<std::shared_ptr<Waitable>, kOnStack> few;
    const std::span<std::shared_ptr<Waitable>> objects = std::span(few).first(count);
    if (!find_waitables(handles, wait_all, objects)) return WAIT_FAILED;
    return wait_for(objects, wait_all != FALSE, milliseconds);
}
