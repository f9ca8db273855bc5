/*
 * Installs the command-tree and error-definition files, then publishes their directory in the
 * registry. The directory is first checked and mapped to a host path, then the files are replaced
 * one by one, and the registry value is written only after every copy has succeeded. The first
 * failure ends the run and its HRESULT goes to the caller.
 */
#include "remote/parser/command_tree_setup.h"

#include <iterator>
#include <system_error>
#include <vector>

#include "platform/win/machine_root.h"
#include "platform/win/registry.h"
#include "remote/parser/tokens_table.h"

namespace quor::remote {

namespace {

// Only ENOENT keeps its meaning; every other code, even for a source that cannot be read, becomes
// a write fault.
HRESULT FromErrorCode(const std::error_code& error) {
    return error.value() == ENOENT ? HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) : HRESULT_FROM_WIN32(ERROR_WRITE_FAULT);
}

// A failed copy leaves the file that was there before.
HRESULT CopyReplacing(const std::filesystem::path& from, const std::filesystem::path& to) {
    std::error_code error;
    // The temporary sits beside its target, as ErrorFiles.xml.tmp, so the rename stays within one
    // folder; a leftover from an interrupted run is overwritten.
    const std::filesystem::path temporary = to.string() + ".tmp";
    std::filesystem::copy_file(from, temporary, std::filesystem::copy_options::overwrite_existing, error);
    if (!error) std::filesystem::rename(temporary, to, error);
    if (error) {
        // A separate code keeps the clean-up from replacing the error that is returned.
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        return FromErrorCode(error);
    }
    return S_OK;
}

HRESULT WriteDirectoryValue(const std::string& directory) {
    HKEY key = nullptr;
    LONG result = RegCreateKeyExA(HKEY_LOCAL_MACHINE, kTelemandConfigKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                                  nullptr);
    if (result != ERROR_SUCCESS) return HRESULT_FROM_WIN32(static_cast<DWORD>(result));
    // The size includes the terminating null, as REG_SZ data requires.
    result = RegSetValueExA(key, kCmdTreeDirValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(directory.c_str()),
                            static_cast<DWORD>(directory.size() + 1));
    RegCloseKey(key);
    return HRESULT_FROM_WIN32(static_cast<DWORD>(result));
}

}  // namespace

HRESULT InstallCommandTreeFiles(const std::filesystem::path& data_folder, std::string directory) {
    // Tested first because back() needs a non-empty string.
    if (directory.empty()) return E_INVALIDARG;
    if (directory.back() != '\\') directory.push_back('\\');
    const std::optional<std::filesystem::path> target = quor::win::map_path(directory);
    if (!target) return E_INVALIDARG;
    std::error_code error;
    std::filesystem::create_directories(*target, error);
    if (error) return FromErrorCode(error);
    std::vector<const char*> names = {kTokenFileName, kCommonCommandTreeFile, kPlatformCommandTreeFile};
    names.insert(names.end(), std::begin(kErrorDefinitionFiles), std::end(kErrorDefinitionFiles));
    names.insert(names.end(), std::begin(kInstrumentCommandTreeFiles), std::end(kInstrumentCommandTreeFiles));
    for (const char* name : names) {
        // Files copied before a failing one stay replaced.
        const HRESULT result = CopyReplacing(data_folder / name, *target / name);
        if (FAILED(result)) return result;
    }
    return WriteDirectoryValue(directory);
}

}  // namespace quor::remote
