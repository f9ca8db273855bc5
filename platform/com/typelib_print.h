#pragma once
// A type library as a browser shows it, read through ITypeLib and ITypeInfo
// alone: one item a line, two-space indents, entries in library order.
//
//   library NAME {LIBID} MAJOR.MINOR          then its help
//   KIND NAME {GUID} flags...                 enum, record, module, interface,
//                                             dispinterface, coclass, alias, union
//     help "text"                             only where a help string is given
//     inherits BASE / implements NAME [flags]
//     const NAME = VALUE                      an enumeration's values
//     method|get|put|putref 0xMEMBERID Name([flags] type name, ...) : RESULT
//       help "text"
//   alias NAME {GUID} = TYPE
//
// A GUID_NULL prints as {-}; quotes, backslashes and line ends in texts are
// escaped with a backslash. A dual interface prints twice: its dispatch
// view, then the interface view that GetRefTypeOfImplType(-1) reaches. A
// call that fails prints as "error WHAT 0xHRESULT" where the item would be.
#include <string>

#include "platform/com/typelib.h"

namespace quor::com {

std::string print_type_library(ITypeLib* library);

// One entry as print_type_library prints it (both views of a dual).
std::string print_type_info(ITypeInfo* info);

}  // namespace quor::com
