#include "platform/com/call_context.h"

#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/com/remoting_runtime.h"
#include "platform/win/process.h"
#include "platform/win/thread.h"

namespace quor::com {

namespace {

thread_local std::optional<CallerIdentity> t_caller;

// This process's id, asked of the system once (again in a child after a
// fork): every call of a network link names it.
std::atomic<DWORD> g_process{0};

DWORD own_process() {
    DWORD id = g_process.load(std::memory_order_relaxed);
    if (id != 0) return id;
    static const bool forgotten_in_children =
        ::pthread_atfork(nullptr, nullptr, [] { g_process.store(0, std::memory_order_relaxed); }) == 0;
    (void)forgotten_in_children;
    id = GetCurrentProcessId();
    g_process.store(id, std::memory_order_relaxed);
    return id;
}

struct Handler {
    std::function<void(const CallerIdentity&)> call;
    bool removed = false;
    std::vector<std::thread::id> running;  // the threads in it now
};

struct Handlers {
    std::mutex lock;
    std::condition_variable done;
    std::uint64_t last_cookie = 0;
    std::map<std::uint64_t, std::shared_ptr<Handler>> by_cookie;
};

Handlers& handlers() {
    static Handlers* const all = new Handlers;  // clients may end while statics go
    return *all;
}

// The network links whose calls are passed on between processes.
struct Links {
    std::mutex lock;
    // Links of this process: the processes their calls went to.
    std::map<std::uint64_t, std::map<DWORD, std::weak_ptr<remoting::Connection>>> passed_to;
    // Links of other processes whose calls came here, by the process holding them.
    std::map<DWORD, std::set<std::uint64_t>> seen;
};

Links& links() {
    static Links* const all = new Links;
    return *all;
}

// Whether process `id` runs: it exists and is no zombie waiting to be reaped.
bool process_running(DWORD id) {
    if (::kill(static_cast<pid_t>(id), 0) != 0 && errno != EPERM) return false;
    std::ifstream stat("/proc/" + std::to_string(id) + "/stat");
    std::string line;
    std::getline(stat, line);
    // The state follows the program's name, which is in parentheses.
    const std::size_t name_end = line.rfind(')');
    return name_end == std::string::npos || line.size() < name_end + 3 || line[name_end + 2] != 'Z';
}

}  // namespace

CallerIdentity CurrentCaller() { return t_caller.value_or(CallerIdentity{}); }

std::string DescribeCaller(const CallerIdentity& caller) {
    switch (caller.kind) {
        case CallerIdentity::Kind::Process:
            return quor::win::describe_process(caller.process_id);
        case CallerIdentity::Kind::RemoteLink:
            return "remote-access link " + std::to_string(caller.link_id) + " of " +
                   quor::win::describe_process(caller.process_id);
        case CallerIdentity::Kind::InProcess:
            break;
    }
    return "this process";
}

bool ClientConnected(const CallerIdentity& caller) {
    switch (caller.kind) {
        case CallerIdentity::Kind::Process:
            // A process that has ended is gone even before the end of its
            // connection is read.
            return remoting::peer_linked(caller.process_id) && process_running(caller.process_id);
        case CallerIdentity::Kind::RemoteLink: {
            // A link served here is a peer of its own; one passed on lives
            // while its process speaks for it.
            if (caller.process_id == own_process()) return remoting::peer_linked(static_cast<DWORD>(caller.link_id));
            Links& all = links();
            std::lock_guard hold(all.lock);
            const auto found = all.seen.find(caller.process_id);
            return found != all.seen.end() && found->second.contains(caller.link_id);
        }
        case CallerIdentity::Kind::InProcess:
            break;
    }
    return true;
}

std::uint64_t AddClientEndedHandler(std::function<void(const CallerIdentity&)> handler) {
    Handlers& all = handlers();
    std::lock_guard hold(all.lock);
    const std::uint64_t cookie = ++all.last_cookie;
    all.by_cookie.emplace(cookie, std::make_shared<Handler>(Handler{std::move(handler), false, {}}));
    return cookie;
}

void RemoveClientEndedHandler(std::uint64_t cookie) {
    Handlers& all = handlers();
    std::unique_lock hold(all.lock);
    auto found = all.by_cookie.find(cookie);
    if (found == all.by_cookie.end()) return;
    std::shared_ptr<Handler> handler = found->second;
    all.by_cookie.erase(found);
    handler->removed = true;
    const auto me = std::this_thread::get_id();
    // A handler that removes itself waits only for its other threads.
    all.done.wait(hold, [&] { return std::ranges::all_of(handler->running, [&](auto id) { return id == me; }); });
}

namespace remoting {

CallerIdentity caller_of(DWORD peer, std::uint64_t forwarded_link) {
    if (peer >= kFirstNetworkPeer) return {CallerIdentity::Kind::RemoteLink, own_process(), peer};
    if (forwarded_link != 0) return {CallerIdentity::Kind::RemoteLink, peer, forwarded_link};
    return {CallerIdentity::Kind::Process, peer, 0};
}

ServingCall::ServingCall(const CallerIdentity& caller) : previous_(t_caller) { t_caller = caller; }

ServingCall::~ServingCall() { t_caller = previous_; }

namespace {

// Tells the handlers of AddClientEndedHandler that `client` has ended.
void client_ended(const CallerIdentity& client) {
    Handlers& all = handlers();
    std::vector<std::shared_ptr<Handler>> called;
    {
        std::lock_guard hold(all.lock);
        for (const auto& [cookie, handler] : all.by_cookie) called.push_back(handler);
    }
    const auto me = std::this_thread::get_id();
    const ServingCall none(CallerIdentity{});
    for (const auto& handler : called) {
        {
            std::lock_guard hold(all.lock);
            if (handler->removed) continue;
            handler->running.push_back(me);
        }
        handler->call(client);
        std::lock_guard hold(all.lock);
        std::erase(handler->running, me);
        all.done.notify_all();
    }
}

}  // namespace

void pass_on_link(Bytes& request, Connection& connection) {
    if (!t_caller || t_caller->kind != CallerIdentity::Kind::RemoteLink ||
        t_caller->process_id != own_process() || request.size() <= kRequestOpOffset)
        return;
    const DWORD peer = peer_of(connection);
    if (peer >= kFirstNetworkPeer) return;  // another machine learns nothing of our links
    const std::uint64_t link = t_caller->link_id;
    request[kRequestOpOffset] |= kOpPassedOn;
    for (int i = 0; i < 8; ++i) request.push_back(static_cast<std::uint8_t>(link >> (8 * i)));
    Links& all = links();
    std::lock_guard hold(all.lock);
    auto& where = all.passed_to[link][peer];
    if (where.expired()) where = shared_connection(connection);
}

bool take_passed_on_link(Bytes& message, DWORD peer, std::uint8_t& op, std::uint64_t& link) {
    link = 0;
    if (!(op & kOpPassedOn)) return true;
    // Only a local process speaks for a link, and only for one of its own.
    if (peer >= kFirstNetworkPeer || message.size() < kRequestOpOffset + 1 + 8) return false;
    for (int i = 0; i < 8; ++i) link |= std::uint64_t{message[message.size() - 8 + i]} << (8 * i);
    message.erase(message.end() - 8, message.end());
    op &= static_cast<std::uint8_t>(~kOpPassedOn);
    message[kRequestOpOffset] = op;
    if (link == 0) return false;
    Links& all = links();
    std::lock_guard hold(all.lock);
    all.seen[peer].insert(link);
    return true;
}

void passed_on_link_ended(DWORD peer, std::uint64_t link) {
    {
        Links& all = links();
        std::lock_guard hold(all.lock);
        auto found = all.seen.find(peer);
        if (found == all.seen.end() || found->second.erase(link) == 0) return;
        if (found->second.empty()) all.seen.erase(found);
    }
    client_ended(caller_of(peer, link));
}

void client_gone(DWORD peer) {
    std::map<DWORD, std::weak_ptr<Connection>> told;
    std::set<std::uint64_t> ended_links;
    {
        Links& all = links();
        std::lock_guard hold(all.lock);
        if (auto found = all.passed_to.find(peer); found != all.passed_to.end()) {
            told = std::move(found->second);
            all.passed_to.erase(found);
        }
        if (auto found = all.seen.find(peer); found != all.seen.end()) {
            ended_links = std::move(found->second);
            all.seen.erase(found);
        }
    }
    for (const auto& [process, connection] : told) {
        if (std::shared_ptr<Connection> open = connection.lock()) {
            Request request(0, kOpLinkEnded);
            request.out().u64(peer);
            request.send(*open);
        }
    }
    // A process that ends ends the links it spoke for.
    for (const std::uint64_t link : ended_links) client_ended(caller_of(peer, link));
    client_ended(caller_of(peer));
}

}  // namespace remoting

}  // namespace quor::com
