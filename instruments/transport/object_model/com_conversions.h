#pragma once
// Conversions that every COM method of the server shares. Narrow texts are
// Windows-1252, so each byte maps to one UTF-16 unit and back.
#include <string>
#include <string_view>

#include "platform/com/automation_types.h"

namespace quor::transport {

// A new BSTR; raises _com_error(E_OUTOFMEMORY) when it cannot be allocated.
BSTR StringToBstr(std::string_view text);
// Takes ownership of `text` and frees it; a null BSTR gives "".
std::string BstrToString(BSTR text);
VARIANT_BOOL ToVariantBool(bool value);
// Only VARIANT_TRUE (0xFFFF) counts as true.
bool FromVariantBool(VARIANT_BOOL value);

}  // namespace quor::transport
