#pragma once
// The platform's user-interface object, an outside component: the look and
// language that the platform's programs share. The stand-in reads three
// values under HKLM\SOFTWARE\Quor\Platform\UserInterface:
//   Appearance (REG_DWORD, default 0), Language (REG_DWORD, default 0),
//   DictionaryFolder (REG_SZ, default "C:\Quor\Dictionaries").
#include <string>

#include "platform/com/dispatch.h"

namespace VeskLib {

struct IUserInterface : IDispatch {
    static constexpr IID iid = "{9241B90F-3DDA-483B-94A8-DB11DDD1C87D}"_guid;
    using base = IDispatch;
    virtual HRESULT get_Appearance(LONG* appearance) = 0;
    virtual HRESULT get_Language(LONG* language) = 0;
    virtual HRESULT get_DictionaryFolder(BSTR* folder) = 0;

protected:
    ~IUserInterface() = default;
};

inline constexpr CLSID CLSID_UserInterface = "{30F57E6C-4965-4224-8609-6947ADB59880}"_guid;

}  // namespace VeskLib

template <>
const quor::com::DispatchTable& quor::com::dispatch_table<VeskLib::IUserInterface>();

namespace quor::outside::vesk {

inline constexpr char16_t kUserInterfaceKey[] = u"SOFTWARE\\Quor\\Platform\\UserInterface";
inline constexpr char16_t kDefaultDictionaryFolder[] = u"C:\\Quor\\Dictionaries";

// A new object, made in this process (the stand-in needs no registration).
HRESULT CreateUserInterface(VeskLib::IUserInterface** object);

}  // namespace quor::outside::vesk
