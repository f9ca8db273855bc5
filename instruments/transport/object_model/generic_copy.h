#pragma once
// Copy policies that hand a collection's narrow strings (ANSI code page) to
// a client: each makes a new BSTR that the receiver owns.
//   GenericCopy<BSTR, std::string>     what Item answers; E_OUTOFMEMORY
//                                       when no BSTR can be made
//   GenericCopy<VARIANT, std::string>  what the enumerator yields; a
//                                       VT_ERROR holding E_OUTOFMEMORY then
#include <string>

#include "platform/com/automation_types.h"

namespace quor::transport {

template <class Destination, class Source>
struct GenericCopy;

template <>
struct GenericCopy<BSTR, std::string> {
    static void init(BSTR* target) { *target = nullptr; }
    static HRESULT copy(BSTR* target, const std::string* source);
    static void destroy(BSTR* target);
};

template <>
struct GenericCopy<VARIANT, std::string> {
    static void init(VARIANT* target);
    // Always S_OK: a failed allocation travels in the VARIANT itself.
    static HRESULT copy(VARIANT* target, const std::string* source);
    static void destroy(VARIANT* target);
};

}  // namespace quor::transport
