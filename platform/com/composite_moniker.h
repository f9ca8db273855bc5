#pragma once
// The generic composite moniker: a sequence of monikers read left to right.
// Its display name is its parts' display names in a row; binding binds the
// last part with the rest as its left moniker; IsSystemMoniker says
// MKSYS_GENERICCOMPOSITE. It is not persisted here (Load, Save and
// GetSizeMax answer E_NOTIMPL) and parses nothing.
#include "platform/com/anti_moniker.h"

inline constexpr CLSID CLSID_CompositeMoniker = "{00000309-0000-0000-C000-000000000046}"_guid;

// The composite of `left` then `right` (a composite on either side gives its
// parts). Each anti-moniker at the start of the right side takes away the
// last part of the left side, unless that part is an anti-moniker too; when
// nothing is left, the result is S_OK with
// a null moniker, and when one part is left, that part itself. A null side
// gives the other one. E_INVALIDARG for a null out pointer.
HRESULT CreateGenericComposite(IMoniker* left, IMoniker* right, IMoniker** composite);

// The path from `from` to `to`. There is no search for a common prefix:
// the path is `to` itself with MK_S_HIM. With `dont_use_this` FALSE,
// `from`'s own RelativePathTo answers instead. E_INVALIDARG for a null
// argument.
HRESULT MonikerRelativePathTo(IMoniker* from, IMoniker* to, IMoniker** path, BOOL dont_use_this);

// The leading pieces the two monikers share (a composite made here counts
// piece by piece): MK_S_US when they are equal, MK_S_ME or MK_S_HIM when the
// prefix is the whole first or second moniker, S_OK with a composite of the
// shared pieces, MK_E_NOPREFIX when none is shared. E_INVALIDARG for a null
// argument.
HRESULT MonikerCommonPrefixWith(IMoniker* first, IMoniker* second, IMoniker** prefix);
