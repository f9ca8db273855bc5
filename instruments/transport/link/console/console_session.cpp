/*
 * Turns the byte stream of one client socket into edited lines and uses them first for the login,
 * then as commands for the console. LimitReads sets a deadline, ReadLine waits under it and
 * receives, and ProcessInput edits line_ until a carriage return ends it. Bytes past that return
 * stay in pending_ for the next ReadLine. Run does not check that a login took place, so the
 * caller has Login succeed first. A closed socket, a socket error or a passed deadline leaves
 * ReadLine as an exception, through Login or Run.
 */
#include "instruments/transport/link/console/console_session.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "instruments/transport/link/console/console_host.h"
#include "instruments/transport/link/console/console_server_task.h"
#include "instruments/transport/link/console/console_settings.h"

namespace {

constexpr char kBackspace = 0x08;
constexpr char kEscape = 0x1B;
constexpr char kReturn = 0x0D;
constexpr char kLineFeed = 0x0A;

// "60 s", or "250 ms" for what is not whole seconds.
std::string Duration(std::uint32_t milliseconds) {
    return milliseconds % 1000 == 0 ? std::to_string(milliseconds / 1000) + " s"
                                    : std::to_string(milliseconds) + " ms";
}

// Compares in a time that does not depend on where the texts differ.
bool SameWord(const std::string& typed, const std::string& word) {
    // The loop pads the shorter text with zeros, so a text that differs only by trailing zero
    // bytes shows up here alone.
    unsigned difference = typed.size() != word.size() ? 1u : 0u;
    for (std::size_t i = 0; i < std::max(typed.size(), word.size()); ++i) {
        const unsigned char a = i < typed.size() ? static_cast<unsigned char>(typed[i]) : 0;
        const unsigned char b = i < word.size() ? static_cast<unsigned char>(word[i]) : 0;
        difference |= a ^ b;
    }
    // An empty login word matches nothing, not even an empty line.
    return difference == 0 && !word.empty();
}

}  // namespace

// The settings are read once per session, so a changed value counts from the next client on. The
// socket is only borrowed: the destructor detaches the console from it but does not close it.
ConsoleSession::ConsoleSession(int socket, ConsoleHost& console) : socket_(socket), console_(console) {
    const ConsoleSettings settings = ReadConsoleSettings();
    login_word_ = settings.login_word;
    login_timeout_ = settings.login_timeout;
    idle_timeout_ = settings.idle_timeout;
    console_.SetClientSocket(socket_);
}

ConsoleSession::~ConsoleSession() {
    console_.SetClientSocket(-1);
    history_.clear();
}

bool ConsoleSession::Login(const std::function<bool()>& before_attempt) {
    for (int attempt = 0; attempt < kLoginAttempts; ++attempt) {
        if (before_attempt && !before_attempt()) return false;
        // Each attempt has its own time-out, counted from its prompt.
        LimitReads(login_timeout_, false, "No login within ");
        console_.Write("Login:", 0, 1);
        // The login is the login word too: shown and remembered as little as the password.
        ReadLine(false);
        // The result is kept until the password has been read too, so the client is not told which
        // of the two was wrong. It must be taken now, as the next ReadLine overwrites line_.
        const bool login_ok = SameWord(line_, login_word_);
        console_.Write("Password:", 0, 1);
        ReadLine(false);
        const bool password_ok = SameWord(line_, login_word_);
        std::memset(line_, 0, sizeof line_);
        if (login_ok && password_ok) return true;
    }
    console_.Write("*** Login failed ***", 1, 1);
    return false;
}

void ConsoleSession::Run() {
    console_.Write(" ---------------------------------", 1, 0);
    console_.Write("  Welcome to Instrument console", 1, 0);
    console_.Write(" ---------------------------------", 1, 0);
    console_.Execute("");
    LimitReads(idle_timeout_, true, "Idle for ");
    while (true) {
        ReadLine(true);
        // Backspace does not clear too_long_, so a line that once overflowed and was erased back
        // to "quit" still goes to the console as too long.
        if (!too_long_ && std::strcmp(line_, "quit") == 0) return;
        console_.Execute(line_, too_long_);
    }
}

void ConsoleSession::ReadLine(bool echo) {
    length_ = 0;
    line_[0] = '\0';
    too_long_ = false;
    cursor_ = 0;
    char received[kLineSize];
    bool complete = false;
    if (!pending_.empty()) {
        // Moved into a local because ProcessInput may assign pending_ again while it reads these
        // bytes. After "help\rquit\r" in one receive, the second ReadLine finds "quit\r" here and
        // completes without touching the socket.
        const std::string rest = std::move(pending_);
        pending_.clear();
        complete = ProcessInput(rest.data(), rest.size(), echo);
    }
    while (!complete) {
        WaitForInput();
        const ssize_t count = ::recv(socket_, received, sizeof received, 0);
        if (count == 0) throw ConsoleServerTask::SocketClosedException();
        if (count < 0) {
            if (errno == EINTR) continue;
            throw ConsoleServerTask::SocketErrorException(errno);
        }
        // Any received byte renews the idle limit, not just a finished line; the login limit is
        // not renewed and covers login and password together.
        if (renewed_) deadline_ = Clock::now() + std::chrono::milliseconds(limit_);
        complete = ProcessInput(received, static_cast<std::size_t>(count), echo);
    }
    // What is read without echo (login, password) never reaches the history, where the cursor keys show it.
    if (echo && length_ > 0) {
        history_.emplace_back(line_, length_);
        if (history_.size() > kHistorySize) history_.pop_front();
    }
}

bool ConsoleSession::ProcessInput(const char* data, std::size_t size, bool echo) {
    std::string echoed;
    bool complete = false;
    for (std::size_t i = 0; i < size && !complete; ++i) {
        const char byte = data[i];
        // A line feed that ends a line with the carriage return is no character of the next.
        const bool line_feed_after_return = byte == kLineFeed && after_return_;
        // Kept in a member, so the pair is recognised even when its two bytes come in separate
        // receives. In "\r\n\n" only the first line feed is dropped.
        after_return_ = byte == kReturn;
        if (line_feed_after_return) continue;
        // The size check comes first, as it keeps the reads of the next two bytes inside the
        // buffer.
        const bool cursor_key = byte == kEscape && size - i >= 3 && data[i + 1] == '[' &&
                                (data[i + 2] == 'A' || data[i + 2] == 'B');
        if (cursor_key) {
            // With no history there is nothing to recall: the key is dropped,
            // never taken into the line. What follows it is typed as usual.
            if (!history_.empty()) {
                // Recall erases length_ characters on the client's screen, so those still held in
                // echoed must be shown before it.
                if (echo) Send(echoed);
                echoed.clear();
                Recall(data[i + 2] == 'B', echo);
            }
            i += 2;
            continue;
        }
        if (byte == kBackspace) {
            // What was typed before shows first, so that the erase lands on it.
            if (echo) Send(echoed);
            echoed.clear();
            if (length_ > 0) line_[--length_] = '\0';
            Send("\x08 \x08", 3);
        } else if (byte == kReturn) {
            complete = true;
            pending_.assign(data + i + 1, size - i - 1);
        } else {
            // A byte refused by a full line is not echoed either, so the screen keeps matching
            // line_.
            if (Append(byte)) echoed += byte;
        }
    }
    if (echo) Send(echoed);
    if (complete) Send(console_.GetLineEnd(), std::strlen(console_.GetLineEnd()));
    return complete;
}

bool ConsoleSession::Append(char byte) {
    // One place stays free for the terminating zero: with kLineSize 300, the 299th character is
    // stored and the 300th refused.
    if (length_ + 1 >= kLineSize) {
        too_long_ = true;
        return false;
    }
    line_[length_++] = byte;
    line_[length_] = '\0';
    return true;
}

void ConsoleSession::Recall(bool older, bool echo) {
    // Steps back, blanks and steps back again: three typed characters take nine bytes and leave
    // the client's cursor where the line began.
    Send(std::string(length_, kBackspace) + std::string(length_, ' ') + std::string(length_, kBackspace));
    // The cursor stays put at the oldest and at the newest line.
    if (older && cursor_ > 0) --cursor_;
    // The history must not be empty here, or size() - 1 would wrap. With three lines kept and
    // cursor_ at 0, repeated calls with older false show entries 0, 1, 2 and then 2 again.
    const std::string& recalled = history_[std::min(cursor_, history_.size() - 1)];
    if (!older && cursor_ + 1 < history_.size()) ++cursor_;
    length_ = std::min(recalled.size(), kLineSize - 1);
    std::memcpy(line_, recalled.data(), length_);
    line_[length_] = '\0';
    too_long_ = false;
    if (echo) Send(line_, length_);
}

void ConsoleSession::Send(const char* data, std::size_t size) const {
    if (size > 0) SendAll(socket_, data, size);
}

// The closing message is built along with the deadline: 600000 ms with "Idle for " gives "*** Idle
// for 600 s: session closed ***".
void ConsoleSession::LimitReads(std::uint32_t milliseconds, bool renewed, const char* why) {
    limit_ = milliseconds;
    renewed_ = renewed;
    deadline_ = Clock::now() + std::chrono::milliseconds(milliseconds);
    limit_text_ = std::string("*** ") + why + Duration(milliseconds) + ": session closed ***";
}

void ConsoleSession::WaitForInput() {
    // Until LimitReads has been called there is no deadline, and the receive itself blocks.
    if (deadline_ == Clock::time_point::max()) return;
    while (true) {
        // Rounded up, so that a remaining fraction of a millisecond still polls for 1 ms instead
        // of spinning with 0.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline_ - Clock::now()).count();
        pollfd ready{socket_, POLLIN, 0};
        // The cap keeps the cast to int in range; a longer wait goes round the loop in slices of
        // 60 s. A limit of 0 skips the poll and times out at once, so it does not turn the
        // time-out off.
        const int result = left > 0 ? ::poll(&ready, 1, static_cast<int>(std::min<long long>(left, 60000))) : 0;
        if (result > 0 || (result < 0 && errno != EINTR)) return;  // the receive tells what came
        if (result == 0 && Clock::now() >= deadline_) {
            console_.Write(console_.GetLineEnd(), 0, 0);
            console_.Write(limit_text_.c_str(), 1, 1);
            throw TimeoutException();
        }
    }
}
