#pragma once
// The console's TCP server: one thread that listens on the configured
// address and accepts clients, and one session at a time on a thread of its
// own, login first. A client that comes while a session is open is told the
// console is busy and waits for its turn, up to kWaitingClients of them;
// one more is told so and closed.
//
// Every login attempt an address begins counts against it until one of its
// logins succeeds, a hang-up or a time-out as much as a wrong word. After the
// attempts of one session, each further attempt from that address waits,
// from its last failure, the first delay, doubling up to the longest; a
// client that comes before its wait is over is told so and closed.
//
// Every attempt counts against all addresses too, so that a local user who
// rotates the loopback source address guesses no faster: past a burst of
// kAnyAddressBurst attempts, one more is let through each interval, whatever
// address it comes from (a successful login gives its attempt back). The
// addresses are remembered up to a bound and never forgotten for a newcomer:
// the addresses past it share one count.
//
// An address other than loopback is refused while the login word is the
// default one, and warned of in the event log otherwise: the console is
// plain TCP.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "instruments/transport/runtime/exceptions.h"
#include "platform/win/wintypes.h"

class ConsoleHost;
struct ConsoleSettings;

// The login back-off; the defaults are the server's, a test shortens them.
struct ConsoleLoginLimits {
    static constexpr DWORD kFirstLoginDelay = 1000;      // ms
    static constexpr DWORD kLongestLoginDelay = 60000;   // ms
    static constexpr DWORD kAnyAddressInterval = 20000;  // ms: three attempts a minute
    static constexpr std::size_t kRememberedAddresses = 1024;

    DWORD first_delay = kFirstLoginDelay;
    DWORD longest_delay = kLongestLoginDelay;
    DWORD any_address_interval = kAnyAddressInterval;  // 0: no bound across addresses
    std::size_t remembered_addresses = kRememberedAddresses;
};

class ConsoleServerTask {
public:
    static constexpr unsigned kAnyAddressBurst = 9;  // three sessions' attempts
    static constexpr int kBacklog = 16;  // a burst of clients is told at once that the console is busy
    static constexpr std::size_t kWaitingClients = 8;

    class SocketClosedException : public ExceptionBase {
    public:
        SocketClosedException() : ExceptionBase("SocketClosedException") {}
    };
    class SocketErrorException : public ExceptionBase {
    public:
        explicit SocketErrorException(int code) : ExceptionBase(" SocketErrorException"), code_(code) {}
        int GetCode() const { return code_; }

    private:
        int code_;
    };

    // Starts the server thread, which reads the settings.
    explicit ConsoleServerTask(ConsoleHost& console, const ConsoleLoginLimits& limits = {});
    ConsoleServerTask(const ConsoleServerTask&) = delete;
    ConsoleServerTask& operator=(const ConsoleServerTask&) = delete;
    ~ConsoleServerTask();

    // Wakes the accept, a session's receive and a login's wait, and waits for both threads.
    void Stop();

    // The port listened on, once listening; 0 when the server could not
    // listen or `milliseconds` passed first.
    std::uint16_t WaitListening(DWORD milliseconds) const;
    // Why the listen failed once WaitListening gave 0: the errno of the
    // socket's bind or listen (EADDRINUSE: another program has the port),
    // 0 for a refused or unreadable setting.
    int ListenError() const;
    bool IsRunning() const { return running_.load(); }

private:
    using Clock = std::chrono::steady_clock;
    struct Failures {
        unsigned count = 0;
        Clock::time_point last;
    };

    void Run();
    bool OpenListener(const ConsoleSettings& settings);
    struct Client {
        int socket;
        std::uint32_t address;
    };
    void Accepted(Client client);
    // Serves the client, then each waiting one in turn.
    void Serve(Client client);
    void ServeOne(Client client);
    // The next waiting client still connected; false when none is (or the server stops).
    bool NextWaiting(Client& client);
    void CloseSocket(int& socket);
    // The record that counts the address's attempts: its own, or, once as
    // many addresses are remembered as may be, the one they share.
    std::uint32_t Counted(std::uint32_t address) const;
    // What is left of the address's wait; the caller holds the lock.
    Clock::duration WaitLeft(std::uint32_t address) const;
    // What is left of the wait that every address shares.
    Clock::duration AnyAddressWaitLeft() const;
    // Waits out both waits and counts the attempt; false when stopping.
    bool BeginAttempt(std::uint32_t address);
    // A login succeeded: the address starts afresh, and its attempt is given back.
    void LoggedIn(std::uint32_t address);

    ConsoleHost& console_;
    const ConsoleLoginLimits limits_;
    // Guards the sockets, the stop flag, the listening state, the session's
    // state, the waiting clients and the failures, between the threads and Stop.
    mutable std::mutex sockets_lock_;
    mutable std::condition_variable changed_;
    int listener_ = -1;
    int client_ = -1;
    bool stopping_ = false;
    bool listen_settled_ = false;
    std::uint16_t port_ = 0;
    int listen_error_ = 0;
    std::map<std::uint32_t, Failures> failures_;
    // When every attempt counted across addresses would be paid off, at one an interval.
    Clock::time_point any_address_due_;
    bool serving_ = false;
    std::deque<Client> waiting_;
    std::atomic<bool> running_{false};
    std::thread session_;
    std::thread thread_;
};
