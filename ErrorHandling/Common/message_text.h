#pragma once
// Message texts of HRESULTs and the small formatting helpers the library
// builds its texts with.
//
// Texts are narrow strings in the system code page (Windows-1252). Lookups
// never throw: a missing text comes back empty.
#include <cstdarg>
#include <string>

#include "platform/com/errorinfo.h"
#include "platform/win/wintypes.h"

namespace QuorError {

// printf-style formatting into `out`, which is replaced. Nothing is cut: the
// buffer is sized from a first counting pass. Conversions follow the C
// library (`%s` is a narrow string; 32-bit values take `%d`, `%u`, `%x`).
void FormatString(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
void FormatStringV(std::string& out, const char* format, va_list arguments);

// Cuts a message text's line end: when the second-to-last character is a
// carriage return the text ends there, otherwise when it is a line feed.
// Texts shorter than two characters stay as they are.
void CutLineEnd(std::string& text);

// The system's message for hr (user's default language, no inserts), line
// end cut; empty when the system has none.
std::string SystemMessage(HRESULT hr);
// The message for hr in the message table of the module that holds this
// library copy; empty when there is none.
std::string OwnModuleMessage(HRESULT hr);
// One lookup in the system's table and `module`'s table together, formatted
// with the printf-style inserts `inserts` points at (null: none); line end
// cut; empty when neither table has hr.
std::string MessageWithInserts(HRESULT hr, HMODULE module, va_list* inserts);

// The description of `info` in the system code page; empty for null.
std::string ErrorInfoDescription(IErrorInfo* info);
std::string ErrorInfoSource(IErrorInfo* info);

// UTF-16 to the system code page and back.
std::string ToAnsi(const OLECHAR* text);
std::u16string FromAnsi(const std::string& text);

// The computer's NetBIOS name; empty when it cannot be had.
std::string GetTheComputerName() noexcept;

}  // namespace QuorError
