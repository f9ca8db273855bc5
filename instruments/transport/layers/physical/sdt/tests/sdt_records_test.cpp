/*
 * Exercises the three service disruption records on their own, without controllers or a rig. Plain
 * tests look at freshly built records, while the fixture first gives a configuration the ranges
 * and valid sets its setters check against. Refused calls are caught by Refusal and compared by
 * code and text, followed in places by a check that the stored value survived.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "instruments/transport/database/db_owner.h"
#include "instruments/transport/database/tests/refusal.h"
#include "instruments/transport/layers/physical/sdt/db_sdt_configuration_rx.h"
#include "instruments/transport/layers/physical/sdt/db_sdt_injection_rx.h"
#include "instruments/transport/layers/physical/sdt/db_sdt_statistic_rx.h"
#include "instruments/transport/layers/physical/sdt/tests/sdt_records.h"

namespace {

using db_testing::kInvalidArgument;
using db_testing::kOutOfRange;
using db_testing::kReadOnly;
using db_testing::Refusal;

// A caught refusal holds its code first and its text second.
HRESULT Code(const db_testing::Thrown& thrown) { return std::get<0>(thrown); }
std::string Text(const db_testing::Thrown& thrown) { return std::get<1>(thrown); }

// As the controller's reset leaves it: ranged, editable, with two layers
// and two triggers to choose from.
class SdtConfigurationRecord : public ::testing::Test {
protected:
    // The limit 99900 is the default period of 100000 less one step of 100. Both times start with
    // a maximum of 0, so the ranges must be set before the setters can take the values used below.
    SdtConfigurationRecord() {
        configuration.RegisterOwner(&owner);
        configuration.SetMembersState(ObjectStateEditable);
        configuration.TestPeriod().SetMinimum(200);
        configuration.TestPeriod().SetMaximum(300000000);
        configuration.NoDefectTime().SetMinimum(100);
        configuration.NoDefectTime().SetMaximum(99900);
        configuration.Layer().SetValidValues({3, 4});
        configuration.Trigger().SetValidValues({0x41000, 0x42000});
    }
    // Declared before the configuration, so that the owner is built first and outlives the record
    // registered with it.
    DbOwner owner;
    DbSdtConfigurationRx configuration{DbObjectIdentifier("SdtRx_1", "SdtConfiguration")};
};

TEST(SdtRecords, AFreshConfigurationHasItsDefaultsAndTravelsInNameOrder) {
    DbSdtConfigurationRx configuration(DbObjectIdentifier("SdtRx_1", "SdtConfiguration"));
    EXPECT_EQ(configuration.GetLayer(), 0);
    EXPECT_EQ(configuration.GetTrigger(), 0u);
    EXPECT_EQ(configuration.GetTestPeriod(), 100000u);
    EXPECT_EQ(configuration.GetNoDefectTime(), 10000u);
    EXPECT_EQ(configuration.TestPeriod().GetMaximum(), 0u) << "ranged [0, 0] until the reset";
    EXPECT_EQ(configuration.GetActiveDataPath(), "");
    EXPECT_TRUE(configuration.AppId().GetValue().GetList().empty());
    EXPECT_EQ(WireOrder(configuration), (std::vector<std::string>{"ActiveDataPath", "ActiveTCH", "AppId", "Layer",
                                                                  "NoDefectTime", "TestPeriod", "Trigger"}));
}

TEST_F(SdtConfigurationRecord, TheTimesAreStepsOf100InTheirRangeAndThePeriodPullsTheNoDefectTimeDown) {
    // 150 breaks both rules, being no multiple of 100 and below 200, and gets the increment text:
    // the step is checked before the range. 100 and 300000100 are proper steps just outside either
    // end.
    const struct {
        std::uint32_t period;
        HRESULT code;
        const char* text;
    } periods[] = {{150, kInvalidArgument, "Test period time increment is 100us"},
                   {100, kOutOfRange, "Invalid value"},
                   {300000100, kOutOfRange, "Invalid value"}};
    for (const auto& bad : periods) {
        const auto thrown = Refusal([&] { configuration.SetTestPeriod(bad.period); });
        EXPECT_EQ(Code(thrown), bad.code) << bad.period;
        EXPECT_EQ(Text(thrown), bad.text) << bad.period;
    }
    // None of the refused values was stored; the default still stands.
    EXPECT_EQ(configuration.GetTestPeriod(), 100000u);
    configuration.SetTestPeriod(10000);
    EXPECT_EQ(configuration.GetNoDefectTime(), 10000u) << "an equal value stays";
    // Now the no defect time of 10000 exceeds the period, so it is cut to 5000 - 100 = 4900.
    configuration.SetTestPeriod(5000);
    EXPECT_EQ(configuration.GetNoDefectTime(), 4900u);
    EXPECT_EQ(configuration.GetTestPeriod(), 5000u);
    // 150 lies within the range and fails on the step alone; 0 is a multiple of 100 and fails on
    // the minimum alone.
    EXPECT_EQ(Text(Refusal([&] { configuration.SetNoDefectTime(150); })), "No defect time increment is 100us");
    EXPECT_EQ(Code(Refusal([&] { configuration.SetNoDefectTime(0); })), kOutOfRange);
    // The period is still 5000. The record cuts the no defect time when the period is set, but
    // leaves its maximum at 99900, so this value is accepted.
    configuration.SetNoDefectTime(99900);
    EXPECT_EQ(configuration.GetNoDefectTime(), 99900u) << "not compared with the period here";

    configuration.SetMembersState(ObjectStateReadOnly);
    // 6000 satisfies both step and range, which leaves the read-only state as the reason for the
    // refusal.
    const auto thrown = Refusal([&] { configuration.SetTestPeriod(6000); });
    EXPECT_EQ(Code(thrown), kReadOnly);
    EXPECT_EQ(Text(thrown), "Cannot edit this attribute");
    EXPECT_EQ(configuration.GetTestPeriod(), 5000u);
}

TEST_F(SdtConfigurationRecord, ASelectionHoldsOneValidElementAndALongerOneIsRefusedOnRead) {
    configuration.SetLayer(4);
    // Setting the same layer twice must leave one element: the setter replaces the selection and
    // does not append to it.
    configuration.SetLayer(4);
    EXPECT_EQ(configuration.Layer().GetValue().GetList(), (std::vector<std::uint16_t>{4}));
    configuration.SetLayer(3);
    EXPECT_EQ(configuration.GetLayer(), 3);
    // 5 is not in the valid set {3, 4}, and the earlier choice of 3 stays.
    const auto invalid = Refusal([&] { configuration.SetLayer(5); });
    EXPECT_EQ(Code(invalid), kInvalidArgument);
    EXPECT_EQ(Text(invalid), "Invalid value");
    EXPECT_EQ(configuration.GetLayer(), 3);
    configuration.SetTrigger(0x42000);
    EXPECT_EQ(configuration.GetTrigger(), 0x42000u);

    // As a restored configuration may hold them: not cut.
    configuration.Layer().SetValue(ListContainer<std::uint16_t>{3, 4});
    configuration.Trigger().SetValue(ListContainer<std::uint32_t>{0x41000, 0x42000});
    // The getters return a single value, so they refuse a list of two instead of picking one. The
    // list itself is left as it was.
    const auto layers = Refusal([&] { configuration.GetLayer(); });
    EXPECT_EQ(Code(layers), kUnexpectedFailure);
    EXPECT_EQ(Text(layers), "This method should not be used with more than one layer");
    EXPECT_EQ(Text(Refusal([&] { configuration.GetTrigger(); })),
              "This method should not be used with more than one trigger");
    EXPECT_EQ(configuration.Layer().GetValue().GetList().size(), 2u);

    configuration.AppId().SetValue(ListContainer<std::string>{"SdhMsRx"});
    configuration.ActiveDataPath().SetValue(StringContainer("/Pirrow/Test/"));
    // The reset empties the selection, which then reads as 0, and clears the path.
    configuration.SetDefaults();
    EXPECT_EQ(configuration.GetLayer(), 0);
    EXPECT_EQ(configuration.Layer().GetValidValues().size(), 2u) << "the valid sets stay";
    EXPECT_EQ(configuration.GetActiveDataPath(), "");
    EXPECT_EQ(configuration.AppId().GetValue().GetList(), (std::vector<std::string>{"SdhMsRx"})) << "AppId stays";
}

TEST(SdtRecords, TheStatisticsKeepTheDisruptionAlarmAtZeroAndResetTheirTimesButNotRunning) {
    DbSdtStatisticRx statistic(DbObjectIdentifier("SdtRx_1", "SdtStatistic"));
    EXPECT_EQ(statistic.LastTime().GetMaximum(), DbSdtStatisticRx::kTimeLimit);
    // The limit is 2^63 - 1, the largest value of a signed 64-bit integer.
    EXPECT_EQ(DbSdtStatisticRx::kTimeLimit, 9223372036854775807ull);
    ASSERT_EQ(statistic.GetAlarms().size(), 1u);
    EXPECT_EQ(statistic.GetAlarms().begin()->second->GetIdentifier().GetName(), "ServiceDisruption");
    EXPECT_TRUE(statistic.GetErrors().empty());
    // The single alarm has type 0, so the test tries the nearest number on either side.
    for (int type : {1, -1}) {
        const auto thrown = Refusal([&] { statistic.GetSdtAlarm(type); });
        EXPECT_EQ(Code(thrown), kUnexpectedFailure) << type;
        EXPECT_EQ(Text(thrown), "Unable to get SDT Alarm, reference not found") << type;
    }

    // The members get values other than their defaults first, so that the zeros below are the work
    // of the reset and not of a fresh record.
    statistic.LastTime().Set(12300);
    statistic.TotalCount().Set(2);
    static_cast<DbData<bool>&>(*statistic.FindMember(DbDataIdentifier("Running"))).Set(true);
    AlarmContainer present;
    present.Set(1, 1, 5);
    statistic.GetAlarms().begin()->second->SetValue(present);
    statistic.SetDefaults();
    // The loop deduces one element type from the braced list, so the first two pointers are cast
    // to the type the others already have.
    for (const DbData<std::uint64_t>* time :
         {static_cast<DbData<std::uint64_t>*>(&statistic.ShortestTime()),
          static_cast<DbData<std::uint64_t>*>(&statistic.LastTime()), &statistic.AverageTime(), &statistic.TotalTime(),
          &statistic.TotalCount()})
        EXPECT_EQ(statistic.Read(*time), 0u) << time->GetIdentifier().GetName();
    EXPECT_EQ(statistic.GetSdtAlarm(0).GetAlarmedSeconds(), 0u);
    EXPECT_FALSE(statistic.IsValid());
    // The reset leaves this flag as it was set above, unlike the validity flag.
    EXPECT_TRUE(statistic.GetRunning());
    EXPECT_EQ(WireOrder(statistic),
              (std::vector<std::string>{"AverageTime", "LastTime", "LongestTime", "Running", "ServiceDisruption",
                                        "ShortestTime", "SummaryAlarm", "SummaryAlarmHistory", "TotalCount",
                                        "TotalTime", "ValidityFlag"}));
}

TEST(SdtRecords, TheMeasurementIsStoppedByDefault) {
    DbSdtInjectionRx injection(DbObjectIdentifier("SdtRx_1", "SdtInjection"));
    EXPECT_FALSE(injection.GetMeasurementStatus());
    // Set to true first, so that the second check proves the reset and not just the initial value.
    injection.MeasurementStatus().Set(true);
    injection.SetDefaults();
    EXPECT_FALSE(injection.GetMeasurementStatus());
    EXPECT_EQ(WireOrder(injection), (std::vector<std::string>{"MeasurementStatus"}));
}

}  // namespace
