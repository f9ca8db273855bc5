// quor-automation [--keep-going] [SCRIPT]
//
// Drives objects through their dispatch interfaces, as a scripting host
// does: each line of SCRIPT (or of standard input) is one statement (see
// automation_script.h), its answer one line of standard output; a failure is
// reported on standard error with its line number, its HRESULT and the error
// information's text.
// Exit status: 0 when every statement succeeded; 1 at the first failure (or,
// with --keep-going, after the last line when any failed); 2 for a bad
// command line or an unreadable script.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>

#include "platform/com/activation.h"
#include "platform/com/marshal.h"
#include "platform/com/tools/automation_script.h"
#include "platform/win/damaged_files.h"
#include "platform/win/program_help.h"

namespace {

constexpr char kProgram[] = "quor-automation";

constexpr quor::win::ProgramHelp kHelp{
    "usage: quor-automation [--keep-going] [SCRIPT]",
    "Runs each line of SCRIPT (default: standard input) as a call through IDispatch and\n"
    "prints each answer on a line of its own:\n"
    "  NAME = progid:PROGID           create an object by ProgID (in this process or served)\n"
    "  NAME = moniker:DISPLAYNAME     bind a display name (running objects included)\n"
    "  OBJ.Member                     get a property (or call a method without arguments)\n"
    "  OBJ.Member(ARG, ...)           call a method; chains such as a.B(1).C work too\n"
    "  OBJ.Member = VALUE             put a property\n"
    "  NAME = OBJ.Member(...)         keep the result under a name\n"
    "  NAME = OBJ as INTERFACE        the object's interface of that name, called through its\n"
    "                                 table (for an interface without IDispatch of its own)\n"
    "  wait OBJ.Member == VALUE [within SECONDS]\n"
    "                                 get it again every 10 ms until it answers VALUE (10 s)\n"
    "  members OBJ                    list what OBJ offers: each member's kind (get, put,\n"
    "                                 method), parameters, result and help, from its type\n"
    "                                 information (reached as INTERFACE: that interface's)\n"
    "  library NAME|{LIBID}           print a registered type library whole, as a browser\n"
    "                                 shows it\n"
    "Values: 42, 0xFF, 1.5, \"text\", true, false, nothing, or a kept name; # starts a comment.\n"
    "  --keep-going   go on after a failed statement (the exit status is still 1)\n"
    "Exits 0 when every statement succeeded, 1 when one failed, 2 for a wrong call.\n"
    "\n"
    "Example: printf 'p = progid:QUOR.Pirrow.ComPirrow\\nmembers p\\n' | quor-automation"};

struct Options {
    bool keep_going = false;
    std::string script;
};

bool ParseOptions(int argc, char** argv, Options* options) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--keep-going") == 0)
            options->keep_going = true;
        else if (quor::win::is_option(argv[i]) || !options->script.empty())
            return false;
        else
            options->script = argv[i];
    }
    return true;
}

int RunScript(std::istream& in, bool keep_going) {
    quor::com::automation::AutomationScript script;
    int status = 0;
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        const quor::com::automation::Outcome outcome = script.Run(line);
        if (outcome.ok) {
            if (!outcome.text.empty()) std::cout << outcome.text << std::endl;
            continue;
        }
        std::cerr << kProgram << ": line " << number << ": " << outcome.text << std::endl;
        status = 1;
        if (!keep_going) break;
    }
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    quor::win::answer_help(argc, argv, kHelp);
    quor::win::report_damage_on_standard_error(kProgram);
    Options options;
    if (!ParseOptions(argc, argv, &options)) return quor::win::usage_error(kHelp);
    std::ifstream file;
    if (!options.script.empty()) {
        file.open(options.script);
        if (!file) {
            std::fprintf(stderr, "%s: cannot read the script %s: %s\n", kProgram, options.script.c_str(),
                         std::strerror(errno));
            return 2;
        }
    }
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    quor::com::share_running_object_table();  // objects other processes serve
    const int status = RunScript(options.script.empty() ? std::cin : file, options.keep_going);
    CoUninitialize();
    return status;
}
