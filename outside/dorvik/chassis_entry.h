#pragma once
// The hardware entry that the simulated chassis holds at a module address:
// the chassis file the registry names, else the demonstration chassis. The
// simulated module controllers start at any address, so the programs that
// start an instrument at a location check the place here first.
#include <optional>
#include <string>

#include "outside/dorvik/dorvik_control.h"
#include "outside/vesk/platform_stand_in.h"

namespace Dorvik {

struct ChassisEntry {
    std::string path;  // the chassis file read
    // The module's identity; none when nothing is plugged in there.
    std::optional<quor::outside::vesk::HardwareIdentity> identity;
};

// None when no chassis can be read: the instrument is left to answer then.
// `location` holds card, link, unit and slot.
inline std::optional<ChassisEntry> chassis_entry_at(const SHORT* location) {
    std::string reason;
    std::string path = named_chassis_file(reason);
    if (path.empty() && reason.empty()) path = quor::outside::vesk::DemoChassisPath();
    quor::outside::vesk::Chassis chassis;
    if (path.empty() || FAILED(quor::outside::vesk::LoadChassis(path, &chassis))) return std::nullopt;
    ChassisEntry found{path, std::nullopt};
    for (const auto& entry : chassis.hardware.entries) {
        bool same = true;
        for (int i = 0; i < 4; ++i) same = same && entry.address[i] == static_cast<USHORT>(location[i]);
        if (same && entry.identity.id != 0) found.identity = entry.identity;
    }
    return found;
}

}  // namespace Dorvik
