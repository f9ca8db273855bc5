#pragma once
// A module type of the firmware list file: its name, its 16-bit identifier
// (-1 until one is read) and, as children, its FileType records.
#include <cstdint>

#include "instruments/transport/link/firmware/base_data_type.h"

class ModuleType : public BaseDataType {
public:
    virtual std::int32_t GetId() const { return id_; }
    // Hexadecimal after "0x" when the text holds an "x", else decimal; a
    // text that reads as no number keeps the identifier.
    virtual bool SetId(const std::string& text);

private:
    std::int32_t id_ = -1;
};
