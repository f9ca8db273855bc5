/*
 * Converts between UTF-16 and UTF-8 by decoding one code point at a time off the front of a
 * shrinking view.
 */
#include "platform/win/text.h"

// Header-only code-point steps, shared with platform/com.
#include "platform/text/utf8.h"

namespace quor::win {

namespace utf8 = quor::text::utf8;

std::string to_utf8(std::u16string_view text) {
    std::string out;
    // Only a starting size: U+20AC is one unit here but three bytes in UTF-8.
    out.reserve(text.size());
    while (!text.empty()) {
        const auto step = utf8::decode16(text);
        utf8::encode(step.code_point, out);
        text.remove_prefix(step.consumed);
    }
    return out;
}

std::u16string to_utf16(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    while (!text.empty()) {
        const auto step = utf8::decode(text);
        utf8::encode16(step.code_point, out);
        text.remove_prefix(step.consumed);
    }
    return out;
}

std::u16string_view wide_view(LPCWSTR text) {
    if (text == nullptr) return {};
    // Scans for the terminator, hence the null check first; the result borrows the caller's
    // buffer.
    return std::u16string_view(text);
}

}  // namespace quor::win
