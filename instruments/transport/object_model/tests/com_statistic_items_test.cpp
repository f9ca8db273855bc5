// The alarm, error and counter items: snapshots of one record, made by the
// helpers that every statistic object's GetAlarm, GetError and GetCounter
// run, read as a client reads them.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "instruments/transport/database/db_base_path_statistic_rx.h"
#include "instruments/transport/object_model/statistic_items.h"
#include "instruments/transport/object_model/tests/database_fixture.h"
#include "instruments/transport/object_model/tests/error_info_fixture.h"
#include "platform/com/guid_text.h"
#include "platform/com/variant.h"

using namespace quor::com;
using namespace quor::transport;

namespace {

// Gives each test a fresh statistic record registered with the manager. The constructor body runs
// after `statistic_` is built, and the base's TearDown unregisters it before it is destroyed.
class StatisticItems : public com_testing::DatabaseTest {
protected:
    StatisticItems() { Register(statistic_); }

    // What a statistic object's GetError(type) answers.
    HRESULT get_error(std::uint32_t type, IError** out) {
        // RunComMethod gets the ProgID of the statistic object, and a failure inside the lambda
        // then carries it as the source of the error information. The last test reads it back.
        return RunComMethod(GUID_NULL, "Quor.Pirrow.ComBasePathStatisticRx.1", GUID_NULL,
                            [&] { return GetErrorItem(&statistic_, type, out); });
    }
    // Uses EXPECT because ASSERT needs a function returning void. On failure it can return an
    // empty pointer, which is why tests check the item before using it.
    CComPtr<IError> error_item(std::uint32_t type) {
        CComPtr<IError> item;
        EXPECT_EQ(get_error(type, &item), S_OK);
        return item;
    }

    DbBasePathStatisticRx statistic_{DbObjectIdentifier("StsPathRx", "Statistic")};
};

// Returns the raw 64-bit integer of a currency value, without the division by 10,000 that currency
// arithmetic applies.
LONGLONG cy_integer(const VARIANT& value) {
    EXPECT_EQ(value.vt, VT_CY);
    return value.cyVal.int64;
}

// Covers a record that nothing has written to. The two states differ even then: the history is
// absent while the current state is inactive.
TEST_F(StatisticItems, AFreshErrorIsAbsentAndInactiveWithNothingCounted) {
    CComPtr<IError> item = error_item(PathErrorTypeB3);
    ASSERT_TRUE(item);
    EAlarmState state{};
    ASSERT_EQ(item->get_HistoryState(&state), S_OK);
    EXPECT_EQ(state, EAlarmState::AlarmStateAbsent);
    ASSERT_EQ(item->get_CurrentState(&state), S_OK);
    EXPECT_EQ(state, EAlarmState::AlarmStateInactive);
    // Starts at -1, as does `rate` below, so a getter that returns S_OK without writing can't pass
    // for a zero.
    LONG seconds = -1;
    ASSERT_EQ(item->get_ErroredSeconds(&seconds), S_OK);
    EXPECT_EQ(seconds, 0);
    VARIANT count;
    ASSERT_EQ(item->get_Count(&count), S_OK);
    EXPECT_EQ(cy_integer(count), 0);
    DOUBLE rate = -1;
    ASSERT_EQ(item->get_Rate(&rate), S_OK);
    EXPECT_EQ(rate, 0.0);
}

TEST_F(StatisticItems, CountsTravelAsTheCurrencyIntegerAndTheItemKeepsItsSnapshot) {
    // The item must be taken after this write and before the next one: it is expected to keep 1234
    // while the record moves on to 99.
    statistic_.Error(PathErrorTypeRei).GetModifiableValue() = ErrorContainer(1234);
    CComPtr<IError> item = error_item(PathErrorTypeRei);
    ASSERT_TRUE(item);
    {
        // A module update of the record after the item was taken.
        DbAccessKey key(&statistic_);
        // The access key lives to the end of this block, so it is gone again before the items are
        // read.
        statistic_.Error(PathErrorTypeRei).GetModifiableValue() = ErrorContainer(99);
    }
    VARIANT count;
    ASSERT_EQ(item->get_Count(&count), S_OK);
    EXPECT_EQ(cy_integer(count), 1234);
    VARIANT as_double;
    VariantInit(&as_double);
    // Currency counts in ten-thousandths, so converting the integer 1234 to a double gives 1234 /
    // 10,000 = 0.1234. A client that wants the count must read the integer.
    ASSERT_EQ(VariantChangeType(&as_double, &count, 0, VT_R8), S_OK);
    EXPECT_DOUBLE_EQ(as_double.dblVal, 0.1234) << "a client reading it as currency";
    LONG seconds = 0;
    ASSERT_EQ(item->get_ErroredSeconds(&seconds), S_OK);
    EXPECT_EQ(seconds, 1234);
    // Takes a second item from the same record. It shows 99 while `item` still answers 1234, so
    // the values are fixed when an item is made and not when it is read.
    EXPECT_EQ(cy_integer([&] {
                  VARIANT fresh;
                  EXPECT_EQ(error_item(PathErrorTypeRei)->get_Count(&fresh), S_OK);
                  return fresh;
              }()),
              99)
        << "a new item reads the update";

    // Through Invoke, as an Automation client reads it.
    VARIANT result;
    VariantInit(&result);
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    // DISPID 4 is Count. The record holds 99 by now, so 1234 shows that the dispatch route reads
    // the same snapshot as the direct call.
    ASSERT_EQ(item->Invoke(4, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr), S_OK);
    EXPECT_EQ(cy_integer(result), 1234);

    // Larger than 32 bits can hold: cut to the low 32 bits, 5,000,000,000 would come out as
    // 705,032,704.
    CounterContainer counter(5'000'000'000ull);
    // This counter is a free-standing member and not part of `statistic_`, since the helper takes
    // the object and the member as separate arguments.
    DbData<CounterContainer> member(DbDataIdentifier("GfpCounter"), counter);
    CComPtr<ICounter> counted;
    ASSERT_EQ(RunComMethod(GUID_NULL, nullptr, GUID_NULL, [&] { return GetCounterItem(&statistic_, &member, &counted); }),
              S_OK);
    ASSERT_EQ(counted->get_TotalCount(&count), S_OK);
    EXPECT_EQ(cy_integer(count), 5'000'000'000ll) << "all 64 bits";
    // Only a total was given to the container, so the count of the last second stays 0.
    ASSERT_EQ(counted->get_LastSecondCount(&count), S_OK);
    EXPECT_EQ(cy_integer(count), 0);
}

TEST_F(StatisticItems, AnAlarmAnswersItsStatesAndSeconds) {
    // Sets both states and the seconds in the record before the item is made, because the item
    // would not show a later change.
    statistic_.Alarm(PathAlarmTypeLop).GetModifiableValue().Set(AlarmStatePresent, AlarmStatePresent, 17);
    CComPtr<IAlarm> item;
    ASSERT_EQ(RunComMethod(GUID_NULL, nullptr, GUID_NULL,
                           [&] { return GetAlarmItem(&statistic_, PathAlarmTypeLop, &item); }),
              S_OK);
    EAlarmState state{};
    ASSERT_EQ(item->get_CurrentState(&state), S_OK);
    EXPECT_EQ(state, EAlarmState::AlarmStatePresent);
    ASSERT_EQ(item->get_HistoryState(&state), S_OK);
    EXPECT_EQ(state, EAlarmState::AlarmStatePresent);
    LONG seconds = 0;
    ASSERT_EQ(item->get_AlarmedSeconds(&seconds), S_OK);
    EXPECT_EQ(seconds, 17);
}

// Passes null to the ten property getters of the three items. Each must return E_POINTER and leave
// error information naming its own interface and ProgID, not those of the statistic object that
// made the item.
TEST_F(StatisticItems, ANullOutPointerOfAnyPropertyNamesTheItemsInterfaceAndProgId) {
    CComPtr<IAlarm> alarm;
    ASSERT_EQ(RunComMethod(GUID_NULL, nullptr, GUID_NULL, [&] { return GetAlarmItem(&statistic_, 0u, &alarm); }), S_OK);
    CComPtr<IError> error = error_item(0);
    CComPtr<ICounter> counter;
    DbData<CounterContainer> member(DbDataIdentifier("GfpCounter"));
    ASSERT_EQ(RunComMethod(GUID_NULL, nullptr, GUID_NULL, [&] { return GetCounterItem(&statistic_, &member, &counter); }),
              S_OK);

    // Lambdas without captures convert to plain function pointers, so getters of different
    // interfaces fit one column. Each casts the IUnknown back to the interface, which is valid
    // only while `item` in the same row is of that interface. The rows hold borrowed pointers; the
    // smart pointers above keep the items alive.
    const struct {
        const char* what;
        HRESULT (*call)(IUnknown*);
        IUnknown* item;
        IID iid;
        std::u16string source;
    } cases[] = {
        {"alarm CurrentState", [](IUnknown* i) { return static_cast<IAlarm*>(i)->get_CurrentState(nullptr); }, alarm,
         IAlarm::iid, u"Quor.Pirrow.ComAlarm.1"},
        {"alarm HistoryState", [](IUnknown* i) { return static_cast<IAlarm*>(i)->get_HistoryState(nullptr); }, alarm,
         IAlarm::iid, u"Quor.Pirrow.ComAlarm.1"},
        {"alarm AlarmedSeconds", [](IUnknown* i) { return static_cast<IAlarm*>(i)->get_AlarmedSeconds(nullptr); },
         alarm, IAlarm::iid, u"Quor.Pirrow.ComAlarm.1"},
        {"error CurrentState", [](IUnknown* i) { return static_cast<IError*>(i)->get_CurrentState(nullptr); }, error,
         IError::iid, u"Quor.Pirrow.ComError.1"},
        {"error HistoryState", [](IUnknown* i) { return static_cast<IError*>(i)->get_HistoryState(nullptr); }, error,
         IError::iid, u"Quor.Pirrow.ComError.1"},
        {"error ErroredSeconds", [](IUnknown* i) { return static_cast<IError*>(i)->get_ErroredSeconds(nullptr); },
         error, IError::iid, u"Quor.Pirrow.ComError.1"},
        {"error Count", [](IUnknown* i) { return static_cast<IError*>(i)->get_Count(nullptr); }, error, IError::iid,
         u"Quor.Pirrow.ComError.1"},
        {"error Rate", [](IUnknown* i) { return static_cast<IError*>(i)->get_Rate(nullptr); }, error, IError::iid,
         u"Quor.Pirrow.ComError.1"},
        {"counter TotalCount", [](IUnknown* i) { return static_cast<ICounter*>(i)->get_TotalCount(nullptr); },
         counter, ICounter::iid, u"Quor.Pirrow.ComCounter.1"},
        {"counter LastSecondCount",
         [](IUnknown* i) { return static_cast<ICounter*>(i)->get_LastSecondCount(nullptr); }, counter, ICounter::iid,
         u"Quor.Pirrow.ComCounter.1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.call(c.item), E_POINTER);
        // Has to follow its call directly: reading consumes the thread's error information, so
        // each row sees only what its own call left.
        const com_testing::Reported reported = com_testing::thread_error();
        ASSERT_TRUE(reported.present);
        EXPECT_EQ(reported.guid, c.iid);
        EXPECT_EQ(reported.source, c.source);
        EXPECT_EQ(reported.description, u"Invalid pointer");
    }
}

TEST_F(StatisticItems, TheHelpersRefuseAMissingObjectOutPointerOrRecord) {
    // A non-null marker that is never dereferenced. The null check further down can pass only if a
    // helper cleared it.
    IError* out = reinterpret_cast<IError*>(0x1);
    EXPECT_EQ(RunComMethod(GUID_NULL, nullptr, GUID_NULL,
                           [&] { return GetErrorItem(static_cast<DbBaseStatistic*>(nullptr), 0u, &out); }),
              E_POINTER);
    EXPECT_EQ(get_error(0, nullptr), E_POINTER);
    EXPECT_EQ(com_testing::thread_error().description, u"Invalid pointer");

    // A type this layer has no record of: the out-pointer is cleared and nothing is handed out.
    EXPECT_EQ(get_error(7, &out), E_INVALIDARG);
    EXPECT_EQ(out, nullptr);
    const com_testing::Reported reported = com_testing::thread_error();
    EXPECT_TRUE(reported.present);
    EXPECT_EQ(reported.source, u"Quor.Pirrow.ComBasePathStatisticRx.1");
}

}  // namespace
