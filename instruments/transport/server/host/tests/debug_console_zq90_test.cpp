/*
 * Drives the console through a real client connection, from login to one database command, and
 * checks that stopping the server closes the connection.
 */
#include "instruments/transport/server/host/debug_console_zq90.h"

#include <gtest/gtest.h>

#include "instruments/transport/database/db_manager.h"
#include "instruments/transport/database/db_platform_specific.h"
#include "instruments/transport/link/console/tests/console_fixture.h"

namespace {

TEST(DebugConsoleZq90, ServesTheDbMenuUntilStopped) {
    console_testing::ConsoleRoot root;
    DbPlatformSpecific platform;
    DbManager manager(&platform);
    // Declared after the manager, so it is destroyed first and its menu never outlives the
    // manager.
    DebugConsoleZq90 console;
    console.AddDbMenu("db", "db            - DbManager commands", &manager);
    console.StartServer();
    ASSERT_NE(console.GetServer(), nullptr);
    // Waiting for the server to listen keeps the client from connecting too early.
    console_testing::Client client(console.GetServer()->WaitListening(5000));
    ASSERT_TRUE(client.IsConnected());
    client.ReadUntil("Login:");
    client.Send("quiltor\r");
    client.ReadUntil("Password:");
    client.Send("quiltor\r");
    client.ReadUntil("> ");
    client.Send("db obs x\r");
    // The expected text includes the echoed command and the next prompt.
    EXPECT_EQ(client.ReadUntil("> "), "db obs x\r\nWrong number of parameters\r\nPirrow> ");
    console.StopServer();
    EXPECT_TRUE(client.WaitClosed());
    console.RemoveDbMenu();
    manager.Stop();
}

}  // namespace
