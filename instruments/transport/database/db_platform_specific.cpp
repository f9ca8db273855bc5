#include "instruments/transport/database/db_platform_specific.h"

#include <memory>

#include "instruments/transport/database/db_binary_stream.h"

namespace {

// Left unzeroed: a stream sends only the bytes written into it.
struct Buffer {
    std::unique_ptr<std::uint8_t[]> bytes =
        std::make_unique_for_overwrite<std::uint8_t[]>(DbPlatformSpecific::kLocalStreamSize);
};

// The buffer lives and dies with its stream.
class LocalStream : private Buffer, public DbBinaryStream {
public:
    LocalStream() : DbBinaryStream(bytes.get(), DbPlatformSpecific::kLocalStreamSize) {}
};

}  // namespace

DbBinaryStream* DbPlatformSpecific::CreateStream() { return new LocalStream; }

bool DbPlatformSpecific::Send(DbBinaryStream* stream) {
    delete stream;
    return true;
}

void DbPlatformSpecific::ReleaseStream(DbBinaryStream* stream) { delete stream; }
