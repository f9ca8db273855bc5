#pragma once
// The console's settings under the module's product key: the login word
// ("ConsoleLoginWord"), the address ("ConsoleAddress") and the port
// ("ConsolePort"; 0 takes any free port) it listens on, and how long a
// client may take to log in ("ConsoleLoginTimeout") and may stay silent
// once logged in ("ConsoleIdleTimeout"), both in milliseconds.
#include <cstdint>
#include <string>

struct ConsoleSettings {
    static constexpr char kDefaultLoginWord[] = "quiltor";

    std::string login_word = kDefaultLoginWord;
    std::string address = "127.0.0.1";
    std::uint16_t port = 1024;
    std::uint32_t login_timeout = 60 * 1000;
    std::uint32_t idle_timeout = 10 * 60 * 1000;
};

// A missing or unreadable value keeps its default.
ConsoleSettings ReadConsoleSettings();
