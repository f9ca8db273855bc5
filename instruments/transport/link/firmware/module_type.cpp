/*
 * Parses the identifier; from_chars stops at the first character that is no digit, so "26abc"
 * gives 26, and a failed parse changes nothing.
 */
#include "instruments/transport/link/firmware/module_type.h"

#include <charconv>

bool ModuleType::SetId(const std::string& text) {
    const bool hexadecimal = text.find('x') != std::string::npos;
    if (hexadecimal && !text.starts_with("0x")) return true;
    const char* begin = text.data() + (hexadecimal ? 2 : 0);
    std::int32_t value = 0;
    const auto [stop, error] = std::from_chars(begin, text.data() + text.size(), value, hexadecimal ? 16 : 10);
    if (error == std::errc()) id_ = value;
    return true;
}
