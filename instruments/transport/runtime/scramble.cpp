/*
 * Scrambles a zero-terminated string in place; null is ignored.
 */
#include "instruments/transport/runtime/scramble.h"

#include <cstring>

void ScrambleByLength(char* text) {
    if (text == nullptr) return;
    const std::size_t length = std::strlen(text);
    // For "abc" the key is 3, giving "ba`"; at length 256 it is 0 and nothing changes.
    const auto key = static_cast<unsigned char>(length & 0xFFu);
    for (std::size_t i = 0; i < length; ++i) text[i] = static_cast<char>(static_cast<unsigned char>(text[i]) ^ key);
}
