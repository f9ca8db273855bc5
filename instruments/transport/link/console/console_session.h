#pragma once
// One client of the console: its login, its command lines with echo and
// backspace, and a history of its last lines recalled with the cursor keys.
#include <cstddef>
#include <deque>
#include <string>

class ConsoleHost;

class ConsoleSession {
public:
    static constexpr std::size_t kLineSize = 300;  // the line and its terminating zero
    static constexpr std::size_t kHistorySize = 50;
    static constexpr int kLoginAttempts = 3;

    // The console writes to `socket` while the session lives.
    ConsoleSession(int socket, ConsoleHost& console);
    ConsoleSession(const ConsoleSession&) = delete;
    ConsoleSession& operator=(const ConsoleSession&) = delete;
    ~ConsoleSession();

    // True when a login and its password both equal the login word.
    bool Login();
    // The welcome, then command lines until one is exactly "quit".
    void Run();

    // Reads one line; the socket exceptions of ConsoleServerTask end it.
    void ReadLine(bool echo);
    // Takes received bytes into the line; true once the line is complete.
    bool ProcessInput(const char* data, std::size_t size, bool echo);

    const char* GetLine() const { return line_; }
    bool IsLineTooLong() const { return too_long_; }
    const std::deque<std::string>& GetHistory() const { return history_; }

private:
    void Send(const char* data, std::size_t size) const;
    void Send(const std::string& text) const { Send(text.data(), text.size()); }
    void Recall(bool older, bool echo);
    // False once the line is full; the line is then too long.
    bool Append(char byte);

    int socket_;
    ConsoleHost& console_;
    std::string login_word_;
    char line_[kLineSize] = {};
    std::size_t length_ = 0;
    bool too_long_ = false;
    std::deque<std::string> history_;
    std::size_t cursor_ = 0;
};
