#pragma once
// The base of every member value that is not a scalar: alarm, error and
// counter records, lists, the test structure. A container writes and reads
// itself through the stream's own operations.
#include <cstdint>

class DbStream;

class DataContainer {
public:
    virtual ~DataContainer() = default;
    // The bytes the container needs in the binary stream; the stream writes
    // it only when that much room is left.
    virtual std::uint32_t GetBinarySize() const = 0;
    virtual DbStream& Deserialize(DbStream& stream) = 0;
    virtual DbStream& Serialize(DbStream& stream) const = 0;
};

