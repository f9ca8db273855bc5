// quor-install-cmdtrees [<data folder> [<command-tree directory>]]
//
// Installs the token file and the common command-tree file into the
// command-tree directory of the machine root (QUOR_ROOT) and names the
// directory in the registry.
#include <cstdio>

#include "platform/win/damaged_files.h"
#include "platform/win/program_help.h"
#include "remote/parser/command_tree_setup.h"

namespace {

constexpr quor::win::ProgramHelp kHelp{
    "usage: quor-install-cmdtrees [DATA-FOLDER [COMMAND-TREE-DIRECTORY]]",
    "Installs the token file, the common and platform command-tree files and the error\n"
    "definitions of DATA-FOLDER (default: the source tree's data folder) into the\n"
    "command-tree directory of the machine root (QUOR_ROOT; default C:\\Quor\\Telemand\\CmdTree\\)\n"
    "and names the directory in the registry.\n"
    "\n"
    "Example: QUOR_ROOT=/tmp/root quor-install-cmdtrees"};

}  // namespace

int main(int argc, char** argv) {
    quor::win::answer_help(argc, argv, kHelp);
    quor::win::report_damage_on_standard_error("quor-install-cmdtrees");
    // A folder name never begins with a dash here: that is a wrong option.
    if (argc > 3 || (argc > 1 && quor::win::is_option(argv[1])) || (argc > 2 && quor::win::is_option(argv[2])))
        return quor::win::usage_error(kHelp);
    const std::filesystem::path data = argc > 1 ? argv[1] : QUOR_DATA_DIR;
    const std::string directory = argc > 2 ? argv[2] : quor::remote::kDefaultCommandTreeDirectory;
    const HRESULT result = quor::remote::InstallCommandTreeFiles(data, directory);
    if (FAILED(result)) {
        std::fprintf(stderr, "%s: cannot install the command-tree files from %s into %s (0x%08X)\n", argv[0],
                     data.string().c_str(), directory.c_str(), static_cast<unsigned>(result));
        return 1;
    }
    return 0;
}
