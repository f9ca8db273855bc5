#pragma once
// The ITypeLib that reads a type library description (typelib.h).
#include <functional>

#include "platform/com/typelib.h"

namespace quor::com::detail {

// A new ITypeLib over `library`, which must outlive it.
HRESULT NewTypeLibraryObject(const TypeLibrary& library, ITypeLib** made);

// What a library's entry refers to by GUID, held as the type information
// function of TypeDescription: it also says why it finds nothing (a library
// that is not registered, say), which GetRefTypeInfo answers.
struct TypeReference {
    std::function<HRESULT(ITypeInfo**)> find;  // S_OK with a reference added, or why not
    CComPtr<ITypeInfo> operator()() const {
        CComPtr<ITypeInfo> found;
        find(&found.p);
        return found;
    }
};

// `found` with a reference added; TYPE_E_ELEMENTNOTFOUND for none.
HRESULT give_type(ITypeInfo* found, ITypeInfo** info);
// What `source` finds, or why it finds nothing.
HRESULT find_type(const std::function<CComPtr<ITypeInfo>()>& source, ITypeInfo** info);

// The entry for `guid` in the library that describes it, found as Automation
// finds an imported type: the registered library that HKCR\Interface\{guid}
// names, else a library announced in this process. When neither has it, the
// reason the registered one could not be read (TYPE_E_LIBNOTREGISTERED when
// none is named or its version is not registered).
HRESULT outside_type_info(REFGUID guid, ITypeInfo** info);

}  // namespace quor::com::detail
