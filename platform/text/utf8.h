#pragma once
// UTF-8 <-> UTF-16 code unit steps under every text conversion of the platform
// (the code pages, the BSTR helpers, XML). Malformed input never stops a
// conversion: each maximal bad sequence reads as one U+FFFD and the caller
// learns that it happened.
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace quor::text::utf8 {

inline constexpr char32_t kReplacement = 0xFFFD;

struct Decoded {
    char32_t code_point;
    std::size_t consumed;  // at least 1
    bool valid;
};

// Decodes the code point at the start of `text` (which must not be empty).
constexpr Decoded decode(std::string_view text) {
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
    const std::uint8_t lead = byte(0);
    if (lead < 0x80) return {lead, 1, true};
    std::size_t length = 0;
    char32_t cp = 0;
    std::uint8_t low = 0x80, high = 0xBF;  // bounds of the second byte, which rule out
                                           // overlong forms, surrogates and > U+10FFFF
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, cp = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, cp = lead & 0x0F;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, cp = lead & 0x07;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return {kReplacement, 1, false};
    }
    for (std::size_t i = 1; i < length; ++i) {
        if (i >= text.size()) return {kReplacement, i, false};
        const std::uint8_t b = byte(i);
        const bool ok = i == 1 ? (b >= low && b <= high) : (b >= 0x80 && b <= 0xBF);
        if (!ok) return {kReplacement, i, false};
        cp = (cp << 6) | (b & 0x3F);
    }
    return {cp, length, true};
}

// Reads one code point from UTF-16; an unpaired surrogate reads as U+FFFD.
struct Decoded16 {
    char32_t code_point;
    std::size_t consumed;
    bool valid;
};
constexpr Decoded16 decode16(std::u16string_view text) {
    const char16_t first = text[0];
    if (first < 0xD800 || first > 0xDFFF) return {first, 1, true};
    if (first <= 0xDBFF && text.size() > 1 && text[1] >= 0xDC00 && text[1] <= 0xDFFF)
        return {0x10000 + ((char32_t(first) - 0xD800) << 10) + (char32_t(text[1]) - 0xDC00), 2, true};
    return {kReplacement, 1, false};
}

// Appends the UTF-8 form of `cp` to `out` (any container of char with push_back).
template <class Out>
constexpr void encode(char32_t cp, Out& out) {
    const auto put = [&](unsigned v) { out.push_back(static_cast<char>(v)); };
    if (cp < 0x80) {
        put(cp);
    } else if (cp < 0x800) {
        put(0xC0 | (cp >> 6)), put(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        put(0xE0 | (cp >> 12)), put(0x80 | ((cp >> 6) & 0x3F)), put(0x80 | (cp & 0x3F));
    } else {
        put(0xF0 | (cp >> 18)), put(0x80 | ((cp >> 12) & 0x3F)), put(0x80 | ((cp >> 6) & 0x3F)),
            put(0x80 | (cp & 0x3F));
    }
}
constexpr std::size_t encoded_length(char32_t cp) { return cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4; }

// Appends the UTF-16 form of `cp`.
template <class Out>
constexpr void encode16(char32_t cp, Out& out) {
    if (cp < 0x10000) {
        out.push_back(static_cast<char16_t>(cp));
    } else {
        out.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
    }
}

}  // namespace quor::text::utf8
