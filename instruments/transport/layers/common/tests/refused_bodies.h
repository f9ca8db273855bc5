#pragma once
// What a layer's module records must withstand: a body one byte short,
// one byte long, and five stray bytes, each sent by the module peer as an
// update of the record, each refused with its trace and changing nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "instruments/transport/database/db_access_lock.h"
#include "instruments/transport/database/db_manager.h"
#include "instruments/transport/database/tests/record_body.h"
#include "outside/module_peer/module_peer.h"
#include "platform/win/debug_output.h"

namespace layer_testing {

inline void ExpectBadBodiesRefused(ModulePeer& peer, DbManager& manager, DbObject& record) {
    const std::string key = record.GetIdentifier().GetFullName();
    std::vector<std::uint8_t> good;
    {
        DbAccessKey hold(&manager);
        good = db_testing::RecordBody(record);
    }
    std::vector<std::uint8_t> shorter(good.begin(), good.end() - 1), longer = good, garbled(5, 0xFF);
    longer.push_back(0x5A);
    const char* const kShort = "Read past the end of the data";
    const char* const kLong = "Data beyond the end of the object";
    const struct {
        const std::vector<std::uint8_t>* body;
        const char* trace;
    } refused[] = {{&shorter, kShort}, {&longer, kLong}, {&garbled, garbled.size() < good.size() ? kShort : kLong}};
    for (const auto& bad : refused) {
        quor::win::clear_trace();
        peer.Send(ModulePeer::Update, key, *bad.body);
        EXPECT_TRUE(quor::win::wait_for_trace(bad.trace, 5000)) << key << ": " << bad.trace;
        DbAccessKey hold(&manager);
        EXPECT_EQ(db_testing::RecordBody(record), good) << key << ": " << bad.trace;
    }
}

}  // namespace layer_testing
