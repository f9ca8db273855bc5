// quor-power-event <code>: raises a power event, as the power manager would,
// for every window of the machine root (QUOR_ROOT). The code is a PBT_ name
// (PBT_APMSUSPEND) or number (4, 0x12). Exits 0 when it was delivered, 1
// when a window refused a query, 2 for a bad argument; says which event it
// sent and how it went.
#include <cstdio>
#include <string>

#include "platform/win/window.h"

int main(int argc, char** argv) {
    auto code = argc == 2 ? quor::win::power_event_code(argv[1]) : std::nullopt;
    if (!code) {
        std::fprintf(stderr, "usage: quor-power-event <PBT_ name or number>, e.g. PBT_APMSUSPEND or 4\n");
        return 2;
    }
    const std::string name(quor::win::power_event_name(*code));
    const bool delivered = quor::win::raise_power_event(*code);
    std::printf(delivered ? "Sent %s (%u) to every window\n" : "Sent %s (%u): a window refused it\n", name.c_str(),
                static_cast<unsigned>(*code));
    return delivered ? 0 : 1;
}
