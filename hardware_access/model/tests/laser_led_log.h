#pragma once
// The laser LED settings that reached the embedded controller: the
// argument of each "LAZS" evaluation in its device's log, in order.
#include <string>
#include <vector>

#include "outside/ec_driver/ec_driver_control.h"

namespace laser_led {

inline std::vector<int> Settings(IEcDriverSimulation* ec) {
    // The evaluation code, the integer-argument signature and "LAZS".
    const std::string prefix = "222004 in 41 65 69 49 4C 41 5A 53 ";
    std::vector<int> settings;
    for (const std::string& line : ec_driver_log(ec))
        if (line.rfind(prefix, 0) == 0) settings.push_back(std::stoi(line.substr(prefix.size(), 2), nullptr, 16));
    return settings;
}

// The settings so far; the log starts anew.
inline std::vector<int> Take(IEcDriverSimulation* ec) {
    auto settings = Settings(ec);
    if (ec) ec->ClearBufferLog();
    return settings;
}

// A portable chassis whose card and embedded controller the model detects.
inline const char kPortableChassis[] = R"(<entry address="0.0.0.15" id="0x1335" serial="VKT-0"/>
  <embedded-controller version="1.2" LAZG="0"/>)";

}  // namespace laser_led
