#pragma once
// A local platform that keeps every database message it is given, so that
// a test sees, as hex, what the peer would receive.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "instruments/transport/database/db_binary_stream.h"
#include "instruments/transport/database/db_platform_specific.h"
#include "instruments/transport/database/tests/stream_buffers.h"

namespace app_testing {

// A received packet whose stream owns its bytes.
struct ReceivedBytes {
    std::vector<char> bytes;
};
class Received : private ReceivedBytes, public DbBinaryStream {
public:
    explicit Received(const std::string& hex)
        : ReceivedBytes{Parse(hex)}, DbBinaryStream(bytes.data(), static_cast<std::uint32_t>(bytes.size())) {}

private:
    static std::vector<char> Parse(const std::string& hex) {
        std::vector<char> parsed;
        for (std::size_t i = 0; i + 1 < hex.size(); i += 3)
            parsed.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
        return parsed;
    }
};

class SentMessages : public DbPlatformSpecific {
public:
    // The bytes are kept as they are and written as hex only when taken:
    // what a send costs here is one copy of its bytes. The stream goes back
    // to the local platform, as a link's buffer goes back to its pool.
    bool Send(DbBinaryStream* stream) override {
        {
            std::lock_guard<std::mutex> hold(mutex_);
            sent_.emplace_back(stream->GetBuffer(), stream->GetBuffer() + stream->GetSize());
        }
        return DbPlatformSpecific::Send(stream);
    }
    // Hands the database a message from the peer, given as hex pairs.
    void Receive(const std::string& hex) {
        auto* stream = new Received(hex);
        Subject::Notify(stream, 0xFF);
    }
    // Gives back the streams of received messages.
    void ReleaseStream(DbBinaryStream* stream) override {
        delete stream;
        ++released_;
    }
    // The received messages handled so far.
    std::uint64_t Released() const { return released_; }
    std::vector<std::string> Take() {
        std::vector<std::vector<std::uint8_t>> taken;
        {
            std::lock_guard<std::mutex> hold(mutex_);
            taken.swap(sent_);
        }
        std::vector<std::string> hex;
        hex.reserve(taken.size());
        for (const auto& bytes : taken) hex.push_back(db_testing::Hex(bytes));
        return hex;
    }

private:
    std::mutex mutex_;
    std::vector<std::vector<std::uint8_t>> sent_;
    std::atomic<std::uint64_t> released_{0};
};

}  // namespace app_testing
