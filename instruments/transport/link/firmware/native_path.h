#pragma once
// A Windows path of the product's files inside the machine root; any other as it is.
#include <string>

#include "platform/win/machine_root.h"

namespace firmware {

inline std::string NativePath(const std::string& path) {
    if (const auto mapped = quor::win::map_path(path)) return mapped->string();
    return path;
}

}  // namespace firmware
