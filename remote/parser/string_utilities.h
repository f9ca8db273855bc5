#pragma once
// Free functions on narrow strings (the system code page, Windows-1252)
// shared by the executive's modules: resource strings, printf-style
// formatting, trimming, case change, bounded copies and conversion between
// the code page and wide characters.
#include <cstdarg>
#include <string>

#include "platform/win/wintypes.h"

namespace quor::remote {

// String `id` of the module that holds this code; false when there is none
// or it is empty (out is then unchanged).
bool LoadResourceString(std::string& out, UINT id);
// The resource string used as a printf format; nothing happens when it
// cannot be loaded.
void FormatResource(std::string& out, UINT id, ...);

// printf-style formatting into `out`, which is replaced; never cut.
void Format(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
void FormatV(std::string& out, const char* format, va_list arguments);

// White space is what isspace accepts in the C locale.
void TrimRight(std::string& text);
void TrimLeft(std::string& text);
// Through the classic locale's case table.
void MakeUpper(std::string& text);
void MakeLower(std::string& text);

// Copy min(maximum, length) characters of `source` (all of it when maximum
// is below 1) and a terminating zero. `destination` must hold maximum + 1
// characters (the whole text + 1 without a maximum). A null source gives an
// empty result.
void CopyString(char* destination, const char* source, int maximum);
// The same after converting from the code page to wide characters...
void AnsiToWide(WCHAR* destination, const char* source, int maximum);
// ...and from wide characters to the code page.
void WideToAnsi(char* destination, const WCHAR* source, int maximum);

}  // namespace quor::remote
