#include "platform/win/thread.h"

#include <pthread.h>
#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <unordered_map>
#include <vector>

#include "platform/win/winerror.h"

namespace quor::win {
namespace {

class ThreadObject : public CompletionObject {
public:
    explicit ThreadObject(DWORD suspend_count) : suspend_count_(suspend_count) {}

    void started(DWORD id) {
        std::lock_guard guard(lock_);
        id_ = id;
        changed_.notify_all();
    }
    DWORD wait_started() {
        std::unique_lock guard(lock_);
        changed_.wait(guard, [&] { return id_ != 0; });
        return id_;
    }
    void wait_resumed() {
        std::unique_lock guard(lock_);
        changed_.wait(guard, [&] { return suspend_count_ == 0; });
    }
    DWORD resume() {
        std::lock_guard guard(lock_);
        DWORD previous = suspend_count_;
        if (suspend_count_ > 0) --suspend_count_;
        changed_.notify_all();
        return previous;
    }

    void finish(DWORD exit_code) {
        exit_code_ = exit_code;
        complete();
    }
    DWORD exit_code() const { return completed() ? exit_code_.load() : STILL_ACTIVE; }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    DWORD id_ = 0;
    DWORD suspend_count_;
    std::atomic<DWORD> exit_code_{0};
};

// The actions to run when the thread ends. This is the one thread_local
// with a destructor here: other per-thread state lives on the heap and is
// freed by an action, so that no action meets an already destroyed object.
struct ExitActions {
    std::vector<std::function<void()>> actions;
    void run() {
        while (!actions.empty()) {
            auto action = std::move(actions.back());
            actions.pop_back();
            action();
        }
    }
    ~ExitActions() {
        run();
        t_exit_actions_ran = true;
    }
    // Set once the main thread's actions ran at process exit; state made
    // after that (by a module unloaded at exit) lives until the process ends.
    static thread_local bool t_exit_actions_ran;
};
thread_local bool ExitActions::t_exit_actions_ran = false;
thread_local ExitActions t_exit_actions;

thread_local std::shared_ptr<ThreadObject>* t_self = nullptr;
thread_local bool t_named = false;
thread_local DWORD t_thread_id = 0;

// ---- Names ---------------------------------------------------------------

struct NameEntry {
    std::string name;
    pthread_t thread;
};

struct ThreadNameTable {
    std::mutex lock;
    std::unordered_map<DWORD, NameEntry> entries;
};

ThreadNameTable& thread_names() {
    static ThreadNameTable* table = new ThreadNameTable;
    return *table;
}

// The part of a name the kernel keeps: 15 bytes, cut at a character boundary.
std::string kernel_name(std::string_view name) {
    constexpr std::size_t kKept = 15;
    if (name.size() <= kKept) return std::string(name);
    std::size_t length = kKept;
    while (length > 0 && (static_cast<unsigned char>(name[length]) & 0xC0) == 0x80) --length;
    return std::string(name.substr(0, length));
}

// Enters the calling thread in the name table until it ends.
void register_name_entry() {
    if (t_named) return;
    t_named = true;
    DWORD id = GetCurrentThreadId();
    {
        auto& table = thread_names();
        std::lock_guard guard(table.lock);
        table.entries[id] = NameEntry{"", pthread_self()};
    }
    at_thread_exit([id] {
        auto& table = thread_names();
        std::lock_guard guard(table.lock);
        table.entries.erase(id);
        t_named = false;
    });
}

// Makes `self` the object of the calling thread. A thread this layer did not
// start ends, as far as its handle tells, when its exit actions run.
void adopt(std::shared_ptr<ThreadObject> self, bool foreign) {
    t_self = new std::shared_ptr<ThreadObject>(std::move(self));
    register_name_entry();
    at_thread_exit([foreign] {
        std::unique_ptr<std::shared_ptr<ThreadObject>> self(t_self);
        t_self = nullptr;
        if (foreign) (*self)->finish(0);
    });
}

std::shared_ptr<ThreadObject> current_thread() {
    if (t_self == nullptr) adopt(std::make_shared<ThreadObject>(0), true);
    return *t_self;
}

std::shared_ptr<ThreadObject> thread_of(HANDLE handle) {
    auto thread = handle == GetCurrentThread() ? current_thread() : handle_cast<ThreadObject>(handle);
    if (thread == nullptr) SetLastError(ERROR_INVALID_HANDLE);
    return thread;
}

// ---- Starting ------------------------------------------------------------

struct StartInfo {
    std::shared_ptr<ThreadObject> self;
    std::function<DWORD()> body;
    std::string name;
};

void* thread_main(void* raw) {
    std::unique_ptr<StartInfo> info(static_cast<StartInfo*>(raw));
    auto self = info->self;
    adopt(self, false);
    if (!info->name.empty()) set_thread_name(info->name);
    self->started(GetCurrentThreadId());
    self->wait_resumed();
    DWORD exit_code = info->body();
    info.reset();  // what the body captured goes before the handle is signalled
    t_exit_actions.run();
    self->finish(exit_code);
    return nullptr;
}

HANDLE spawn(std::string name, std::function<DWORD()> body, SIZE_T stack_size, bool suspended, DWORD* thread_id) {
    auto self = std::make_shared<ThreadObject>(suspended ? 1 : 0);
    auto* info = new StartInfo{self, std::move(body), std::move(name)};
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    // The original platform never gives less than its default reservation;
    // only a larger request changes the stack.
    size_t default_size = 0;
    pthread_attr_getstacksize(&attributes, &default_size);
    if (stack_size > default_size) pthread_attr_setstacksize(&attributes, stack_size);
    pthread_t thread;
    int error = pthread_create(&thread, &attributes, thread_main, info);
    pthread_attr_destroy(&attributes);
    if (error != 0) {
        delete info;
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    DWORD id = self->wait_started();
    if (thread_id != nullptr) *thread_id = id;
    return add_handle(self);
}

}  // namespace

HANDLE start_thread(std::string name, std::function<DWORD()> body, DWORD* thread_id) {
    if (!body) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return spawn(std::move(name), std::move(body), 0, false, thread_id);
}

void set_thread_name(std::string_view name) {
    register_name_entry();
    auto& table = thread_names();
    std::lock_guard guard(table.lock);
    table.entries[GetCurrentThreadId()].name = std::string(name);
    pthread_setname_np(pthread_self(), kernel_name(name).c_str());
}

bool set_thread_name(DWORD thread_id, std::string_view name) {
    if (thread_id == static_cast<DWORD>(-1) || thread_id == GetCurrentThreadId()) {
        set_thread_name(name);
        return true;
    }
    auto& table = thread_names();
    std::lock_guard guard(table.lock);
    auto entry = table.entries.find(thread_id);
    if (entry == table.entries.end()) return false;
    entry->second.name = std::string(name);
    // Under the lock the thread is still alive: it leaves the table before it ends.
    pthread_setname_np(entry->second.thread, kernel_name(name).c_str());
    return true;
}

std::string thread_name(DWORD thread_id) {
    auto& table = thread_names();
    std::lock_guard guard(table.lock);
    auto entry = table.entries.find(thread_id);
    return entry == table.entries.end() ? std::string() : entry->second.name;
}

void at_thread_exit(std::function<void()> action) {
    if (ExitActions::t_exit_actions_ran) return;
    t_exit_actions.actions.push_back(std::move(action));
}

std::shared_ptr<Waitable> current_thread_object() { return current_thread(); }

}  // namespace quor::win

using namespace quor::win;

HANDLE CreateThread(LPSECURITY_ATTRIBUTES, SIZE_T stack_size, LPTHREAD_START_ROUTINE start, LPVOID parameter,
                    DWORD flags, LPDWORD thread_id) {
    if (start == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return spawn(
        "", [start, parameter] { return start(parameter); }, stack_size, (flags & CREATE_SUSPENDED) != 0, thread_id);
}

DWORD ResumeThread(HANDLE thread) {
    auto object = thread_of(thread);
    return object == nullptr ? static_cast<DWORD>(-1) : object->resume();
}

BOOL GetExitCodeThread(HANDLE thread, LPDWORD exit_code) {
    if (exit_code == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    auto object = thread_of(thread);
    if (object == nullptr) return FALSE;
    *exit_code = object->exit_code();
    return TRUE;
}

DWORD GetCurrentThreadId() {
    if (t_thread_id == 0) t_thread_id = static_cast<DWORD>(::gettid());
    return t_thread_id;
}

DWORD GetCurrentProcessId() { return static_cast<DWORD>(::getpid()); }
