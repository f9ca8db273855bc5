#pragma once
// The serial-port availability probe: whether port n can be opened now.
#include <string>

#include "tools/config_utility/common_log.h"

namespace quor::config_utility {

// The serial control's numbers: a port another program holds, any other failure.
inline constexpr LONG kPortInUse = 8005;
inline constexpr LONG kPortOpenFailed = 8002;

// "COM<n>" when the port exists (free or held), else empty; one debug line
// says which. No port stays open.
std::string ProbePort(const CCommonLog& log, int port);

}  // namespace quor::config_utility
