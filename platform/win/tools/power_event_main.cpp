// quor-power-event <code>: raises a power event, as the power manager would,
// for every window of the machine root (QUOR_ROOT). The code is a PBT_ name
// (PBT_APMSUSPEND) or number (4, 0x12). Exits 0 when it was delivered, 1
// when a window refused a query, 2 for a bad argument; says which event it
// sent and how it went.
#include <cstdio>
#include <string>

#include "platform/win/program_help.h"
#include "platform/win/window.h"

namespace {

constexpr quor::win::ProgramHelp kHelp{
    "usage: quor-power-event CODE",
    "Raises a power event for every window of the machine root (QUOR_ROOT), as the\n"
    "power manager would. CODE is a PBT_ name or its number (decimal or 0x-hexadecimal).\n"
    "Exits 0 when it was delivered, 1 when a window refused a query.\n"
    "\n"
    "Example: quor-power-event PBT_APMSUSPEND"};

}  // namespace

int main(int argc, char** argv) {
    quor::win::answer_help(argc, argv, kHelp);
    if (argc != 2) return quor::win::usage_error(kHelp, "quor-power-event: one CODE is wanted");
    const auto code = quor::win::power_event_code(argv[1]);
    if (!code)
        return quor::win::usage_error(kHelp, std::string("quor-power-event: ") + argv[1] +
                                                 " is no power event: CODE is a PBT_ name, such as PBT_APMSUSPEND, "
                                                 "or its number");
    const std::string name(quor::win::power_event_name(*code));
    const bool delivered = quor::win::raise_power_event(*code);
    std::printf(delivered ? "Sent %s (%u) to every window\n" : "Sent %s (%u): a window refused it\n", name.c_str(),
                static_cast<unsigned>(*code));
    return delivered ? 0 : 1;
}
