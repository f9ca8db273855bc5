#include "instruments/transport/database/db_platform_specific.h"

#include <memory>
#include <typeinfo>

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

DbPlatformSpecific::~DbPlatformSpecific() {
    for (auto& spare : spares_) delete spare.exchange(nullptr, std::memory_order_acquire);
}

// A kept stream is taken whole by one thread: the exchange hands it over.
DbBinaryStream* DbPlatformSpecific::CreateStream() {
    for (auto& spare : spares_) {
        if (!spare.load(std::memory_order_relaxed)) continue;
        if (DbBinaryStream* kept = spare.exchange(nullptr, std::memory_order_acquire)) {
            kept->Rewind();
            return kept;
        }
    }
    return new LocalStream;
}

bool DbPlatformSpecific::Send(DbBinaryStream* stream) {
    Keep(stream);
    return true;
}

void DbPlatformSpecific::ReleaseStream(DbBinaryStream* stream) { Keep(stream); }

// Only this platform's own streams are kept; while every place is taken
// (sends within sends on several threads) the stream goes.
void DbPlatformSpecific::Keep(DbBinaryStream* stream) {
    if (stream && typeid(*stream) == typeid(LocalStream)) {
        for (auto& spare : spares_) {
            DbBinaryStream* empty = nullptr;
            if (spare.compare_exchange_strong(empty, stream, std::memory_order_release, std::memory_order_relaxed))
                return;
        }
    }
    delete stream;
}
