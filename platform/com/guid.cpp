/*
 * Converts GUIDs to and from text and generates random ones. The UTF-16 functions go through a
 * 38-character ASCII form, printed by format and read by the parser in guid.h, so both character
 * types share one syntax. The UTF-16 readers insist on braces, while the string_view reader also
 * accepts text without them.
 */
#include <sys/random.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/com/guid_text.h"
#include "platform/com/task_memory.h"

namespace {

// 32 hex digits, 4 dashes and 2 braces.
constexpr std::size_t kBracedLength = 38;

// The braced form of a GUID, as ASCII with a terminator.
struct GuidText {
    char text[kBracedLength + 1];
};

GuidText format(const GUID& g) {
    GuidText out{};
    std::snprintf(out.text, sizeof out.text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                  static_cast<unsigned>(g.Data1), unsigned{g.Data2}, unsigned{g.Data3}, unsigned{g.Data4[0]},
                  unsigned{g.Data4[1]}, unsigned{g.Data4[2]}, unsigned{g.Data4[3]}, unsigned{g.Data4[4]},
                  unsigned{g.Data4[5]}, unsigned{g.Data4[6]}, unsigned{g.Data4[7]});
    return out;
}

// On success the caller owns the text and frees it with CoTaskMemFree.
HRESULT string_from_guid(REFGUID guid, LPOLESTR* text) {
    if (!text) return E_INVALIDARG;
    *text = static_cast<LPOLESTR>(CoTaskMemAlloc((kBracedLength + 1) * sizeof(OLECHAR)));
    if (!*text) return E_OUTOFMEMORY;
    StringFromGUID2(guid, *text, kBracedLength + 1);
    return S_OK;
}

// Reads the braced form from zero-terminated UTF-16.
bool parse_braced(LPCOLESTR text, GUID& out) {
    char ascii[kBracedLength];
    for (std::size_t i = 0; i < kBracedLength; ++i) {
        // Stopping at a zero keeps short text from being read past its end. Larger units are
        // refused before narrowing, which would turn 0x0141 into 0x41, an 'A'.
        if (text[i] == 0 || text[i] >= 0x80) return false;
        ascii[i] = static_cast<char>(text[i]);
    }
    return text[kBracedLength] == 0 && ascii[0] == '{' &&
           quor::com::detail::parse_guid(ascii, kBracedLength, out);
}

HRESULT guid_from_string(LPCOLESTR text, GUID* out, HRESULT bad_text) {
    if (!out) return E_INVALIDARG;
    *out = GUID_NULL;
    // Parsed into a local, so that on bad or null text the caller sees GUID_NULL.
    GUID parsed{};
    if (!text || !parse_braced(text, parsed)) return bad_text;
    *out = parsed;
    return S_OK;
}

}  // namespace

// Returns the units written including the zero, 39, or 0 with the buffer untouched when it is too
// short.
int StringFromGUID2(REFGUID guid, LPOLESTR buffer, int length) {
    if (!buffer || length < static_cast<int>(kBracedLength + 1)) return 0;
    const GuidText ascii = format(guid);
    for (std::size_t i = 0; i <= kBracedLength; ++i) buffer[i] = static_cast<OLECHAR>(ascii.text[i]);
    return kBracedLength + 1;
}

HRESULT StringFromCLSID(REFCLSID clsid, LPOLESTR* text) { return string_from_guid(clsid, text); }
HRESULT StringFromIID(REFIID iid, LPOLESTR* text) { return string_from_guid(iid, text); }

HRESULT CLSIDFromString(LPCOLESTR text, LPCLSID clsid) { return guid_from_string(text, clsid, CO_E_CLASSSTRING); }
HRESULT IIDFromString(LPCOLESTR text, IID* iid) { return guid_from_string(text, iid, E_INVALIDARG); }

HRESULT CoCreateGuid(GUID* guid) {
    if (!guid) return E_INVALIDARG;
    unsigned char bytes[sizeof(GUID)];
    std::size_t filled = 0;
    // getrandom may deliver fewer bytes than asked or be interrupted by a signal, so the loop
    // continues until all 16 are there.
    while (filled < sizeof bytes) {
        const ssize_t got = getrandom(bytes + filled, sizeof bytes - filled, 0);
        if (got < 0 && errno != EINTR) return E_FAIL;
        if (got > 0) filled += static_cast<std::size_t>(got);
    }
    std::memcpy(guid, bytes, sizeof bytes);
    // Only the top bits are replaced: 0xABCD becomes 0x4BCD here, and 0xFF becomes 0xBF below.
    guid->Data3 = static_cast<WORD>((guid->Data3 & 0x0FFF) | 0x4000);     // version 4
    guid->Data4[0] = static_cast<BYTE>((guid->Data4[0] & 0x3F) | 0x80);  // RFC 4122 variant
    return S_OK;
}

namespace quor::com {

std::string to_string(const GUID& guid) { return format(guid).text; }

std::optional<GUID> parse_guid(std::string_view text) {
    GUID parsed{};
    if (!detail::parse_guid(text.data(), text.size(), parsed)) return std::nullopt;
    return parsed;
}

}  // namespace quor::com
