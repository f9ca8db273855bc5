#pragma once
// The command set as the executive reads it from its command-tree directory:
// the IEEE 488.2 common commands, the executive's own commands, and each
// instrument's commands under the header suffix that reaches it (the first
// numeric suffix of a header names the instrument by its logical number).
//
// A line per command: the header in SCPI notation (short form upper case,
// the rest of the long form lower case, optional mnemonics in brackets),
// its forms and its parameters (tokens by their spellings, types by name,
// optional ones in brackets).
#include <string>
#include <vector>

#include "platform/com/hresult.h"

namespace quor::remote::client {

// A mono-module instrument of the platform, as its entry in the executive's
// server collection has it.
struct ListedInstrument {
    LONG suffix = 0;        // its logical number
    std::string name;       // the name INSTrument:CATalog? gives
    std::string class_id;   // its command tree is "<class id>.xml"
};

// The listing of the files in `directory` (a Windows path of the machine
// root, ending with its separator). Fails with `fault` naming the file of
// the common, platform or token set that cannot be read; an instrument
// without a file of its own is listed as having no command tree.
HRESULT ListCommands(const std::string& directory, const std::vector<ListedInstrument>& instruments,
                     std::string& listing, std::string& fault);

}  // namespace quor::remote::client
