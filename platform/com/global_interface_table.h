#pragma once
// The Global Interface Table: a process-wide table of interface pointers
// that any thread can fetch by cookie. Obtained with
//   CoCreateInstance(CLSID_StdGlobalInterfaceTable, nullptr, CLSCTX_INPROC_SERVER,
//                    IID_IGlobalInterfaceTable, ...)
// Within one process an entry is the registered interface itself with a
// reference, which the table holds until the entry is revoked. Cookies are
// generated numbers, never 0; an unknown cookie gives E_INVALIDARG.
#include "platform/com/unknown.h"

struct IGlobalInterfaceTable : IUnknown {
    static constexpr IID iid = "{00000146-0000-0000-C000-000000000046}"_guid;
    // Asks `object` for `riid` and keeps what it answers.
    virtual HRESULT RegisterInterfaceInGlobal(IUnknown* object, REFIID riid, DWORD* cookie) = 0;
    virtual HRESULT RevokeInterfaceFromGlobal(DWORD cookie) = 0;
    // Asks the kept interface for `riid`.
    virtual HRESULT GetInterfaceFromGlobal(DWORD cookie, REFIID riid, void** object) = 0;

protected:
    ~IGlobalInterfaceTable() = default;
};

inline constexpr const IID& IID_IGlobalInterfaceTable = IGlobalInterfaceTable::iid;
inline constexpr CLSID CLSID_StdGlobalInterfaceTable = "{00000323-0000-0000-C000-000000000046}"_guid;

namespace quor::com::detail {
// The class object that activation hands out for CLSID_StdGlobalInterfaceTable.
HRESULT global_interface_table_class_object(REFIID riid, void** object);
}  // namespace quor::com::detail
