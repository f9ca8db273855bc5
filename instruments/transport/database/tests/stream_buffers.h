#pragma once
// Writing a member or container into either stream form and reading it back.
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "instruments/transport/database/db_binary_stream.h"
#include "instruments/transport/database/db_text_stream.h"

namespace db_testing {

// Bytes as upper-case hex pairs with a space between.
inline std::string Hex(std::span<const std::uint8_t> bytes) {
    std::string hex;
    hex.reserve(bytes.size() * 3);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        char byte[4];
        std::snprintf(byte, sizeof byte, "%s%02X", i ? " " : "", bytes[i]);
        hex += byte;
    }
    return hex;
}
inline std::string Hex(const DbStream& stream) { return Hex({stream.GetBuffer(), stream.GetSize()}); }

inline std::string Text(const DbStream& stream) {
    return {reinterpret_cast<const char*>(stream.GetBuffer()), stream.GetSize()};
}

// A buffer, a stream written into it, and a second stream over exactly the
// bytes written (and the text's NUL) to read them back.
template <class Stream>
struct Written {
    explicit Written(std::size_t capacity = 4096) : buffer(capacity, 0), writer(buffer.data(), Size()) {}
    Stream Reader() {
        return Stream(buffer.data(), static_cast<std::uint32_t>(writer.GetSize() + 1));
    }
    std::uint32_t Size() const { return static_cast<std::uint32_t>(buffer.size()); }

    std::vector<char> buffer;
    Stream writer;
};

// Bytes given as hex pairs, for a binary stream to read.
inline std::vector<char> Bytes(std::initializer_list<int> bytes) {
    std::vector<char> out;
    for (int b : bytes) out.push_back(static_cast<char>(b));
    return out;
}

}  // namespace db_testing
