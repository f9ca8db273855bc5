#pragma once
// UTF-16 <-> UTF-8 for the layers of platform/win. Their "W" entry points take
// UTF-16 (char16_t) and their "A" entry points UTF-8; both meet in UTF-8 or
// UTF-16 cores through these helpers. Malformed input becomes U+FFFD.
#include <string>
#include <string_view>

#include "platform/win/wintypes.h"

namespace quor::win {

std::string to_utf8(std::u16string_view text);
std::u16string to_utf16(std::string_view text);

// Zero-terminated text; null reads as empty.
std::u16string_view wide_view(LPCWSTR text);

// A W function's string argument as UTF-8, keeping null distinct from empty.
class Utf8Arg {
public:
    explicit Utf8Arg(LPCWSTR text) : null_(text == nullptr), text_(null_ ? std::string() : to_utf8(wide_view(text))) {}
    const char* get() const { return null_ ? nullptr : text_.c_str(); }

private:
    bool null_;
    std::string text_;
};

// An A function's string argument as UTF-16, keeping null distinct from empty.
class Utf16Arg {
public:
    explicit Utf16Arg(LPCSTR text) : null_(text == nullptr), text_(null_ ? std::u16string() : to_utf16(text)) {}
    LPCWSTR get() const { return null_ ? nullptr : text_.c_str(); }

private:
    bool null_;
    std::u16string text_;
};

}  // namespace quor::win
