/*
 * Listens for console clients on one thread and serves them, one at a time, on a second. The
 * listener thread refuses, queues or hands over each connection; the session thread logs its
 * client in, runs the session and then takes the next from the queue. Both threads and Stop share
 * the sockets, the queue and the failure counts under sockets_lock_. Failed logins make later
 * attempts wait, by address and over all addresses together. Stop shuts the sockets down to wake
 * blocked calls, and the threads close them.
 */
#include "instruments/transport/link/console/console_server_task.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "instruments/transport/runtime/trace.h"
#include "instruments/transport/link/console/console_host.h"
#include "instruments/transport/link/console/console_session.h"
#include "instruments/transport/link/console/console_settings.h"
#include "platform/win/service.h"

namespace {

// Says `text` to a client that is not served, without waiting for it.
void Tell(int client, const std::string& text) {
    // Accepted calls this with sockets_lock_ held, so the send must not block; what the socket's
    // buffer does not take is lost.
    const std::string line = text + "\r\n";
    ::send(client, line.data(), line.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
}

void LogEvent(WORD type, const std::string& text) {
    HANDLE source = RegisterEventSourceA(nullptr, "Pirrow Console");
    if (!source) return;
    LPCSTR strings[] = {text.c_str()};
    ReportEventA(source, type, 0, 1, nullptr, 1, 0, strings, nullptr);
    DeregisterEventSource(source);
}

}  // namespace

ConsoleServerTask::ConsoleServerTask(ConsoleHost& console, const ConsoleLoginLimits& limits)
    : console_(console), limits_(limits) {
    // Started in the body, when all members are initialised, since Run uses them at once.
    thread_ = std::thread([this] { Run(); });
}

ConsoleServerTask::~ConsoleServerTask() { Stop(); }

// May be called again, as the destructor does: the second call finds nothing left to join.
void ConsoleServerTask::Stop() {
    {
        std::lock_guard guard(sockets_lock_);
        stopping_ = true;
        // The threads close them themselves; shutting down wakes the accept and the receive.
        if (listener_ >= 0) ::shutdown(listener_, SHUT_RDWR);
        if (client_ >= 0) ::shutdown(client_, SHUT_RDWR);
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
}

std::uint16_t ConsoleServerTask::WaitListening(DWORD milliseconds) const {
    std::unique_lock hold(sockets_lock_);
    // Settled means listening or given up: Run sets the flag on its way out too, so a failed start
    // ends this wait before the time is up.
    changed_.wait_for(hold, std::chrono::milliseconds(milliseconds), [this] { return listen_settled_; });
    return port_;
}

int ConsoleServerTask::ListenError() const {
    std::lock_guard guard(sockets_lock_);
    return listen_error_;
}

void ConsoleServerTask::Run() {
    pthread_setname_np(pthread_self(), "ConsoleServer");
    running_ = true;
    if (OpenListener(ReadConsoleSettings())) {
        while (true) {
            const int listener = [this] {
                std::lock_guard guard(sockets_lock_);
                return stopping_ ? -1 : listener_;
            }();
            if (listener < 0) break;
            sockaddr_in peer{};
            socklen_t length = sizeof peer;
            // Accepts without the lock, which Stop needs in order to shut the listener down.
            const int client = ::accept4(listener, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_CLOEXEC);
            if (client < 0) {
                // A client that hung up before it was accepted must not end the server.
                if (errno == EINTR || errno == ECONNABORTED) continue;
                break;
            }
            Accepted({client, ntohl(peer.sin_addr.s_addr)});
        }
    }
    {
        // Closed and set to -1 under the lock, so Stop cannot shut down a number the system has
        // since given to another socket.
        std::lock_guard guard(sockets_lock_);
        CloseSocket(listener_);
        listen_settled_ = true;
    }
    changed_.notify_all();
    // The session thread takes clients from the queue, so it has to end before the rest are
    // closed.
    if (session_.joinable()) session_.join();
    {
        std::lock_guard guard(sockets_lock_);
        for (const Client& client : waiting_) ::close(client.socket);
        waiting_.clear();
    }
    running_ = false;
}

bool ConsoleServerTask::OpenListener(const ConsoleSettings& settings) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(settings.port);
    if (::inet_pton(AF_INET, settings.address.c_str(), &address.sin_addr) != 1) {
        TraceError("Console: ConsoleAddress \"%s\" is no IPv4 address", settings.address.c_str());
        return false;
    }
    if (ntohl(address.sin_addr.s_addr) >> 24 != 127) {
        if (settings.login_word == ConsoleSettings::kDefaultLoginWord) {
            const std::string text = "Console: not listening on " + settings.address +
                                     ", which other computers reach, with the default login word; set "
                                     "ConsoleLoginWord first";
            TraceError("%s", text.c_str());
            LogEvent(EVENTLOG_ERROR_TYPE, text);
            return false;
        }
        LogEvent(EVENTLOG_WARNING_TYPE, "Console: listening on " + settings.address +
                                            ", which other computers reach; the console is plain TCP");
    }
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    if (listener < 0) return false;
    // Lets a restarted server bind while old connections on the port are still in TIME_WAIT.
    const int reuse = 1;
    ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
    // getsockname reads back the bound address, so port_ holds the real port even when the
    // settings ask for port 0.
    socklen_t length = sizeof address;
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener, kBacklog) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        // Kept first, because tracing and closing may change errno.
        const int error = errno;
        TraceError("Console: cannot listen on %s port %u (%d)", settings.address.c_str(), settings.port, error);
        ::close(listener);
        std::lock_guard guard(sockets_lock_);
        listen_error_ = error;
        return false;
    }
    {
        std::lock_guard guard(sockets_lock_);
        listener_ = listener;
        // Stop may have run before there was a listener to shut down.
        if (stopping_) ::shutdown(listener_, SHUT_RDWR);
        port_ = ntohs(address.sin_port);
        listen_settled_ = true;
    }
    changed_.notify_all();
    return true;
}

// Runs on the listener thread. The lock is held from the look at serving_ to the queueing, so a
// session cannot end in between.
void ConsoleServerTask::Accepted(Client client) {
    std::unique_lock hold(sockets_lock_);
    const auto own = WaitLeft(client.address);
    const auto left = std::max(own, AnyAddressWaitLeft());
    if (left > Clock::duration::zero()) {
        // The address is named only if its own wait is the longer one and it has a count of its
        // own, not the shared one.
        const bool its_own = own == left && Counted(client.address) == client.address;
        // Rounded up: 1200 ms left reads as 2 s, so a client that waits as told does not come back
        // too early.
        const auto seconds = std::chrono::ceil<std::chrono::seconds>(left).count();
        Tell(client.socket, std::string("*** Too many failed logins") + (its_own ? " from this address" : "") +
                                ": try again in " + std::to_string(seconds) + " s ***");
        ::close(client.socket);
        return;
    }
    if (serving_) {
        const bool waits = waiting_.size() < kWaitingClients;
        Tell(client.socket, waits ? "*** Console busy: another session is open; waiting for it to end ***"
                                  : "*** Console busy: another session is open ***");
        if (waits)
            waiting_.push_back(client);
        else
            ::close(client.socket);
        return;
    }
    // Set before the lock is released, as the claim on the session thread; NextWaiting takes it
    // back.
    serving_ = true;
    hold.unlock();
    // Assigning to a thread that is still joinable would terminate the process.
    if (session_.joinable()) session_.join();  // it has ended
    session_ = std::thread([this, client] {
        pthread_setname_np(pthread_self(), "ConsoleSession");
        Serve(client);
    });
}

void ConsoleServerTask::Serve(Client client) {
    do {
        ServeOne(client);
    } while (NextWaiting(client));
}

// Replaces `client` with the next one still connected. serving_ is cleared under the same lock
// that found the queue empty, so Accepted cannot queue a client that nobody would fetch.
bool ConsoleServerTask::NextWaiting(Client& client) {
    std::lock_guard guard(sockets_lock_);
    while (!stopping_ && !waiting_.empty()) {
        client = waiting_.front();
        waiting_.pop_front();
        // One that left while it waited is no attempt of its address.
        pollfd gone{client.socket, POLLRDHUP, 0};
        // With a time-out of 0, poll returns 0 only when no hang-up or error is pending.
        if (::poll(&gone, 1, 0) == 0) return true;
        ::close(client.socket);
    }
    serving_ = false;
    return false;
}

void ConsoleServerTask::ServeOne(Client client) {
    {
        // Makes the socket known to Stop; if Stop came first, the shutdown here ends the session's
        // reads instead.
        std::lock_guard guard(sockets_lock_);
        client_ = client.socket;
        if (stopping_) ::shutdown(client_, SHUT_RDWR);
    }
    {
        // The inner block destroys the session before its socket is closed below.
        ConsoleSession session(client.socket, console_);
        try {
            if (session.Login([&] { return BeginAttempt(client.address); })) {
                LoggedIn(client.address);
                session.Run();
            }
        } catch (const std::exception& error) {
            Trace(1, "Console: session ended: %s", error.what());
        }
    }
    std::lock_guard guard(sockets_lock_);
    CloseSocket(client_);
}

void ConsoleServerTask::CloseSocket(int& socket) {
    if (socket >= 0) ::close(socket);
    socket = -1;
}

// Address 0.0.0.0 is never a client's: it keeps the shared count.
std::uint32_t ConsoleServerTask::Counted(std::uint32_t address) const {
    // Once the table is full, a new address shares the count under 0, so the table stays bounded
    // however many addresses try.
    const bool remembered = failures_.contains(address) || failures_.size() < limits_.remembered_addresses;
    return remembered ? address : 0;
}

ConsoleServerTask::Clock::duration ConsoleServerTask::WaitLeft(std::uint32_t address) const {
    const auto found = failures_.find(Counted(address));
    const unsigned count = found == failures_.end() ? 0 : found->second.count;
    if (count < static_cast<unsigned>(ConsoleSession::kLoginAttempts)) return Clock::duration::zero();
    // With a first delay of 1000 ms and a longest of 60000, the attempt that reaches
    // kLoginAttempts costs 1000, the next 2000, then 4000; the seventh would be 64000 and is cut
    // to 60000. The limit of 20 keeps the shift in range.
    const unsigned doublings = std::min(count - ConsoleSession::kLoginAttempts, 20u);
    const auto delay = std::chrono::milliseconds(
        std::min<std::uint64_t>(std::uint64_t{limits_.first_delay} << doublings, limits_.longest_delay));
    return std::max(found->second.last + delay - Clock::now(), Clock::duration::zero());
}

ConsoleServerTask::Clock::duration ConsoleServerTask::AnyAddressWaitLeft() const {
    // Each attempt moves any_address_due_ one interval on. From rest, kAnyAddressBurst attempts
    // pass back to back; the next waits about one interval.
    const auto burst = std::chrono::milliseconds(limits_.any_address_interval) * (kAnyAddressBurst - 1);
    return std::max(any_address_due_ - burst - Clock::now(), Clock::duration::zero());
}

bool ConsoleServerTask::BeginAttempt(std::uint32_t address) {
    std::unique_lock hold(sockets_lock_);
    // Looks again after each wake-up, since the wait may end early; Stop's notification ends it at
    // once.
    while (!stopping_) {
        const auto left = std::max(WaitLeft(address), AnyAddressWaitLeft());
        if (left <= Clock::duration::zero()) break;
        changed_.wait_for(hold, left);
    }
    if (stopping_) return false;
    // Counted now, so that a hang-up or a time-out counts as a wrong word does.
    const auto now = Clock::now();
    Failures& failures = failures_[Counted(address)];
    ++failures.count;
    failures.last = now;
    // Starting from no earlier than now keeps a long quiet time from saving up more than one
    // burst.
    any_address_due_ = std::max(any_address_due_, now) + std::chrono::milliseconds(limits_.any_address_interval);
    return true;
}

void ConsoleServerTask::LoggedIn(std::uint32_t address) {
    std::lock_guard guard(sockets_lock_);
    // The shared count stays, since it also holds the failures of other addresses.
    if (Counted(address) == address) failures_.erase(address);
    // Gives back the interval BeginAttempt charged for this attempt; those of earlier failures
    // stay charged.
    any_address_due_ -= std::chrono::milliseconds(limits_.any_address_interval);
}
