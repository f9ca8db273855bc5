/*
 * Checks how a console session turns received bytes into lines, echo and history, using one end of
 * a socket pair while the test holds the other. Input takes two ways: Feed passes bytes straight
 * to ProcessInput as if they came in one receive, and Line sends them through the socket for
 * ReadLine to collect. Both work on the same current line, so a test can mix them. Sent empties
 * the test's end, so each comparison covers just the output since the last one.
 */
#include "instruments/transport/link/console/console_session.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <random>
#include <string>
#include <thread>

#include "instruments/transport/link/console/console_host.h"
#include "instruments/transport/link/console/console_server_task.h"
#include "instruments/transport/link/console/tests/console_fixture.h"

namespace {

// A session on one end of a socket pair; the test is the other end.
class SessionPair : public ::testing::Test {
protected:
    SessionPair() {
        ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends);
        ::fcntl(ends[1], F_SETFL, O_NONBLOCK);
        // A session that waits for bytes that never come fails the test, not hangs it.
        const timeval bound{5, 0};
        ::setsockopt(ends[0], SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound);
        session = std::make_unique<ConsoleSession>(ends[0], console);
    }
    // The session goes first because it was built on ends[0]. The fixture closes both descriptors
    // itself.
    ~SessionPair() override {
        session.reset();
        ::close(ends[0]);
        ::close(ends[1]);
    }
    // Feeds `bytes` as one receive; gives what the session sent back.
    std::string Feed(const std::string& bytes, bool echo = true, bool* complete = nullptr) {
        const bool done = session->ProcessInput(bytes.data(), bytes.size(), echo);
        if (complete) *complete = done;
        return Sent();
    }
    // The test's end is non-blocking, so the loop stops as soon as nothing is left. The session
    // runs on the same thread, so its echo is already in the socket when this is called.
    std::string Sent() {
        std::string sent;
        char buffer[4096];
        for (ssize_t count; (count = ::recv(ends[1], buffer, sizeof buffer, 0)) > 0;)
            sent.append(buffer, static_cast<std::size_t>(count));
        return sent;
    }
    // One whole line through ReadLine, as a client sends it.
    void Line(const std::string& text, bool echo = true) {
        // The bytes are sent before ReadLine is called because both ends run on one thread; the
        // other way round ReadLine would wait until its receive timed out.
        const std::string bytes = text + "\r";
        ::send(ends[1], bytes.data(), bytes.size(), 0);
        session->ReadLine(echo);
        Sent();
    }

    console_testing::ConsoleRoot root;
    ConsoleHost console;
    int ends[2] = {-1, -1};
    std::unique_ptr<ConsoleSession> session;
};

TEST_F(SessionPair, EchoBackspaceAndEndOfLine) {
    bool complete = false;
    EXPECT_EQ(Feed("\b"), "\x08 \x08") << "backspace on an empty line";
    // The backspace takes the "b" away, leaving "ac", and the "d" fed next makes "acd". The
    // expected literal is split because "c" is a hexadecimal digit and would otherwise be read as
    // part of \x08.
    EXPECT_EQ(Feed("ab\bc", true, &complete), "ab\x08 \x08" "c");
    EXPECT_FALSE(complete);
    EXPECT_EQ(Feed("d\r\nnext\r", true, &complete), "d\r\n");
    EXPECT_TRUE(complete);
    EXPECT_STREQ(session->GetLine(), "acd");
    session->ReadLine(true);
    EXPECT_EQ(Sent(), "next\r\n") << "what followed the line's end is the next line";
    EXPECT_STREQ(session->GetLine(), "next");
    EXPECT_EQ(Feed("x", false), "") << "no echo";
}

TEST_F(SessionPair, HistoryKeepsTheLast50LinesAndRecallStaysAtBothEnds) {
    // One line more than the history holds, so "line1" drops out and "line2" becomes the oldest.
    for (int i = 1; i <= 51; ++i) Line("line" + std::to_string(i));
    Line("", true);
    Line("password", false);
    ASSERT_EQ(session->GetHistory().size(), 50u) << "neither empty lines nor passwords are kept";
    EXPECT_EQ(session->GetHistory().front(), "line2");
    EXPECT_EQ(session->GetHistory().back(), "line51");

    // The line read last ("password") goes on; its cursor starts at the oldest line.
    const auto erase = [](std::size_t n) { return std::string(n, '\b') + std::string(n, ' ') + std::string(n, '\b'); };
    const std::string up = "\x1b[A";
    // The current line is "password" with "xy" added, 8 + 2 = 10 characters, hence erase(10). The
    // first press shows the oldest line, and further presses move towards newer ones.
    EXPECT_EQ(Feed("xy" + up + "tail"), "xy" + erase(10) + "line2tail") << "the shown line is erased, the rest typed";
    EXPECT_STREQ(session->GetLine(), "line2tail");
    EXPECT_EQ(Feed(up), erase(9) + "line3");
    EXPECT_STREQ(session->GetLine(), "line3");
    // Erasing the five characters shown takes 3 x 5 = 15 bytes, so substr(15) leaves the line
    // drawn after them.
    EXPECT_EQ(Feed("\x1b[B").substr(15), "line3") << "down moves the cursor first, onto the line shown";
    EXPECT_EQ(Feed("\x1b[B").substr(15), "line2");
    EXPECT_EQ(Feed("\x1b[B").substr(15), "line2") << "the oldest line stays";
    // More presses than there are lines, to run into the newest end.
    for (int i = 0; i < 60; ++i) Feed(up);
    EXPECT_STREQ(session->GetLine(), "line51") << "the newest line stays";
    EXPECT_EQ(Feed("\x1b[C\x1b"), "\x1b[C\x1b") << "other escapes are characters";
    EXPECT_STREQ(session->GetLine(), "line51\x1b[C\x1b");
}

// A cursor key ends nothing: the carriage return and the lines sent with it
// in one receive are taken as typed. With nothing to recall the key is
// dropped, neither stored nor echoed.
TEST_F(SessionPair, WhatFollowsACursorKeyInTheSameReceiveIsTyped) {
    bool complete = false;
    EXPECT_EQ(Feed("\x1b[Aab\x1b[Bc\r", true, &complete), "abc\r\n") << "no history";
    EXPECT_TRUE(complete);
    EXPECT_STREQ(session->GetLine(), "abc");

    Line("ver");
    // The key recalls "ver", the carriage return ends that line, and the line feed is dropped.
    // "help" stays behind for the second ReadLine.
    const std::string bytes = "\x1b[A\r\nhelp\r\n";
    ::send(ends[1], bytes.data(), bytes.size(), 0);
    session->ReadLine(true);
    EXPECT_STREQ(session->GetLine(), "ver");
    EXPECT_EQ(Sent(), "ver\r\n");
    session->ReadLine(true);
    EXPECT_STREQ(session->GetLine(), "help") << "the line after the recalled one";
    EXPECT_EQ(Sent(), "help\r\n");
    // The recalled line is stored again when it is entered, so "ver" appears twice: repeats are
    // not merged.
    EXPECT_EQ(session->GetHistory(), (std::deque<std::string>{"ver", "ver", "help"}));
}

TEST_F(SessionPair, ALongLineKeeps299CharactersAndIsRefusedWhole) {
    bool complete = false;
    // Of the 350 characters sent, the 250 "a" and the first 49 "b" are kept, which makes 299.
    const std::string echoed = Feed(std::string(250, 'a') + std::string(100, 'b'), true, &complete);
    EXPECT_EQ(echoed.size(), 299u) << "what is not kept is not echoed";
    EXPECT_TRUE(session->IsLineTooLong());
    Feed("\r", true, &complete);
    EXPECT_TRUE(complete);
    EXPECT_EQ(std::string(session->GetLine()).size(), 299u);
    console.SetClientSocket(ends[0]);
    // The kept 299 characters are within the length that Execute accepts, so the flag is what gets
    // the line refused rather than run cut short. Setting the client socket before this lets Sent
    // see the reply.
    console.Execute(session->GetLine(), session->IsLineTooLong());
    EXPECT_EQ(Sent(), "Command too long\r\nPirrow> ");
}

TEST_F(SessionPair, ClosedAndFailedReceivesRaiseTheSocketExceptions) {
    ::shutdown(ends[1], SHUT_WR);
    // The other end has shut down its sending side, so the receive reports the end of the stream
    // rather than an error.
    EXPECT_THROW(session->ReadLine(true), ConsoleServerTask::SocketClosedException);
    // A descriptor of -1 makes the receive fail with EBADF, the code the exception must carry.
    ConsoleSession broken(-1, console);
    try {
        broken.ReadLine(true);
        FAIL() << "a failed receive passed";
    } catch (const ConsoleServerTask::SocketErrorException& error) {
        EXPECT_STREQ(error.what(), " SocketErrorException");
        EXPECT_EQ(error.GetCode(), EBADF);
    }
}

TEST_F(SessionPair, RandomInputKeepsTheLineBounded) {
    std::mt19937 random(36);
    std::uniform_int_distribution<int> byte(0, 255), length(1, 400);
    const std::string alphabet = "\x1b[AB\b\r\0x";
    // The session is not reset between rounds, so unfinished lines and partial escape sequences
    // carry over from one input into the next.
    for (int round = 0; round < 3000; ++round) {
        std::string bytes(static_cast<std::size_t>(length(random)), '\0');
        for (char& c : bytes)
            c = byte(random) < 128 ? alphabet[static_cast<std::size_t>(byte(random)) % alphabet.size()]
                                   : static_cast<char>(byte(random));
        session->ProcessInput(bytes.data(), bytes.size(), round % 2 == 0);
        // Empties the socket each round, as unread echo would pile up in its buffer.
        Sent();
        ASSERT_LT(std::string(session->GetLine()).size(), ConsoleSession::kLineSize);
    }
}

}  // namespace
