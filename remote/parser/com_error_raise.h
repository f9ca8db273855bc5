#pragma once
// RaiseComError: how the executive raises a failure. The description is the
// message of the HRESULT in the executive's own message table (that of the
// module holding this code), else in the system's, formatted with the
// inserts; the failure leaves as a _com_error carrying an error object with
// that description. A code that no table knows is raised without an error
// object.
//
// Inserts follow the message's "%1!d!"-style conversions: integers, or
// narrow (UTF-8) strings for "%1" and "%1!s!".
#include <concepts>
#include <cstddef>
#include <string>

#include "platform/com/com_error.h"
#include "platform/com/hresult.h"

namespace quor::remote {

namespace detail {
template <class T>
DWORD_PTR InsertArgument(T value)
    requires std::integral<T> || std::is_enum_v<T>
{
    // Sign-extended: a "%1!d!" insert reads the low 32 bits.
    return static_cast<DWORD_PTR>(static_cast<LONG_PTR>(value));
}
inline DWORD_PTR InsertArgument(const char* text) { return reinterpret_cast<DWORD_PTR>(text); }

// The description RaiseComError gives `hr` (`inserts` null: none), without
// its line end; false when no table has a text for it.
bool MessageText(std::string& text, HRESULT hr, const DWORD_PTR* inserts);

_com_error ComErrorArgs(const char* help_file, DWORD help_context, HRESULT hr, const DWORD_PTR* inserts,
                       std::size_t count);
[[noreturn]] void RaiseComErrorArgs(const char* help_file, DWORD help_context, HRESULT hr,
                                    const DWORD_PTR* inserts, std::size_t count);
}  // namespace detail

template <class... Inserts>
[[noreturn]] void RaiseComErrorEx(const char* help_file, DWORD help_context, HRESULT hr, Inserts... inserts) {
    if constexpr (sizeof...(Inserts) == 0) {
        detail::RaiseComErrorArgs(help_file, help_context, hr, nullptr, 0);
    } else {
        const DWORD_PTR arguments[] = {detail::InsertArgument(inserts)...};
        detail::RaiseComErrorArgs(help_file, help_context, hr, arguments, sizeof...(Inserts));
    }
}

template <class... Inserts>
[[noreturn]] void RaiseComError(HRESULT hr, Inserts... inserts) {
    RaiseComErrorEx(nullptr, 0, hr, inserts...);
}

// The COM error that RaiseComError would raise for `hr`, for a caller that
// queues it instead of raising it; built without raising anything.
_com_error BuildComError(HRESULT hr);

}  // namespace quor::remote
