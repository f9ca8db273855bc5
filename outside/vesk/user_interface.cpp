/*
 * Serves a few read-only platform settings from the registry as an in-process COM object. Each
 * getter opens the key anew, so a changed value shows on the next call, and a missing key or value
 * gives a default with S_OK, not an error. The dispatch table ties DISPIDs 1 to 3 to the same
 * getters for callers that come through IDispatch.
 */
#include "outside/vesk/user_interface.h"

#include "platform/com/bstr.h"
#include "platform/com/object.h"
#include "platform/win/reg_key.h"

template <>
const quor::com::DispatchTable& quor::com::dispatch_table<VeskLib::IUserInterface>() {
    static const DispatchTable table{
        prop_get(1, "Appearance", &VeskLib::IUserInterface::get_Appearance),
        prop_get(2, "Language", &VeskLib::IUserInterface::get_Language),
        prop_get(3, "DictionaryFolder", &VeskLib::IUserInterface::get_DictionaryFolder),
    };
    return table;
}

namespace quor::outside::vesk {

namespace {

class UserInterface : public com::ComObject<UserInterface, VeskLib::IUserInterface> {
public:
    HRESULT get_Appearance(LONG* appearance) override { return Number(u"Appearance", appearance); }
    HRESULT get_Language(LONG* language) override { return Number(u"Language", language); }
    HRESULT get_DictionaryFolder(BSTR* folder) override {
        if (!folder) return E_POINTER;
        std::u16string value = kDefaultDictionaryFolder;
        CRegKey key;
        if (key.Open(HKEY_LOCAL_MACHINE, kUserInterfaceKey, KEY_READ) == ERROR_SUCCESS) {
            char16_t text[1024];
            ULONG chars = std::size(text);
            // On failure the default assigned above stays in place.
            if (key.QueryStringValue(u"DictionaryFolder", text, &chars) == ERROR_SUCCESS) value = text;
        }
        *folder = SysAllocString(value.c_str());
        return *folder ? S_OK : E_OUTOFMEMORY;
    }

private:
    // Shared by the numeric getters. The stored DWORD is recast as signed, so 0xFFFFFFFF comes out
    // as -1.
    static HRESULT Number(const char16_t* name, LONG* out) {
        if (!out) return E_POINTER;
        DWORD value = 0;
        CRegKey key;
        if (key.Open(HKEY_LOCAL_MACHINE, kUserInterfaceKey, KEY_READ) == ERROR_SUCCESS) {
            key.QueryDWORDValue(name, value);
        }
        *out = static_cast<LONG>(value);
        return S_OK;
    }
};

}  // namespace

HRESULT CreateUserInterface(VeskLib::IUserInterface** object) {
    return UserInterface::CreateInstance(VeskLib::IUserInterface::iid, reinterpret_cast<void**>(object));
}

}  // namespace quor::outside::vesk
