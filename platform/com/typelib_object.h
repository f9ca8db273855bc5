#pragma once
// The ITypeLib that reads a type library description (typelib.h).
#include "platform/com/typelib.h"

namespace quor::com::detail {

// A new ITypeLib over `library`, which must outlive it.
HRESULT NewTypeLibraryObject(const TypeLibrary& library, ITypeLib** made);

}  // namespace quor::com::detail
