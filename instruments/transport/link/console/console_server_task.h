#pragma once
// The console's TCP server: one thread that listens on the configured
// address and serves one client at a time, login first. After a client
// used up its login attempts the next accept waits, longer after each
// such session, until a login succeeds.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "instruments/transport/framework/exceptions.h"
#include "platform/win/wintypes.h"

class ConsoleHost;
class ConsoleSession;

class ConsoleServerTask {
public:
    static constexpr DWORD kFirstLoginDelay = 1000;   // ms
    static constexpr DWORD kLongestLoginDelay = 60000;  // ms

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
    explicit ConsoleServerTask(ConsoleHost& console, DWORD first_login_delay = kFirstLoginDelay,
                               DWORD longest_login_delay = kLongestLoginDelay);
    ConsoleServerTask(const ConsoleServerTask&) = delete;
    ConsoleServerTask& operator=(const ConsoleServerTask&) = delete;
    ~ConsoleServerTask();

    // Wakes the accept and a session's receive and waits for the thread.
    void Stop();

    // The port listened on, once listening; 0 when the server could not
    // listen or `milliseconds` passed first.
    std::uint16_t WaitListening(DWORD milliseconds) const;
    bool IsRunning() const { return running_.load(); }

private:
    void Run();
    bool OpenListener();
    void Serve(int client);
    void CloseSocket(int& socket);
    void WaitLoginDelay();

    ConsoleHost& console_;
    const DWORD first_login_delay_;
    const DWORD longest_login_delay_;
    DWORD login_delay_ = 0;
    // Guards both sockets, the stop flag and the listening state, between
    // the thread and Stop.
    mutable std::mutex sockets_lock_;
    mutable std::condition_variable changed_;
    int listener_ = -1;
    int client_ = -1;
    bool stopping_ = false;
    bool listen_settled_ = false;
    std::uint16_t port_ = 0;
    std::atomic<bool> running_{false};
    std::thread thread_;
};
