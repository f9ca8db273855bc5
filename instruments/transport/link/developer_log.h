#pragma once
// The platform transport's developer logs ("C:\Dorvik.log" and its kin):
// text appended to a file of the machine root, each file kept to 1 MiB (then
// it is moved once to "<name>.old" and begun anew), and the local time as
// these logs write it.
#include <cstddef>
#include <string>

#include "platform/win/wintypes.h"

namespace quor::link {

inline constexpr std::size_t kDeveloperLogLimit = 1 << 20;

// False when the file cannot be opened (the text is then lost).
bool AppendDeveloperLog(const char* windows_path, const std::string& text);

// "Wed Dec 16 05:34:56" and "PM": the C library's date text of `time`, cut to
// 19 characters, on a 12-hour clock (noon and after PM, 0 as 12 AM).
struct LogTime {
    std::string text;
    const char* half;
};
LogTime MakeLogTime(const SYSTEMTIME& time);
LogTime LocalLogTime();

}  // namespace quor::link
