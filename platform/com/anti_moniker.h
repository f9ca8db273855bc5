#pragma once
// The anti-moniker: the inverse of one moniker. Composed to the right of a
// moniker it takes that moniker away (CreateGenericComposite). Its display
// name is "\.."; IsSystemMoniker says MKSYS_ANTIMONIKER. Its persistent form
// is its count of steps, 32-bit little-endian (always 1 here). It binds to
// nothing and parses nothing (E_NOTIMPL).
#include "platform/com/moniker.h"

inline constexpr DWORD MKSYS_GENERICCOMPOSITE = 1;
inline constexpr DWORD MKSYS_ANTIMONIKER = 3;

inline constexpr CLSID CLSID_AntiMoniker = "{00000305-0000-0000-C000-000000000046}"_guid;

HRESULT CreateAntiMoniker(IMoniker** moniker);

namespace quor::com {

// True when `moniker` says it is an anti-moniker.
bool is_anti_moniker(IMoniker* moniker);

}  // namespace quor::com
