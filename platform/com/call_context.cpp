#include "platform/com/call_context.h"

#include <algorithm>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/com/remoting_runtime.h"
#include "platform/win/thread.h"

namespace quor::com {

namespace {

thread_local std::optional<CallerIdentity> t_caller;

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

}  // namespace

CallerIdentity CurrentCaller() { return t_caller.value_or(CallerIdentity{}); }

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
    if (peer >= kFirstNetworkPeer) return {CallerIdentity::Kind::RemoteLink, GetCurrentProcessId(), peer};
    if (forwarded_link != 0) return {CallerIdentity::Kind::RemoteLink, peer, forwarded_link};
    return {CallerIdentity::Kind::Process, peer, 0};
}

ServingCall::ServingCall(const CallerIdentity& caller) : previous_(t_caller) { t_caller = caller; }

ServingCall::~ServingCall() { t_caller = previous_; }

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

}  // namespace remoting

}  // namespace quor::com
