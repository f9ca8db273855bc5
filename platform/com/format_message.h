#pragma once
// FormatMessage: message texts from a module's table, the system table or a
// caller's string, with inserts.
//
// Inserts are "%1".."%99", optionally with a printf conversion between '!'s:
// "%1!d!", "%2!08x!", "%1!-10s!". Conversions: d i u x X o c s S, with the
// flags "-+0 #", a width and a precision of at most 4 digits each, and the
// sizes h, l, ll, I32, I64 (64-bit with ll and I64, else 32-bit). Without a
// conversion an insert is a string ("!s!"). In the W form a string argument
// is const char16_t* ("S": const char*, UTF-8); in the A form the other way
// round. Escapes: "%0" ends the text with no line end, "%n" is a line end
// ("\r\n"), "%r" a carriage return, "%t" a tab, "%%", "% ", "%." and "%!"
// give the character.
//
// Texts from a table (module or system) end in "\r\n" unless they stop at
// "%0". A width in FORMAT_MESSAGE_MAX_WIDTH_MASK (any non-zero value; lines
// are never wrapped) turns each line end written in the text into a space;
// "%n" stays a line end.
//
// Arguments come as an array of DWORD_PTR, one per insert number, passed as
// the `arguments` parameter with FORMAT_MESSAGE_ARGUMENT_ARRAY. The va_list
// form is not supported: arguments without that flag fail with
// ERROR_INVALID_PARAMETER. A text with inserts and no arguments fails the
// same way unless FORMAT_MESSAGE_IGNORE_INSERTS copies the inserts as
// written. The language id is not used: every table holds one language.
//
// Errors (result 0, last error): ERROR_RESOURCE_TYPE_NOT_FOUND for a module
// without a message table, ERROR_MR_MID_NOT_FOUND for a code in no table
// searched, ERROR_MOD_NOT_FOUND for a handle that is no module,
// ERROR_INSUFFICIENT_BUFFER when the text and its zero do not fit `size`,
// ERROR_INVALID_PARAMETER for bad flags, inserts or arguments.
//
// The W form gives UTF-16; the A form takes its string source and gives its
// text in UTF-8.
#include <cstdarg>
#include <optional>
#include <string>

#include "platform/win/winerror.h"

inline constexpr DWORD FORMAT_MESSAGE_ALLOCATE_BUFFER = 0x00000100;
inline constexpr DWORD FORMAT_MESSAGE_IGNORE_INSERTS = 0x00000200;
inline constexpr DWORD FORMAT_MESSAGE_FROM_STRING = 0x00000400;
inline constexpr DWORD FORMAT_MESSAGE_FROM_HMODULE = 0x00000800;
inline constexpr DWORD FORMAT_MESSAGE_FROM_SYSTEM = 0x00001000;
inline constexpr DWORD FORMAT_MESSAGE_ARGUMENT_ARRAY = 0x00002000;
inline constexpr DWORD FORMAT_MESSAGE_MAX_WIDTH_MASK = 0x000000FF;

using HLOCAL = HANDLE;
// Frees a buffer that FORMAT_MESSAGE_ALLOCATE_BUFFER returned; gives null.
HLOCAL LocalFree(HLOCAL memory);

// Source: the format string (FROM_STRING), else the HMODULE (FROM_HMODULE;
// null is the program). With FROM_HMODULE and FROM_SYSTEM the module's table
// is searched first. Returns the length written without the terminating zero.
// With FORMAT_MESSAGE_ALLOCATE_BUFFER, `buffer` points at the pointer that
// receives a buffer of at least `size` units, to be given to LocalFree.
DWORD FormatMessageW(DWORD flags, LPCVOID source, DWORD message_id, DWORD language_id, LPWSTR buffer,
                     DWORD size, va_list* arguments);
DWORD FormatMessageA(DWORD flags, LPCVOID source, DWORD message_id, DWORD language_id, LPSTR buffer,
                     DWORD size, va_list* arguments);

namespace quor::com {

// FormatMessageW into a string: `flags` chooses the source and the inserts
// as there (the buffer and argument flags are not needed); `arguments` is
// the DWORD_PTR array or null. No value, with the last error set, on
// failure.
std::optional<std::u16string> format_message(DWORD flags, LPCVOID source, DWORD message_id,
                                             const DWORD_PTR* arguments = nullptr);

// The system's text of an HRESULT (or Win32 code), without its final line
// end, as error information and messages quote it; no value when the system
// has none.
std::optional<std::u16string> system_message_text(HRESULT code);

namespace detail {
// The system table's text for `code` (an HRESULT of FACILITY_WIN32 reads as
// its Win32 code), without the final line end; null when there is none.
const char16_t* system_message(DWORD code);
}  // namespace detail

}  // namespace quor::com
