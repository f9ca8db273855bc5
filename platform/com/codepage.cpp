/*
 * Converts text between UTF-16 and two byte encodings, Windows-1252 and UTF-8, behind the Windows
 * API's two conversion functions. Both look up the code page in a table, check buffers and then
 * flags, and turn the source into a view. Windows-1252 maps one unit to one byte, so its size is
 * known up front and it is written straight into the caller's buffer; UTF-8 is first converted
 * into a temporary string. Both ways end in deliver, which answers size queries and refuses
 * buffers that are too small. Failures set the thread's last error and return 0.
 */
#include "platform/com/codepage.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "platform/text/utf8.h"
#include "platform/win/winerror.h"

namespace {

namespace utf8 = quor::text::utf8;

// What Windows-1252 assigns to 0x80..0x9F; the rest of 0x00..0xFF is Latin-1.
constexpr char16_t kHighControls[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Byte 0x80 becomes 0x20AC, the euro sign, through the table; 0xE9 lies outside the range and
// stays 0x00E9.
constexpr char16_t from_1252(unsigned char byte) {
    return byte >= 0x80 && byte < 0xA0 ? kHighControls[byte - 0x80] : char16_t{byte};
}

// The inverse of from_1252, by searching the table: 0x20AC is found at index 0 and gives 0x80. The
// table holds 0x0081 at its own place, so that maps back to 0x81, but 0x0080 is not in it and has
// no byte.
std::optional<unsigned char> to_1252(char16_t unit) {
    if (unit < 0x80 || (unit >= 0xA0 && unit <= 0xFF)) return static_cast<unsigned char>(unit);
    const auto* found = std::find(std::begin(kHighControls), std::end(kHighControls), unit);
    if (found == std::end(kHighControls)) return std::nullopt;
    return static_cast<unsigned char>(0x80 + (found - std::begin(kHighControls)));
}

enum class Encoding { windows_1252, utf8 };

struct CodePage {
    UINT id;
    Encoding encoding;
    DWORD to_wide_flags;    // accepted by MultiByteToWideChar
    DWORD from_wide_flags;  // accepted by WideCharToMultiByte
};

// CP_ACP behaves exactly as 1252. The flags listed for Windows-1252 are accepted but change
// nothing: each byte has a mapping, and no best-fit characters are ever substituted.
constexpr CodePage kCodePages[] = {
    {CP_ACP, Encoding::windows_1252, MB_PRECOMPOSED | MB_ERR_INVALID_CHARS, WC_NO_BEST_FIT_CHARS},
    {1252, Encoding::windows_1252, MB_PRECOMPOSED | MB_ERR_INVALID_CHARS, WC_NO_BEST_FIT_CHARS},
    {CP_UTF8, Encoding::utf8, MB_ERR_INVALID_CHARS, WC_ERR_INVALID_CHARS},
};

const CodePage* find_code_page(UINT id) {
    for (const auto& page : kCodePages)
        if (page.id == id) return &page;
    return nullptr;
}

// Returns 0, the failure result of both conversions, so callers can write `return fail(...)`.
int fail(DWORD error) {
    SetLastError(error);
    return 0;
}

// Checks the lengths and buffers both directions share.
template <class In, class Out>
bool valid_buffers(const In* source, int source_length, const Out* dest, int dest_length) {
    // A source length of -1 means null-terminated, and 0 is an error. A null `dest` is allowed
    // only with a length of 0, the size query.
    return source && source_length != 0 && source_length >= -1 && dest_length >= 0 && (dest || dest_length == 0);
}

template <class Char>
std::basic_string_view<Char> input(const Char* source, int length) {
    if (length >= 0) return {source, static_cast<std::size_t>(length)};
    // With -1 the terminator is converted and counted as well: "ab" gives 3 units. With an
    // explicit length the output gets no terminator unless the source range includes one.
    return {source, std::char_traits<Char>::length(source) + 1};  // with its terminator
}

// Writes `size` units through `write`, or reports the size when dest_length
// is 0; nothing is written into a buffer that is too small.
template <class Write>
int deliver(std::size_t size, int dest_length, Write write) {
    // Checked before the casts below, as the result must fit an int.
    if (size > static_cast<std::size_t>(std::numeric_limits<int>::max())) return fail(ERROR_INVALID_PARAMETER);
    if (dest_length == 0) return static_cast<int>(size);
    // The size is checked before `write` runs, so `write` may rely on a non-null `dest` with
    // enough room: 3 units for a buffer of 2 fail with nothing written.
    if (size > static_cast<std::size_t>(dest_length)) return fail(ERROR_INSUFFICIENT_BUFFER);
    write();
    return static_cast<int>(size);
}

template <class Char>
int deliver(const std::basic_string<Char>& converted, Char* dest, int dest_length) {
    return deliver(converted.size(), dest_length, [&] { std::copy(converted.begin(), converted.end(), dest); });
}

// UTF-8 to UTF-16 or back, a code point at a time; `strict` fails on
// malformed input instead of replacing it.
template <class In, class Out, class Decode, class Encode>
int transcode(std::basic_string_view<In> text, bool strict, Out* dest, int dest_length, Decode decode,
              Encode encode) {
    // The output size is known only after decoding, so the text is collected here first. The
    // reservation is just a first guess: one UTF-16 unit for the euro sign becomes 3 UTF-8 bytes.
    std::basic_string<Out> converted;
    converted.reserve(text.size());
    while (!text.empty()) {
        const auto step = decode(text);
        // Returns before `dest` is touched; a size query fails on malformed input in the same way.
        if (!step.valid && strict) return fail(ERROR_NO_UNICODE_TRANSLATION);
        encode(step.code_point, converted);
        // `decode` must consume at least one unit even for malformed input, or the loop would not
        // end.
        text.remove_prefix(step.consumed);
    }
    return deliver(converted, dest, dest_length);
}

}  // namespace

int MultiByteToWideChar(UINT code_page, DWORD flags, LPCSTR source, int source_length, LPWSTR dest,
                        int dest_length) {
    const CodePage* page = find_code_page(code_page);
    if (!page || !valid_buffers(source, source_length, dest, dest_length)) return fail(ERROR_INVALID_PARAMETER);
    if (flags & ~page->to_wide_flags) return fail(ERROR_INVALID_FLAGS);
    std::string_view text = input(source, source_length);
    // One unit a byte: sized without converting, written in place.
    if (page->encoding == Encoding::windows_1252)
        return deliver(text.size(), dest_length, [&] {
            std::transform(text.begin(), text.end(), dest,
                           [](char c) { return from_1252(static_cast<unsigned char>(c)); });
        });
    return transcode(
        text, (flags & MB_ERR_INVALID_CHARS) != 0, dest, dest_length, [](auto& rest) { return utf8::decode(rest); },
        [](char32_t code_point, std::u16string& out) { utf8::encode16(code_point, out); });
}

int WideCharToMultiByte(UINT code_page, DWORD flags, LPCWSTR source, int source_length, LPSTR dest,
                        int dest_length, LPCSTR default_char, BOOL* used_default) {
    const CodePage* page = find_code_page(code_page);
    if (!page || !valid_buffers(source, source_length, dest, dest_length)) return fail(ERROR_INVALID_PARAMETER);
    if (flags & ~page->from_wide_flags) return fail(ERROR_INVALID_FLAGS);
    std::u16string_view text = input(source, source_length);
    // One byte a unit: sized without converting, written in place.
    if (page->encoding == Encoding::windows_1252) {
        // Answered from the whole text before deliver runs, so it is also set for a size query and
        // when the buffer turns out too small.
        if (used_default) {
            const bool mapped =
                std::all_of(text.begin(), text.end(), [](char16_t unit) { return to_1252(unit).has_value(); });
            *used_default = mapped ? FALSE : TRUE;
        }
        // Only the first byte of `default_char` is used, which keeps the output at one byte a
        // unit.
        const char replacement = default_char ? default_char[0] : '?';
        return deliver(text.size(), dest_length, [&] {
            // Works by units, not code points, so a character outside the BMP, stored as a
            // surrogate pair, gives two replacement bytes.
            std::transform(text.begin(), text.end(), dest, [replacement](char16_t unit) {
                const auto byte = to_1252(unit);
                return byte ? static_cast<char>(*byte) : replacement;
            });
        });
    }
    // UTF-8 can encode every code point, so a default character has no use here and asking for one
    // is an error.
    if (default_char || used_default) return fail(ERROR_INVALID_PARAMETER);
    return transcode(
        text, (flags & WC_ERR_INVALID_CHARS) != 0, dest, dest_length, [](auto& rest) { return utf8::decode16(rest); },
        [](char32_t code_point, std::string& out) { utf8::encode(code_point, out); });
}
