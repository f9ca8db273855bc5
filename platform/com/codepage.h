#pragma once
// MultiByteToWideChar / WideCharToMultiByte for the code pages the system
// uses: CP_ACP, which is Windows-1252 here (also accepted as 1252), and
// CP_UTF8. Any other code page fails with ERROR_INVALID_PARAMETER.
//
// Windows-1252 maps every byte: the five bytes it leaves unassigned (0x81,
// 0x8D, 0x8F, 0x90, 0x9D) map to U+0081, U+008D, U+008F, U+0090, U+009D, so
// any byte string round-trips. A UTF-16 unit with no Windows-1252 byte becomes
// the default character ('?' unless one is given) and sets *used_default.
// Malformed UTF-8 or an unpaired surrogate becomes U+FFFD, or fails with
// ERROR_NO_UNICODE_TRANSLATION under MB_ERR_INVALID_CHARS /
// WC_ERR_INVALID_CHARS.
//
// As on Win32: a length of -1 means zero-terminated (the terminator is
// converted and counted); an output length of 0 asks for the size needed; a
// too-small buffer fails with ERROR_INSUFFICIENT_BUFFER. Failures return 0
// and set the last error (GetLastError).
#include "platform/win/wintypes.h"

inline constexpr UINT CP_ACP = 0;
inline constexpr UINT CP_UTF8 = 65001;

inline constexpr DWORD MB_PRECOMPOSED = 0x00000001;
inline constexpr DWORD MB_ERR_INVALID_CHARS = 0x00000008;
inline constexpr DWORD WC_ERR_INVALID_CHARS = 0x00000080;
inline constexpr DWORD WC_NO_BEST_FIT_CHARS = 0x00000400;

int MultiByteToWideChar(UINT code_page, DWORD flags, LPCSTR source, int source_length, LPWSTR dest,
                        int dest_length);
// For CP_UTF8, default_char and used_default must be null.
int WideCharToMultiByte(UINT code_page, DWORD flags, LPCWSTR source, int source_length, LPSTR dest,
                        int dest_length, LPCSTR default_char, BOOL* used_default);
