#include "instruments/transport/link/console/console_server_task.h"

#include <gtest/gtest.h>

#include <string>

#include "instruments/transport/link/console/console_host.h"
#include "instruments/transport/link/console/tests/console_fixture.h"

namespace {

using console_testing::Client;
using console_testing::ConsoleRoot;

const char kPrompt[] = "Pirrow> ";

class ConsoleServer : public ::testing::Test {
protected:
    // Short login delays, so that a refused client is not waited for long.
    void Start() {
        server = std::make_unique<ConsoleServerTask>(console, 20, 80);
        port = server->WaitListening(5000);
        ASSERT_NE(port, 0);
    }
    void LogIn(Client& client, const std::string& word = "quiltor") {
        ASSERT_TRUE(client.IsConnected());
        EXPECT_EQ(client.ReadUntil("Login:"), "Login:");
        client.Send(word + "\r");
        EXPECT_EQ(client.ReadUntil("Password:"), word + "\r\nPassword:");
        client.Send(word + "\r");
    }

    ConsoleRoot root;
    ConsoleHost console;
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
    EXPECT_EQ(client.ReadUntil("Password:"), "quiltor\r\nPassword:");
    client.Send("qu\bx\r");
    EXPECT_EQ(client.ReadUntil("Login:"), "\x08 \x08\r\nLogin:")
        << "the password is not echoed, its backspace erases";
    for (int attempt = 2; attempt <= 3; ++attempt) {
        client.Send("s3cret\r");
        client.ReadUntil("Password:");
        client.Send("s3cre\r");
        if (attempt < 3) client.ReadUntil("Login:");
    }
    EXPECT_EQ(client.ReadUntil("***\r\n"), "\r\n*** Login failed ***\r\n");
    EXPECT_TRUE(client.WaitClosed());

    for (int refused = 0; refused < 2; ++refused) {
        Client again(port);
        LogIn(again, "s3cret");
        EXPECT_NE(again.ReadUntil(kPrompt).find("Welcome"), std::string::npos) << "three new attempts";
        again.Send("quit\r");
        EXPECT_TRUE(again.WaitClosed());
    }
}

TEST_F(ConsoleServer, StopWakesASilentClientAndTheAccept) {
    Start();
    {
        Client silent(port);
        ASSERT_TRUE(silent.IsConnected());
        EXPECT_EQ(silent.ReadUntil("Login:"), "Login:");
        server->Stop();
        EXPECT_TRUE(silent.WaitClosed());
    }
    EXPECT_FALSE(server->IsRunning());
    Start();
    server.reset();  // nobody connected: the accept is woken
    Client late(port);
    EXPECT_FALSE(late.IsConnected());
}

TEST_F(ConsoleServer, APortInUseOrABadAddressEndsTheServerQuietly) {
    Start();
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
        leaving.Send("ve");
    }
    Client next(port);
    LogIn(next);
    EXPECT_NE(next.ReadUntil(kPrompt).find("Welcome"), std::string::npos);
}

}  // namespace
