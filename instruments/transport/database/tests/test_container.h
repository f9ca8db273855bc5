#pragma once
// A container of two values that writes its own elements, and asks for the
// room it is told to.
#include <cstdint>
#include <string>

#include "instruments/transport/database/data_container.h"
#include "instruments/transport/database/db_stream.h"

namespace db_testing {

class PairContainer : public DataContainer {
public:
    std::uint32_t GetBinarySize() const override { return binary_size; }
    DbStream& Serialize(DbStream& stream) const override {
        ++serialized;
        stream.BeginTag("Pair");
        stream.Serialize("Count", count);
        stream.Serialize("Name", name);
        stream.EndTag("Pair");
        return stream;
    }
    DbStream& Deserialize(DbStream& stream) override {
        stream.ReadBeginTag("Pair");
        stream.Deserialize("Count", count);
        stream.Deserialize("Name", name);
        stream.ReadEndTag("Pair");
        return stream;
    }

    std::uint32_t binary_size = 0;
    std::uint16_t count = 0;
    std::string name;
    mutable int serialized = 0;
};

}  // namespace db_testing
