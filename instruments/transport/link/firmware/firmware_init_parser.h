#pragma once
// The firmware list file: for each module type the image files and the
// board revisions each may be used on. Only elements are read; the children
// of Document, Module, File and Board may come in any order.
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "instruments/transport/link/firmware/board_type.h"
#include "instruments/transport/link/firmware/module_type.h"

class FirmwareInitParser {
public:
    // A board the module carries: its name and its revision "%d.%d".
    using InstalledBoard = std::pair<std::string, std::string>;

    FirmwareInitParser() = default;
    FirmwareInitParser(const FirmwareInitParser&) = delete;
    FirmwareInitParser& operator=(const FirmwareInitParser&) = delete;
    virtual ~FirmwareInitParser() = default;

    // The first module type; null when the file cannot be read or lists none
    // ("ERROR: Failed to read %s" is traced for a file that cannot be read).
    ModuleType* Parse(const std::string& path);
    std::string GetFilePath() const { return file_path_; }
    ModuleType* FindModule(std::uint16_t identifier) const;
    // The files of the module type that fit every carried board, in file order.
    std::vector<std::string> SelectFiles(std::uint16_t identifier, const std::vector<InstalledBoard>& boards) const;

private:
    std::string path_;
    std::string file_path_;
    std::vector<std::unique_ptr<ModuleType>> modules_;
};
