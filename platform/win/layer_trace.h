#pragma once
// One line of diagnostics from the platform layers (a damaged registry file,
// a refused device...). It reaches standard error when QUOR_TRACE is set.
#include <string_view>

namespace quor::win {

void layer_trace(std::string_view message);

}  // namespace quor::win
