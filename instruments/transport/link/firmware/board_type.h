#pragma once
// A board that a firmware file depends on: its name and the range of its
// revisions (major, minor) that the file accepts, both ends included.
#include <cstdint>
#include <string>

#include "instruments/transport/link/firmware/base_data_type.h"

struct BoardRevision {
    std::int32_t major = 0;
    std::int32_t minor = 0;
    // Compared as 16-bit numbers.
    std::uint16_t Ordinal() const { return static_cast<std::uint16_t>(major * 256 + minor); }
};

class BoardType : public BaseDataType {
public:
    virtual bool GetRevisionRange(BoardRevision& lowest, BoardRevision& highest) const;
    // "%d.%d,%d.%d"; numbers that are not there keep their value. False,
    // changing nothing, for an empty text or one that begins with ",".
    virtual bool SetRevisions(const std::string& text);

private:
    BoardRevision lowest_;
    BoardRevision highest_;
};

// Reads "%d.%d" as far as it goes into `revision`.
void ScanRevision(const std::string& text, BoardRevision& revision);
