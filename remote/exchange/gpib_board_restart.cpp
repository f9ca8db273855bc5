/*
 * Walks the devices of one setup class through setupapi.dll, looks up each device's hardware
 * identifier in the registry, and sends each match a disable followed by an enable. The device
 * information set made at the start is the handle that the enumeration, the state changes and the
 * final release all work on. A library or function that cannot be loaded arrives as an exception
 * and turns into a false result.
 */
#include "remote/exchange/gpib_board_restart.h"

#include <strings.h>

#include <cstring>
#include <string>

#include "outside/ni_device/setupapi.h"
#include "platform/win/library.h"
#include "platform/win/registry.h"

namespace quor::remote {
namespace {

constexpr DWORD kMaxInstanceId = 255;
constexpr DWORD kMaxHardwareIdBytes = 255;

quor::win::DelayLoadedLibrary& SetupApi() {
    static quor::win::DelayLoadedLibrary library(setupapi::kLibraryName);
    return library;
}

// The first string of the device's "HardwareID" list, or empty when it cannot be read.
std::string FirstHardwareId(const char* instance_id) {
    HKEY key = nullptr;
    const std::string path = std::string(setupapi::kEnumKey) + instance_id;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return {};
    char data[kMaxHardwareIdBytes + 1] = {};
    // One byte less than the buffer, because registry strings need not end in a zero: after a full
    // 255-byte read, data[255] is still 0. A longer value fails the query, and the device then
    // counts as having no identifier.
    DWORD size = kMaxHardwareIdBytes;
    DWORD type = REG_NONE;
    const LONG result = RegQueryValueExA(key, "HardwareID", nullptr, &type, reinterpret_cast<BYTE*>(data), &size);
    RegCloseKey(key);
    if (result != ERROR_SUCCESS || (type != REG_MULTI_SZ && type != REG_SZ)) return {};
    // A REG_MULTI_SZ value holds strings back to back, so the bytes "A\0B\0\0" give just "A".
    return std::string(data, strnlen(data, size));
}

// A state change takes two calls: the first attaches the parameters to the device within the set,
// the second runs the class installer, which picks them up there. Their order matters.
void ChangeState(setupapi::HDEVINFO set, setupapi::SP_DEVINFO_DATA& device, DWORD state) {
    setupapi::SP_PROPCHANGE_PARAMS params{};
    params.ClassInstallHeader.cbSize = sizeof params.ClassInstallHeader;
    params.ClassInstallHeader.InstallFunction = setupapi::DIF_PROPERTYCHANGE;
    params.StateChange = state;
    params.Scope = setupapi::DICS_FLAG_GLOBAL;
    params.HwProfile = 0;
    SetupApi().call<setupapi::SetClassInstallParamsFunction>(setupapi::kSetClassInstallParams, set, &device,
                                                             &params.ClassInstallHeader, DWORD{sizeof params});
    SetupApi().call<setupapi::CallClassInstallerFunction>(setupapi::kCallClassInstaller, setupapi::DIF_PROPERTYCHANGE,
                                                          set, &device);
}

}  // namespace

bool RestartGpibBoard(const GUID& setup_class) {
    using setupapi::HDEVINFO;
    try {
        HDEVINFO set = SetupApi().call<setupapi::GetClassDevsFunction>(setupapi::kGetClassDevs, &setup_class, nullptr,
                                                                       nullptr, setupapi::DIGCF_PROFILE);
        if (set == setupapi::kInvalidDeviceInfoSet) return false;
        for (DWORD index = 0;; ++index) {
            setupapi::SP_DEVINFO_DATA device{};
            device.cbSize = sizeof device;
            // Running past the last device makes the call fail, which is the normal way out of
            // this loop.
            if (!SetupApi().call<setupapi::EnumDeviceInfoFunction>(setupapi::kEnumDeviceInfo, set, index, &device))
                break;
            char instance_id[kMaxInstanceId + 1] = {};
            if (!SetupApi().call<setupapi::GetDeviceInstanceIdFunction>(
                    setupapi::kGetDeviceInstanceId, set, &device, instance_id, DWORD{sizeof instance_id}, nullptr))
                continue;
            if (strcasecmp(FirstHardwareId(instance_id).c_str(), kPcmciaGpibHardwareId) != 0) continue;
            ChangeState(set, device, setupapi::DICS_DISABLE);
            ChangeState(set, device, setupapi::DICS_ENABLE);
        }
        SetupApi().call<setupapi::DestroyDeviceInfoListFunction>(setupapi::kDestroyDeviceInfoList, set);
        return true;
    } catch (const quor::win::DelayLoadFailure&) {
        return false;
    }
}

}  // namespace quor::remote
