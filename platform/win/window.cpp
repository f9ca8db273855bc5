/*
 * Implements window classes, windows, message queues, timers and registered message names on POSIX
 * calls, both between the threads of one process and between processes over a message bus. A
 * window belongs to the thread that created it. Posted messages wait until that thread's message
 * loop takes them, while sent ones run as soon as the thread enters a loop or waits for an answer
 * of its own. Sends, broadcasts and window searches share one counting scheme: targets are
 * counted, outcomes are merged, and the last one wakes the waiting caller. Where the table lock
 * and a queue lock are held together, the table lock is taken first.
 */
#include "platform/win/window.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/win/debug_output.h"
#include "platform/win/machine_root.h"
#include "platform/win/system_info.h"
#include "platform/win/text.h"
#include "platform/win/thread.h"
#include "platform/win/window_bus.h"
#include "platform/win/winerror.h"

namespace quor::win {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr std::size_t kQueueLimit = 10000;  // posted or sent messages waiting in one queue
// The limit is 32 MiB, or 33554432 bytes. It is separate from the count limit because a few large
// records could fill memory long before 10000 messages are waiting.
constexpr std::size_t kQueuedBytesLimit = 32u << 20;  // WM_COPYDATA records waiting in one queue
constexpr DWORD kFindBound = 2000;          // how long FindWindow waits for other processes
// Upper bound on one sleep while waiting for another process, so the death of the receiver is
// noticed within about this time instead of at the full timeout.
constexpr auto kLivenessInterval = milliseconds(50);
constexpr std::size_t kNameLimit = 255;  // class names, titles in a query, registered message names

// Lowers ASCII letters only, so the result does not depend on the locale and the bytes of
// multibyte UTF-8 characters pass unchanged. "MyClass" and "MYCLASS" both become "myclass", the
// form used for table keys and comparisons.
std::string fold(std::string_view text) {
    std::string folded(text);
    for (char& c : folded) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return folded;
}

// A handle is a number, not an address: the process id sits in the upper 32 bits and a serial
// number in the lower 32. Process 0x4D2 with serial 0x1F gives 0x4D20000001F. It must not be
// dereferenced.
std::uint64_t value_of(HWND window) { return reinterpret_cast<std::uintptr_t>(window); }
HWND window_of(std::uint64_t value) { return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(value)); }
// Shifting out the serial leaves the process id. A handle below 2^32 yields 0, which the sending
// code takes to mean that no process owns it.
DWORD process_of(HWND window) { return static_cast<DWORD>(value_of(window) >> 32); }
bool is_here(HWND window) { return window != nullptr && process_of(window) == GetCurrentProcessId(); }

// A null pointer means the caller does not care about this criterion, which is different from
// asking for a particular text.
std::optional<std::string> optional_text(LPCSTR text) {
    return text == nullptr ? std::nullopt : std::optional<std::string>(text);
}

// Signal 0 delivers nothing and only checks that the process exists. EPERM also counts as alive,
// since it means the process is there but belongs to someone else.
bool process_alive(DWORD pid) { return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM; }

// ---- Answers to sent messages ---------------------------------------------

struct Outcome {
    bool delivered = false;  // a window procedure ran
    LRESULT result = 0;
    bool denied = false;  // a window refused a query
};

// Collects the answers to one sent message, from one window or many, and
// reports once they are all in. It starts with one token that its user gives
// back (release) after counting every target (expect), so an answer that
// comes early cannot finish it.
class Answers {
public:
    // The callback runs at most once, on whichever thread adds the last outcome, so it must not
    // assume it is on the thread that is waiting.
    explicit Answers(std::function<void(const Outcome&)> finished) : finished_(std::move(finished)) {}

    // Must come before the request is handed over, while the user's own token is still held. With
    // two targets the count goes 1, 2, 3; two answers bring it back to 1, and release makes it 0
    // and reports.
    void expect() {
        std::lock_guard guard(lock_);
        ++outstanding_;
    }
    void add(const Outcome& outcome) {
        std::function<void(const Outcome&)> finished;
        Outcome merged;
        {
            std::lock_guard guard(lock_);
            // Only outcomes from a procedure that ran may set the result, so a release or a
            // vanished window cannot wipe out a real one. When several windows answer, the result
            // of the last to arrive stays.
            if (outcome.delivered) {
                merged_.delivered = true;
                merged_.result = outcome.result;
            }
            // One refusal is enough: once set, later outcomes cannot clear it.
            merged_.denied = merged_.denied || outcome.denied;
            if (--outstanding_ != 0) return;
            // The callback is moved out and called after the lock is gone, because it takes a
            // queue lock or sends on the bus and should not do so under this one.
            finished = std::move(finished_);
            merged = merged_;
        }
        if (finished) finished(merged);
    }
    // Gives the starting token back as an empty outcome, which lowers the count without touching
    // the merged result. With no targets counted, this alone completes the set as undelivered.
    void release() { add(Outcome{}); }

private:
    std::mutex lock_;
    int outstanding_ = 1;
    Outcome merged_;
    std::function<void(const Outcome&)> finished_;
};

// ---- Queues and windows ---------------------------------------------------

struct CopyData {
    // Holds the sender's dwData value, which reaches the receiver as a plain number.
    ULONG_PTR tag;
    std::vector<BYTE> bytes;
};

// One sent message on its way to a window's thread. Whoever takes it out of circulation owes
// exactly one outcome to its answers: the delivery, the refusal to queue it, or the closing of the
// queue. A lost outcome would leave the sender waiting until its timeout.
struct SentCall {
    HWND window;
    UINT message;
    WPARAM wparam;
    LPARAM lparam;
    // Shared and constant, because one broadcast gives the same record to many windows on
    // different threads.
    std::shared_ptr<const CopyData> copy;  // WM_COPYDATA: lparam is rebuilt from it
    // Set when a result of BROADCAST_QUERY_DENY is to be read as a refusal.
    bool query;
    std::shared_ptr<Answers> answers;
};

// A timer is identified by window and id together, so two windows can use the same id. A null
// window marks a timer that belongs to the thread alone.
struct Timer {
    HWND window;
    UINT_PTR id;
    UINT interval;
    TIMERPROC function;
    Clock::time_point due;
};

// Everything a thread can be woken for. The mutex guards all the fields that change, and the
// condition is notified for new messages, new timers, a quit request and completed answers. Other
// threads may hold the queue through a window after its owner has ended, which is why it is shared
// and has a closed flag.
struct ThreadQueue {
    explicit ThreadQueue(DWORD owner) : thread(owner) {}
    const DWORD thread;
    std::mutex lock;
    std::condition_variable changed;
    std::deque<MSG> posted;
    std::deque<SentCall> sent;
    // Must rise and fall with each record that enters or leaves the sent queue, or the byte limit
    // would refuse messages too early or too late.
    std::size_t sent_bytes = 0;  // of the records in `sent`
    std::vector<Timer> timers;
    UINT_PTR next_timer_id = 1;
    // Quitting is a flag and not a queued message, so messages already posted are handed out
    // before it.
    bool quit = false;
    int quit_code = 0;
    bool closed = false;  // the thread ended
};

// The fields other than the destroying flag are filled in before the window enters the table and
// do not change afterwards, so holders of the shared pointer read them without a lock.
struct Window {
    HWND handle;
    std::string class_name;
    std::string title;
    WNDPROC procedure;
    DWORD thread;
    HWND parent;  // null: top-level
    bool message_only;
    std::shared_ptr<ThreadQueue> queue;
    // Touched only by the owning thread, as DestroyWindow turns other threads away before it gets
    // here.
    bool destroying = false;
};

struct WindowClass {
    std::string name;
    WNDPROC procedure;
    ATOM atom;
};

// State of the whole process, guarded by the one mutex. Procedures are not called while it is
// held, since they may create, find or destroy windows and would block on it.
struct Tables {
    std::mutex lock;
    std::map<std::string, WindowClass> classes;               // by folded name
    std::map<std::uint64_t, std::shared_ptr<Window>> windows;  // by HWND
    std::unordered_map<DWORD, std::shared_ptr<ThreadQueue>> queues;
    std::uint32_t next_serial;
    // Atoms count up from 0xC000 and are not given back when a class goes. After 0xFFFF the 16-bit
    // value wraps to 0, which registration reads as used up.
    ATOM next_atom = 0xC000;
    // Calls to other processes waiting for replies, by call id.
    std::uint64_t next_call = 1;
    // An entry stays until its caller removes it, because a broadcast gets several replies under
    // one call id.
    std::unordered_map<std::uint64_t, std::shared_ptr<Answers>> pending;
};

Tables& tables() {
    static Tables* instance = [] {
        auto* t = new Tables;  // lives past static destructors, for the bus reader
        // Serial numbers start at random, so that an HWND of a dead process
        // rarely names a window of a later process with the same id.
        std::random_device random;
        // Setting the lowest bit keeps the first serial from being zero.
        t->next_serial = static_cast<std::uint32_t>(random()) | 1u;
        return t;
    }();
    return *instance;
}

// Fails when the owning thread has ended or the queue is full, and leaves it to the caller whether
// that is an error or a silent loss.
bool post_to(ThreadQueue& queue, const MSG& message) {
    std::lock_guard guard(queue.lock);
    if (queue.closed || queue.posted.size() >= kQueueLimit) return false;
    queue.posted.push_back(message);
    queue.changed.notify_all();
    return true;
}

// Queues a sent message; when it cannot be, answers it as undelivered.
std::size_t record_size(const SentCall& call) { return call.copy != nullptr ? call.copy->bytes.size() : 0; }

void send_to(ThreadQueue& queue, SentCall call) {
    {
        std::lock_guard guard(queue.lock);
        const std::size_t bytes = record_size(call);
        // Written as used plus new, so a record that lands exactly on the limit still fits. With
        // 30 MiB waiting, a 2 MiB record is accepted and anything larger is refused.
        if (!queue.closed && queue.sent.size() < kQueueLimit && queue.sent_bytes + bytes <= kQueuedBytesLimit) {
            queue.sent_bytes += bytes;
            queue.sent.push_back(std::move(call));
            queue.changed.notify_all();
            return;
        }
    }
    // Reached only when the call was not moved away. The guard's scope has ended by now, because
    // completing the answers may take the lock of the sender's queue.
    call.answers->add({});
}

// Returns a shared pointer, so the window object outlives the table lock even if the window is
// destroyed meanwhile. Code that goes on to run a procedure has to check the owning thread itself.
std::shared_ptr<Window> find_window(HWND handle) {
    auto& t = tables();
    std::lock_guard guard(t.lock);
    auto it = t.windows.find(value_of(handle));
    return it == t.windows.end() ? nullptr : it->second;
}

// Takes a snapshot, so callers can run procedures or lock queues without the table lock. A window
// in it may be destroyed before its turn, which delivery checks again.
std::vector<std::shared_ptr<Window>> top_level_windows() {
    auto& t = tables();
    std::lock_guard guard(t.lock);
    std::vector<std::shared_ptr<Window>> found;
    for (const auto& [key, window] : t.windows) {
        if (window->parent == nullptr && !window->message_only) found.push_back(window);
    }
    return found;
}

// An absent criterion matches everything, and both compare without regard to ASCII case. The table
// is ordered by handle, so of several matches the one with the lowest handle is returned.
HWND find_here(const std::optional<std::string>& class_name, const std::optional<std::string>& title) {
    for (const auto& window : top_level_windows()) {
        if ((!class_name || fold(*class_name) == fold(window->class_name)) &&
            (!title || fold(*title) == fold(window->title)))
            return window->handle;
    }
    return nullptr;
}

// Ends the calling thread's queue: what was sent to it is answered as
// undelivered and its windows go, without calls to their procedures.
void close_queue(std::shared_ptr<ThreadQueue> queue) {
    std::deque<SentCall> unanswered;
    {
        auto& t = tables();
        std::lock_guard guard(t.lock);
        t.queues.erase(queue->thread);
        std::erase_if(t.windows, [&](const auto& entry) { return entry.second->thread == queue->thread; });
        // The queue is marked closed while the table lock is still held. Threads that fetched one
        // of its windows earlier still reach this queue, but from here on their posts fail and
        // their sends are answered as undelivered.
        std::lock_guard queue_guard(queue->lock);
        queue->closed = true;
        // The waiting calls are moved out and answered below, after both locks are released, since
        // each answer may lock the queue of its sender.
        unanswered = std::move(queue->sent);
        queue->sent_bytes = 0;
        queue->posted.clear();
        queue->timers.clear();
    }
    for (auto& call : unanswered) call.answers->add({});
}

// A plain pointer has no destructor of its own, so the exit handler alone decides when the queue
// goes.
thread_local std::shared_ptr<ThreadQueue>* t_queue = nullptr;

// Creates the queue on first use and enters it in the table, which is what makes the thread a
// possible target for PostThreadMessage. Later calls return the same queue without a lock.
std::shared_ptr<ThreadQueue> my_queue() {
    if (t_queue != nullptr) return *t_queue;
    auto queue = std::make_shared<ThreadQueue>(GetCurrentThreadId());
    {
        auto& t = tables();
        std::lock_guard guard(t.lock);
        t.queues[queue->thread] = queue;
    }
    t_queue = new std::shared_ptr<ThreadQueue>(queue);
    at_thread_exit([] {
        // Takes ownership of the heap-allocated pointer and clears the thread's variable first, so
        // the queue stays alive while it is closed and is not found here again.
        std::unique_ptr<std::shared_ptr<ThreadQueue>> mine(t_queue);
        t_queue = nullptr;
        close_queue(*mine);
    });
    return queue;
}

// ---- Delivering -----------------------------------------------------------

LRESULT call_procedure(const Window& window, UINT message, WPARAM wparam, LPARAM lparam,
                       const std::shared_ptr<const CopyData>& copy) {
    if (copy == nullptr) return window.procedure(window.handle, message, wparam, lparam);
    // The receiver gets its own copy of the record, valid during the call.
    std::vector<BYTE> bytes = copy->bytes;
    COPYDATASTRUCT record{copy->tag, static_cast<DWORD>(bytes.size()), bytes.empty() ? nullptr : bytes.data()};
    return window.procedure(window.handle, message, wparam, reinterpret_cast<LPARAM>(&record));
}

// Runs a sent message on the calling thread, which owns its window.
void deliver(const SentCall& call) {
    auto window = find_window(call.window);
    if (window == nullptr || window->thread != GetCurrentThreadId()) {
        call.answers->add({});
        return;
    }
    LRESULT result = call_procedure(*window, call.message, call.wparam, call.lparam, call.copy);
    // The denial value counts only for queries; an ordinary message may return the same number as
    // a normal result.
    call.answers->add({true, result, call.query && result == BROADCAST_QUERY_DENY});
}

// Runs every sent message waiting in the queue; `lock` holds the queue's lock.
void deliver_sent(ThreadQueue& queue, std::unique_lock<std::mutex>& lock) {
    while (!queue.sent.empty()) {
        // The call leaves the queue and the byte count before its procedure runs. The procedure
        // may itself send and wait, which drains this same queue from inside, and must not meet
        // the call a second time.
        SentCall call = std::move(queue.sent.front());
        queue.sent.pop_front();
        queue.sent_bytes -= record_size(call);
        // The lock is dropped for the length of the call so that the procedure can post, set
        // timers or send. Nothing read from the queue before this point may be relied on
        // afterwards, so the loop checks it afresh.
        lock.unlock();
        deliver(call);
        lock.lock();
    }
}

// What a thread waiting in a send learns, under its queue's lock.
struct Waiting {
    bool done = false;
    Outcome outcome;
};

// Builds answers that wake the given thread's queue. The callback owns both the queue and the
// waiting state, so either may be given up by the caller first.
std::shared_ptr<Answers> answers_to(const std::shared_ptr<ThreadQueue>& queue,
                                    const std::shared_ptr<Waiting>& waiting) {
    return std::make_shared<Answers>([queue, waiting](const Outcome& outcome) {
        std::lock_guard guard(queue->lock);
        waiting->done = true;
        waiting->outcome = outcome;
        queue->changed.notify_all();
    });
}

// Waits on the calling thread's queue until the answers are in, running
// messages sent to this thread meanwhile. None when the time ran out; an
// undelivered outcome when `gone` reports the receiver ended.
std::optional<Outcome> await(ThreadQueue& queue, const Waiting& waiting, DWORD timeout,
                             const std::function<bool()>& gone) {
    // The time starts here, after the request was handed over. Procedures that the caller ran
    // directly before this point do not count against the timeout.
    const auto deadline = Clock::now() + milliseconds(timeout);
    std::unique_lock lock(queue.lock);
    for (;;) {
        // Running incoming sends first keeps two threads that send to each other from deadlocking:
        // each serves the other's message while it waits for its own answer.
        deliver_sent(queue, lock);
        // Checked before the deadline, so an answer that is already in is returned even with a
        // timeout of 0.
        if (waiting.done) return waiting.outcome;
        const auto now = Clock::now();
        if (now >= deadline) return std::nullopt;
        // Sleeps until notified, but no longer than the deadline or 50 ms. With 120 ms left and no
        // wake-up, the sleeps are about 50, 50 and 20 ms.
        queue.changed.wait_until(lock, std::min(deadline, now + kLivenessInterval));
        if (gone && !waiting.done && queue.sent.empty()) {
            // The check is a system call, so it runs without the lock. An answer may come in
            // meanwhile, which is why the done flag is looked at again before the receiver is
            // reported as ended.
            lock.unlock();
            bool ended = gone();
            lock.lock();
            if (ended && !waiting.done) return Outcome{};
        }
    }
}

// ---- The bus --------------------------------------------------------------

void on_datagram(bus::Datagram datagram, const bus::Sender& sender);

std::shared_ptr<bus::Bus> the_bus() { return bus::Bus::current(on_datagram); }

// Ids start at 1, which leaves 0 free to mean that no call is registered. The caller must remove
// the id when it stops waiting.
std::uint64_t add_pending(const std::shared_ptr<Answers>& answers) {
    auto& t = tables();
    std::lock_guard guard(t.lock);
    std::uint64_t id = t.next_call++;
    t.pending[id] = answers;
    return id;
}

void remove_pending(std::uint64_t id) {
    auto& t = tables();
    std::lock_guard guard(t.lock);
    t.pending.erase(id);
}

bus::Datagram datagram_for(bus::Kind kind, HWND window, UINT message, WPARAM wparam, LPARAM lparam,
                           const std::shared_ptr<const CopyData>& copy) {
    bus::Datagram datagram;
    datagram.kind = kind;
    datagram.window = value_of(window);
    datagram.message = message;
    datagram.wparam = wparam;
    // A pointer to a COPYDATASTRUCT means nothing in another process, so for WM_COPYDATA this
    // field carries the record's tag and the bytes travel in the body. The receiving side reverses
    // this in copy_of.
    datagram.lparam = copy != nullptr ? static_cast<std::int64_t>(copy->tag) : lparam;
    if (copy != nullptr) datagram.body = copy->bytes;
    return datagram;
}

// The answers to a request from another process, sent back as one reply.
std::shared_ptr<Answers> reply_to(const bus::Sender& sender, std::uint64_t call_id) {
    // The address is copied because the reply may be sent long after the datagram handler has
    // returned, from the thread that finishes the last window.
    return std::make_shared<Answers>([address = sender.address, call_id](const Outcome& outcome) {
        if (address.empty()) return;
        bus::Datagram reply;
        reply.kind = bus::Kind::reply;
        reply.call_id = call_id;
        reply.delivered = outcome.delivered;
        reply.denied = outcome.denied;
        reply.result = outcome.result;
        if (auto b = the_bus()) b->send_to_address(address, reply);
    });
}

struct FindQuery {
    std::optional<std::string> class_name;
    std::optional<std::string> title;
};

// Writes a presence byte, the length as four bytes with the lowest first, and then the text. "abc"
// becomes 01 03 00 00 00 61 62 63, and an absent text is five zero bytes. read_find_query must
// keep to the same layout.
void put_text(std::vector<BYTE>& body, const std::optional<std::string>& text) {
    body.push_back(text ? 1 : 0);
    std::string value = text.value_or("");
    for (int i = 0; i < 4; ++i) body.push_back(static_cast<BYTE>(value.size() >> (8 * i)));
    body.insert(body.end(), value.begin(), value.end());
}

// Returns none for a body that breaks the layout, since the bytes come from another process and no
// length in them can be relied on.
std::optional<FindQuery> read_find_query(const std::vector<BYTE>& body) {
    std::size_t pos = 0;
    // There are two levels of optional: the outer one is empty for a malformed field, the inner
    // one for a criterion the asker left out.
    auto text = [&]() -> std::optional<std::optional<std::string>> {
        // The position never passes the end of the body, so the subtraction cannot wrap. Five
        // bytes are the presence byte and the length.
        if (body.size() - pos < 5 || body[pos] > 1) return std::nullopt;
        bool present = body[pos] == 1;
        std::size_t length = 0;
        for (int i = 0; i < 4; ++i) length |= static_cast<std::size_t>(body[pos + 1 + i]) << (8 * i);
        pos += 5;
        // The length is compared with what is left, not added to the position, so a huge value
        // cannot overflow the check.
        if (length > kNameLimit || body.size() - pos < length) return std::nullopt;
        std::string value(body.begin() + static_cast<std::ptrdiff_t>(pos),
                          body.begin() + static_cast<std::ptrdiff_t>(pos + length));
        pos += length;
        // Both branches have the inner type, so nullopt here means an absent criterion inside a
        // well-formed field and not a malformed one.
        return present ? std::optional<std::string>(value) : std::nullopt;
    };
    auto class_name = text();
    if (!class_name) return std::nullopt;
    auto title = text();
    // Bytes left over after the second field also make the query malformed.
    if (!title || pos != body.size()) return std::nullopt;
    return FindQuery{*class_name, *title};
}

// Sends or posts to every top-level window of this process.
void broadcast_here(UINT message, WPARAM wparam, LPARAM lparam, bool post, bool query,
                    const std::shared_ptr<const CopyData>& copy, const std::shared_ptr<Answers>& answers) {
    const DWORD me = GetCurrentThreadId();
    for (const auto& window : top_level_windows()) {
        // Posts ask for no answers, so the answers pointer may be null on this path; a window
        // whose queue is full simply misses the message.
        if (post) {
            post_to(*window->queue, MSG{window->handle, message, wparam, lparam, GetTickCount(), {}});
            continue;
        }
        answers->expect();
        SentCall call{window->handle, message, wparam, lparam, copy, query, answers};
        // The calling thread's own windows are served on the spot, in handle order, while other
        // threads' windows get the call through their queues and may run it at the same time.
        if (window->thread == me) {
            deliver(call);
        } else {
            send_to(*window->queue, std::move(call));
        }
    }
}

// Rebuilds the record that datagram_for took apart: the tag comes from lparam and the data from
// the body. For other messages it returns null, which makes delivery pass lparam as it is.
std::shared_ptr<const CopyData> copy_of(const bus::Datagram& datagram) {
    if (datagram.message != WM_COPYDATA) return nullptr;
    return std::make_shared<CopyData>(CopyData{static_cast<ULONG_PTR>(datagram.lparam), datagram.body});
}

void drop(const std::string& why) { trace("window bus: dropped " + why); }

// Runs on the bus reader thread: hands each request to the window's thread
// and never waits for a window procedure.
void on_datagram(bus::Datagram datagram, const bus::Sender& sender) {
    const HWND target = window_of(datagram.window);
    const bool carries_data = !datagram.body.empty();
    // Only WM_COPYDATA and the FindWindow query use the body, so a body on anything else is
    // rejected before the kinds are told apart.
    if (carries_data && datagram.message != WM_COPYDATA && datagram.kind != bus::Kind::find)
        return drop("a message with a body it cannot have");
    switch (datagram.kind) {
    case bus::Kind::post: {
        if (datagram.message == WM_COPYDATA) return drop("a posted WM_COPYDATA");
        auto window = find_window(target);
        if (window == nullptr) return drop("a message for a window that is gone");
        MSG message{target, datagram.message, static_cast<WPARAM>(datagram.wparam),
                    static_cast<LPARAM>(datagram.lparam), GetTickCount(), {}};
        if (!post_to(*window->queue, message)) drop("a message for a full queue");
        return;
    }
    case bus::Kind::broadcast_post:
        if (datagram.message == WM_COPYDATA) return drop("a posted WM_COPYDATA");
        broadcast_here(datagram.message, static_cast<WPARAM>(datagram.wparam), static_cast<LPARAM>(datagram.lparam),
                       true, false, nullptr, nullptr);
        return;
    case bus::Kind::send: {
        // The reply goes out when the last token is returned. If the window is gone or its queue
        // refuses the call, that happens right here; otherwise it happens on the window's thread.
        auto answers = reply_to(sender, datagram.call_id);
        answers->expect();
        auto window = find_window(target);
        if (window == nullptr) {
            answers->add({});
        } else {
            send_to(*window->queue, SentCall{target, datagram.message, static_cast<WPARAM>(datagram.wparam),
                                             static_cast<LPARAM>(datagram.lparam), copy_of(datagram), false,
                                             answers});
        }
        answers->release();
        return;
    }
    case bus::Kind::broadcast_send: {
        // All windows of this process are merged into one reply, which is why the sender counts
        // one answer for each process and not for each window.
        auto answers = reply_to(sender, datagram.call_id);
        broadcast_here(datagram.message, static_cast<WPARAM>(datagram.wparam), static_cast<LPARAM>(datagram.lparam),
                       false, datagram.query, copy_of(datagram), answers);
        answers->release();
        return;
    }
    case bus::Kind::find: {
        auto query = read_find_query(datagram.body);
        if (!query) return drop("a malformed FindWindow query");
        HWND found = find_here(query->class_name, query->title);
        // Uses up the starting token directly, so the reply leaves at once. An answer is sent even
        // when nothing matched, or the asker would have to wait out its time limit.
        reply_to(sender, datagram.call_id)->add({found != nullptr, static_cast<LRESULT>(value_of(found)), false});
        return;
    }
    case bus::Kind::reply: {
        std::shared_ptr<Answers> answers;
        {
            auto& t = tables();
            std::lock_guard guard(t.lock);
            auto it = t.pending.find(datagram.call_id);
            // The entry is left in place, since other processes may still reply to the same
            // broadcast.
            if (it != t.pending.end()) answers = it->second;
        }
        // A reply that comes after its caller stopped waiting has no one to tell.
        if (answers != nullptr) answers->add({datagram.delivered, static_cast<LRESULT>(datagram.result), datagram.denied});
        return;
    }
    }
}

// ---- Sending, posting, broadcasting --------------------------------------

// The record of a WM_COPYDATA, checked and copied; none (with the last
// error set) when it cannot be sent.
std::optional<std::shared_ptr<const CopyData>> copy_for(UINT message, LPARAM lparam) {
    // A null pointer inside a filled optional means there is nothing to copy; an empty optional
    // means the record was refused.
    if (message != WM_COPYDATA) return std::shared_ptr<const CopyData>();
    const auto* record = reinterpret_cast<const COPYDATASTRUCT*>(lparam);
    if (record == nullptr || record->cbData > kCopyDataLimit || (record->cbData != 0 && record->lpData == nullptr)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return std::nullopt;
    }
    const auto* bytes = static_cast<const BYTE*>(record->lpData);
    // The data is copied before anything is sent, because a receiver may get to it after the
    // sender has timed out and released its own buffer.
    return std::make_shared<const CopyData>(
        CopyData{record->dwData, std::vector<BYTE>(bytes, bytes + record->cbData)});
}

// Sends to one window; none when the time ran out.
std::optional<Outcome> send_one(HWND target, UINT message, WPARAM wparam, LPARAM lparam,
                                const std::shared_ptr<const CopyData>& copy, DWORD timeout) {
    auto queue = my_queue();
    auto waiting = std::make_shared<Waiting>();
    auto answers = answers_to(queue, waiting);
    // Counts the single target on top of the starting token, so an answer that comes before
    // release below cannot complete the set early.
    answers->expect();
    if (is_here(target)) {
        auto window = find_window(target);
        SentCall call{target, message, wparam, lparam, copy, false, answers};
        if (window == nullptr) {
            answers->add({});
        } else if (window->thread == queue->thread) {
            // A thread sending to its own window calls the procedure directly, so the timeout
            // cannot cut it short and the outcome is ready when the wait begins.
            deliver(call);
        } else {
            send_to(*window->queue, std::move(call));
        }
        answers->release();
        // No liveness check is needed inside the process: a receiving thread that ends answers its
        // waiting calls when its queue is closed.
        return await(*queue, *waiting, timeout, nullptr);
    }
    auto b = the_bus();
    const DWORD pid = process_of(target);
    // Gives the undelivered outcome, which the caller reports as an invalid window and not as a
    // timeout.
    if (b == nullptr || pid == 0) return Outcome{};
    // Registered before the datagram leaves, because the reply may arrive on the reader thread
    // before the send call returns here.
    std::uint64_t id = add_pending(answers);
    auto datagram = datagram_for(bus::Kind::send, target, message, wparam, lparam, copy);
    datagram.call_id = id;
    // A failed send will bring no reply, so it is answered here and the wait ends at once.
    if (!b->send_to_process(pid, datagram)) answers->add({});
    answers->release();
    auto outcome = await(*queue, *waiting, timeout, [pid] { return !process_alive(pid); });
    remove_pending(id);
    return outcome;
}

// Sends or posts to every top-level window of every process; for a send,
// waits for their answers within `timeout`. None: a window denied a query.
bool broadcast(UINT message, WPARAM wparam, LPARAM lparam, bool post, bool query, bool skip_here,
               const std::shared_ptr<const CopyData>& copy, DWORD timeout) {
    auto queue = my_queue();
    auto waiting = std::make_shared<Waiting>();
    auto answers = answers_to(queue, waiting);
    if (!skip_here) broadcast_here(message, wparam, lparam, post, query, copy, answers);
    std::uint64_t id = 0;
    if (auto b = the_bus()) {
        // A post gets no replies, so its id stays 0 and nothing is registered that would have to
        // be removed.
        if (!post) id = add_pending(answers);
        auto datagram = datagram_for(post ? bus::Kind::broadcast_post : bus::Kind::broadcast_send, nullptr, message,
                                     wparam, lparam, copy);
        datagram.call_id = id;
        datagram.query = query;
        for (const auto& address : b->others()) {
            if (post) {
                b->send_to_address(address, datagram);
                continue;
            }
            // Counted before sending, as the reply can overtake this loop. With three other
            // processes the count reaches 4, and it takes three outcomes and the release to bring
            // it to 0.
            answers->expect();
            if (!b->send_to_address(address, datagram)) answers->add({});
        }
    }
    answers->release();
    if (post) return true;
    // A process that does not answer in time holds up no one; it counts as
    // not refusing.
    auto outcome = await(*queue, *waiting, timeout, nullptr);
    if (id != 0) remove_pending(id);
    return !(query && outcome && outcome->denied);
}

// Posting gives no answer, so the two paths report differently. Inside the process a missing
// window or a full queue is an error; for another process, success only means that the datagram
// was handed over, and the receiver may still drop it.
BOOL post(HWND target, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_COPYDATA) {
        SetLastError(ERROR_MESSAGE_SYNC_ONLY);
        return FALSE;
    }
    if (is_here(target)) {
        auto window = find_window(target);
        if (window == nullptr) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        if (!post_to(*window->queue, MSG{target, message, wparam, lparam, GetTickCount(), {}})) {
            SetLastError(ERROR_NOT_ENOUGH_QUOTA);
            return FALSE;
        }
        return TRUE;
    }
    auto b = the_bus();
    if (b == nullptr || process_of(target) == 0 ||
        !b->send_to_process(process_of(target), datagram_for(bus::Kind::post, target, message, wparam, lparam, nullptr))) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    return TRUE;
}

// ---- Registered messages ----------------------------------------------------

constexpr UINT kFirstRegistered = 0xC000;
// Together with the first number this leaves room for 16384 names.
constexpr UINT kLastRegistered = 0xFFFF;
constexpr off_t kMessageFileLimit = 8 << 20;

// Names are kept one a line: control characters and '%' as %XX.
std::string escape(std::string_view name) {
    std::string out;
    for (unsigned char c : name) {
        if (c < 0x20 || c == '%' || c == 0x7F) {
            // Room for the percent sign, two digits and the terminating null.
            char code[4];
            std::snprintf(code, sizeof code, "%%%02X", c);
            out += code;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// Returns -1 for anything that is not a hexadecimal digit; callers test for that before they do
// arithmetic with it.
int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

std::optional<std::string> unescape(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // Both digits must lie inside the text. In "%4" the index of the second digit equals the
        // size, so the text is refused; "%41" passes and gives the byte 0x41.
        if (i + 2 >= text.size() || hex_digit(text[i + 1]) < 0 || hex_digit(text[i + 2]) < 0) return std::nullopt;
        out += static_cast<char>(hex_digit(text[i + 1]) * 16 + hex_digit(text[i + 2]));
        i += 2;
    }
    return out;
}

// "C0A1 name": the number and the name, or none for a damaged line.
std::optional<std::pair<UINT, std::string>> parse_entry(std::string_view line) {
    // Four digits, a space and at least one character of name make six. "C0A1 name" yields 0xC0A1,
    // or 49313.
    if (line.size() < 6 || line[4] != ' ') return std::nullopt;
    UINT number = 0;
    for (char c : line.substr(0, 4)) {
        if (hex_digit(c) < 0) return std::nullopt;
        number = number * 16 + static_cast<UINT>(hex_digit(c));
    }
    auto name = unescape(line.substr(5));
    if (number < kFirstRegistered || !name || name->empty()) return std::nullopt;
    return std::pair{number, *name};
}

// Refuses a file above 8 MiB before any memory is reserved for it. Reading with pread leaves the
// file position alone.
std::optional<std::string> read_all(int fd) {
    struct stat info {};
    if (::fstat(fd, &info) != 0 || info.st_size > kMessageFileLimit) return std::nullopt;
    std::string content(static_cast<std::size_t>(info.st_size), '\0');
    std::size_t done = 0;
    while (done < content.size()) {
        ssize_t n = ::pread(fd, content.data() + done, content.size() - done, static_cast<off_t>(done));
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    content.resize(done);
    return content;
}

bool append(int fd, const std::string& text) {
    // The file is not opened in append mode, so the position is moved to the end by hand. The
    // caller's exclusive lock keeps other users of the table from writing in between.
    if (::lseek(fd, 0, SEEK_END) < 0) return false;
    std::size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Numbers this process has already learned, valid only for the folder they were read from.
struct MessageCache {
    std::mutex lock;
    std::filesystem::path folder;
    std::unordered_map<std::string, UINT> numbers;  // by folded name
};

// Looks the name up in the table file of the run folder, under its lock,
// and adds it with the next free number when it is new.
UINT register_message(const std::string& name) {
    static auto* cache = new MessageCache;
    const std::string key = fold(name);
    const std::filesystem::path folder = run_folder();
    std::lock_guard guard(cache->lock);
    // Numbers are agreed on per run folder, so a change of folder makes the remembered ones
    // meaningless.
    if (cache->folder != folder) {
        cache->numbers.clear();
        cache->folder = folder;
    }
    if (auto it = cache->numbers.find(key); it != cache->numbers.end()) return it->second;

    const std::filesystem::path path = folder / "window-messages";
    // The file is readable by its owner only, is not passed on to programs started with exec, and
    // is not opened through a symbolic link as its last path component.
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    // Waits until other holders of the lock are done. Reading the table, choosing a number and
    // appending it must happen as one step, or two processes could give the same number to
    // different names.
    if (fd < 0 || ::flock(fd, LOCK_EX) != 0) {
        if (fd >= 0) ::close(fd);
        SetLastError(ERROR_ACCESS_DENIED);
        return 0;
    }
    // Closes the descriptor on each of the returns below, so no error path keeps the lock from
    // other processes.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }  // and with it the lock
    } closer{fd};
    auto content = read_all(fd);
    if (!content) {
        trace("window messages: " + path.string() + " is too large to be a message table");
        SetLastError(ERROR_INVALID_DATA);
        return 0;
    }
    // Starting one below the range makes the first name in an empty table get 0xC000.
    UINT highest = kFirstRegistered - 1;
    std::size_t start = 0;
    for (std::size_t end; (end = content->find('\n', start)) != std::string::npos; start = end + 1) {
        auto entry = parse_entry(std::string_view(*content).substr(start, end - start));
        if (!entry) {
            trace("window messages: skipped a damaged line of " + path.string());
            continue;
        }
        // Gaps are not filled: with C000 and C005 in the table, the next name gets C006.
        highest = std::max(highest, entry->first);
        // If a name occurs twice, emplace keeps the number that was learned first.
        cache->numbers.emplace(fold(entry->second), entry->first);
    }
    // Asked a second time, because another process may have added the name since this one last
    // read the table.
    if (auto it = cache->numbers.find(key); it != cache->numbers.end()) return it->second;
    if (highest >= kLastRegistered) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
    const UINT number = highest + 1;
    char prefix[6];
    std::snprintf(prefix, sizeof prefix, "%04X ", number);
    // A line cut short by a crash ends here, so the new one stands alone.
    std::string line = (!content->empty() && content->back() != '\n' ? "\n" : "") + std::string(prefix) +
                       escape(name) + "\n";
    if (!append(fd, line)) {
        SetLastError(ERROR_WRITE_FAULT);
        return 0;
    }
    // Remembered only after the line was written, so a failed write is tried again on the next
    // call instead of leaving a number no other process knows.
    cache->numbers[key] = number;
    return number;
}

// ---- Classes and windows ------------------------------------------------------

std::string utf8(const char* text) { return text; }
std::string utf8(const char16_t* text) { return to_utf8(wide_view(text)); }

// A class name may be an atom (MAKEINTATOM) instead of a pointer.
template <class Char>
bool is_atom(const Char* name) {
    // Class atoms are 16-bit values, so anything below 0x10000 is taken as a number and not read
    // as text. A null pointer falls into this range too, so callers that must tell it apart check
    // for it first.
    return reinterpret_cast<std::uintptr_t>(name) < 0x10000;
}

template <class Char>
ATOM register_class(const WindowClassOf<Char>* window_class) {
    // The atom test also rejects a null name, because registering needs a real text.
    if (window_class == nullptr || window_class->lpfnWndProc == nullptr || is_atom(window_class->lpszClassName)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::string name = utf8(window_class->lpszClassName);
    if (name.empty() || name.size() > kNameLimit) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    auto& t = tables();
    std::lock_guard guard(t.lock);
    // Classes are kept by folded name, so "Main" and "MAIN" are the same class and the second
    // registration fails.
    if (t.classes.count(fold(name)) != 0) {
        SetLastError(ERROR_CLASS_ALREADY_EXISTS);
        return 0;
    }
    if (t.next_atom == 0) {  // every atom handed out
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
    ATOM atom = t.next_atom++;
    t.classes[fold(name)] = WindowClass{name, window_class->lpfnWndProc, atom};
    return atom;
}

template <class Char>
std::optional<WindowClass> find_class(const Char* name) {
    auto& t = tables();
    std::lock_guard guard(t.lock);
    if (is_atom(name)) {
        // The table is ordered by name, so an atom has to be searched for one entry at a time.
        for (const auto& [key, window_class] : t.classes) {
            if (window_class.atom == static_cast<ATOM>(reinterpret_cast<std::uintptr_t>(name))) return window_class;
        }
        return std::nullopt;
    }
    auto it = t.classes.find(fold(utf8(name)));
    if (it == t.classes.end()) return std::nullopt;
    return it->second;
}

template <class Char>
BOOL unregister_class(const Char* name) {
    if (name == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // This lookup takes and releases the table lock itself. It has to finish before the lock is
    // taken below, since the mutex is not recursive.
    auto window_class = find_class(name);
    if (!window_class) {
        SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
        return FALSE;
    }
    auto& t = tables();
    std::lock_guard guard(t.lock);
    for (const auto& [key, window] : t.windows) {
        // A class stays while any window of this process still uses it, whichever thread owns that
        // window.
        if (fold(window->class_name) == fold(window_class->name)) {
            SetLastError(ERROR_CLASS_HAS_WINDOWS);
            return FALSE;
        }
    }
    t.classes.erase(fold(window_class->name));
    return TRUE;
}

template <class Char>
HWND create_window(DWORD ex_style, const Char* class_name, const Char* window_name, DWORD style, int x, int y,
                   int width, int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID parameter) {
    if (class_name == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto window_class = find_class(class_name);
    if (!window_class) {
        SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
        return nullptr;
    }
    // HWND_MESSAGE is a marker and not a window, so it is not looked up. It is stored as a flag
    // with a null parent, which keeps the window out of broadcasts and searches.
    const bool message_only = parent == HWND_MESSAGE;
    if (parent != nullptr && !message_only && find_window(parent) == nullptr) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    auto queue = my_queue();
    the_bus();  // so that other processes can reach the window
    auto window = std::make_shared<Window>();
    window->class_name = window_class->name;
    window->title = window_name != nullptr ? utf8(window_name) : std::string();
    window->procedure = window_class->procedure;
    window->thread = queue->thread;
    window->parent = message_only ? nullptr : parent;
    window->message_only = message_only;
    window->queue = queue;
    {
        auto& t = tables();
        std::lock_guard guard(t.lock);
        do {
            // For process 0x4D2 and serial 7 the handle is 0x4D200000007. The loop passes over a
            // zero serial after a wrap and any handle still in use.
            window->handle = window_of((static_cast<std::uint64_t>(GetCurrentProcessId()) << 32) | t.next_serial++);
        } while ((value_of(window->handle) & 0xFFFFFFFFu) == 0 || t.windows.count(value_of(window->handle)) != 0);
        // The window enters the table before WM_CREATE, so its procedure can already use the
        // handle, for example to set a timer. The lock is released before the call.
        t.windows[value_of(window->handle)] = window;
    }
    CreateStructOf<Char> create{parameter, instance, menu, parent,
                                height,    width,    y,    x,
                                static_cast<LONG>(style), window_name, class_name, ex_style};
    // A result of -1 means the procedure refuses to be created; the handle is taken out of the
    // table again and the caller gets null.
    if (window->procedure(window->handle, WM_CREATE, 0, reinterpret_cast<LPARAM>(&create)) == -1) {
        auto& t = tables();
        std::lock_guard guard(t.lock);
        t.windows.erase(value_of(window->handle));
        return nullptr;
    }
    SetLastError(ERROR_SUCCESS);
    return window->handle;
}

// The table entry goes first, so that new lookups fail, and then posted messages and timers that
// name the window are removed. Sent calls may stay in the queue, as delivery finds no window and
// answers them as undelivered.
void forget_window(const Window& window) {
    {
        auto& t = tables();
        std::lock_guard guard(t.lock);
        t.windows.erase(value_of(window.handle));
    }
    std::lock_guard guard(window.queue->lock);
    std::erase_if(window.queue->posted, [&](const MSG& m) { return m.hwnd == window.handle; });
    std::erase_if(window.queue->timers, [&](const Timer& timer) { return timer.window == window.handle; });
}

// Lists direct children only; deeper levels are reached because destroying each child asks for its
// own children.
std::vector<std::shared_ptr<Window>> children_of(HWND parent) {
    auto& t = tables();
    std::lock_guard guard(t.lock);
    std::vector<std::shared_ptr<Window>> children;
    for (const auto& [key, window] : t.windows) {
        if (window->parent == parent) children.push_back(window);
    }
    return children;
}

// ---- Message loops ----------------------------------------------------------

struct Filter {
    HWND window;  // null: any; (HWND)-1: thread messages only
    UINT min;
    UINT max;
    bool matches(HWND target, UINT message) const {
        bool window_ok = window == nullptr ||
                         (window == reinterpret_cast<HWND>(static_cast<std::intptr_t>(-1)) ? target == nullptr
                                                                                            : target == window);
        // A range of 0 to 0 means no limit. Otherwise both ends are included, so setting both to
        // WM_TIMER lets only timer messages through.
        bool range_ok = (min == 0 && max == 0) || (message >= min && message <= max);
        return window_ok && range_ok;
    }
};

// The next message for the filter, under the queue's lock: posted ones
// first, then WM_QUIT, then due timers.
std::optional<MSG> next_message(ThreadQueue& queue, const Filter& filter, bool remove) {
    auto posted = std::find_if(queue.posted.begin(), queue.posted.end(),
                               [&](const MSG& m) { return filter.matches(m.hwnd, m.message); });
    if (posted != queue.posted.end()) {
        MSG message = *posted;
        if (remove) queue.posted.erase(posted);
        return message;
    }
    // Given out whatever the filter says, so a loop that asks for one window still learns that it
    // should end.
    if (queue.quit) {
        if (remove) queue.quit = false;
        return MSG{nullptr, WM_QUIT, static_cast<WPARAM>(queue.quit_code), 0, GetTickCount(), {}};
    }
    const auto now = Clock::now();
    for (auto& timer : queue.timers) {
        if (timer.due <= now && filter.matches(timer.window, WM_TIMER)) {
            // Counts from now and not from the missed time, so a busy thread gets one message
            // instead of a burst. A 100 ms timer looked at 350 ms late fires once and is due again
            // 100 ms later. When only peeking, it stays due.
            if (remove) timer.due = now + milliseconds(timer.interval);
            return MSG{timer.window, WM_TIMER, timer.id, reinterpret_cast<LPARAM>(timer.function), GetTickCount(), {}};
        }
    }
    return std::nullopt;
}

// None when no timer is set, in which case the caller can sleep without a time limit.
std::optional<Clock::time_point> next_timer(const ThreadQueue& queue) {
    std::optional<Clock::time_point> due;
    for (const auto& timer : queue.timers) {
        if (!due || timer.due < *due) due = timer.due;
    }
    return due;
}

// GetMessage (waits) and PeekMessage (does not): 1 for a message, 0 for
// none or WM_QUIT, -1 for a bad filter window.
BOOL take_message(LPMSG out, HWND window, UINT min, UINT max, bool wait, bool remove) {
    if (out == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    if (window != nullptr && window != reinterpret_cast<HWND>(static_cast<std::intptr_t>(-1))) {
        auto target = find_window(window);
        // A thread can only read messages of its own windows, since it only looks into its own
        // queue.
        if (target == nullptr || target->thread != GetCurrentThreadId()) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return -1;
        }
    }
    const Filter filter{window, min, max};
    auto queue = my_queue();
    std::unique_lock lock(queue->lock);
    for (;;) {
        // Sent messages run here before any posted one is considered, and are not returned to the
        // caller. This happens on a peek too, which lets a thread that only polls still answer its
        // senders.
        deliver_sent(*queue, lock);
        if (auto message = next_message(*queue, filter, remove)) {
            *out = *message;
            // Only the waiting form reports WM_QUIT as 0, to end the usual loop; a peek returns it
            // like any other message.
            return wait && message->message == WM_QUIT ? 0 : 1;
        }
        if (!wait) return 0;
        if (auto due = next_timer(*queue)) {
            queue->changed.wait_until(lock, *due);
        } else {
            queue->changed.wait(lock);
        }
    }
}

// The timer function of a WM_TIMER, when it is one this thread set; a
// WM_TIMER that arrived from elsewhere never names code to run.
TIMERPROC timer_function(const MSG& message) {
    auto queue = my_queue();
    std::lock_guard guard(queue->lock);
    for (const auto& timer : queue->timers) {
        if (timer.window == message.hwnd && timer.id == message.wParam &&
            reinterpret_cast<LPARAM>(timer.function) == message.lParam)
            return timer.function;
    }
    return nullptr;
}

// ---- Power events -------------------------------------------------------------

struct PowerEvent {
    const char* name;
    WPARAM code;
};

// The size must match the list: with fewer entries than 14 the rest would have null names, which
// the lookup by name would then read.
constexpr std::array<PowerEvent, 14> kPowerEvents = {{
    {"PBT_APMQUERYSUSPEND", PBT_APMQUERYSUSPEND},
    {"PBT_APMQUERYSTANDBY", PBT_APMQUERYSTANDBY},
    {"PBT_APMQUERYSUSPENDFAILED", PBT_APMQUERYSUSPENDFAILED},
    {"PBT_APMQUERYSTANDBYFAILED", PBT_APMQUERYSTANDBYFAILED},
    {"PBT_APMSUSPEND", PBT_APMSUSPEND},
    {"PBT_APMSTANDBY", PBT_APMSTANDBY},
    {"PBT_APMRESUMECRITICAL", PBT_APMRESUMECRITICAL},
    {"PBT_APMRESUMESUSPEND", PBT_APMRESUMESUSPEND},
    {"PBT_APMRESUMESTANDBY", PBT_APMRESUMESTANDBY},
    {"PBT_APMBATTERYLOW", PBT_APMBATTERYLOW},
    {"PBT_APMPOWERSTATUSCHANGE", PBT_APMPOWERSTATUSCHANGE},
    {"PBT_APMOEMEVENT", PBT_APMOEMEVENT},
    {"PBT_APMRESUMEAUTOMATIC", PBT_APMRESUMEAUTOMATIC},
    {"PBT_POWERSETTINGCHANGE", PBT_POWERSETTINGCHANGE},
}};

bool known_power_event(WPARAM code) {
    return std::any_of(kPowerEvents.begin(), kPowerEvents.end(), [&](const PowerEvent& e) { return e.code == code; });
}

std::optional<WPARAM> parse_number(std::string_view text) {
    int base = 10;
    if (text.starts_with("0x") || text.starts_with("0X")) {
        base = 16;
        text.remove_prefix(2);
    }
    // At most eight digits are accepted after the prefix, which keeps the value within 32 bits
    // even in base 16.
    if (text.empty() || text.size() > 8) return std::nullopt;
    WPARAM value = 0;
    for (char c : text) {
        int digit = hex_digit(c);
        // The base check refuses letters in a decimal number. "0x12" gives 1 * 16 + 2 = 18, the
        // same as "18", while "1a" without a prefix is refused.
        if (digit < 0 || digit >= base) return std::nullopt;
        value = value * static_cast<WPARAM>(base) + static_cast<WPARAM>(digit);
    }
    return value;
}

}  // namespace

// Sends to the top-level windows of all processes on the bus, this one included. False means
// either an unknown code, with the last error set here, or a window that refused one of the two
// query events.
bool raise_power_event(WPARAM event) {
    if (!known_power_event(event)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    const bool query = event == PBT_APMQUERYSUSPEND || event == PBT_APMQUERYSTANDBY;
    return broadcast(WM_POWERBROADCAST, event, 0, false, query, false, nullptr, kSendMessageBound);
}

std::string_view power_event_name(WPARAM event) {
    for (const auto& e : kPowerEvents) {
        if (e.code == event) return e.name;
    }
    // An empty view stands for an unknown code. Other results point at string literals and stay
    // valid.
    return {};
}

// Accepts an exact name or a number, and numbers must also be in the table, so the result can go
// straight to raise_power_event.
std::optional<WPARAM> power_event_code(std::string_view text) {
    for (const auto& e : kPowerEvents) {
        if (text == e.name) return e.code;
    }
    auto number = parse_number(text);
    if (number && known_power_event(*number)) return number;
    return std::nullopt;
}

}  // namespace quor::win

using namespace quor::win;

UINT RegisterWindowMessageA(LPCSTR name) {
    // The length is counted in bytes of UTF-8, for names that come in through the wide form as
    // well.
    if (name == nullptr || *name == '\0' || std::strlen(name) > kNameLimit) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return register_message(name);
}

// The converted text is a temporary that lasts until the end of the full expression, so it is
// still there while the call runs.
UINT RegisterWindowMessageW(LPCWSTR name) { return RegisterWindowMessageA(Utf8Arg(name).get()); }

ATOM RegisterClassA(const WNDCLASSA* window_class) { return register_class(window_class); }
ATOM RegisterClassW(const WNDCLASSW* window_class) { return register_class(window_class); }
BOOL UnregisterClassA(LPCSTR class_name, HINSTANCE) { return unregister_class(class_name); }
BOOL UnregisterClassW(LPCWSTR class_name, HINSTANCE) { return unregister_class(class_name); }

HWND CreateWindowExA(DWORD ex_style, LPCSTR class_name, LPCSTR window_name, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID parameter) {
    return create_window(ex_style, class_name, window_name, style, x, y, width, height, parent, menu, instance,
                         parameter);
}

HWND CreateWindowExW(DWORD ex_style, LPCWSTR class_name, LPCWSTR window_name, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID parameter) {
    return create_window(ex_style, class_name, window_name, style, x, y, width, height, parent, menu, instance,
                         parameter);
}

BOOL DestroyWindow(HWND handle) {
    auto window = find_window(handle);
    if (window == nullptr) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    if (window->thread != GetCurrentThreadId()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    // The procedure may call DestroyWindow again while it handles WM_DESTROY; without this check
    // the two would call each other without end.
    if (window->destroying) return TRUE;  // called again from its own WM_DESTROY
    window->destroying = true;
    // Children go before the window's own WM_DESTROY. The window stays in the table until its
    // procedure has returned, so its handle still works there.
    for (const auto& child : children_of(handle)) DestroyWindow(child->handle);
    window->procedure(handle, WM_DESTROY, 0, 0);
    forget_window(*window);
    return TRUE;
}

HWND FindWindowA(LPCSTR class_name, LPCSTR window_name) {
    auto query = FindQuery{optional_text(class_name), optional_text(window_name)};
    if ((query.class_name && query.class_name->size() > kNameLimit) ||
        (query.title && query.title->size() > kNameLimit)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // Windows of this process win, and then no other process is asked.
    if (HWND here = find_here(query.class_name, query.title)) return here;
    auto b = the_bus();
    if (b != nullptr) {
        auto queue = my_queue();
        auto waiting = std::make_shared<Waiting>();
        auto answers = answers_to(queue, waiting);
        std::uint64_t id = add_pending(answers);
        bus::Datagram datagram;
        datagram.kind = bus::Kind::find;
        datagram.call_id = id;
        put_text(datagram.body, query.class_name);
        put_text(datagram.body, query.title);
        // With no other process on the bus nothing is counted, and the release below ends the
        // search immediately.
        for (const auto& address : b->others()) {
            answers->expect();
            if (!b->send_to_address(address, datagram)) answers->add({});
        }
        answers->release();
        // Waits until each process asked has answered or 2000 ms have passed, running messages
        // sent to this thread meanwhile.
        auto outcome = await(*queue, *waiting, kFindBound, nullptr);
        remove_pending(id);
        if (outcome && outcome->delivered) return window_of(static_cast<std::uint64_t>(outcome->result));
    }
    SetLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
}

HWND FindWindowW(LPCWSTR class_name, LPCWSTR window_name) {
    return FindWindowA(Utf8Arg(class_name).get(), Utf8Arg(window_name).get());
}

LRESULT DefWindowProc(HWND window, UINT message, WPARAM, LPARAM) {
    switch (message) {
    case WM_CLOSE: DestroyWindow(window); return 0;
    // Grants power queries, so a window that does not handle them does not hold up a suspend.
    case WM_POWERBROADCAST: return TRUE;
    default: return 0;
    }
}

// The wait is bounded, so this can return although the receiver has not finished. A return of 0
// may be the receiver's result or a failure; only the last error can tell them apart.
LRESULT SendMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    DWORD_PTR result = 0;
    SendMessageTimeout(window, message, wparam, lparam, SMTO_NORMAL, kSendMessageBound, &result);
    return static_cast<LRESULT>(result);
}

LRESULT SendMessageTimeout(HWND window, UINT message, WPARAM wparam, LPARAM lparam, UINT, UINT timeout,
                           DWORD_PTR* result) {
    // Cleared first, so the caller does not read a stale value after a failure or a broadcast.
    if (result != nullptr) *result = 0;
    auto copy = copy_for(message, lparam);
    if (!copy) return 0;
    if (window == HWND_BROADCAST) {
        broadcast(message, wparam, lparam, false, false, false, *copy, timeout);
        // A broadcast reports success whoever answered, and leaves the result at 0, as there is no
        // single answer to give.
        return 1;
    }
    auto outcome = send_one(window, message, wparam, lparam, *copy, timeout);
    if (!outcome) {
        SetLastError(ERROR_TIMEOUT);
        return 0;
    }
    if (!outcome->delivered) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    if (result != nullptr) *result = static_cast<DWORD_PTR>(outcome->result);
    return 1;
}

BOOL PostMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    // Without a window the message goes to the calling thread itself, and its loop gets it with a
    // null window handle.
    if (window == nullptr) return PostThreadMessage(GetCurrentThreadId(), message, wparam, lparam);
    if (window == HWND_BROADCAST) {
        if (message == WM_COPYDATA) {
            SetLastError(ERROR_MESSAGE_SYNC_ONLY);
            return FALSE;
        }
        return broadcast(message, wparam, lparam, true, false, false, nullptr, 0) ? TRUE : FALSE;
    }
    return post(window, message, wparam, lparam);
}

BOOL PostThreadMessage(DWORD thread_id, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_COPYDATA) {
        SetLastError(ERROR_MESSAGE_SYNC_ONLY);
        return FALSE;
    }
    std::shared_ptr<ThreadQueue> queue;
    {
        auto& t = tables();
        std::lock_guard guard(t.lock);
        // Only threads of this process that already have a queue can be found. A thread gets one
        // on its first use of calls such as GetMessage or CreateWindowEx.
        auto it = t.queues.find(thread_id);
        if (it != t.queues.end()) queue = it->second;
    }
    if (queue == nullptr) {
        SetLastError(ERROR_INVALID_THREAD_ID);
        return FALSE;
    }
    if (!post_to(*queue, MSG{nullptr, message, wparam, lparam, GetTickCount(), {}})) {
        SetLastError(ERROR_NOT_ENOUGH_QUOTA);
        return FALSE;
    }
    return TRUE;
}

void PostQuitMessage(int exit_code) {
    auto queue = my_queue();
    std::lock_guard guard(queue->lock);
    // A second call before the flag is read replaces the exit code and does not queue another
    // quit.
    queue->quit = true;
    queue->quit_code = exit_code;
    queue->changed.notify_all();
}

LONG BroadcastSystemMessage(DWORD flags, LPDWORD recipients, UINT message, WPARAM wparam, LPARAM lparam) {
    const bool to_applications =
        recipients == nullptr || *recipients == BSM_ALLCOMPONENTS || (*recipients & BSM_APPLICATIONS) != 0;
    // Tells the caller which of the requested recipients were served; only applications can be.
    if (recipients != nullptr) *recipients = to_applications ? BSM_APPLICATIONS : 0;
    if (!to_applications) return 1;
    const bool post = (flags & BSF_POSTMESSAGE) != 0;
    if (post && message == WM_COPYDATA) {
        SetLastError(ERROR_MESSAGE_SYNC_ONLY);
        return -1;
    }
    auto copy = copy_for(message, lparam);
    if (!copy) return -1;
    // Ignoring the current task leaves out all windows of this process, not just those of the
    // calling thread. The return value is 1 when no window is known to have refused, 0 after a
    // refusal and -1 when nothing was sent.
    bool granted = broadcast(message, wparam, lparam, post, (flags & BSF_QUERY) != 0,
                             (flags & BSF_IGNORECURRENTTASK) != 0, *copy, kSendMessageBound);
    return granted ? 1 : 0;
}

BOOL GetMessage(LPMSG message, HWND window, UINT filter_min, UINT filter_max) {
    return take_message(message, window, filter_min, filter_max, true, true);
}

BOOL PeekMessage(LPMSG message, HWND window, UINT filter_min, UINT filter_max, UINT remove) {
    BOOL taken = take_message(message, window, filter_min, filter_max, false, (remove & PM_REMOVE) != 0);
    // A bad filter gives -1 inside, which must not count as a message here.
    return taken > 0 ? TRUE : FALSE;
}

// There are no keyboard messages to translate.
BOOL TranslateMessage(const MSG*) { return FALSE; }

LRESULT DispatchMessage(const MSG* message) {
    if (message == nullptr) return 0;
    if (message->message == WM_TIMER && message->lParam != 0) {
        // If the timer has been killed or changed since the message was taken, no function is
        // found and the message goes to the window procedure instead.
        if (TIMERPROC function = timer_function(*message)) {
            function(message->hwnd, WM_TIMER, message->wParam, GetTickCount());
            return 0;
        }
    }
    if (message->hwnd == nullptr) return 0;
    auto window = find_window(message->hwnd);
    // The window may have been destroyed after its message was taken, and a message must not run a
    // procedure on a thread that does not own the window.
    if (window == nullptr || window->thread != GetCurrentThreadId()) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    return window->procedure(window->handle, message->message, message->wParam, message->lParam);
}

UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT elapse, TIMERPROC timer_function) {
    std::shared_ptr<ThreadQueue> queue;
    if (window != nullptr) {
        auto target = find_window(window);
        if (target == nullptr) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return 0;
        }
        // The timer goes into the queue of the window's owner, so it fires in that thread's loop
        // even when another thread sets it.
        queue = target->queue;
    } else {
        queue = my_queue();
    }
    // Brings the interval into the permitted range, so 0 becomes the shortest interval and not a
    // timer that is due all the time.
    const UINT interval = std::clamp(elapse, USER_TIMER_MINIMUM, USER_TIMER_MAXIMUM);
    std::lock_guard guard(queue->lock);
    auto existing = std::find_if(queue->timers.begin(), queue->timers.end(),
                                 [&](const Timer& timer) { return timer.window == window && timer.id == id; });
    // For a timer without a window, the id passed in matters only when it names an existing one,
    // which is then replaced.
    if (window == nullptr && existing == queue->timers.end()) {
        // A new timer without a window gets a new id.
        do {
            id = queue->next_timer_id++;
        } while (id == 0 || std::any_of(queue->timers.begin(), queue->timers.end(),
                                        [&](const Timer& timer) { return timer.window == nullptr && timer.id == id; }));
    }
    // Replacing a timer starts its interval over from now.
    const Timer timer{window, id, interval, timer_function, Clock::now() + milliseconds(interval)};
    if (existing != queue->timers.end()) {
        *existing = timer;
    } else {
        queue->timers.push_back(timer);
    }
    // Wakes a loop that is already sleeping, so it can work out its next wake-up with the new
    // timer included.
    queue->changed.notify_all();
    // 0 means failure to the caller, so a window timer with id 0 reports 1 as success.
    return id != 0 ? id : 1;
}

BOOL KillTimer(HWND window, UINT_PTR id) {
    std::shared_ptr<ThreadQueue> queue;
    if (window != nullptr) {
        auto target = find_window(window);
        if (target == nullptr) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        queue = target->queue;
    } else {
        queue = my_queue();
    }
    std::lock_guard guard(queue->lock);
    // Timer messages are made when a loop asks for them and are not stored in the queue, so
    // removing the timer leaves no waiting WM_TIMER behind.
    auto removed = std::erase_if(queue->timers, [&](const Timer& t) { return t.window == window && t.id == id; });
    if (removed == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return TRUE;
}
