/*
 * Builds, resizes, measures and frees BSTRs, and converts them to and from UTF-8. New strings come
 * from allocate, which returns a pointer just past the length prefix, so length queries and
 * freeing step back through prefix_of. Because the length is stored, text with embedded zeros
 * survives wherever a length is passed. Blocks come from malloc, so a BSTR must be released
 * through SysFreeString and never through free on the text pointer.
 */
#include "platform/com/bstr.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/win/text.h"

namespace {

using Prefix = std::uint32_t;
constexpr std::size_t kTerminatorBytes = sizeof(OLECHAR);

// Gives the start of the malloc block, four bytes before the text. The argument must not be null.
Prefix* prefix_of(BSTR text) { return reinterpret_cast<Prefix*>(text) - 1; }

// Allocates room for `bytes` bytes of text, copies `source` when given and
// zero-fills otherwise, and terminates with a zero code unit.
BSTR allocate(const void* source, std::size_t bytes) {
    // This limit also keeps the size sum below and the cast to a 32-bit prefix from overflowing.
    if (bytes > quor::com::kBstrMaxBytes) return nullptr;
    auto* block = static_cast<unsigned char*>(std::malloc(sizeof(Prefix) + bytes + kTerminatorBytes));
    if (!block) return nullptr;
    const Prefix length = static_cast<Prefix>(bytes);
    std::memcpy(block, &length, sizeof length);
    unsigned char* data = block + sizeof(Prefix);
    if (source)
        std::memcpy(data, source, bytes);
    else
        std::memset(data, 0, bytes);
    // Written bytewise because an odd byte count leaves the terminator unaligned: 3 bytes of text
    // take a block of 4 + 3 + 2 = 9 bytes.
    std::memset(data + bytes, 0, kTerminatorBytes);
    return reinterpret_cast<BSTR>(data);
}

std::size_t zero_terminated_length(const OLECHAR* text) {
    std::size_t n = 0;
    while (text[n]) ++n;
    return n;
}

INT reallocate(BSTR* target, const OLECHAR* text, std::size_t length) {
    if (!target) return FALSE;
    // Compared in code units, before the multiplication, so that length * sizeof(OLECHAR) cannot
    // wrap.
    if (length > quor::com::kBstrMaxBytes / sizeof(OLECHAR)) return FALSE;
    // Allocate before freeing: `text` may point into the old string.
    BSTR fresh = allocate(text, length * sizeof(OLECHAR));
    if (!fresh) return FALSE;
    SysFreeString(*target);
    *target = fresh;
    return TRUE;
}

}  // namespace

BSTR SysAllocString(const OLECHAR* text) {
    if (!text) return nullptr;
    const std::size_t length = zero_terminated_length(text);
    if (length > quor::com::kBstrMaxBytes / sizeof(OLECHAR)) return nullptr;
    return allocate(text, length * sizeof(OLECHAR));
}

BSTR SysAllocStringLen(const OLECHAR* text, UINT length) {
    if (length > quor::com::kBstrMaxBytes / sizeof(OLECHAR)) return nullptr;
    return allocate(text, std::size_t{length} * sizeof(OLECHAR));
}

BSTR SysAllocStringByteLen(LPCSTR bytes, UINT length) { return allocate(bytes, length); }

// Null text yields an allocated empty string here, whereas SysAllocString returns null for it.
INT SysReAllocString(BSTR* target, const OLECHAR* text) {
    if (!text) return reallocate(target, nullptr, 0);
    return reallocate(target, text, zero_terminated_length(text));
}

INT SysReAllocStringLen(BSTR* target, const OLECHAR* text, UINT length) {
    return reallocate(target, text, length);
}

void SysFreeString(BSTR text) {
    if (text) std::free(prefix_of(text));
}

UINT SysStringByteLen(BSTR text) {
    if (!text) return 0;
    Prefix length;
    std::memcpy(&length, prefix_of(text), sizeof length);
    return length;
}

// An odd byte length rounds down: 3 bytes count as 1 code unit.
UINT SysStringLen(BSTR text) { return SysStringByteLen(text) / sizeof(OLECHAR); }

namespace quor::com {

std::u16string_view bstr_view(BSTR text) {
    if (!text) return {};
    return {text, SysStringLen(text)};
}

// The conversions are those of the Windows layer, so both layers agree on
// malformed text.
std::string to_utf8(std::u16string_view text) { return quor::win::to_utf8(text); }

std::string to_utf8(const OLECHAR* text) {
    if (!text) return {};
    return to_utf8(std::u16string_view(text, zero_terminated_length(text)));
}

std::u16string to_utf16(std::string_view utf8) { return quor::win::to_utf16(utf8); }

// A final "\n" starts no further line: "a\n\nb\n" gives "a", "" and "b", and empty text gives no
// lines. When no "\n" is left, min turns npos into the text's size, which ends the loop after the
// last piece. A "\r" stays in its line.
std::vector<std::string> lines_of(std::u16string_view text) {
    std::vector<std::string> lines;
    const std::string all = to_utf8(text);
    for (std::size_t start = 0; start < all.size();) {
        const std::size_t end = std::min(all.find('\n', start), all.size());
        lines.push_back(all.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

BSTR bstr_from_utf16(std::u16string_view text) {
    if (text.size() > kBstrMaxBytes / sizeof(OLECHAR)) return nullptr;
    // An empty view still gives an allocated BSTR, so null from here means failure.
    return allocate(text.data(), text.size() * sizeof(OLECHAR));
}

BSTR bstr_from_utf8(std::string_view utf8) {
    // UTF-16 never needs more code units than UTF-8 has bytes.
    if (utf8.size() > kBstrMaxBytes / sizeof(OLECHAR)) return nullptr;
    return bstr_from_utf16(to_utf16(utf8));
}

}  // namespace quor::com
