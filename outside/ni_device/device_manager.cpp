// The device manager stand-in: device information sets over the device
// instances of the registry, and state changes that it records (setupapi.h).
#include <cstring>
#include <map>
#include <mutex>
#include <optional>

#include "outside/ni_device/setupapi.h"
#include "platform/win/registry.h"

namespace setupapi {
namespace {

// The devices of one class as they were when the set was made. The list does not change
// afterwards, so a device's index in it serves as its DevInst and as the key of its parameters.
struct DeviceSet {
    std::vector<std::string> ids;
    std::map<DWORD, SP_PROPCHANGE_PARAMS> params;  // by device index
};

// What the exported functions share; the lock guards the members below it. Handle values count up
// from 1, so the value of a destroyed set is not handed out again.
struct Manager {
    std::mutex lock;
    std::map<ULONG_PTR, DeviceSet> sets;  // by handle value
    ULONG_PTR next = 1;
    std::vector<std::string> changes;
};

Manager& TheManager() {
    static Manager manager;
    return manager;
}

// The names of the subkeys of `key`.
std::vector<std::string> SubKeys(HKEY key) {
    std::vector<std::string> names;
    // Ends at the first result other than success, which is normally the end of the keys.
    for (DWORD index = 0;; ++index) {
        char name[256];
        // Set anew on each pass, because the call replaces the buffer's size with the length of
        // the name, without its terminating zero.
        DWORD length = sizeof name;
        if (RegEnumKeyExA(key, index, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        names.emplace_back(name, length);
    }
    return names;
}

// The class of one device, its id taken relative to `root`. A missing key or value, another value
// type and a text that is no GUID all give an empty result.
std::optional<GUID> ClassOf(HKEY root, const std::string& id) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(root, id.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return std::nullopt;
    char text[64] = {};
    // One byte is held back so that the zeroed buffer still ends the text if the registry value
    // was stored without its zero.
    DWORD size = sizeof text - 1;
    DWORD type = 0;
    const LONG result = RegQueryValueExA(key, "ClassGUID", nullptr, &type, reinterpret_cast<BYTE*>(text), &size);
    RegCloseKey(key);
    if (result != ERROR_SUCCESS || type != REG_SZ) return std::nullopt;
    GUID guid{};
    try {
        if (quor::com::detail::parse_guid(text, std::strlen(text), guid)) return guid;
    } catch (const std::invalid_argument&) {
    }
    return std::nullopt;
}

// Instance identifiers of the devices of `class_guid`, in key order.
std::vector<std::string> DevicesOf(const GUID& class_guid) {
    std::vector<std::string> ids;
    HKEY root = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kEnumKey, 0, KEY_READ, &root) != ERROR_SUCCESS) return ids;
    // Three levels of keys make an id: enumerator A, device B and instance C give A\B\C. A key
    // that does not open is skipped and the walk goes on.
    for (const auto& enumerator : SubKeys(root)) {
        HKEY level1 = nullptr;
        if (RegOpenKeyExA(root, enumerator.c_str(), 0, KEY_READ, &level1) != ERROR_SUCCESS) continue;
        for (const auto& device : SubKeys(level1)) {
            HKEY level2 = nullptr;
            if (RegOpenKeyExA(level1, device.c_str(), 0, KEY_READ, &level2) != ERROR_SUCCESS) continue;
            for (const auto& instance : SubKeys(level2)) {
                const std::string id = enumerator + "\\" + device + "\\" + instance;
                // An empty result equals no GUID, so a device without a readable class is left
                // out.
                if (ClassOf(root, id) == class_guid) ids.push_back(id);
            }
            RegCloseKey(level2);
        }
        RegCloseKey(level1);
    }
    RegCloseKey(root);
    return ids;
}

// The set and device named by the caller, or null (with the last error set).
DeviceSet* Find(Manager& manager, HDEVINFO set, const SP_DEVINFO_DATA* device) {
    // The caller must hold the lock and keep it while using the result, which points into the map.
    // An unknown handle is reported before a bad device. A null device is accepted here, so
    // functions that need one check it themselves.
    const auto found = manager.sets.find(reinterpret_cast<ULONG_PTR>(set));
    if (found == manager.sets.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    // Callers index `ids` with DevInst unchecked and rely on this test: in a set of two devices 0
    // and 1 pass, and 2 is refused.
    if (device && (device->cbSize != sizeof(SP_DEVINFO_DATA) || device->DevInst >= found->second.ids.size())) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return &found->second;
}

BOOL Fail(DWORD error) {
    SetLastError(error);
    return FALSE;
}

}  // namespace
}  // namespace setupapi

using namespace setupapi;

extern "C" {

// Only the class selects devices; the other arguments are ignored. A class without devices still
// gives a valid set, whose first enumeration reports ERROR_NO_MORE_ITEMS.
__attribute__((visibility("default"))) HDEVINFO SetupDiGetClassDevsA(const GUID* class_guid, LPCSTR, HWND, DWORD) {
    if (!class_guid) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return kInvalidDeviceInfoSet;
    }
    // The registry is walked before the lock is taken, so other calls need not wait for it.
    DeviceSet set{DevicesOf(*class_guid), {}};
    Manager& manager = TheManager();
    std::lock_guard guard(manager.lock);
    const ULONG_PTR handle = manager.next++;
    manager.sets.emplace(handle, std::move(set));
    // The handle is a number in the form of a pointer and must not be dereferenced.
    return reinterpret_cast<HDEVINFO>(handle);
}

__attribute__((visibility("default"))) BOOL SetupDiEnumDeviceInfo(HDEVINFO set, DWORD index, SP_DEVINFO_DATA* device) {
    Manager& manager = TheManager();
    std::lock_guard guard(manager.lock);
    DeviceSet* found = Find(manager, set, nullptr);
    if (!found) return FALSE;
    if (!device || device->cbSize != sizeof(SP_DEVINFO_DATA)) return Fail(ERROR_INVALID_PARAMETER);
    // Callers count the index up from 0 until this error tells them that the set is at its end.
    if (index >= found->ids.size()) return Fail(ERROR_NO_MORE_ITEMS);
    device->DevInst = index;
    // The class is read again from the registry, so a device removed since the set was made is
    // still listed, with GUID_NULL.
    device->ClassGuid = ClassOf(HKEY_LOCAL_MACHINE, kEnumKey + found->ids[index]).value_or(GUID_NULL);
    return TRUE;
}

__attribute__((visibility("default"))) BOOL SetupDiGetDeviceInstanceIdA(HDEVINFO set, SP_DEVINFO_DATA* device, LPSTR id,
                                                                        DWORD size, DWORD* required) {
    Manager& manager = TheManager();
    std::lock_guard guard(manager.lock);
    DeviceSet* found = Find(manager, set, device);
    if (!found) return FALSE;
    if (!device) return Fail(ERROR_INVALID_PARAMETER);
    const std::string& text = found->ids[device->DevInst];
    const auto needed = static_cast<DWORD>(text.size() + 1);
    // Written before the buffer is checked, so a first call without a buffer learns the size: an
    // id of 5 characters needs 6 bytes with its zero.
    if (required) *required = needed;
    if (!id || size < needed) return Fail(ERROR_INSUFFICIENT_BUFFER);
    std::memcpy(id, text.c_str(), needed);
    return TRUE;
}

__attribute__((visibility("default"))) BOOL SetupDiSetClassInstallParamsA(HDEVINFO set, SP_DEVINFO_DATA* device,
                                                                          SP_CLASSINSTALL_HEADER* params, DWORD size) {
    Manager& manager = TheManager();
    std::lock_guard guard(manager.lock);
    DeviceSet* found = Find(manager, set, device);
    if (!found) return FALSE;
    // cbSize covers the header alone, while `size` covers the whole structure that starts with it.
    if (!device || !params || params->cbSize != sizeof(SP_CLASSINSTALL_HEADER)) return Fail(ERROR_INVALID_PARAMETER);
    // Only the property-change parameters are known to this stand-in.
    if (params->InstallFunction != DIF_PROPERTYCHANGE || size != sizeof(SP_PROPCHANGE_PARAMS))
        return Fail(ERROR_INVALID_PARAMETER);
    // The size check above has to come before this cast. The parameters are copied, so the
    // caller's buffer is free afterwards, and a second call replaces them. Nothing is recorded as
    // a change yet.
    found->params[device->DevInst] = *reinterpret_cast<const SP_PROPCHANGE_PARAMS*>(params);
    return TRUE;
}

__attribute__((visibility("default"))) BOOL SetupDiCallClassInstaller(DWORD function, HDEVINFO set,
                                                                      SP_DEVINFO_DATA* device) {
    Manager& manager = TheManager();
    std::lock_guard guard(manager.lock);
    DeviceSet* found = Find(manager, set, device);
    if (!found) return FALSE;
    if (!device || function != DIF_PROPERTYCHANGE) return Fail(ERROR_INVALID_PARAMETER);
    // SetupDiSetClassInstallParamsA must have stored parameters for this device first. They stay
    // stored, so calling again records the change again.
    const auto params = found->params.find(device->DevInst);
    if (params == found->params.end()) return Fail(ERROR_INVALID_PARAMETER);
    const DWORD change = params->second.StateChange;
    if (change != DICS_ENABLE && change != DICS_DISABLE) return Fail(ERROR_INVALID_PARAMETER);
    // The change is noted as text, such as A\B\C:enable; neither the registry nor a device is
    // touched.
    manager.changes.push_back(found->ids[device->DevInst] + (change == DICS_ENABLE ? ":enable" : ":disable"));
    return TRUE;
}

__attribute__((visibility("default"))) BOOL SetupDiDestroyDeviceInfoList(HDEVINFO set) {
    Manager& manager = TheManager();
    std::lock_guard guard(manager.lock);
    // Drops the set's ids and parameters; changes already recorded remain until they are
    // collected.
    if (manager.sets.erase(reinterpret_cast<ULONG_PTR>(set)) == 0) return Fail(ERROR_INVALID_HANDLE);
    return TRUE;
}

__attribute__((visibility("default"))) void DeviceManagerStateChanges(std::vector<std::string>* changes) {
    Manager& manager = TheManager();
    std::lock_guard guard(manager.lock);
    // The swap hands over the record and brings in the caller's old contents, which the clear then
    // discards. Each change is thus reported once, and a null pointer just empties the record.
    if (changes) changes->swap(manager.changes);
    manager.changes.clear();
}

}  // extern "C"
