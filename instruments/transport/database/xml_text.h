#pragma once
// Narrow text (Windows-1252) in XML, which is UTF-8: how each byte is spelled
// where it stands, and the way back. Markup characters are escaped; control
// characters that XML 1.0 cannot carry become '?'.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace quor::transport::xml_text {

enum Place { kName, kText, kAttribute, kPlaces };

struct Spelling {
    std::uint8_t size;
    char bytes[7];
};

using Spellings = std::array<std::array<Spelling, 256>, kPlaces>;

// Built once from the platform's code page.
const Spellings& spellings();

// Appends the UTF-8 text as Windows-1252; a character without a byte there,
// or a byte sequence that is not UTF-8, becomes '?'.
void append_narrow(std::string& out, std::string_view utf8);

// Whether every byte of a narrow name is printable ASCII, which a name
// spells as itself.
bool is_plain_name(std::string_view name);

// The UTF-8 form of a narrow name (no escaping): `name` itself when it is
// plain ASCII, else `scratch` filled with the conversion.
std::string_view utf8_name(std::string_view name, std::string& scratch);

}  // namespace quor::transport::xml_text
