// quor-install-cmdtrees [<data folder> [<command-tree directory>]]
//
// Installs the token file and the common command-tree file into the
// command-tree directory of the machine root (QUOR_ROOT) and names the
// directory in the registry.
#include <cstdio>

#include "platform/win/damaged_files.h"
#include "remote/parser/command_tree_setup.h"

int main(int argc, char** argv) {
    quor::win::report_damage_on_standard_error("quor-install-cmdtrees");
    if (argc > 3) {
        std::fprintf(stderr, "usage: %s [<data folder> [<command-tree directory>]]\n", argv[0]);
        return 2;
    }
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
