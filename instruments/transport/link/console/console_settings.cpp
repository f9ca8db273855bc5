/*
 * Builds the console's settings from the machine registry, starting from the defaults in
 * ConsoleSettings and replacing them value by value. Numbers are stored as text and pass through
 * ReadNumber, which changes a setting only after the whole text has parsed.
 */
#include "instruments/transport/link/console/console_settings.h"

#include <charconv>
#include <string>

#include "instruments/transport/runtime/registry.h"
#include "instruments/transport/runtime/trace.h"
#include "instruments/transport/link/qo_pirrow_connection.h"

namespace {

// A decimal value that fits `value`; otherwise `value` stays as it is, with a warning.
template <typename Number>
void ReadNumber(CRegistry& key, const char* name, Number& value) {
    std::string text;
    if (!key.ReadString(name, text)) return;
    Number read = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), read);
    // The parse must reach the end of the text and fit the type: for the 16-bit port "8080" is
    // taken, while "8080x" and "70000" leave the default.
    if (error == std::errc() && end == text.data() + text.size() && !text.empty())
        value = read;
    else
        TraceWarning("Console: %s \"%s\" is no number in range, %s is used", name, text.c_str(),
                     std::to_string(value).c_str());
}

}  // namespace

ConsoleSettings ReadConsoleSettings() {
    ConsoleSettings settings;
    CRegistry key(HKEY_LOCAL_MACHINE);
    // Without the key every setting keeps its default, and no warning is traced here.
    if (!key.Open(HKEY_LOCAL_MACHINE, QoPirrowConnection::kSettingsKey)) return settings;
    key.ReadString("ConsoleLoginWord", settings.login_word);
    key.ReadString("ConsoleAddress", settings.address);
    ReadNumber(key, "ConsolePort", settings.port);
    ReadNumber(key, "ConsoleLoginTimeout", settings.login_timeout);
    ReadNumber(key, "ConsoleIdleTimeout", settings.idle_timeout);
    return settings;
}
