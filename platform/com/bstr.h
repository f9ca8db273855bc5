#pragma once
// BSTR: UTF-16 text preceded by a 32-bit byte length and followed by a zero
// code unit. A null BSTR reads as the empty string (length 0) but stays
// distinct from an allocated empty one. Lengths beyond quor::com::kBstrMaxBytes
// fail with a null result instead of allocating or overflowing.
//
// The helpers in quor::com convert between BSTR/UTF-16 and UTF-8 std::string;
// malformed UTF-8 or unpaired surrogates become U+FFFD.
#include <string>
#include <string_view>
#include <vector>

#include "platform/com/automation_types.h"

BSTR SysAllocString(const OLECHAR* text);
BSTR SysAllocStringLen(const OLECHAR* text, UINT length);  // text may be null: zero-filled
BSTR SysAllocStringByteLen(LPCSTR bytes, UINT length);     // bytes may be null: zero-filled
// Both return TRUE on success; on failure *target is left untouched. The
// source may point into *target.
INT SysReAllocString(BSTR* target, const OLECHAR* text);
INT SysReAllocStringLen(BSTR* target, const OLECHAR* text, UINT length);
void SysFreeString(BSTR text);
UINT SysStringLen(BSTR text);
UINT SysStringByteLen(BSTR text);

namespace quor::com {

// Largest byte length a BSTR may have here (1 GiB).
inline constexpr UINT kBstrMaxBytes = 0x40000000u;

// The whole BSTR, embedded zeros included; empty for null.
std::u16string_view bstr_view(BSTR text);

std::string to_utf8(std::u16string_view text);
std::string to_utf8(const OLECHAR* text);  // zero-terminated; null gives ""
std::u16string to_utf16(std::string_view utf8);
// Null when the text is too long for a BSTR.
BSTR bstr_from_utf8(std::string_view utf8);
BSTR bstr_from_utf16(std::u16string_view text);

// The lines of a text (in UTF-8), each without its "\n".
std::vector<std::string> lines_of(std::u16string_view text);

}  // namespace quor::com
