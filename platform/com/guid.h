/*
 * Defines the 16-byte identifier with its comparison, hash and text parser. One constexpr parser
 * serves both the literal, where bad text stops the build, and run-time callers, who get false.
 * Comparison goes field by field, which also works in constant expressions, whereas the hash reads
 * the raw bytes and so relies on a layout without padding.
 */
#pragma once
// GUID, IID and CLSID, with a compile-time literal ("{...}"_guid) so that an
// interface declares its identifier in the text form the system's files use.
#include <cstring>
#include <functional>
#include <stdexcept>

#include "platform/win/wintypes.h"

// The fields take 4 + 2 + 2 + 8 bytes with no gaps. The hash and CoCreateGuid copy the raw 16
// bytes, so a change of layout affects both.
struct GUID {
    DWORD Data1;
    WORD Data2;
    WORD Data3;
    BYTE Data4[8];

    friend constexpr bool operator==(const GUID& a, const GUID& b) {
        if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
        for (int i = 0; i < 8; ++i)
            if (a.Data4[i] != b.Data4[i]) return false;
        return true;
    }
    // Orders by numeric field value from left to right, which is also the order of the upper-case
    // text forms. Equal values give false, as ordered containers require.
    friend constexpr bool operator<(const GUID& a, const GUID& b) {
        if (a.Data1 != b.Data1) return a.Data1 < b.Data1;
        if (a.Data2 != b.Data2) return a.Data2 < b.Data2;
        if (a.Data3 != b.Data3) return a.Data3 < b.Data3;
        for (int i = 0; i < 8; ++i)
            if (a.Data4[i] != b.Data4[i]) return a.Data4[i] < b.Data4[i];
        return false;
    }
};
using IID = GUID;
using CLSID = GUID;
using REFGUID = const GUID&;
using REFIID = const IID&;
using REFCLSID = const CLSID&;
using LPGUID = GUID*;
using LPCLSID = CLSID*;

namespace quor::com::detail {
constexpr int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
// During constant evaluation the throw becomes a compile error. parse_guid checks every digit
// beforehand, so its calls do not reach it.
constexpr std::uint64_t hex_field(const char* text, int count) {
    std::uint64_t value = 0;
    for (int i = 0; i < count; ++i) {
        int d = hex_digit(text[i]);
        if (d < 0) throw std::invalid_argument("bad GUID literal");
        value = value * 16 + static_cast<std::uint64_t>(d);
    }
    return value;
}
// Parses "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" (braces optional); returns
// false for anything else.
constexpr bool parse_guid(const char* text, std::size_t length, GUID& out) {
    std::size_t offset = 0;
    // The length is settled before any character is read, so the fixed positions below stay within
    // the text.
    if (length == 38) {
        if (text[0] != '{' || text[37] != '}') return false;
        offset = 1;
    } else if (length != 36) {
        return false;
    }
    const char* t = text + offset;
    if (t[8] != '-' || t[13] != '-' || t[18] != '-' || t[23] != '-') return false;
    // These are the 32 positions that are not dashes. Checking them all first means `out` is left
    // unchanged on failure.
    constexpr int hex_positions[] = {0,  1,  2,  3,  4,  5,  6,  7,  9,  10, 11, 12, 14, 15, 16, 17,
                                     19, 20, 21, 22, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35};
    for (int p : hex_positions)
        if (hex_digit(t[p]) < 0) return false;
    out.Data1 = static_cast<DWORD>(hex_field(t, 8));
    out.Data2 = static_cast<WORD>(hex_field(t + 9, 4));
    out.Data3 = static_cast<WORD>(hex_field(t + 14, 4));
    out.Data4[0] = static_cast<BYTE>(hex_field(t + 19, 2));
    out.Data4[1] = static_cast<BYTE>(hex_field(t + 21, 2));
    // The last group starts at 24 with two digits a byte, so the sixth byte reads positions 34 and
    // 35.
    for (int i = 0; i < 6; ++i) out.Data4[2 + i] = static_cast<BYTE>(hex_field(t + 24 + 2 * i, 2));
    return true;
}
}  // namespace quor::com::detail

consteval GUID operator""_guid(const char* text, std::size_t length) {
    GUID g{};
    if (!quor::com::detail::parse_guid(text, length, g)) throw std::invalid_argument("bad GUID literal");
    return g;
}

inline constexpr GUID GUID_NULL{};
inline constexpr IID IID_NULL{};
inline constexpr CLSID CLSID_NULL{};

constexpr bool IsEqualGUID(REFGUID a, REFGUID b) { return a == b; }
constexpr bool IsEqualIID(REFIID a, REFIID b) { return a == b; }
constexpr bool IsEqualCLSID(REFCLSID a, REFCLSID b) { return a == b; }

template <>
struct std::hash<GUID> {
    std::size_t operator()(const GUID& g) const noexcept {
        std::uint64_t a = 0, b = 0;
        // memcpy reads the two halves without alignment or aliasing trouble.
        std::memcpy(&a, &g, 8);
        std::memcpy(&b, reinterpret_cast<const char*>(&g) + 8, 8);
        // Multiplying one half keeps equal halves from cancelling out, as they would in a plain
        // exclusive or.
        return std::hash<std::uint64_t>{}(a * 0x9E3779B97F4A7C15ull ^ b);
    }
};

// An interface or class names its identifier as a static member `iid` or
// `clsid`; __uuidof reads it, as the system's code expects.
#define __uuidof(T) (T::iid)
