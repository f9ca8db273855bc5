#pragma once
// The server's narrow texts are Windows-1252; the platform's W functions take
// UTF-16. Every Windows-1252 byte is one UTF-16 unit and back, so lengths
// carry over; a unit with no Windows-1252 byte becomes '?'.
#include <string>
#include <string_view>

namespace quor::transport {

std::u16string AnsiToWide(std::string_view text);
// A null text, as C interfaces pass an absent one, is empty.
std::u16string AnsiToWide(const char* text);
std::string WideToAnsi(std::u16string_view text);

}  // namespace quor::transport
