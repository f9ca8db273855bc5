/*
 * Keeps each text insert as an owned UTF-16 string and passes its address as the argument.
 */
#include "instruments/transport/object_model/message_inserts.h"

#include "instruments/transport/runtime/ansi_text.h"

namespace quor::transport {

void MessageInserts::add(const char16_t* text) {
    texts_.emplace_back(text ? text : u"");
    // A deque's push_back never moves existing elements, so addresses taken earlier stay valid,
    // even for short strings stored inline.
    arguments_.push_back(reinterpret_cast<DWORD_PTR>(texts_.back().c_str()));
}

void MessageInserts::add_text(std::string_view text) {
    texts_.push_back(AnsiToWide(text));
    arguments_.push_back(reinterpret_cast<DWORD_PTR>(texts_.back().c_str()));
}

}  // namespace quor::transport
