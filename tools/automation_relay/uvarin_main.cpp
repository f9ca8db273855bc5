// Uvarin, the automation command relay: a local server whose one shared
// object carries a client's commands to a responder and its answers back
// (uvarin_host.h tells the command line).
#include <string>
#include <string_view>

#include "platform/win/program_help.h"
#include "tools/automation_relay/uvarin_host.h"

namespace {

constexpr quor::win::ProgramHelp kHelp{
    "usage: Uvarin [-RegServer | -UnregServer | -Embedding]",
    "The automation command relay: clients and responders meet in its one shared object.\n"
    "  -RegServer     registers it in the machine root (QUOR_ROOT)\n"
    "  -UnregServer   removes its registration\n"
    "  -Embedding     started by an activation\n"
    "It ends once nothing has held it for 5 s.\n"
    "\n"
    "Example: Uvarin -RegServer && quor-relay send '*IDN?'"};

}  // namespace

int main(int argc, char** argv) {
    quor::win::answer_help(argc, argv, kHelp);
    std::string line;
    for (int i = 1; i < argc; ++i) {
        if (!quor::win::is_known_server_option(argv[i], {"RegServer", "UnregServer", "Embedding"}))
            return quor::win::usage_error(kHelp);
        if (i > 1) line += ' ';
        line += argv[i];
    }
    switch (uvarin::ParseCommandLine(line)) {
        case uvarin::Command::reg_server:
            return static_cast<int>(uvarin::RegisterServer());
        case uvarin::Command::unreg_server:
            return static_cast<int>(uvarin::UnregisterServer());
        case uvarin::Command::run:
            break;
    }
    return uvarin::Serve(uvarin::idle_times());
}
