/*
 * Exercises the base records for error injection and for statistics. The injection tests compare
 * the whole byte form before and after a setter, so that a refused value is seen to change
 * nothing. The statistic tests follow the summary alarm, its history and the member states through
 * the different resets, and then look at an object that has no owner.
 */
#include <gtest/gtest.h>

#include <functional>

#include "instruments/transport/database/db_base_injection.h"
#include "instruments/transport/database/db_base_statistic.h"
#include "instruments/transport/database/db_owner.h"
#include "instruments/transport/database/tests/stream_buffers.h"
#include "instruments/transport/runtime/exceptions.h"
#include "instruments/transport/runtime/observer.h"
#include "platform/win/debug_output.h"

namespace {

std::string Body(DbObject& object) {
    db_testing::Written<DbBinaryStream> binary;
    object.Serialize(binary.writer);
    return db_testing::Hex(binary.writer);
}

class InjectionTest : public ::testing::Test {
protected:
    InjectionTest() {
        // The setters are tested on a record with an owner and editable members, since a member in
        // another state refuses a new value.
        injection.RegisterOwner(&owner);
        injection.SetMembersState(ObjectStateEditable);
    }
    // Declared before the injection, so it is destroyed after the record that was given its
    // address.
    DbOwner owner;
    DbBaseInjection injection{DbObjectIdentifier("E1Tx", "Injection"), true, true};
};

TEST_F(InjectionTest, DefaultBodyOfBothGroups) {
    // The eight bytes from 3F to 7B are the double 0.01, the default error rate, most significant
    // byte first.
    EXPECT_EQ(Body(injection), "00 00 01 00 00 3F 84 7A E1 47 AE 14 7B 00 00");
    EXPECT_TRUE(injection.IsSameErrorType());
    DbBaseInjection alarms_only(DbObjectIdentifier("E1Tx", "Injection"), true, false);
    EXPECT_EQ(alarms_only.GetMembers().size(), 2u);
    EXPECT_EQ(Body(alarms_only), "00 00");
    // With the second group off this member is missing from GetMembers and from the bytes, yet it
    // exists and can be set. SetDefaults therefore has to reach it by itself and not through the
    // member list.
    alarms_only.AutomatedErrorGenerationStatus().Set(true);
    alarms_only.SetDefaults();
    EXPECT_FALSE(alarms_only.AutomatedErrorGenerationStatus().GetValue()) << "an unmapped member is reset too";
}

TEST_F(InjectionTest, RangesRefuseAndLeaveTheValue) {
    // The amount is tried on both sides of its limits, 1 and 50. The rate is refused at 0.02 and
    // accepted at 1e-10, and alarm type 3 is not among the valid values.
    const struct {
        std::function<void()> set;
        bool passes;
    } cases[] = {
        {[&] { injection.SetAmountOfManualErrors(0); }, false},
        {[&] { injection.SetAmountOfManualErrors(51); }, false},
        {[&] { injection.SetAmountOfManualErrors(1); }, true},
        {[&] { injection.SetAmountOfManualErrors(50); }, true},
        {[&] { injection.SetAutomatedErrorRate(0.02); }, false},
        {[&] { injection.SetAutomatedErrorRate(1e-10); }, true},
        {[&] { injection.SetAlarmType(3); }, false},
    };
    for (const auto& c : cases) {
        const std::string before = Body(injection);
        if (c.passes) {
            EXPECT_NO_THROW(c.set());
            continue;
        }
        try {
            c.set();
            ADD_FAILURE() << "accepted";
        } catch (const ExceptionBase& e) {
            EXPECT_STREQ(e.what(), "Invalid value");
        }
        // Comparing all bytes also shows that no other member was touched by the refused call.
        EXPECT_EQ(Body(injection), before);
    }
    EXPECT_EQ(static_cast<std::uint32_t>(ExceptionOutOfRangeError("", "", 0).GetHResult()), 0xC0040404u);
    // The default of 0.01 now lies above the maximum, so SetDefaults has to settle on 0.0004
    // instead.
    injection.SetAutomatedErrorRateMaximum(0.0004);
    EXPECT_THROW(injection.SetAutomatedErrorRate(0.001), ExceptionOutOfRangeError);
    injection.SetDefaults();
    EXPECT_DOUBLE_EQ(injection.GetAutomatedErrorRate(), 0.0004);
    EXPECT_EQ(injection.GetAmountOfManualErrors(), 1);
}

TEST_F(InjectionTest, ANonEditableMemberRefusesUnsent) {
    injection.AlarmGenerationStatus().SetState(ObjectStateReadOnly);
    // An unchanged Update count shows that the refusal came before anything was sent; the accepted
    // call at the end must raise it.
    const auto updates = injection.GetStats().Get(DbObjectStats::Update);
    EXPECT_THROW(injection.SetAlarmGenerationStatus(true), ExceptionReadOnlyError);
    EXPECT_FALSE(injection.GetAlarmGenerationStatus());
    EXPECT_EQ(injection.GetStats().Get(DbObjectStats::Update), updates);
    // The type has to be in the valid set before the setter accepts it.
    injection.AlarmType().AddValidValue(1);
    injection.SetAlarmType(1);
    EXPECT_EQ(injection.GetAlarmType(), 1);
    EXPECT_GT(injection.GetStats().Get(DbObjectStats::Update), updates);
}

// Two alarms and one error, as a layer gives them.
class Statistic : public DbBaseStatistic {
public:
    explicit Statistic(bool local = false) : DbBaseStatistic(DbObjectIdentifier("E1Rx", "Statistic"), local) {
        AddMember(los);
        AddMember(ais);
        AddMember(bit);
        // The tables hold addresses of this object's own members, which are already constructed
        // when the body runs.
        alarms_ = {{0, &los}, {1, &ais}};
        errors_ = {{0, &bit}};
    }
    const Alarms& GetAlarms() const override { return alarms_; }
    const Errors& GetErrors() const override { return errors_; }

    DbData<AlarmContainer> los{DbDataIdentifier("AlarmLos")}, ais{DbDataIdentifier("AlarmAis")};
    DbData<ErrorContainer> bit{DbDataIdentifier("ErrorBit")};

private:
    Alarms alarms_;
    Errors errors_;
};

class Told : public Observer {
public:
    void Update(Subject*, Argument* argument) override {
        ++count;
        with_argument = argument != nullptr;
    }
    int count = 0;
    // Starts as true, so a false can only come from an Update call without an argument.
    bool with_argument = true;
};

TEST(DbBaseStatistic, HistoryStaysUntilAReset) {
    Statistic statistic;
    DbOwner owner;
    statistic.RegisterOwner(&owner);
    EXPECT_FALSE(statistic.GetAutoUpdate());
    const std::function<void()> resets[] = {[&] { statistic.SetDefaults(); }, [&] { statistic.ResetHistory(); },
                                            [&] { statistic.ResetToAbsent(); }, [&] { statistic.ClearCurrent(); }};
    for (const auto& reset : resets) {
        // Raising and dropping the alarm leaves the summary off but its history on, so each reset
        // starts from the same state.
        statistic.SetSummaryAlarm(true);
        statistic.SetSummaryAlarm(false);
        EXPECT_TRUE(statistic.GetSummaryAlarmHistory());
        reset();
        EXPECT_FALSE(statistic.GetSummaryAlarmHistory());
    }
    statistic.SetSummaryAlarm(true);
    statistic.SetDefaults();
    EXPECT_TRUE(statistic.GetSummaryAlarm()) << "defaults leave the summary";
    statistic.ResetToAbsent();
    EXPECT_FALSE(statistic.GetSummaryAlarm());
    // ResetToAbsent and ClearCurrent leave different states behind: absent after the first,
    // inactive after the second.
    EXPECT_EQ(statistic.los.GetValue().GetCurrentState(), AlarmStateAbsent);
    statistic.ClearCurrent();
    EXPECT_EQ(statistic.bit.GetValue().GetCurrentState(), AlarmStateInactive);
    statistic.Validate(false);
    EXPECT_TRUE(statistic.IsValid());
}

TEST(DbBaseStatistic, ACopyNeitherValidatesNorSends) {
    // Drops earlier trace text, so the message found below must come from this test.
    quor::win::clear_trace();
    // It is not local and no owner is registered, which is what makes Validate refuse.
    Statistic copy;
    Told told;
    copy.Register(&told, 0x08);
    copy.Validate(true);
    EXPECT_FALSE(copy.IsValid());
    EXPECT_TRUE(quor::win::wait_for_trace("DbBaseStatistic: Not allowed to validate statistics object if not owner", 0));
    copy.Invalidate();
    // One notification in all: the refused Validate adds none to that of Invalidate.
    EXPECT_EQ(told.count, 1);
    EXPECT_FALSE(told.with_argument);
    // The observer is destroyed before the statistic, being declared later, so it must be taken
    // off the list first.
    copy.Unregister(&told);
}

}  // namespace
