#include "tools/config_utility/command_line.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace quor::config_utility {

namespace {

std::string_view Trim(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    return text;
}

// Splits at unquoted slashes; outside quotes letters are upper-cased, text
// before the first slash is dropped, quote characters are kept.
std::vector<std::string> Arguments(std::string_view line) {
    std::vector<std::string> arguments;
    bool quoted = false;
    for (char c : line) {
        if (c == '/' && !quoted) {
            arguments.emplace_back();
            continue;
        }
        if (!arguments.empty()) {
            arguments.back() += quoted ? c : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
        if (c == '"') quoted = !quoted;
    }
    return arguments;
}

// A decimal number (spaces around it allowed) rounded half to even, when it
// fits a signed 32-bit integer.
std::optional<LONG> Identifier(std::string_view value) {
    const std::string text(Trim(value));
    if (text.empty()) return std::nullopt;
    for (char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c)) && c != '.' && c != '-' && c != '+' && c != 'E' &&
            c != 'e')
            return std::nullopt;
    }
    char* end = nullptr;
    const double number = std::strtod(text.c_str(), &end);
    if (end != text.c_str() + text.size() || !std::isfinite(number)) return std::nullopt;
    const double rounded = std::nearbyint(number);  // the default mode rounds half to even
    if (rounded < std::numeric_limits<LONG>::min() || rounded > std::numeric_limits<LONG>::max()) {
        return std::nullopt;
    }
    return static_cast<LONG>(rounded);
}

}  // namespace

LONG ParseCommandLine(std::string_view command_line, LONG app_id) {
    const std::string_view line = Trim(command_line);
    for (const std::string& argument : Arguments(line)) {
        const std::string_view trimmed = Trim(argument);
        const std::size_t colon = trimmed.find(':');
        const std::string_view key = trimmed.substr(0, colon);
        std::string_view value = colon == std::string_view::npos ? std::string_view() : trimmed.substr(colon + 1);
        if (value.starts_with('"')) value.remove_prefix(1);
        if (value.ends_with('"')) value.remove_suffix(1);
        if (key == "RUNAPPID") {
            if (const auto id = Identifier(value)) app_id = *id;
        }
    }
    return app_id;
}

}  // namespace quor::config_utility
