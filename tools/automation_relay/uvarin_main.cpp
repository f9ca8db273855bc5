// Uvarin, the automation command relay: a local server whose one shared
// object carries a client's commands to a responder and its answers back
// (uvarin_host.h tells the command line).
#include <strings.h>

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

// A word written as an option must be one the program takes; other words
// pass, as the relay's command line has always let them.
bool KnownOption(std::string_view argument) {
    static constexpr std::string_view kWords[] = {"RegServer", "UnregServer", "Embedding"};
    if (argument.size() < 2 || (argument.front() != '-' && argument.front() != '/')) return true;
    const std::string_view word = argument.substr(1);
    for (std::string_view known : kWords)
        if (word.size() == known.size() && ::strncasecmp(word.data(), known.data(), word.size()) == 0) return true;
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    quor::win::answer_help(argc, argv, kHelp);
    std::string line;
    for (int i = 1; i < argc; ++i) {
        if (!KnownOption(argv[i])) return quor::win::usage_error(kHelp);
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
