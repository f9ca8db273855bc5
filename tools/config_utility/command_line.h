#pragma once
// The utility's command line: arguments "/KEY:value", of which only
// RUNAPPID (the application identifier handed to the platform's stub) has
// an effect. Nothing on it stops the program.
#include <string_view>

#include "platform/win/wintypes.h"

namespace quor::config_utility {

// The application identifier after reading `command_line`, starting from
// `app_id`: each RUNAPPID whose value is a number that fits 32 bits
// replaces it, rounded half to even; anything else leaves it.
LONG ParseCommandLine(std::string_view command_line, LONG app_id);

}  // namespace quor::config_utility
