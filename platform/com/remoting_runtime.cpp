#include "platform/com/remoting_runtime.h"

#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <thread>

#include "platform/com/activation.h"
#include "platform/com/bstr.h"
#include "platform/com/errorinfo.h"
#include "platform/com/rpc_channel.h"
#include "platform/com/serving_stop.h"
#include "platform/win/debug_output.h"
#include "platform/win/sync.h"

namespace quor::com::remoting {

namespace {

// What a connection kept when it ends after the stop: released by no one,
// as what a release would run may already be gone.
void keep_to_the_end(std::map<std::uint32_t, std::vector<CComPtr<IUnknown>>> kept) {
    static std::mutex& lock = *new std::mutex;
    static auto& held = *new std::vector<std::map<std::uint32_t, std::vector<CComPtr<IUnknown>>>>;
    std::lock_guard guard(lock);
    held.push_back(std::move(kept));
}

std::atomic<DWORD> g_call_bound{120000};
std::atomic<DWORD> g_frame_bound{rpc::kFrameBound};

class Workers;
Workers& workers();
// The thread of `apartment` ends: it reads the connections no more.
void apartment_ended(Apartment& apartment);

// The calling thread's apartment, ended with the thread.
struct ApartmentSlot {
    std::shared_ptr<Apartment> apartment;
    ~ApartmentSlot() {
        if (!apartment) return;
        std::deque<Call> refused;
        {
            std::lock_guard lock(apartment->lock);
            apartment->ended = true;
            refused.swap(apartment->calls);
        }
        apartment_ended(*apartment);
        for (Call& call : refused) call.refuse();
    }
};
thread_local ApartmentSlot t_apartment;

// ---- connections ----------------------------------------------------------------

// Where a caller that is not in a single-threaded apartment waits.
struct Waiter {
    std::mutex lock;
    std::condition_variable wake;
};

struct Pending {
    std::mutex* lock;
    std::condition_variable* wake;
    Apartment* apartment;  // of a single-threaded caller, else null
    bool done = false;
    Bytes answer;
};
// With the waiter's lock held: wakes the caller that waits for `pending`.
void wake_waiter(Pending& pending) {
    if (pending.apartment) pending.apartment->notify();
    else pending.wake->notify_all();
}

}  // namespace

class Connection : public std::enable_shared_from_this<Connection> {
public:
    Connection(std::unique_ptr<rpc::Stream> stream, DWORD peer, std::string endpoint)
        : stream_(std::move(stream)), peer_(peer), endpoint_(std::move(endpoint)) {}

    DWORD peer() const { return peer_; }
    int fd() const { return stream_->fd(); }

    HRESULT send(const Bytes& message, const std::function<void()>& before_wait = {}) {
        return stream_->send(message, before_wait);
    }

    // Registers a call; false when the connection has ended.
    bool expect(std::uint32_t* id, Pending* pending) {
        std::lock_guard lock(lock_);
        if (dead_) return false;
        do {
            *id = next_id_++;
        } while (*id == 0 || pending_.contains(*id));
        pending_[*id] = pending;
        return true;
    }
    void forget(std::uint32_t id) {
        std::lock_guard lock(lock_);
        pending_.erase(id);
    }
    bool dead() {
        std::lock_guard lock(lock_);
        return dead_;
    }
    // A send that failed: no new call goes out on it, so the next one links
    // afresh and learns whether the peer is still there. Its reader ends it.
    void refuse_calls() {
        std::lock_guard lock(lock_);
        dead_ = true;
    }

    // Sends an answer; proxies it hands on are kept until the peer acknowledges it.
    void answer(const Bytes& message, std::vector<CComPtr<IUnknown>> kept) {
        if (!kept.empty()) {
            wire::Reader in(message);
            in.u8();
            const std::uint32_t id = in.u32();
            std::lock_guard lock(lock_);
            if (!dead_) kept_[id] = std::move(kept);
        }
        send(message);
    }
    void drop_kept(std::uint32_t id) {
        const ServingPass pass;
        if (!pass.admitted()) return;  // kept until the process ends
        std::vector<CComPtr<IUnknown>> dropped;  // released outside the lock
        std::lock_guard lock(lock_);
        if (auto found = kept_.find(id); found != kept_.end()) {
            dropped = std::move(found->second);
            kept_.erase(found);
        }
    }

    // From now on the workers read what the peer sends: answers to our
    // requests and, from processes that call us on it, requests.
    void start();
    // Takes what has arrived: answers are delivered at once, what must be
    // served is added to `calls`, the peer's releases to `releases` (see
    // in_order); false once the connection has ended.
    bool take_input(std::vector<std::function<void()>>& calls, std::vector<std::function<void()>>& releases);
    // A caller outside a single-threaded apartment reads its answer itself
    // when no one else reads the connection: the answer then passes no
    // other thread. It claims the reading before it sends, so that an
    // answer that comes at once wakes no reader; claim is false when
    // another thread reads. read_for returns once `pending` is done, at
    // `deadline`, or at once when it cannot claim the reading; it gives
    // the claim up in any case.
    bool claim();
    void give_up_claim();
    void read_for(bool claimed, Pending& pending, std::chrono::steady_clock::time_point deadline);
    void end();
    // Whether calls of this process wait for answers on it.
    bool awaited() {
        std::lock_guard lock(lock_);
        return !pending_.empty();
    }

    // One thread at a time reads the stream. The socket announces an
    // arrival once: a thread woken for it that finds the reading taken
    // marks it missed (`mark`), and the reader reads once more before it
    // lets go. let_go_reading is true when it must: the reading is still
    // its own then.
    bool take_reading(bool mark) {
        unsigned state = reading_.load();
        for (;;) {
            const unsigned wanted = (state & kTaken) == 0 ? kTaken : mark ? state | kMissed : state;
            if (wanted == state) return false;
            if (reading_.compare_exchange_weak(state, wanted)) return (state & kTaken) == 0;
        }
    }
    bool let_go_reading() {
        unsigned state = kTaken;
        if (reading_.compare_exchange_strong(state, 0)) return false;
        reading_.store(kTaken);
        return true;
    }
    // For a caller, whose connection is not watched while it reads: what
    // it leaves is announced when the connection is watched again.
    void drop_reading() { reading_.store(0); }
    bool reading_taken() const { return (reading_.load() & kTaken) != 0; }

    // Once the bound of an unfinished frame has passed: the link is closed,
    // and its reader ends it.
    void drop_unfinished();

    // While a caller reads the connection it is not watched (paused), so
    // that its answer wakes no other thread; it stays so after the call
    // (resting) until the watchman watches it again, so that a caller that
    // calls on pays for neither. Both under watch_lock.
    std::mutex watch_lock;
    bool paused = false;
    std::atomic<bool> resting{false};  // in the watchman's list
    std::atomic<bool> lost{false};     // let go for good
    std::atomic<bool> hung_up{false};  // the socket told that the peer hung up

private:
    enum : unsigned { kTaken = 1, kMissed = 2 };

    void deliver(const Bytes& message);
    // By the reader, after a read: a frame begun and not whole is watched
    // until it is.
    void watch_frame();

    std::atomic<unsigned> reading_{0};
    // The reader's own: whether a frame is watched, and since when.
    bool frame_watched_ = false;
    std::chrono::steady_clock::time_point frame_began_{};

    std::unique_ptr<rpc::Stream> stream_;
    DWORD peer_;
    std::string endpoint_;  // of the peer, for outgoing connections
    std::mutex lock_;
    std::map<std::uint32_t, Pending*> pending_;
    std::map<std::uint32_t, std::vector<CComPtr<IUnknown>>> kept_;  // by answered call
    std::uint32_t next_id_ = 1;
    bool dead_ = false;
};

namespace {

struct Runtime {
    std::mutex lock;
    std::string endpoint;               // where this process listens now
    std::set<std::string> own;          // and everywhere it listened before
    std::vector<std::string> sockets;   // to remove when the process ends
    std::vector<int> listeners;         // their listening sockets, open while it serves
    std::map<DWORD, int> links;  // open connections per peer process
    std::map<std::string, std::shared_ptr<Connection>> outgoing;  // by endpoint, and network links by name
    std::map<DWORD, std::string> network;  // the names of network links, by their peer number
    DWORD next_network_peer = kFirstNetworkPeer;
};

Runtime& runtime() {
    static Runtime* const state = new Runtime;  // never destroyed: reader threads outlive main
    return *state;
}

void link_peer(DWORD peer) {
    Runtime& rt = runtime();
    std::lock_guard lock(rt.lock);
    ++rt.links[peer];
}

// When the last connection with a process ends, the process is taken as
// gone and what it held is released.
void unlink_peer(DWORD peer) {
    Runtime& rt = runtime();
    bool gone = false;
    {
        std::lock_guard lock(rt.lock);
        auto found = rt.links.find(peer);
        if (found != rt.links.end() && --found->second <= 0) {
            rt.links.erase(found);
            gone = true;
        }
    }
    if (gone) forget_peer(peer);
}

void remove_socket_files() {
    Runtime& rt = runtime();
    std::lock_guard lock(rt.lock);
    for (const std::string& path : rt.sockets) ::unlink(path.c_str());
}

// The connections with a frame begun and not whole, each closed once its
// frame has taken longer than the bound: a peer that sends part of a frame
// and stalls holds neither its buffer nor the connection for longer. The
// thread that watches them ends a while after the last one.
class UnfinishedFrames {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr auto kLinger = std::chrono::seconds(1);

    // `began` is when the frame under way began; none once it is whole.
    void watch(const std::shared_ptr<Connection>& connection, std::optional<Clock::time_point> began) {
        std::lock_guard lock(lock_);
        if (!began) {
            frames_.erase(connection.get());
            return;
        }
        frames_[connection.get()] = {connection, *began};
        if (!running_) {
            running_ = true;
            std::thread([this] { run(); }).detach();
        }
        wake_.notify_one();
    }

private:
    struct Frame {
        std::weak_ptr<Connection> connection;
        Clock::time_point began;
    };

    void run() {
        std::unique_lock lock(lock_);
        for (;;) {
            if (frames_.empty() && !wake_.wait_for(lock, kLinger, [this] { return !frames_.empty(); })) {
                running_ = false;
                return;
            }
            std::vector<std::shared_ptr<Connection>> late;
            const Clock::time_point next = take_late(late);
            if (late.empty()) {
                wake_.wait_until(lock, next);
                continue;
            }
            lock.unlock();
            for (const std::shared_ptr<Connection>& connection : late) connection->drop_unfinished();
            late.clear();
            lock.lock();
        }
    }
    // With the lock held: takes out the frames past the bound; when the
    // next one is due.
    Clock::time_point take_late(std::vector<std::shared_ptr<Connection>>& late) {
        const auto bound = std::chrono::milliseconds(g_frame_bound.load());
        const Clock::time_point now = Clock::now();
        Clock::time_point next = now + bound;
        for (auto it = frames_.begin(); it != frames_.end();) {
            const Clock::time_point due = it->second.began + bound;
            if (due > now) {
                next = std::min(next, due);
                ++it;
                continue;
            }
            if (std::shared_ptr<Connection> connection = it->second.connection.lock()) late.push_back(connection);
            it = frames_.erase(it);
        }
        return next;
    }

    std::mutex lock_;
    std::condition_variable wake_;
    std::map<Connection*, Frame> frames_;
    bool running_ = false;
};

UnfinishedFrames& unfinished_frames() {
    static UnfinishedFrames* const frames = new UnfinishedFrames;  // never destroyed: its thread may outlive main
    return *frames;
}

void accept_loop(int listener) {
    rpc::AcceptFailures failures(
        [](const std::string& line) {
            quor::win::trace("calls from other processes: " + line);
            return true;
        },
        std::chrono::minutes(1));
    for (;;) {
        DWORD peer = 0;
        const int fd = rpc::accept_peer(listener, &peer);
        if (fd < 0) {
            if (failures.retry(errno)) continue;
            ::close(listener);  // shut down by the stop
            return;
        }
        failures.accepted();
        auto connection = std::make_shared<Connection>(std::make_unique<rpc::Stream>(fd), peer, std::string());
        link_peer(peer);
        connection->start();
    }
}

// ---- worker threads of the multithreaded apartment ----------------------------

// Releases that a peer sent run before the calls it sent after them, and
// before the connection is read again (`then` lets its reading go): a call
// that follows a release finds it done, as its caller expects.
std::function<void()> in_order(std::vector<std::function<void()>> releases, std::vector<std::function<void()>> calls,
                               std::function<void()> then);

// Serves calls on threads of the multithreaded apartment, at most
// kMaxThreads; they also read every connection, so that one that says
// nothing holds no thread. One thread at a time (the leader) waits on all
// connections at once; the others serve calls or wait for work. A leader
// that reads a request serves it itself and keeps the lead: when the call
// is over it reads on, so that a call wakes no other thread on its way in
// or out. A watchman looks at it every tick: a call that has kept the lead
// for a whole tick gives it up to another thread, as does one that calls
// out of the process, so that a slow call never holds the calls of others
// back for long. When every thread is busy, calls wait their turn and the
// leader keeps reading, so that answers to the calls under way still arrive.
// A single-threaded apartment's thread leads too while it waits (see
// take_lead), so that what comes for it is read on the thread that serves it.
// A connection is registered once, edge-triggered: no call changes the
// registration, except that of a caller who reads its own answer the
// first time after a rest (see Connection::paused).
class Workers {
public:
    static constexpr int kMaxThreads = 64;
    static constexpr auto kTick = std::chrono::milliseconds(1);
    // Ticks without a held lead before the watchman sleeps until the next one.
    static constexpr int kQuietTicks = 100;
    // How long a thread waits for work before it ends, and how many idle
    // threads stay for the next call.
    static constexpr auto kIdleEnd = std::chrono::seconds(2);
    static constexpr int kSpareThreads = 2;

    void post(std::function<void()> work) {
        int woken = 0;
        {
            std::lock_guard lock(lock_);
            queue_.push_back(std::move(work));
            wake_one(woken);
        }
        notify(woken);
    }

    void watch(const std::shared_ptr<Connection>& connection) {
        int woken = 0;
        {
            std::lock_guard lock(lock_);
            watched_[connection.get()] = connection;
            if (!begun_) {
                begun_ = true;
                lead_open_ = true;
                wake_one(woken);
            }
        }
        notify(woken);
        if (!control(EPOLL_CTL_ADD, *connection, kWatched)) lost(connection);
    }

    // A thread that serves a call with the lead gives it up before it waits
    // for a call of its own: the peer may call back meanwhile.
    void let_go() {
        if (t_held == 0) return;
        int woken = 0;
        {
            std::lock_guard lock(lock_);
            if (held_ == t_held) pass_lead(woken);
        }
        t_held = 0;
        notify(woken);
    }

    // Waits until `fd` can be read, false at `deadline`. A caller that
    // reads its own answer with the lead held keeps the lead until another
    // connection has something to read: only then is another thread woken
    // to lead, so that a call out whose peer does not call back meanwhile
    // wakes no one.
    bool await(int fd, std::chrono::steady_clock::time_point deadline) {
        while (t_held != 0) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            pollfd entries[2] = {{fd, POLLIN, 0}, {epoll_, POLLIN, 0}};
            const int ready = ::poll(entries, 2, static_cast<int>(std::min<long long>(left.count(), 60000)));
            if (ready < 0 && errno != EINTR) return false;
            if (entries[0].revents != 0) return true;
            if (entries[1].revents != 0) let_go();
        }
        return rpc::wait_for(fd, POLLIN, &deadline);
    }

private:
    // Ended connections are let go on a worker: what the peer held is released there.
    static void forget(const std::shared_ptr<Connection>& connection) {
        connection->end();
        Workers& pool = workers();
        std::lock_guard lock(pool.lock_);
        pool.watched_.erase(connection.get());
    }

    // With the lock held: an idle thread takes the work or the lead, else a
    // new one. Each wake is a ticket, so that two never count on one thread;
    // the idle threads to wake are counted in `woken`, and woken (notify)
    // once the lock is let go, so that they do not wait for it at once.
    bool wake_one(int& woken) {
        if (idle_ > tickets_) {
            ++tickets_;
            ++woken;
            return true;
        }
        if (started_ >= kMaxThreads) return false;
        start_thread();
        return true;
    }
    void notify(int woken) {
        while (woken-- > 0) wake_.notify_one();
    }
    void start_thread() {
        ++started_;
        std::thread([this] { run(); }).detach();
    }
    // With the lock held: the lead that a serving thread held is free for another.
    void pass_lead(int& woken) {
        held_ = 0;
        lead_open_ = true;
        wake_one(woken);
    }

    void run() {
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        std::unique_lock lock(lock_);
        for (;;) {
            if (lead_open_) {
                lead(lock);
            } else if (!queue_.empty()) {
                std::function<void()> work = std::move(queue_.front());
                queue_.pop_front();
                serve(lock, work);
            } else {
                ++idle_;
                const bool woken = wake_.wait_for(lock, kIdleEnd, [this] { return tickets_ > 0; });
                if (!woken && idle_ > kSpareThreads) {
                    // Past a burst the threads it needed end, but a few.
                    --idle_;
                    --started_;
                    lock.unlock();
                    CoUninitialize();
                    return;
                }
                if (woken) --tickets_;
                --idle_;
            }
        }
    }

    void serve(std::unique_lock<std::mutex>& lock, std::function<void()>& work) {
        lock.unlock();
        work();
        work = nullptr;  // what it held goes before the lock is taken again
        lock.lock();
    }

    void lead(std::unique_lock<std::mutex>& lock) {
        lead_open_ = false;
        lock.unlock();
        std::vector<std::function<void()>> calls;
        epoll_event event{};
        if (::epoll_wait(epoll_, &event, 1, -1) == 1) take(static_cast<Connection*>(event.data.ptr), event.events, calls);
        lock.lock();
        if (calls.empty()) {
            if (!hand_over(lock)) lead_open_ = true;  // leads on
            return;
        }
        int woken = 0;
        for (std::size_t i = 1; i < calls.size(); ++i) {
            queue_.push_back(std::move(calls[i]));
            wake_one(woken);
        }
        if (idle_ <= tickets_ && started_ >= kMaxThreads) {
            // No thread could take the lead over: it reads on, and the call waits its turn.
            queue_.push_back(std::move(calls[0]));
            lead_open_ = true;
            lock.unlock();
            notify(woken);
            lock.lock();
            return;
        }
        // The first call is served with the lead held, under the watchman's eye.
        const std::uint64_t hold = ++holds_;
        held_ = t_held = hold;
        const bool rouse = need_watchman();
        lock.unlock();
        if (rouse) watchman_wake_.notify_one();
        notify(woken);
        calls[0]();
        calls.clear();  // what the calls held goes before the lock is taken again
        t_held = 0;
        lock.lock();
        if (held_ == hold) {
            held_ = 0;
            if (!hand_over(lock)) lead_open_ = true;  // kept: reads on
        }
    }

    // With the lock held: the lead goes to the apartment that waits for it
    // rather than on, as a held lead that its thread takes up when it looks
    // (and the watchman passes on when it does not); false when none waits.
    bool hand_over(std::unique_lock<std::mutex>& lock) {
        if (!wanted_) return false;
        const std::shared_ptr<Apartment> apartment = std::move(wanted_);
        wanted_.reset();
        held_ = ++holds_;
        apartment->given.store(held_);
        const bool rouse = need_watchman();
        lock.unlock();
        if (rouse) watchman_wake_.notify_one();
        {
            std::lock_guard waiter(apartment->lock);
            apartment->notify();
        }
        lock.lock();
        return true;
    }

    // With the lock held: the watchman ticks from now on; true when it
    // sleeps and must be woken (once the lock is let go).
    bool need_watchman() {
        if (watchman_ == Watchman::ticking) return false;
        const bool rouse = watchman_ == Watchman::asleep;
        if (watchman_ == Watchman::none) std::thread([this] { keep_watch(); }).detach();
        watchman_ = Watchman::ticking;
        return rouse;
    }

    // Each tick, a call that has held the lead since the last one lets
    // another thread lead, and resting connections are watched again;
    // after quiet ticks, with none resting, the watchman sleeps until a
    // call holds the lead or a connection rests again.
    void keep_watch() {
        std::unique_lock lock(lock_);
        int quiet = 0;
        for (;;) {
            if (quiet >= kQuietTicks && resting_.empty()) {
                watchman_ = Watchman::asleep;
                watchman_wake_.wait(lock, [this] { return watchman_ != Watchman::asleep; });
                quiet = 0;
            }
            const std::uint64_t seen = held_;
            lock.unlock();
            std::this_thread::sleep_for(kTick);
            lock.lock();
            if (!resting_.empty()) {
                std::vector<std::shared_ptr<Connection>> rested;
                rested.swap(resting_);
                lock.unlock();
                for (const std::shared_ptr<Connection>& connection : rested) {
                    connection->resting = false;
                    watch_again(connection);
                }
                rested.clear();
                lock.lock();
            }
            quiet = held_ == 0 ? quiet + 1 : 0;
            if (seen == 0 || held_ != seen) continue;
            int woken = 0;
            pass_lead(woken);
            lock.unlock();
            notify(woken);
            lock.lock();
        }
    }

    // Reads the connection, unless another thread does, which then reads
    // once more for what woke this one.
    void take(Connection* watched, std::uint32_t events, std::vector<std::function<void()>>& calls) {
        std::shared_ptr<Connection> connection;
        {
            std::lock_guard lock(lock_);
            auto found = watched_.find(watched);
            if (found == watched_.end()) return;
            connection = found->second;
        }
        if ((events & (EPOLLRDHUP | EPOLLHUP | EPOLLERR)) != 0) connection->hung_up = true;
        if (connection->take_reading(true)) read_on(connection, calls);
    }

    // With the reading taken: takes what has come. The reading is let go
    // once the releases read are done, and an arrival missed meanwhile is
    // read on a worker.
    void read_on(const std::shared_ptr<Connection>& connection, std::vector<std::function<void()>>& calls) {
        std::vector<std::function<void()>> releases;
        const bool open = connection->take_input(calls, releases);
        auto let_go = [this, connection, open] {
            if (!open) return lost(connection);
            if (connection->let_go_reading()) post([this, connection] { read_and_serve(connection); });
        };
        if (releases.empty()) return let_go();
        calls = {in_order(std::move(releases), std::move(calls), let_go)};
    }
    void read_and_serve(const std::shared_ptr<Connection>& connection) {
        std::vector<std::function<void()>> calls;
        read_on(connection, calls);
        for (std::function<void()>& call : calls) post(std::move(call));
    }

public:
    // A single-threaded apartment's thread leads while it waits, when the
    // lead is free or its own: it keeps it between its waits as a held
    // lead, which the watchman passes on after a tick. When another thread
    // leads, the apartment waits for the lead to be handed to it.

    // An apartment's wake is watched with the connections.
    void watch_wake(Apartment& apartment) {
        epoll_event event{};
        event.events = EPOLLIN | EPOLLET;
        event.data.ptr = &apartment.wake_fd;
        if (::epoll_ctl(epoll_, EPOLL_CTL_ADD, apartment.wake_fd, &event) != 0) {
            ::close(apartment.wake_fd);
            apartment.wake_fd = -1;
        }
    }
    // Takes the lead for a wait of the apartment; false, with the
    // apartment waiting for it, when another thread has it.
    bool take_lead(const std::shared_ptr<Apartment>& apartment) {
        std::lock_guard lock(lock_);
        if (const std::uint64_t given = apartment->given.exchange(0)) t_held = given;
        if (apartment->wake_fd < 0) return false;
        if (!lead_open_ && (t_held == 0 || held_ != t_held)) {
            wanted_ = apartment;
            return false;
        }
        lead_open_ = false;
        held_ = t_held = 0;
        if (wanted_ == apartment) wanted_.reset();
        return true;
    }
    // With the lead taken: waits once on the connections and the
    // apartment's wake until `deadline`. What comes for the apartment is
    // queued to it, calls of the multithreaded apartment go to the
    // workers. The lead is held after it.
    void poll_round(Apartment& apartment, std::chrono::steady_clock::time_point deadline) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        epoll_event events[8];
        const int ready = ::epoll_wait(epoll_, events, 8, static_cast<int>(std::clamp<long long>(left.count(), 0, 60000)));
        {
            std::lock_guard lock(apartment.lock);
            apartment.polling = false;
        }
        std::vector<std::function<void()>> calls;
        for (int i = 0; i < ready; ++i) {
            if (events[i].data.ptr == &apartment.wake_fd) {
                std::uint64_t count = 0;
                [[maybe_unused]] const ssize_t drained = ::read(apartment.wake_fd, &count, sizeof count);
            } else {
                take(static_cast<Connection*>(events[i].data.ptr), events[i].events, calls);
            }
        }
        for (std::function<void()>& call : calls) post(std::move(call));
        hold_lead();
    }
    // The lead taken is held from now on, as a serving thread holds it.
    void hold_lead() {
        bool rouse = false;
        {
            std::lock_guard lock(lock_);
            held_ = t_held = ++holds_;
            rouse = need_watchman();
        }
        if (rouse) watchman_wake_.notify_one();
    }
    // The apartment's wait is over: it waits for the lead no more, and
    // holds it when it was handed over meanwhile.
    void leave(const std::shared_ptr<Apartment>& apartment) {
        std::lock_guard lock(lock_);
        if (wanted_ == apartment) wanted_.reset();
        if (const std::uint64_t given = apartment->given.exchange(0)) t_held = given;
    }
    // The apartment's thread ends: the lead it holds goes to another thread.
    void end_apartment(Apartment& apartment) {
        if (const std::uint64_t given = apartment.given.exchange(0)) t_held = given;
        let_go();
        {
            std::lock_guard lock(lock_);
            if (wanted_.get() == &apartment) wanted_.reset();
        }
        if (apartment.wake_fd < 0) return;
        ::epoll_ctl(epoll_, EPOLL_CTL_DEL, apartment.wake_fd, nullptr);
        ::close(apartment.wake_fd);
        apartment.wake_fd = -1;
    }

    void pause(Connection& connection) {
        std::lock_guard lock(connection.watch_lock);
        if (connection.paused) return;
        // No events but the hang-up, which is told once.
        control(EPOLL_CTL_MOD, connection, EPOLLET);
        connection.paused = true;
    }
    // A caller let go of the reading: the connection rests until the next
    // tick, unless other calls wait for answers on it.
    void rest(const std::shared_ptr<Connection>& connection) {
        if (connection->awaited()) return watch_again(connection);
        if (connection->resting.exchange(true)) return;
        bool rouse = false;
        {
            std::lock_guard lock(lock_);
            resting_.push_back(connection);
            rouse = need_watchman();
        }
        if (rouse) watchman_wake_.notify_one();
    }
    // Watches a paused connection again, unless a caller reads it (who
    // then sees to it); what arrived meanwhile is announced at once.
    void watch_again(const std::shared_ptr<Connection>& connection) {
        bool watched = true;
        {
            std::lock_guard lock(connection->watch_lock);
            if (!connection->paused || connection->reading_taken()) return;
            watched = control(EPOLL_CTL_MOD, *connection, kWatched);
            connection->paused = false;
        }
        if (!watched) lost(connection);
    }
    void lost(const std::shared_ptr<Connection>& connection) {
        if (connection->lost.exchange(true)) return;
        ::epoll_ctl(epoll_, EPOLL_CTL_DEL, connection->fd(), nullptr);
        post([connection] { forget(connection); });
    }

private:
    enum class Watchman { none, ticking, asleep };
    // Each arrival is told once; the reader reads until the socket is empty.
    static constexpr std::uint32_t kWatched = EPOLLIN | EPOLLRDHUP | EPOLLET;

    bool control(int operation, Connection& connection, std::uint32_t events) {
        epoll_event event{};
        event.events = events;
        event.data.ptr = &connection;
        return ::epoll_ctl(epoll_, operation, connection.fd(), &event) == 0;
    }

    // The hold of the lead that this thread's call has, 0 for none.
    static thread_local std::uint64_t t_held;

    const int epoll_ = ::epoll_create1(EPOLL_CLOEXEC);
    std::mutex lock_;
    std::condition_variable wake_;
    std::condition_variable watchman_wake_;
    std::deque<std::function<void()>> queue_;
    std::map<Connection*, std::shared_ptr<Connection>> watched_;
    std::vector<std::shared_ptr<Connection>> resting_;
    std::shared_ptr<Apartment> wanted_;  // waits for the lead
    int idle_ = 0;
    int tickets_ = 0;  // wakes given to idle threads and not taken yet
    int started_ = 0;
    bool begun_ = false;         // whether anything was watched yet
    bool lead_open_ = false;     // no thread leads: the next free one does
    std::uint64_t held_ = 0;     // the hold of the lead by a serving thread, 0 for none
    std::uint64_t holds_ = 0;    // holds so far
    Watchman watchman_ = Watchman::none;
};

thread_local std::uint64_t Workers::t_held = 0;

Workers& workers() {
    static Workers* const pool = new Workers;  // never destroyed: its threads outlive main
    return *pool;
}

void apartment_ended(Apartment& apartment) { workers().end_apartment(apartment); }

// With `held` (the apartment's lock) held: waits until `ready`, reading the
// connections when the thread can lead; false once `deadline` has passed.
template <class Ready>
bool apartment_wait(const std::shared_ptr<Apartment>& apartment, std::unique_lock<std::mutex>& held,
                    std::chrono::steady_clock::time_point deadline, Ready ready) {
    Workers& pool = workers();
    bool met = true;
    while (!ready()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            met = false;
            break;
        }
        held.unlock();
        const bool leads = pool.take_lead(apartment);
        held.lock();
        if (!leads) {
            apartment->wake.wait_until(held, deadline, [&] { return ready() || apartment->given.load() != 0; });
            continue;
        }
        if (ready()) {
            held.unlock();
            pool.hold_lead();
            held.lock();
            break;
        }
        apartment->polling = true;
        held.unlock();
        pool.poll_round(*apartment, deadline);
        held.lock();
    }
    held.unlock();
    pool.leave(apartment);
    held.lock();
    return met;
}

std::function<void()> in_order(std::vector<std::function<void()>> releases, std::vector<std::function<void()>> calls,
                               std::function<void()> then) {
    return [releases = std::move(releases), calls = std::move(calls), then = std::move(then)]() mutable {
        for (std::function<void()>& release : releases) release();
        releases.clear();
        if (then) then();
        for (std::size_t i = 1; i < calls.size(); ++i) workers().post(std::move(calls[i]));
        if (!calls.empty()) calls[0]();
        calls.clear();
    };
}

// Runs a call where the object's calls are served.
void post_to(const std::shared_ptr<Apartment>& apartment, Call call) {
    if (!apartment) {
        workers().post(std::move(call.serve));
        return;
    }
    {
        std::lock_guard lock(apartment->lock);
        if (!apartment->ended) {
            apartment->calls.push_back(std::move(call));
            apartment->notify();
            return;
        }
    }
    call.refuse();
}

}  // namespace

void Connection::start() { workers().watch(shared_from_this()); }

bool Connection::claim() {
    if (!take_reading(false)) return false;
    workers().pause(*this);
    return true;
}

void Connection::give_up_claim() {
    drop_reading();
    workers().rest(shared_from_this());
}

void Connection::read_for(bool claimed, Pending& pending, std::chrono::steady_clock::time_point deadline) {
    if (!claimed && !claim()) return;
    Workers& pool = workers();
    auto done = [&] {
        std::lock_guard lock(*pending.lock);
        return pending.done;
    };
    bool open = true;
    while (open && !done()) {
        if (!stream_->pending() && !pool.await(fd(), deadline)) break;
        std::vector<std::function<void()>> calls;
        std::vector<std::function<void()>> releases;
        open = take_input(calls, releases);
        if (!releases.empty()) calls = {in_order(std::move(releases), std::move(calls), nullptr)};
        for (std::function<void()>& call : calls) pool.post(std::move(call));
    }
    if (!open) return pool.lost(shared_from_this());
    give_up_claim();
}

bool Connection::take_input(std::vector<std::function<void()>>& calls,
                            std::vector<std::function<void()>>& releases) {
    bool open = true;
    bool ending = false;
    for (;;) {
        open = stream_->fill();
        Bytes message;
        for (;;) {
            const rpc::Received got = stream_->next(message, wire::kMaxMessage);
            if (got == rpc::Received::timeout) break;
            if (got != rpc::Received::message || message.empty()) return false;
            if (message[0] == kReply) {
                deliver(message);
                continue;
            }
            if (message[0] == kAck) {
                wire::Reader in(message);
                in.u8();
                const std::uint32_t id = in.u32();
                if (in.ok()) drop_kept(id);
                continue;
            }
            if (message[0] == kRelease) {
                wire::Reader in(message);
                in.u8();
                const std::uint64_t oid = in.u64();
                const ULONG count = in.u32();
                // On a worker: the last release may run what an object does when it goes.
                if (in.ok()) releases.push_back([oid, count, peer = peer_] { release_references(oid, peer, count); });
                continue;
            }
            if (message[0] != kRequest) return false;
            std::optional<Call> call =
                serve_request(std::move(message), peer_,
                              [self = shared_from_this()](const Bytes& answer, std::vector<CComPtr<IUnknown>> kept) {
                                  self->answer(answer, std::move(kept));
                              });
            message = Bytes();
            if (call) calls.push_back(std::move(call->serve));
        }
        if (!open || ending) return false;
        if (stream_->pending()) continue;
        if (!hung_up.load()) {
            watch_frame();
            return true;
        }
        // A read that took less than it asked for may leave the end unread,
        // and the socket tells it no more: one more read takes all the peer
        // sent before it hung up, and the link ends.
        ending = true;
    }
}

void Connection::watch_frame() {
    std::chrono::steady_clock::time_point began{};
    const bool unfinished = stream_->unfinished(&began);
    if (unfinished == frame_watched_ && (!unfinished || began == frame_began_)) return;
    frame_watched_ = unfinished;
    frame_began_ = began;
    unfinished_frames().watch(shared_from_this(), unfinished ? std::optional(began) : std::nullopt);
}

void Connection::drop_unfinished() {
    const std::string link = network_name_of(peer_);
    win::trace("calls from other processes: " + (link.empty() ? "process " + std::to_string(peer_) : link) +
               " sent part of a message and not the rest within " + std::to_string(g_frame_bound.load()) +
               " ms; its connection is closed");
    stream_->shut_down();
}

void Connection::deliver(const Bytes& message) {
    wire::Reader in(message);
    if (in.u8() != kReply) return;
    const std::uint32_t id = in.u32();
    std::lock_guard lock(lock_);
    auto found = pending_.find(id);
    if (found == pending_.end()) return;  // its caller gave up waiting
    Pending* pending = found->second;
    pending_.erase(found);
    std::lock_guard waiter(*pending->lock);
    pending->answer = message;
    pending->done = true;
    wake_waiter(*pending);
}

void Connection::end() {
    const ServingPass pass;
    decltype(kept_) dropped;  // released outside the lock
    {
        std::lock_guard lock(lock_);
        dead_ = true;
        dropped = std::move(kept_);
        for (auto& [id, pending] : pending_) {
            std::lock_guard waiter(*pending->lock);
            pending->done = true;  // with no answer: the call failed
            wake_waiter(*pending);
        }
        pending_.clear();
    }
    if (!pass.admitted()) keep_to_the_end(std::move(dropped));
    if (!endpoint_.empty()) {
        Runtime& rt = runtime();
        std::lock_guard lock(rt.lock);
        auto found = rt.outgoing.find(endpoint_);
        if (found != rt.outgoing.end() && found->second.get() == this) rt.outgoing.erase(found);
        rt.network.erase(peer_);
    }
    unlink_peer(peer_);
}

std::shared_ptr<Apartment> current_apartment() {
    DWORD model = COINIT_MULTITHREADED;
    if (!thread_initialised(&model) || model != COINIT_APARTMENTTHREADED) return nullptr;
    if (!t_apartment.apartment) {
        t_apartment.apartment = std::make_shared<Apartment>();
        t_apartment.apartment->wake_fd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        if (t_apartment.apartment->wake_fd >= 0) workers().watch_wake(*t_apartment.apartment);
    }
    return t_apartment.apartment;
}

void Apartment::notify() {
    wake.notify_all();
    if (!polling) return;
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(wake_fd, &one, sizeof one);
}

void run_queued(Apartment& apartment, std::unique_lock<std::mutex>& held) {
    while (!apartment.calls.empty()) {
        Call call = std::move(apartment.calls.front());
        apartment.calls.pop_front();
        held.unlock();
        call.serve();
        call = Call();
        held.lock();
    }
}

// A process listens in the run folder of the machine root it has now: when
// that changes (a test's fresh root), or its socket was removed, it listens
// anew there; what it listened at before still names it.
std::string own_endpoint() {
    const std::string path = rpc::endpoint_folder() + "/p" + std::to_string(::getpid());
    Runtime& rt = runtime();
    std::lock_guard lock(rt.lock);
    if (serving_closed()) return std::string();
    std::error_code ignored;
    if (rt.endpoint == path && std::filesystem::exists(path, ignored)) return rt.endpoint;
    HRESULT result = S_OK;
    const int listener = rpc::listen_at(path, &result);
    if (listener < 0) {
        // A socket's path has a length limit that a deep machine root may pass.
        win::trace("cannot listen at " + path + " for calls from other processes");
        return std::string();
    }
    if (rt.sockets.empty()) {
        std::atexit(remove_socket_files);
        // A program that ends by quick_exit (its other threads still running)
        // removes them too.
        std::at_quick_exit(remove_socket_files);
    }
    rt.endpoint = path;
    rt.own.insert(path);
    rt.sockets.push_back(path);
    rt.listeners.push_back(listener);
    std::thread(accept_loop, listener).detach();
    return rt.endpoint;
}

// Listening sockets are named "p<process id>".
bool valid_endpoint(const std::string& endpoint) {
    const std::string folder = rpc::endpoint_folder() + "/p";
    if (!endpoint.starts_with(folder) || endpoint.size() == folder.size() || endpoint.size() > folder.size() + 10)
        return false;
    return std::all_of(endpoint.begin() + static_cast<std::ptrdiff_t>(folder.size()), endpoint.end(),
                       [](char c) { return c >= '0' && c <= '9'; });
}

bool is_own_endpoint(const std::string& endpoint) {
    Runtime& rt = runtime();
    std::lock_guard lock(rt.lock);
    return rt.own.contains(endpoint);
}

std::shared_ptr<Connection> connection_to(const std::string& endpoint, HRESULT* result) {
    Runtime& rt = runtime();
    {
        std::lock_guard lock(rt.lock);
        auto found = rt.outgoing.find(endpoint);
        if (found != rt.outgoing.end() && !found->second->dead()) {
            *result = S_OK;
            return found->second;
        }
    }
    if (is_network_name(endpoint)) {
        *result = RPC_E_DISCONNECTED;  // a network link that ended is not made again
        return nullptr;
    }
    DWORD peer = 0;
    const int fd = rpc::connect_to(endpoint, &peer, result);
    if (fd < 0) return nullptr;
    auto made = std::make_shared<Connection>(std::make_unique<rpc::Stream>(fd), peer, endpoint);
    link_peer(peer);
    {
        std::lock_guard lock(rt.lock);
        rt.outgoing[endpoint] = made;
    }
    made->start();
    return made;
}

bool is_network_name(const std::string& endpoint) { return endpoint.starts_with(kNetworkPrefix); }

std::shared_ptr<Connection> add_network_link(std::unique_ptr<rpc::Stream> stream, const std::string& name,
                                             DWORD* peer) {
    Runtime& rt = runtime();
    std::shared_ptr<Connection> made;
    {
        std::lock_guard lock(rt.lock);
        *peer = rt.next_network_peer++;
        made = std::make_shared<Connection>(std::move(stream), *peer, name);
        rt.outgoing[name] = made;
        rt.network[*peer] = name;
    }
    link_peer(*peer);
    return made;
}

void start_link(Connection& connection) { connection.start(); }

std::string network_name_of(DWORD peer) {
    if (peer < kFirstNetworkPeer) return std::string();
    Runtime& rt = runtime();
    std::lock_guard lock(rt.lock);
    auto found = rt.network.find(peer);
    return found == rt.network.end() ? std::string() : found->second;
}

DWORD peer_of(const Connection& connection) { return connection.peer(); }

std::shared_ptr<Connection> shared_connection(Connection& connection) { return connection.shared_from_this(); }

bool peer_linked(DWORD peer) {
    Runtime& rt = runtime();
    std::lock_guard lock(rt.lock);
    return rt.links.contains(peer);
}

Request::Request(std::uint64_t oid, std::uint8_t op) {
    out_.u8(kRequest);
    out_.u32(0);  // the call id, set when sent
    out_.u64(oid);
    out_.u8(op);
}

HRESULT Request::send(Connection& connection) {
    pass_on_link(out_.bytes(), connection);
    const std::shared_ptr<Apartment> apartment = current_apartment();
    Waiter own;
    Pending pending{apartment ? &apartment->lock : &own.lock, &own.wake, apartment.get(), false, {}};
    std::uint32_t id = 0;
    if (!connection.expect(&id, &pending)) return RPC_E_CALL_FAILED_HR;
    for (int i = 0; i < 4; ++i) out_.bytes()[1 + i] = static_cast<std::uint8_t>(id >> (8 * i));
    // The answer of a single-threaded caller comes through the leader (its
    // own thread when it can lead): a connection that rests after a call is
    // watched again at once.
    if (apartment) workers().watch_again(shared_connection(connection));
    // A caller that reads its answer itself keeps the lead while it waits
    // (see Workers::await), as does a single-threaded one, which leads in
    // its wait; any other gives it up now.
    bool claimed = !apartment && connection.claim();
    if (!claimed && !apartment) workers().let_go();
    // A send that must wait for the peer lets others read meanwhile: the
    // peer may be sending too.
    const HRESULT sent = connection.send(out_.bytes(), [&] {
        workers().let_go();
        if (claimed) connection.give_up_claim();
        claimed = false;
    });
    if (FAILED(sent)) {
        if (claimed) connection.give_up_claim();
        connection.forget(id);
        connection.refuse_calls();
        return RPC_E_CALL_FAILED_HR;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(g_call_bound.load());
    if (!apartment) connection.read_for(claimed, pending, deadline);
    std::unique_lock lock(*pending.lock);
    for (;;) {
        // A single-threaded caller serves the calls that reach its apartment
        // meanwhile, so that a call back into it does not deadlock.
        if (apartment) run_queued(*apartment, lock);
        if (pending.done) break;
        const bool woken = apartment ? apartment_wait(apartment, lock, deadline,
                                                      [&] { return pending.done || !apartment->calls.empty(); })
                                     : pending.wake->wait_until(lock, deadline, [&] { return pending.done; });
        if (!woken) {
            lock.unlock();
            connection.forget(id);
            lock.lock();
            if (!pending.done) return RPC_E_CALL_FAILED_HR;
        }
    }
    lock.unlock();
    if (pending.answer.empty()) return RPC_E_CALL_FAILED_HR;
    answer_ = std::move(pending.answer);
    reader_ = std::make_unique<wire::Reader>(answer_);
    reader_->u8();
    reader_->u32();
    const HRESULT result = reader_->i32();
    served_ = reader_->u8() == 1;
    return reader_->ok() ? result : wire::kBadData;
}

void Request::finish(Connection& connection, const References& references) {
    if (!references.took_over()) return;
    wire::Writer out;
    out.u8(kAck);
    for (int i = 0; i < 4; ++i) out.u8(out_.bytes()[1 + i]);  // the call id
    connection.send(out.bytes());
}

void send_one_way(Connection& connection, const Bytes& message) { connection.send(message); }

void post_call(const std::shared_ptr<Apartment>& apartment, Call call) { post_to(apartment, std::move(call)); }

// ---- error information ----------------------------------------------------------

void write_error_info(wire::Writer& out) {
    CComPtr<IErrorInfo> info;
    if (GetErrorInfo(0, &info) != S_OK || !info) {
        out.u8(0);
        return;
    }
    out.u8(1);
    GUID guid{};
    info->GetGUID(&guid);
    out.guid(guid);
    BSTR texts[3] = {nullptr, nullptr, nullptr};
    info->GetSource(&texts[0]);
    info->GetDescription(&texts[1]);
    info->GetHelpFile(&texts[2]);
    for (BSTR& text : texts) {
        out.bstr(text);
        SysFreeString(text);
    }
    DWORD context = 0;
    info->GetHelpContext(&context);
    out.u32(context);
}

void read_error_info(wire::Reader& in) {
    if (in.u8() != 1) return;
    const GUID guid = in.guid();
    BSTR texts[3] = {nullptr, nullptr, nullptr};
    bool read = true;
    for (BSTR& text : texts) read = read && in.bstr(&text);
    const DWORD context = in.u32();
    CComPtr<ICreateErrorInfo> made;
    if (read && in.ok() && SUCCEEDED(CreateErrorInfo(&made))) {
        made->SetGUID(guid);
        made->SetSource(texts[0]);
        made->SetDescription(texts[1]);
        made->SetHelpFile(texts[2]);
        made->SetHelpContext(context);
        CComPtr<IErrorInfo> info;
        if (SUCCEEDED(made->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&info))))
            SetErrorInfo(0, info);
    }
    for (BSTR text : texts) SysFreeString(text);
}

// ---- references -------------------------------------------------------------------

HRESULT References::write(wire::Writer& out, IUnknown* object, REFIID iid) {
    if (!object) {
        out.u8(kRefNull);
        return S_OK;
    }
    if (const std::string link = network_name_of(peer_); !link.empty()) return write_to_link(out, object, iid, link);
    std::string endpoint;
    std::uint64_t oid = 0;
    std::uint64_t pin = 0;
    std::uint8_t kind = kRefAddRef;
    if (proxy_origin(object, &endpoint, &oid)) {
        // Someone else's object: the receiver asks its owner for a reference.
        handed_on_.emplace_back(object);
    } else {
        endpoint = own_endpoint();
        if (endpoint.empty()) return RPC_E_SERVER_UNAVAILABLE_HR;
        const bool pinned = peer_ == 0;
        const HRESULT exported = export_object(object, iid, peer_, pinned ? &pin : nullptr, &oid);
        if (FAILED(exported)) return exported;
        kind = !pinned ? kRefCounted : flags_ == MSHLFLAGS_NORMAL ? kRefAddRefUnpin : kRefAddRef;
    }
    out.u8(kind);
    out.text(endpoint);
    write_tail(out, kind, oid, iid, pin);
    return S_OK;
}

void References::write_tail(wire::Writer& out, std::uint8_t kind, std::uint64_t oid, REFIID iid, std::uint64_t pin) {
    out.u64(oid);
    out.guid(iid);
    if (kind == kRefAddRef || kind == kRefAddRefUnpin) out.u64(pin);
}

HRESULT References::read(wire::Reader& in, REFIID iid, IUnknown** object) {
    *object = nullptr;
    const std::uint8_t kind = in.u8();
    if (!in.ok() || kind > kRefAddRefUnpin) return wire::kBadData;
    if (kind == kRefNull) return S_OK;
    std::string endpoint;
    in.text(&endpoint, kMaxEndpoint);
    const std::uint64_t oid = in.u64();
    const GUID sent = in.guid();
    const std::uint64_t pin = kind == kRefCounted ? 0 : in.u64();
    if (!in.ok()) return wire::kBadData;
    // The sender keeps what it handed on (even back to its own process) until told.
    if (kind != kRefCounted) took_over_ = true;
    if (const std::string link = network_name_of(peer_); !link.empty())
        return read_from_link(endpoint, oid, sent, kind, iid, link, object);
    if (is_own_endpoint(endpoint)) return redeem_own(oid, iid, kind, pin, object);
    if (!valid_endpoint(endpoint)) return wire::kBadData;
    CComPtr<IUnknown> proxy;
    const HRESULT made = proxy_of(endpoint, oid, sent, kind, reinterpret_cast<void**>(&proxy), pin);
    if (FAILED(made)) return made;
    return proxy->QueryInterface(iid, reinterpret_cast<void**>(object));
}

// A reference to an object of this process: data marshalled once is
// spent by its first reading here as anywhere else.
HRESULT References::redeem_own(std::uint64_t oid, REFIID iid, std::uint8_t kind, std::uint64_t pin,
                               IUnknown** object) {
    const HRESULT found = exported_interface(oid, iid, reinterpret_cast<void**>(object));
    if (FAILED(found) || kind != kRefAddRefUnpin || unpin(oid, pin)) return found;
    (*object)->Release();
    *object = nullptr;
    return RPC_E_DISCONNECTED;
}

// Over a network link a reference names either the sender's object ("")
// or, coming home, one the receiver exported to the sender ("~"). The peer
// cannot reach third processes: their objects are sent as the sender's
// own, which passes the calls on.
HRESULT References::write_to_link(wire::Writer& out, IUnknown* object, REFIID iid, const std::string& link) {
    std::string endpoint;
    std::uint64_t oid = 0;
    std::uint8_t kind = kRefAddRef;
    if (proxy_origin(object, &endpoint, &oid) && endpoint == link) {
        // Kept until the peer has read it, so its reference outlives ours.
        out.u8(kind);
        out.text(kHomeMark);
        handed_on_.emplace_back(object);
    } else {
        const HRESULT exported = export_object(object, iid, peer_, nullptr, &oid);
        if (FAILED(exported)) return exported;
        out.u8(kind = kRefCounted);
        out.text("");
    }
    write_tail(out, kind, oid, iid, 0);
    return S_OK;
}

HRESULT References::read_from_link(const std::string& endpoint, std::uint64_t oid, REFIID sent, std::uint8_t kind,
                                   REFIID iid, const std::string& link, IUnknown** object) {
    // Only what was handed to the peer comes home from it.
    if (endpoint == kHomeMark) return exported_interface(oid, iid, reinterpret_cast<void**>(object), peer_);
    if (!endpoint.empty()) return wire::kBadData;
    CComPtr<IUnknown> proxy;
    const HRESULT made = proxy_of(link, oid, sent, kind, reinterpret_cast<void**>(&proxy));
    if (FAILED(made)) return made;
    return proxy->QueryInterface(iid, reinterpret_cast<void**>(object));
}

}  // namespace quor::com::remoting

namespace quor::com {

void set_call_bound(DWORD milliseconds) { remoting::g_call_bound.store(milliseconds); }

void set_frame_bound(DWORD milliseconds) { remoting::g_frame_bound.store(milliseconds); }

DWORD serve_apartment(HANDLE done, DWORD milliseconds) {
    const std::shared_ptr<remoting::Apartment> apartment = remoting::current_apartment();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
        if (done && WaitForSingleObject(done, 0) == WAIT_OBJECT_0) return WAIT_OBJECT_0;
        if (milliseconds != INFINITE && std::chrono::steady_clock::now() >= deadline) return WAIT_TIMEOUT;
        if (!apartment) {
            // Nothing is served on this thread: only wait.
            if (!done) std::this_thread::sleep_for(std::chrono::milliseconds(50));
            else WaitForSingleObject(done, 50);
            continue;
        }
        std::unique_lock lock(apartment->lock);
        remoting::run_queued(*apartment, lock);
        // The event is looked at between calls and at least every 50 ms.
        const auto slice = std::chrono::steady_clock::now() + std::chrono::milliseconds(50);
        remoting::apartment_wait(apartment, lock, std::min(slice, deadline), [&] { return !apartment->calls.empty(); });
    }
}

}  // namespace quor::com

namespace quor::com {

bool stop_serving_calls(DWORD milliseconds) {
    remoting::Runtime& rt = remoting::runtime();
    {
        std::lock_guard lock(rt.lock);
        // The accept loops close them as they end.
        for (int listener : rt.listeners) ::shutdown(listener, SHUT_RDWR);
        rt.listeners.clear();
        for (const std::string& path : rt.sockets) ::unlink(path.c_str());
        rt.endpoint.clear();
    }
    remoting::withdraw_running_objects();
    return remoting::close_serving(std::chrono::milliseconds(milliseconds));
}

}  // namespace quor::com
