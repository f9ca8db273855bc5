#pragma once
// Set-up of the command-tree directory: the token file, the common and the
// platform command-tree files and the error-definition files are copied from
// the installation's data folder into the directory, and the registry names the directory for the token tables
// (HKLM "SOFTWARE\QUOR\Telemand\1.0\Config" "CmdTreeDir", with its trailing
// separator).
#include <filesystem>
#include <string>

#include "platform/com/hresult.h"

namespace quor::remote {

// The files that set-up installs.
inline constexpr const char* kCommonCommandTreeFile = "KvCommonCmdTree.xml";
inline constexpr const char* kPlatformCommandTreeFile = "KvPlatformCmdTree.xml";
// The dispatch number of the platform file's RS-232 local lockout
// (SYSTem:KLOCk): the executive answers it on the serial line only, and
// takes it for an undefined header on every other channel.
inline constexpr long kRs232LockoutDispatch = 127;
// The command trees of the instrument servers installed here, each named
// "<ClassId>.xml".
inline constexpr const char* kInstrumentCommandTreeFiles[] = {"QUOR.Pirrow.ComPirrow.xml",
                                                               "Quor.ExecAdapter.Ferrick.xml"};
// The error definitions: SCPI texts, the index of component files, and the
// executive's own component file.
inline constexpr const char* kErrorDefinitionFiles[] = {"KvErrorDesc.xml", "ErrorFiles.xml",
                                                        "KvTelemandErrors.xml"};
inline constexpr const char* kDefaultCommandTreeDirectory = "C:\\Quor\\Telemand\\CmdTree\\";

// Copies the files from `data_folder` (a host folder) into `directory` (a
// Windows path in the machine root; a missing trailing separator is added),
// each written to a temporary name and renamed, then writes "CmdTreeDir".
// E_INVALIDARG for a directory outside the machine root, the error of a file
// that cannot be read or written (nothing of the registry is changed then).
HRESULT InstallCommandTreeFiles(const std::filesystem::path& data_folder,
                                std::string directory = kDefaultCommandTreeDirectory);

}  // namespace quor::remote
