/*
 * Tests the logger's COM side against the database logger behind it. Add writes records under the
 * manager's key, and the tests read them back through ITestLogger, its lists and its record
 * snapshots. For events a LoggerSink gathers what it hears and the test waits for a given number
 * of them, since they arrive some time after the change to the log. The sink hears nothing until
 * the client also has a connection for IBaseObjectEvents.
 */
#include "instruments/transport/server/test_case_host/com_test_logger.h"

#include <gtest/gtest.h>

#include "instruments/transport/test_case/db_test_logger.h"
#include "instruments/transport/server/test_case_host/com_log_record.h"
#include "instruments/transport/server/test_case_host/tests/event_sink_fixture.h"
#include "instruments/transport/server/test_case_host/tests/host_fixture.h"
#include "instruments/transport/test_case/tests/log_root_fixture.h"

namespace {

using host_testing::HostApplication;
using quor::transport::ComLogRecord;
using quor::transport::ComTestLogger;

// What a logger event carried: the record's values as the sink read them
// during the call, and the calling thread's name.
struct Heard {
    DISPID id;
    LONG identifier = 0;
    EAlarmState status{};
    LONG duration = 0;
};

// Invoke stores what it hears under the mutex, and WaitFor hands the test a copy, so the two may
// run in different threads.
class LoggerSink : public quor::com::ComObject<LoggerSink, ITestLoggerEvents> {
public:
    HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*, UINT*) override {
        Heard heard{id};
        // An event with one argument is read as carrying a record; for others the fields keep
        // their zeros. The reading is done before the lock is taken, so no call into the record is
        // made while holding the mutex.
        if (params->cArgs == 1) {
            CComPtr<ILogRecord> record;
            params->rgvarg[0].pdispVal->QueryInterface(ILogRecord::iid, reinterpret_cast<void**>(&record.p));
            record->get_Identifier(&heard.identifier);
            record->get_Status(&heard.status);
            record->get_Duration(&heard.duration);
        }
        {
            std::lock_guard<std::mutex> hold(mutex_);
            heard_.push_back(heard);
        }
        changed_.notify_all();
        return S_OK;
    }
    std::vector<Heard> WaitFor(std::size_t count) {
        std::unique_lock<std::mutex> hold(mutex_);
        // Gives up after five seconds and returns what there is, so the caller has to check the
        // size before indexing.
        changed_.wait_for(hold, std::chrono::seconds(5), [&] { return heard_.size() >= count; });
        return heard_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Heard> heard_;
};

// Counts the logger's notifications in the notification thread: once it
// has one, that notification's delivery has picked its observers.
struct Probe : Observer {
    void Update(Subject*, Argument*) override { ++seen; }
    std::atomic<int> seen{0};
};

// The state decides what Add does with the record: true opens a new one, false closes one that is
// open.
LogEventContainer Alarm(std::uint32_t time, bool state, std::uint32_t type = LogEventContainer::ELogRecordTypeAlarm) {
    return LogEventContainer(0, time, type, "/Pirrow/Layer", "AlarmLos", state, 50, 0.5, 0);
}

class ComLogger : public log_testing::LogRootTest {
protected:
    void SetUp() override {
        LogRootTest::SetUp();
        application = std::make_unique<HostApplication>();
        application->Start();
        logger = application->handler->GetLogger();
        application->handler->GetComLogger()->QueryInterface(&client.p);
    }
    void TearDown() override {
        client.Release();
        application.reset();
        LogRootTest::TearDown();
    }
    void Add(const LogEventContainer& record) {
        DbAccessKey key(&application->manager);
        // Correlating changes the open record instead of appending one, so the log does not grow
        // and the identifier stays.
        if (record.GetState())
            logger->AddRecord(record);
        else
            logger->CorrelateRecord(record);
    }
    std::vector<LONG> Identifiers(ILogRecordList* list) {
        std::vector<LONG> identifiers;
        LONG count = 0;
        list->get_Count(&count);
        for (LONG index = 1; index <= count; ++index) {
            CComPtr<ILogRecord> record;
            list->get_Item(index, &record.p);
            LONG identifier = 0;
            record->get_Identifier(&identifier);
            identifiers.push_back(identifier);
        }
        return identifiers;
    }

    std::unique_ptr<HostApplication> application;
    DbTestLogger* logger = nullptr;
    CComPtr<ITestLogger> client;
};

struct Range {
    LONG begin, end;
    HRESULT result;
    std::vector<LONG> identifiers;
};

TEST_F(ComLogger, ARangeOfIdentifiersInsideTheLogIsListedAndAnyOtherIsInvalid) {
    for (std::uint32_t time : {1u, 2u, 3u}) Add(Alarm(time, true));
    // With identifiers 1 to 3 in the log, 0 lies before the first, 3 to 2 runs backwards and 4
    // lies past the last. Each of these fails as a whole, and no list is returned for the part
    // that exists.
    const Range ranges[] = {
        {1, 3, S_OK, {1, 2, 3}}, {2, 2, S_OK, {2}}, {0, 2, E_INVALIDARG, {}}, {3, 2, E_INVALIDARG, {}},
        {1, 4, E_INVALIDARG, {}},
    };
    for (const Range& range : ranges) {
        CComPtr<ILogRecordList> list;
        EXPECT_EQ(client->GetRecordsInRange(range.begin, range.end, &list.p), range.result) << range.begin;
        if (list) {
            EXPECT_EQ(Identifiers(list), range.identifiers);
        }
    }
    EXPECT_EQ(client->GetRecordsInRange(1, 1, nullptr), E_POINTER);
    CComPtr<ILogRecordList> all;
    ASSERT_EQ(client->get_LogRecordList(&all.p), S_OK);
    CComPtr<ILogRecord> record;
    EXPECT_EQ(all->get_Item(0, &record.p), E_INVALIDARG);
    EXPECT_EQ(all->get_Item(4, &record.p), E_INVALIDARG);
    EXPECT_EQ(all->get_Item(3, &record.p), S_OK);
}

TEST_F(ComLogger, AnEmptyLogListsNothing) {
    CComPtr<ILogRecordList> all;
    ASSERT_EQ(client->get_LogRecordList(&all.p), S_OK);
    // Starts at -1, so that the 0 checked below must have been written by the call.
    LONG count = -1;
    all->get_Count(&count);
    EXPECT_EQ(count, 0);
}

TEST_F(ComLogger, ARecordReadsAsStoredAndAForeignKindIsInvalid) {
    CComPtr<ILogRecord> record;
    // Make builds the snapshot straight from the container, so no logger takes part in this test.
    ASSERT_EQ(ComLogRecord::Make(Alarm(9, true), &record.p), S_OK);
    VARIANT count;
    ASSERT_EQ(record->get_Count(&count), S_OK);
    EXPECT_EQ(count.vt, VT_CY);
    EXPECT_EQ(count.cyVal.int64, 50);
    EAlarmState status{};
    record->get_Status(&status);
    EXPECT_EQ(status, EAlarmState::AlarmStatePresent);
    ELogRecordType type{};
    EXPECT_EQ(record->get_Type(&type), S_OK);
    EXPECT_EQ(type, ELogRecordTypeAlarm);
    EXPECT_EQ(record->get_Rate(nullptr), E_POINTER);
    CComPtr<ILogRecord> foreign;
    // The unknown kind 7 is accepted here and refused only when the type is read.
    ASSERT_EQ(ComLogRecord::Make(Alarm(9, true, 7), &foreign.p), S_OK);
    EXPECT_EQ(foreign->get_Type(&type), E_INVALIDARG);
}

TEST_F(ComLogger, EventsComeOnlyWithAnObjectEventsConnectionAndFollowTheLog) {
    CComPtr<LoggerSink> sink;
    ASSERT_EQ(LoggerSink::CreateInstance(&sink.p), S_OK);
    ASSERT_NE(host_testing::Advise<ITestLoggerEvents>(client, sink), 0u);
    Probe probe;
    logger->Register(&probe, 0x80);
    Add(Alarm(1, true));  // heard by nobody
    // Without this wait the first record's event could still be in delivery when the base sink
    // connects, and the logger sink would then hear one event too many.
    EXPECT_TRUE(quor::win::testing::wait_until([&] { return probe.seen == 1; }));
    // The probe lives on the stack and must not stay registered beyond this test.
    logger->Unregister(&probe);
    CComPtr<host_testing::EventSink<IBaseObjectEvents>> base;
    ASSERT_EQ(host_testing::EventSink<IBaseObjectEvents>::CreateInstance(&base.p), S_OK);
    // This connection turns the logger's events on, although the base sink itself hears none of
    // them, as the check of its calls shows.
    ASSERT_NE(host_testing::Advise<IBaseObjectEvents>(client, base), 0u);
    // The first record took identifier 1, so this one gets 2. The next call closes it at 160,
    // giving the same identifier and a duration of 160 - 100 = 60.
    Add(Alarm(100, true, LogEventContainer::ELogRecordTypeCounter));
    Add(Alarm(160, false, LogEventContainer::ELogRecordTypeCounter));
    const std::vector<Heard> heard = sink->WaitFor(2);
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_EQ(heard[0].id, ITestLoggerEvents::DISPID_LogRecordAdded);
    EXPECT_EQ(heard[0].status, EAlarmState::AlarmStatePresent);
    EXPECT_EQ(heard[1].id, ITestLoggerEvents::DISPID_LogRecordUpdated);
    EXPECT_EQ(heard[1].status, EAlarmState::AlarmStateAbsent);
    EXPECT_EQ(heard[1].duration, 60);
    EXPECT_EQ(heard[0].identifier, 2);
    EXPECT_EQ(heard[1].identifier, 2);
    EXPECT_TRUE(base->Calls().empty());

    {
        DbAccessKey key(&application->manager);
        // Two records are in the log, so the loop runs from 2 to 5002 and offers 5001 more. 4998
        // of them fill the log to its 5000, and the last three find it full.
        for (std::uint32_t index = logger->GetRecordCount(); index < DbTestLogger::kCapacity + 3; ++index)
            logger->AddRecord(Alarm(index, true));
    }
    VARIANT_BOOL full = VARIANT_FALSE;
    LONG count = 0;
    EXPECT_EQ(client->get_LogFullStatus(&full), S_OK);
    EXPECT_EQ(full, VARIANT_TRUE);
    client->get_Count(&count);
    EXPECT_EQ(count, 5000);
    {
        DbAccessKey key(&application->manager);
        logger->Clear();
    }
    // The two earlier events, 4998 additions and one clearing make 5001. The records that found no
    // room are not counted, and the clearing has to come last.
    const std::vector<Heard> after = sink->WaitFor(2 + 4998 + 1);
    EXPECT_EQ(after.back().id, ITestLoggerEvents::DISPID_LogCleared);
    client->get_LogFullStatus(&full);
    client->get_Count(&count);
    EXPECT_EQ(full, VARIANT_FALSE);
    EXPECT_EQ(count, 0);
}

}  // namespace
