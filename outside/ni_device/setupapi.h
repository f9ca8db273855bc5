#pragma once
// The device-installation functions (SetupAPI) that the GPIB board restart
// calls, and the device manager stand-in (libsetupapi.so) that offers them.
//
// The executive binds them at first use like the NI-Device library, so they
// are declared as function types with their export names. Strings are the
// "A" forms in UTF-8.
//
// The stand-in's devices are the device instances of the registry:
// HKLM "SYSTEM\CurrentControlSet\Enum\<enumerator>\<device>\<instance>",
// whose instance identifier is "<enumerator>\<device>\<instance>" and whose
// setup class is that key's "ClassGUID" text ("{...}"). A state change
// through DIF_PROPERTYCHANGE is recorded, in order, as "<instance id>:disable"
// or "<instance id>:enable"; a test takes the records through
// DeviceManagerStateChanges.
#include <string>
#include <vector>

#include "platform/com/guid.h"
#include "platform/win/wintypes.h"

namespace setupapi {

using HDEVINFO = void*;
inline const HDEVINFO kInvalidDeviceInfoSet = reinterpret_cast<HDEVINFO>(static_cast<std::intptr_t>(-1));

struct SP_DEVINFO_DATA {
    DWORD cbSize;  // sizeof(SP_DEVINFO_DATA)
    GUID ClassGuid;
    DWORD DevInst;
    ULONG_PTR Reserved;
};

struct SP_CLASSINSTALL_HEADER {
    DWORD cbSize;  // sizeof(SP_CLASSINSTALL_HEADER)
    DWORD InstallFunction;
};

struct SP_PROPCHANGE_PARAMS {
    SP_CLASSINSTALL_HEADER ClassInstallHeader;
    DWORD StateChange;
    DWORD Scope;
    DWORD HwProfile;
};

inline constexpr DWORD DIGCF_PRESENT = 0x2;
inline constexpr DWORD DIGCF_PROFILE = 0x8;
inline constexpr DWORD DIF_PROPERTYCHANGE = 0x12;
inline constexpr DWORD DICS_ENABLE = 1;
inline constexpr DWORD DICS_DISABLE = 2;
inline constexpr DWORD DICS_FLAG_GLOBAL = 1;

inline constexpr char kLibraryName[] = "setupapi.dll";
inline constexpr char kEnumKey[] = "SYSTEM\\CurrentControlSet\\Enum\\";

// Failures return false (or kInvalidDeviceInfoSet) with the reason in GetLastError.
using GetClassDevsFunction = HDEVINFO(const GUID* class_guid, LPCSTR enumerator, HWND parent, DWORD flags);
using EnumDeviceInfoFunction = BOOL(HDEVINFO set, DWORD index, SP_DEVINFO_DATA* device);
using GetDeviceInstanceIdFunction = BOOL(HDEVINFO set, SP_DEVINFO_DATA* device, LPSTR id, DWORD size, DWORD* required);
using SetClassInstallParamsFunction = BOOL(HDEVINFO set, SP_DEVINFO_DATA* device, SP_CLASSINSTALL_HEADER* params,
                                           DWORD size);
using CallClassInstallerFunction = BOOL(DWORD function, HDEVINFO set, SP_DEVINFO_DATA* device);
using DestroyDeviceInfoListFunction = BOOL(HDEVINFO set);

inline constexpr char kGetClassDevs[] = "SetupDiGetClassDevsA";
inline constexpr char kEnumDeviceInfo[] = "SetupDiEnumDeviceInfo";
inline constexpr char kGetDeviceInstanceId[] = "SetupDiGetDeviceInstanceIdA";
inline constexpr char kSetClassInstallParams[] = "SetupDiSetClassInstallParamsA";
inline constexpr char kCallClassInstaller[] = "SetupDiCallClassInstaller";
inline constexpr char kDestroyDeviceInfoList[] = "SetupDiDestroyDeviceInfoList";

// The stand-in's record of state changes since the last call, oldest first.
using StateChangesFunction = void(std::vector<std::string>* changes);
inline constexpr char kStateChanges[] = "DeviceManagerStateChanges";

}  // namespace setupapi
