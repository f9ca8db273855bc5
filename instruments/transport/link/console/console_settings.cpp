#include "instruments/transport/link/console/console_settings.h"

#include <charconv>

#include "instruments/transport/framework/registry.h"
#include "instruments/transport/framework/trace.h"
#include "instruments/transport/link/qo_pirrow_connection.h"

ConsoleSettings ReadConsoleSettings() {
    ConsoleSettings settings;
    CRegistry key(HKEY_LOCAL_MACHINE);
    if (!key.Open(HKEY_LOCAL_MACHINE, QoPirrowConnection::kSettingsKey)) return settings;
    key.ReadString("ConsoleLoginWord", settings.login_word);
    key.ReadString("ConsoleAddress", settings.address);
    std::string port;
    if (key.ReadString("ConsolePort", port)) {
        std::uint16_t value = 0;
        const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), value);
        if (error == std::errc() && end == port.data() + port.size() && !port.empty())
            settings.port = value;
        else
            TraceWarning("Console: ConsolePort \"%s\" is no port, %u is used", port.c_str(), settings.port);
    }
    return settings;
}
