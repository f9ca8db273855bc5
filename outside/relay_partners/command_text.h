#pragma once
// A relayed command's text, as a responder reads it.
#include <string>

#include "platform/com/variant.h"

namespace relay_partner {

// The command's bytes (a VT_ARRAY|VT_UI1 in the ANSI code page) as UTF-8
// text; empty for anything else.
std::string command_text(const VARIANT& command);

}  // namespace relay_partner
