#pragma once
// Whole-file helpers for the server's own small files (test logs, power
// restoration state). Paths are Windows-1252 Windows paths. Failures of
// delete, copy and time-stamp leave a warning trace (at most 151
// characters); touch, write and read fail silently. None throws.
#include <string>

#include "platform/win/wintypes.h"

// The configuration folder: the registry's "ConfigPath" root joined with
// `sub_folder`, without a trailing backslash; created when the root exists.
// "c:\temp" when no root is set. The current directory is left alone.
std::string GetConfigPath(const std::string& sub_folder);

void DeleteFileChecked(const std::string& path);

// Last-write time in seconds since 1970 (UTC); 0 when the file cannot be
// opened for writing or its time cannot be read.
DWORD GetFileModificationTime(const std::string& path);

// Creates a missing file empty; stamps the access and write times with now.
void TouchFile(const std::string& path);

// Replaces the file's content by `count` bytes.
void WriteWholeFile(const std::string& path, const void* data, DWORD count);

// Reads the whole file when it fits `capacity`. `size` receives the file's
// size (0xFFFFFFFF for a file of 4 GiB or more); a file that does not fit
// gives false and leaves `buffer` untouched.
bool ReadWholeFile(const std::string& path, void* buffer, DWORD& size, DWORD capacity);

// Copies the file, replacing the destination.
void CopyFileChecked(const std::string& source, const std::string& destination);
