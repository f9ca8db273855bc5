#pragma once
// One client of the console: its login, its command lines with echo and
// backspace, and a history of its last lines recalled with the cursor keys.
// Neither the login nor the password is echoed or kept. Bytes received
// after a line's carriage return (a line feed right after it aside) begin
// the next line; those after a cursor key go on with the recalled line. A
// cursor key with no history to recall is dropped. A login attempt that is not over within the login
// time-out, or a logged-in client silent for the idle time-out, is told
// why and the session ends.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>

#include "instruments/transport/runtime/exceptions.h"

class ConsoleHost;

class ConsoleSession {
public:
    static constexpr std::size_t kLineSize = 300;  // the line and its terminating zero
    static constexpr std::size_t kHistorySize = 50;
    static constexpr int kLoginAttempts = 3;

    class TimeoutException : public ExceptionBase {
    public:
        TimeoutException() : ExceptionBase("TimeoutException") {}
    };

    // The console writes to `socket` while the session lives.
    ConsoleSession(int socket, ConsoleHost& console);
    ConsoleSession(const ConsoleSession&) = delete;
    ConsoleSession& operator=(const ConsoleSession&) = delete;
    ~ConsoleSession();

    // True when a login and its password both equal the login word.
    // `before_attempt` runs before each "Login:"; false ends the login as
    // failed at once.
    bool Login(const std::function<bool()>& before_attempt = {});
    // The welcome, then command lines until one is exactly "quit".
    void Run();

    // Reads one line; the socket exceptions of ConsoleServerTask and the
    // time-out end it. Lines read with echo go into the history.
    void ReadLine(bool echo);
    // Takes received bytes into the line; true once the line is complete,
    // and what follows its end waits for the next line.
    bool ProcessInput(const char* data, std::size_t size, bool echo);

    const char* GetLine() const { return line_; }
    bool IsLineTooLong() const { return too_long_; }
    const std::deque<std::string>& GetHistory() const { return history_; }

private:
    using Clock = std::chrono::steady_clock;

    void Send(const char* data, std::size_t size) const;
    void Send(const std::string& text) const { Send(text.data(), text.size()); }
    void Recall(bool older, bool echo);
    // False once the line is full; the line is then too long.
    bool Append(char byte);
    // The time-out that the next reads keep: once from now, or renewed at each receive.
    void LimitReads(std::uint32_t milliseconds, bool renewed, const char* why);
    // Returns once bytes (or the end) can be received; after the limit, tells why and throws.
    void WaitForInput();

    int socket_;
    ConsoleHost& console_;
    std::string login_word_;
    std::uint32_t login_timeout_;
    std::uint32_t idle_timeout_;
    char line_[kLineSize] = {};
    std::size_t length_ = 0;
    bool too_long_ = false;
    bool after_return_ = false;
    std::string pending_;
    std::deque<std::string> history_;
    std::size_t cursor_ = 0;
    Clock::time_point deadline_ = Clock::time_point::max();
    std::uint32_t limit_ = 0;
    bool renewed_ = false;
    std::string limit_text_;
};
