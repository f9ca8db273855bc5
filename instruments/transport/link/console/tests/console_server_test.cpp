/*
 * Runs a real console server task and talks to it through socket clients, covering login,
 * commands, time-outs, waiting clients and the delays after failed logins. A test first changes
 * the settings it needs through root, then calls Start, which creates the server and stores the
 * port that the clients connect to. The helpers split a login in two: LogIn reads up to the
 * "Login:" prompt and Answer sends the name and password, so a test that has already read the
 * prompt calls Answer alone. Neither reads what follows the password, which is left for the test
 * to check.
 */
#include "instruments/transport/link/console/console_server_task.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "instruments/transport/link/console/console_host.h"
#include "instruments/transport/link/console/tests/console_fixture.h"

namespace {

using console_testing::Client;
using console_testing::ConsoleRoot;

const char kPrompt[] = "Pirrow> ";

class ConsoleServer : public ::testing::Test {
protected:
    // Short login delays, so that a refused client is not waited for long.
    void Start(DWORD first_delay = 20, DWORD longest_delay = 80) {
        Start({.first_delay = first_delay, .longest_delay = longest_delay});
    }
    void Start(const ConsoleLoginLimits& limits) {
        // A second Start constructs the new task before the assignment destroys the old one, so a
        // test that starts twice stops the first server beforehand.
        server = std::make_unique<ConsoleServerTask>(console, limits);
        port = server->WaitListening(5000);
        // A port of 0 means that the server ended without listening. The assertion leaves just
        // this helper, not the test that called it.
        ASSERT_NE(port, 0);
    }
    // A client from `from` that gets its three attempts wrong in one write;
    // the session before it may still be ending.
    void FailThrice(const char* from) {
        Client client(port, from);
        ASSERT_TRUE(client.ReadUntil("Login:").ends_with("Login:")) << from;
        // An attempt takes two lines, a name and a password, so these six lines are three
        // attempts.
        client.Send("wrong\rwrong\rwrong\rwrong\rwrong\rwrong\r");
        EXPECT_NE(client.ReadUntil("***\r\n").find("*** Login failed ***"), std::string::npos) << from;
        EXPECT_TRUE(client.WaitClosed());
    }
    // What a client from `from` is told before it is closed.
    std::string Refusal(const char* from) {
        Client client(port, from);
        // The refusal ends in "***" and a line end, so the text returned is the whole message and
        // can be compared exactly.
        const std::string said = client.ReadUntil("***\r\n");
        EXPECT_TRUE(client.WaitClosed()) << from;
        return said;
    }
    // Neither field is echoed; a waiting client's "busy" line may come first.
    void LogIn(Client& client, const std::string& word = "quiltor") {
        ASSERT_TRUE(client.IsConnected());
        EXPECT_TRUE(client.ReadUntil("Login:").ends_with("Login:"));
        Answer(client, word);
    }
    // The answers to a "Login:" already read.
    void Answer(Client& client, const std::string& word = "quiltor") {
        client.Send(word + "\r");
        // The exact match covers the missing echo too: a single character of the name sent back
        // before the line end would fail it.
        EXPECT_EQ(client.ReadUntil("Password:"), "\r\nPassword:");
        client.Send(word + "\r");
    }
    // A client from `from` once its address may try again, within 10 s.
    std::unique_ptr<Client> LetIn(const char* from = "127.0.0.1") {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline) {
            auto client = std::make_unique<Client>(port, from);
            // A refused client gets no "Login:", so the ending of the text tells the two outcomes
            // apart. A "busy" line before the prompt does no harm.
            const std::string said = client->ReadUntil("Login:");
            if (said.ends_with("Login:")) return client;
            EXPECT_NE(said.find("try again in"), std::string::npos) << said;
            client->WaitClosed();  // the refusal is the wait's event
        }
        ADD_FAILURE() << "not let in";
        // The test has failed by now, but callers dereference the result without a check, so they
        // still get a client.
        return std::make_unique<Client>(port, from);
    }
    // Reads the file anew at each call, so entries written since the last call are seen. A file
    // that does not exist gives an empty string.
    std::string EventLog() const {
        std::ifstream in(root.Path() / "logs" / "eventlog.txt");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    ConsoleRoot root;
    ConsoleHost console;
    // Declared after root and console, so it is destroyed before them; the task was given the
    // console by reference.
    std::unique_ptr<ConsoleServerTask> server;
    std::uint16_t port = 0;
};

TEST_F(ConsoleServer, LoginThenCommandsUntilQuit) {
    Start();
    Client client(port);
    LogIn(client);
    EXPECT_EQ(client.ReadUntil(kPrompt),
              "\r\n ---------------------------------\r\n  Welcome to Instrument console\r\n"
              " ---------------------------------\r\nPirrow> ");
    client.Send("ver\r");
    EXPECT_EQ(client.ReadUntil(kPrompt), "ver\r\nQUOR Console ver.1\r\nPirrow> ");
    // The leading blank keeps this from being taken as quit: the line goes on to the menus, where
    // no command matches, and the session stays open.
    client.Send(" quit\r");
    EXPECT_EQ(client.ReadUntil(kPrompt), " quit\r\nCommand not found\r\nPirrow> ");
    client.Send("help\r");
    EXPECT_EQ(client.ReadUntil(kPrompt),
              "help\r\nAll commands are case INSENSITIVE\r\n---------------------------------\r\n"
              "h              - display commands list\r\nhelp           - display commands list\r\nPirrow> ");
    client.Send("quit\r");
    EXPECT_TRUE(client.WaitClosed());

    Client next(port);
    LogIn(next);
    EXPECT_NE(next.ReadUntil(kPrompt).find("Welcome"), std::string::npos) << "the next client is served";
}

TEST_F(ConsoleServer, ThreeRefusedLoginsEndTheConnectionAndTheNextClientStartsAfresh) {
    root.Set("ConsoleLoginWord", "s3cret");
    Start();
    Client client(port);
    ASSERT_TRUE(client.IsConnected());
    EXPECT_EQ(client.ReadUntil("Login:"), "Login:");
    client.Send("quiltor\r");
    EXPECT_EQ(client.ReadUntil("Password:"), "\r\nPassword:");
    // The backspace turns this into "qux", a wrong password. What comes back is one erase sequence
    // and none of the letters.
    client.Send("qu\bx\r");
    EXPECT_EQ(client.ReadUntil("Login:"), "\x08 \x08\r\nLogin:")
        << "the password is not echoed, its backspace erases";
    // The first attempt was made above, so the loop makes the second and the third. The password
    // lacks its last letter, which shows that a matching beginning is not enough, and after the
    // third failure no new prompt is read because the session ends.
    for (int attempt = 2; attempt <= 3; ++attempt) {
        client.Send("s3cret\r");
        client.ReadUntil("Password:");
        client.Send("s3cre\r");
        if (attempt < 3) client.ReadUntil("Login:");
    }
    EXPECT_EQ(client.ReadUntil("***\r\n"), "\r\n*** Login failed ***\r\n");
    EXPECT_TRUE(client.WaitClosed());

    for (int refused = 0; refused < 2; ++refused) {
        // The failures above may have earned this address a delay, so the client is retried until
        // it gets a prompt.
        auto again = LetIn();
        Answer(*again, "s3cret");
        EXPECT_NE(again->ReadUntil(kPrompt).find("Welcome"), std::string::npos) << "three new attempts";
        again->Send("quit\r");
        EXPECT_TRUE(again->WaitClosed());
    }
}

TEST_F(ConsoleServer, StopWakesASilentClientAndTheAccept) {
    Start();
    {
        Client silent(port);
        ASSERT_TRUE(silent.IsConnected());
        EXPECT_EQ(silent.ReadUntil("Login:"), "Login:");
        // The session is waiting for a name at this point. Stop has to end that wait, and the
        // client sees its connection closed.
        server->Stop();
        EXPECT_TRUE(silent.WaitClosed());
    }
    EXPECT_FALSE(server->IsRunning());
    Start();
    server.reset();  // nobody connected: the accept is woken
    // With the server destroyed nothing listens on the port any more, so the connection itself
    // fails.
    Client late(port);
    EXPECT_FALSE(late.IsConnected());
}

TEST_F(ConsoleServer, APortInUseOrABadAddressEndsTheServerQuietly) {
    Start();
    // The first server runs until the test ends and keeps its port, so a second one told to use
    // the same port cannot listen and reports 0.
    root.Set("ConsolePort", std::to_string(port));
    ConsoleHost other_console;
    ConsoleServerTask taken(other_console);
    EXPECT_EQ(taken.WaitListening(5000), 0);
    root.Set("ConsoleAddress", "localhost:1");
    ConsoleServerTask unknown(other_console);
    EXPECT_EQ(unknown.WaitListening(5000), 0);
}

TEST_F(ConsoleServer, AClientThatLeavesMidLineIsDroppedAndTheServerGoesOn) {
    Start();
    {
        Client leaving(port);
        LogIn(leaving);
        leaving.ReadUntil(kPrompt);
        // No carriage return follows, so the session is still waiting for the rest of the line
        // when the client's socket closes at the end of the block.
        leaving.Send("ve");
    }
    Client next(port);
    LogIn(next);
    EXPECT_NE(next.ReadUntil(kPrompt).find("Welcome"), std::string::npos);
}

TEST_F(ConsoleServer, EveryAttemptCountsHangUpsTooAndTheWaitIsTheAddresss) {
    // Longer delays here: the refusal must come before the wait is over.
    Start(2000, 4000);
    {
        Client first(port);
        EXPECT_EQ(first.ReadUntil("Login:"), "Login:");
        first.Send("wrong\rwrong\r");
        EXPECT_EQ(first.ReadUntil("Login:"), "\r\nPassword:\r\nLogin:");
    }  // hung up in its second attempt
    {
        Client second(port);
        EXPECT_TRUE(second.ReadUntil("Login:").ends_with("Login:")) << "one session's attempts are not waited for";
    }  // and in its first: the third attempt of the address
    // The first client used two attempts, one answered wrongly and one hung up on, and the second
    // client used one. That makes three for the address, so the first delay of 2000 ms applies and
    // is told as 2 s.
    Client refused(port);
    EXPECT_NE(refused.ReadUntil("***\r\n").find("*** Too many failed logins from this address: try again in 2 s"),
              std::string::npos);
    EXPECT_TRUE(refused.WaitClosed());

    Client other(port, "127.0.0.2");
    LogIn(other);
    EXPECT_NE(other.ReadUntil(kPrompt).find("Welcome"), std::string::npos) << "another address does not wait";
    other.Send("quit\r");
    EXPECT_TRUE(other.WaitClosed());

    auto later = LetIn();
    Answer(*later);
    EXPECT_NE(later->ReadUntil(kPrompt).find("Welcome"), std::string::npos);
    later->Send("quit\r");
    EXPECT_TRUE(later->WaitClosed());
    // Connects directly rather than through LetIn: the prompt must come without a refusal first.
    Client forgiven(port);
    EXPECT_TRUE(forgiven.ReadUntil("Login:").ends_with("Login:")) << "a login clears the address's count";
}

// A local user who binds a new loopback address for each session gets the
// burst across all addresses, then one attempt an interval.
TEST_F(ConsoleServer, RotatingTheSourceAddressGuessesNoFaster) {
    // The delays per address are at most 80 ms, so a wait of 2 s can come just from the interval
    // of 2000 ms across all addresses. Three addresses with three failures each make nine, which
    // uses up the burst.
    Start({.first_delay = 20, .longest_delay = 80, .any_address_interval = 2000});
    for (const char* from : {"127.0.0.11", "127.0.0.12", "127.0.0.13"}) FailThrice(from);
    EXPECT_EQ(Refusal("127.0.0.14"), "*** Too many failed logins: try again in 2 s ***\r\n")
        << "a fresh address waits too";
    auto later = LetIn("127.0.0.14");
    Answer(*later);
    EXPECT_NE(later->ReadUntil(kPrompt).find("Welcome"), std::string::npos);
}

// Past the addresses remembered, a newcomer neither pushes an address's
// count out nor starts afresh: it shares one count with the others past the
// bound.
TEST_F(ConsoleServer, AnAddressIsNotForgottenForANewcomer) {
    // Two addresses are remembered, so .21 and .22 take the places and .23 falls under the shared
    // count. The interval of 0 keeps the limit across all addresses out of the result. Then .21 is
    // still refused by its own count, and .24, which has not tried before, by the shared one,
    // whose message lacks "from this address".
    Start({.first_delay = 5000, .longest_delay = 5000, .any_address_interval = 0, .remembered_addresses = 2});
    for (const char* from : {"127.0.0.21", "127.0.0.22", "127.0.0.23"}) FailThrice(from);
    EXPECT_EQ(Refusal("127.0.0.21"), "*** Too many failed logins from this address: try again in 5 s ***\r\n");
    EXPECT_EQ(Refusal("127.0.0.24"), "*** Too many failed logins: try again in 5 s ***\r\n");
}

TEST_F(ConsoleServer, TheLoginWordIsNeitherEchoedNorRemembered) {
    root.Set("ConsoleLoginWord", "s3cret");
    Start();
    Client client(port);
    LogIn(client, "s3cret");
    client.ReadUntil(kPrompt);
    client.Send("ver\r");
    client.ReadUntil(kPrompt);
    std::string shown;
    // The history holds one command, so each press of cursor up has to show "ver" again. Had the
    // name or password been kept, going through the lines would have brought it into shown.
    for (int up = 0; up < 3; ++up) {
        client.Send("\x1b[A");
        shown += client.ReadUntil("ver");
    }
    client.Send("\r");
    shown += client.ReadUntil(kPrompt);
    EXPECT_NE(shown.find("QUOR Console ver.1"), std::string::npos) << "the oldest line is the command";
    client.Send("quit\r");
    shown += client.ReadUntil("\r\n");
    EXPECT_TRUE(client.WaitClosed());
    EXPECT_EQ(shown.find("s3cret"), std::string::npos) << shown;
}

TEST_F(ConsoleServer, LinesSentInOneGoAreEachTaken) {
    Start();
    Client client(port);
    ASSERT_TRUE(client.IsConnected());
    // Everything is sent before the first prompt is read, so what is received beyond one line has
    // to be held for the next. The line feed after each carriage return must be dropped, or the
    // password would begin with it and be refused.
    client.Send("quiltor\r\nquiltor\r\nver\r\nquit\r\n");
    const std::string said = client.ReadUntil("ver.1\r\n");
    EXPECT_NE(said.find("Welcome"), std::string::npos) << said;
    EXPECT_NE(said.find("\r\nQUOR Console ver.1\r\n"), std::string::npos) << "no line feed begins a line";
    EXPECT_TRUE(client.WaitClosed()) << "quit was taken too";
}

TEST_F(ConsoleServer, ANonLoopbackAddressNeedsALoginWordOfItsOwn) {
    // This address means every interface of the machine. With the default word the server refuses
    // to listen and logs an error; with a word of its own it starts and logs a warning.
    root.Set("ConsoleAddress", "0.0.0.0");
    ConsoleServerTask refused(console);
    EXPECT_EQ(refused.WaitListening(5000), 0) << "the default word is published";
    EXPECT_NE(EventLog().find("ERROR\tPirrow Console\t"), std::string::npos) << EventLog();
    EXPECT_NE(EventLog().find("with the default login word"), std::string::npos);

    root.Set("ConsoleLoginWord", "s3cret");
    Start();
    EXPECT_NE(EventLog().find("WARNING\tPirrow Console\t"), std::string::npos) << EventLog();
    Client client(port);
    LogIn(client, "s3cret");
    EXPECT_NE(client.ReadUntil(kPrompt).find("Welcome"), std::string::npos);
}

TEST_F(ConsoleServer, ASilentClientIsToldAndClosedAfterItsTimeOut) {
    root.Set("ConsoleLoginTimeout", "200");
    root.Set("ConsoleIdleTimeout", "300");
    Start();
    {
        Client silent(port);
        // The prompt is part of the expected text: nothing was typed, so the notice follows it
        // directly.
        EXPECT_EQ(silent.ReadUntil("***\r\n"), "Login:\r\n*** No login within 200 ms: session closed ***\r\n");
        EXPECT_TRUE(silent.WaitClosed());
    }
    Client idle(port);
    LogIn(idle);
    idle.ReadUntil(kPrompt);
    idle.Send("ve");  // typing renews the idle time
    // The two letters are echoed first, then the notice begins on a new line. The unfinished
    // command is not run.
    EXPECT_EQ(idle.ReadUntil("***\r\n"), "ve\r\n*** Idle for 300 ms: session closed ***\r\n");
    EXPECT_TRUE(idle.WaitClosed());
    Client next(port);
    LogIn(next);
    EXPECT_NE(next.ReadUntil(kPrompt).find("Welcome"), std::string::npos);
}

TEST_F(ConsoleServer, ClientsWhileASessionIsOpenAreToldItIsBusyAndWaitTheirTurn) {
    Start();
    Client first(port);
    LogIn(first);
    first.ReadUntil(kPrompt);
    std::vector<std::unique_ptr<Client>> others;
    // Two clients more than may wait, so the last two are told and closed. The clients connect one
    // after the other, and that order decides who is served next. The steps below need
    // kWaitingClients to be at least 3, since others[2] must be among those waiting.
    for (std::size_t i = 0; i < ConsoleServerTask::kWaitingClients + 2; ++i)
        others.push_back(std::make_unique<Client>(port));
    for (std::size_t i = 0; i < others.size(); ++i) {
        SCOPED_TRACE(i);
        const bool waits = i < ConsoleServerTask::kWaitingClients;
        EXPECT_EQ(others[i]->ReadUntil("***\r\n"),
                  waits ? "*** Console busy: another session is open; waiting for it to end ***\r\n"
                        : "*** Console busy: another session is open ***\r\n");
        if (!waits) {
            EXPECT_TRUE(others[i]->WaitClosed());
        }
    }
    others[1].reset();  // leaves while it waits: skipped
    first.Send("quit\r");
    EXPECT_TRUE(first.WaitClosed());
    // The "Login:" prompt reaches a waiting client when its turn comes, after the busy line
    // already read above.
    LogIn(*others[0]);
    EXPECT_NE(others[0]->ReadUntil(kPrompt).find("Welcome"), std::string::npos) << "the first waiting is next";
    others[0]->Send("quit\r");
    LogIn(*others[2]);
    EXPECT_NE(others[2]->ReadUntil(kPrompt).find("Welcome"), std::string::npos);
}

}  // namespace
