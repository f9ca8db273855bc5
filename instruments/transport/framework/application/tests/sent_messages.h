#pragma once
// A local platform that keeps, as hex, every database message it is given,
// so that a test sees what the peer would receive.
#include <mutex>
#include <string>
#include <vector>

#include "instruments/transport/database/db_binary_stream.h"
#include "instruments/transport/database/db_platform_specific.h"
#include "instruments/transport/database/tests/stream_buffers.h"

namespace app_testing {

class SentMessages : public DbPlatformSpecific {
public:
    bool Send(DbBinaryStream* stream) override {
        {
            std::lock_guard<std::mutex> hold(mutex_);
            sent_.push_back(db_testing::Hex(*stream));
        }
        delete stream;
        return true;
    }
    std::vector<std::string> Take() {
        std::lock_guard<std::mutex> hold(mutex_);
        std::vector<std::string> taken;
        taken.swap(sent_);
        return taken;
    }

private:
    std::mutex mutex_;
    std::vector<std::string> sent_;
};

}  // namespace app_testing
