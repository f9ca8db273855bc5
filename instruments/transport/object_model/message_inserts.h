#pragma once
// The inserts of a message text (%1, %2, ...), gathered from a method's
// arguments: numbers pass as they are, narrow (Windows-1252) and UTF-16 texts
// as UTF-16 strings that live as long as this object.
#include <concepts>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win/wintypes.h"

namespace quor::transport {

class MessageInserts {
public:
    template <class... Args>
    explicit MessageInserts(const Args&... args) {
        (add(args), ...);
    }
    MessageInserts(const MessageInserts&) = delete;
    MessageInserts& operator=(const MessageInserts&) = delete;

    // The argument array, or null without inserts.
    const DWORD_PTR* arguments() const { return arguments_.empty() ? nullptr : arguments_.data(); }

private:
    template <std::integral T>
    void add(T value) {
        arguments_.push_back(static_cast<DWORD_PTR>(value));
    }
    void add(const char* text) { add_text(text ? std::string_view(text) : std::string_view()); }
    void add(const std::string& text) { add_text(text); }
    void add(const char16_t* text);
    void add(const std::u16string& text) { add(text.c_str()); }
    void add_text(std::string_view text);

    std::deque<std::u16string> texts_;
    std::vector<DWORD_PTR> arguments_;
};

}  // namespace quor::transport
