#pragma once
// The console's settings under the module's product key: the login word
// ("ConsoleLoginWord"), the address ("ConsoleAddress") and the port
// ("ConsolePort"; 0 takes any free port) it listens on.
#include <cstdint>
#include <string>

struct ConsoleSettings {
    std::string login_word = "quiltor";
    std::string address = "127.0.0.1";
    std::uint16_t port = 1024;
};

// A missing or unreadable value keeps its default.
ConsoleSettings ReadConsoleSettings();
