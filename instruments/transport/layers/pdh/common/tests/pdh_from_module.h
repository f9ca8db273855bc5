#pragma once
// A PDH receiver's statistics as the module sends them over the link: the
// short, long and garbled forms of a body are refused whole with a trace,
// and the whole body is applied.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "instruments/transport/database/alarm_container.h"
#include "instruments/transport/database/db_data.h"
#include "instruments/transport/database/tests/bad_bodies.h"
#include "instruments/transport/test_case/handler/tests/recording_handler.h"
#include "outside/module_peer/module_peer.h"
#include "platform/win/debug_output.h"

namespace pdh_testing {

inline std::uint32_t AlarmedSeconds(DbObject& record, const char* alarm) {
    return static_cast<DbData<AlarmContainer>&>(*record.FindMember(DbDataIdentifier(alarm))).GetValue().GetAlarmedSeconds();
}

// `record` (registered over the module link) hears the module's bodies of
// its own type with `alarm` present for 7 s: the bad ones leave it at 0.
template <class Record>
void RefuseThenApply(app_testing::DatabaseApplication& application, Record& record, const char* alarm) {
    const std::string key = record.GetIdentifier().GetFullName();
    Record reported(record.GetIdentifier());
    AlarmContainer present;
    present.Set(2, 2, 7);
    static_cast<DbData<AlarmContainer>&>(*reported.FindMember(DbDataIdentifier(alarm))).SetValue(present);
    const std::vector<std::uint8_t> good = db_testing::RecordBody(reported);
    for (const db_testing::BadBody& bad : db_testing::BadBodiesOf(good)) {
        quor::win::clear_trace();
        application.platform.Peer().Send(ModulePeer::Update, key, bad.body);
        EXPECT_TRUE(quor::win::wait_for_trace(bad.trace, 5000)) << key << ": " << bad.trace;
        DbAccessKey hold(&application.manager);
        EXPECT_EQ(AlarmedSeconds(record, alarm), 0u) << key << ": " << bad.trace;
    }
    const std::uint32_t before = db_testing::ReceivedCount(application.manager, record);
    application.platform.Peer().Send(ModulePeer::Update, key, good);
    for (int tries = 0; tries < 500 && db_testing::ReceivedCount(application.manager, record) == before; ++tries)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    DbAccessKey hold(&application.manager);
    EXPECT_EQ(AlarmedSeconds(record, alarm), 7u) << key;
}

}  // namespace pdh_testing
