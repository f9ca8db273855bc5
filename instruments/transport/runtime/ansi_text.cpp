/*
 * Converts between the ANSI code page and UTF-16 through the platform's conversion functions.
 * Widening sizes its result up front, one unit per byte; narrowing asks for the size first.
 */
#include "instruments/transport/runtime/ansi_text.h"

#include "platform/com/codepage.h"

namespace quor::transport {

std::u16string AnsiToWide(const char* text) { return text ? AnsiToWide(std::string_view(text)) : std::u16string(); }

std::u16string AnsiToWide(std::string_view text) {
    std::u16string wide(text.size(), u'\0');
    // The platform function treats a length of 0 as an error, so empty text skips it.
    if (!text.empty())
        MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), wide.data(),
                            static_cast<int>(wide.size()));
    return wide;
}

std::string WideToAnsi(std::u16string_view text) {
    if (text.empty()) return {};
    // Without a buffer the call only returns the size needed; 0 means failure and yields an empty
    // string.
    const int bytes =
        WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string narrow(static_cast<std::size_t>(bytes > 0 ? bytes : 0), '\0');
    if (bytes > 0)
        WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), narrow.data(), bytes, nullptr,
                            nullptr);
    return narrow;
}

}  // namespace quor::transport
