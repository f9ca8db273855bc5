#pragma once
// Reads a regular file without ever waiting on it: a pipe, device or
// folder at the path is refused before anything is read, so a FIFO left
// where a log or a saved test belongs cannot block the reader.
#include <cstddef>
#include <filesystem>
#include <string>

struct RegularFileRead {
    std::string bytes;    // at most the bound
    int error = 0;        // errno of the failing step: ENOENT when missing, EINVAL when not a regular file
    bool longer = false;  // the file holds more than the bound
};

RegularFileRead ReadRegularFile(const std::filesystem::path& file, std::size_t bound);
