// quor-chassis: the hands on the simulated chassis that the service of this
// machine root serves (QUOR_ROOT).
//
//   quor-chassis pull ADDRESS     pulls the unit or module out
//   quor-chassis plug ADDRESS     plugs back what was pulled there
//   quor-chassis press ADDRESS    presses the module's button
//
// ADDRESS is card.link.unit.slot as in the chassis file ("0.0.1.2"). Each
// returns once the service's callback has. Exits 0 on success, 1 when the
// chassis refuses or none is served, 2 for a bad argument.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "outside/dorvik/chassis_control.h"
#include "platform/com/marshal.h"
#include "platform/win/program_help.h"

namespace {

// Takes exactly four decimal parts from 0 to 255. The result is written after the last part has
// passed, so a refused text leaves the caller's address as it was.
bool parse_address(std::string_view text, Dorvik::ScanAddress* address) {
    BYTE bytes[4] = {};
    std::string rest(text);
    for (int i = 0; i < 4; ++i) {
        const std::size_t dot = rest.find('.');
        // The last part takes all that is left. In "0.0.1.2.3" that is "2.3", whose dot fails the
        // digit check, so a fifth part is refused without a check of its own.
        const std::string part = i < 3 ? rest.substr(0, dot) : rest;
        if ((i < 3 && dot == std::string::npos) || part.empty() || part.size() > 3 ||
            part.find_first_not_of("0123456789") != std::string::npos)
            return false;
        // The checks above leave one to three digits, so atoi sees at most 999 and cannot
        // overflow. They also keep out signs and spaces, which atoi itself would accept; leading
        // zeros pass, so "007" is 7.
        const int value = std::atoi(part.c_str());
        if (value > 255) return false;
        bytes[i] = static_cast<BYTE>(value);
        // A dot at the very end leaves an empty rest, which the next turn refuses as an empty
        // part.
        if (i < 3) rest = rest.substr(dot + 1);
    }
    *address = {bytes[0], bytes[1], bytes[2], bytes[3]};
    return true;
}

constexpr quor::win::ProgramHelp kHelp{
    "usage: quor-chassis plug|pull|press CARD.LINK.UNIT.SLOT",
    "A hand on the simulated chassis that the hardware access service of the machine\n"
    "root (QUOR_ROOT) serves; each command returns once the service has handled it.\n"
    "  pull ADDRESS    pulls the unit or module out\n"
    "  plug ADDRESS    plugs back what was pulled there\n"
    "  press ADDRESS   presses the module's button\n"
    "Exits 0 on success, 1 when the chassis refuses or none is served.\n"
    "\n"
    "Example: quor-chassis pull 0.0.1.0"};

int usage(const std::string& why) { return quor::win::usage_error(kHelp, "quor-chassis: " + why); }

}  // namespace

int main(int argc, char** argv) {
    // Help is answered before the arguments are counted, since a request for help alone would fail
    // the count.
    quor::win::answer_help(argc, argv, kHelp);
    if (argc != 3) return usage("a command and an ADDRESS are wanted");
    const std::string_view command = argv[1];
    using Action = HRESULT (Dorvik::IDorvikChassisControl::*)(ULONG);
    // The three commands share one signature, so the branches just choose the member and the word
    // to print, and a single call further down serves them all. A new command of the same form
    // needs one more branch here and its line in the help.
    Action action = nullptr;
    const char* done = "";
    if (command == "plug") {
        action = &Dorvik::IDorvikChassisControl::Plug;
        done = "Plugged";
    } else if (command == "pull") {
        action = &Dorvik::IDorvikChassisControl::Pull;
        done = "Pulled";
    } else if (command == "press") {
        action = &Dorvik::IDorvikChassisControl::Press;
        done = "Pressed";
    } else {
        return usage("plug, pull or press is wanted, not " + std::string(command));
    }
    Dorvik::ScanAddress address{};
    if (!parse_address(argv[2], &address))
        return usage(std::string(argv[2]) + " is no address: four numbers from 0 to 255, such as 0.0.1.0");
    (void)Dorvik::kMarshalledChassisControl;
    // Reached after both arguments have passed, so the usage exits have no COM to close. A failed
    // start must not be matched by CoUninitialize, hence the direct return.
    if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) return 1;
    int code = 0;
    {
        quor::com::share_running_object_table();
        // Declared inside the block so that its reference is released at the closing brace, while
        // COM is still initialized; released after CoUninitialize, it would call into an apartment
        // that is gone.
        CComPtr<Dorvik::IDorvikChassisControl> control;
        HRESULT result = Dorvik::find_chassis_control(&control);
        if (FAILED(result)) {
            std::printf("No chassis is served: 0x%08X; the hardware access service serves it: start it with "
                        "./run.sh --hardware (with this QUOR_ROOT), and ./run.sh --hardware stop ends it\n",
                        static_cast<unsigned>(result));
            code = 1;
        } else {
            result = (control.p->*action)(Dorvik::address_value(address));
            if (SUCCEEDED(result)) {
                std::printf("%s %s\n", done, argv[2]);
            } else {
                std::printf("%s: 0x%08X%s\n", argv[2], static_cast<unsigned>(result),
                            result == Dorvik::kNothingThere ? " (nothing there)" : "");
                code = 1;
            }
        }
    }
    CoUninitialize();
    return code;
}
