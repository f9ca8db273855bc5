/*
 * Checks the alarm summary's lookup of layers and what each of its resets leaves behind. A helper
 * first sets every layer and the global alarm to present, so a reset that misses a field shows up.
 * Each reset is then called through a member pointer from a table and compared with the states
 * expected for layers and global alarm.
 */
#include "instruments/transport/test_case/db_alarm_summary_statistic.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Seen {
    std::uint32_t current, history;
    bool used;
};

Seen Layer(DbAlarmSummaryStatistic& summary, std::int32_t id) {
    // GetLayer gives null for an identifier without a layer, so callers must pass one from the
    // list.
    const AlarmSummaryLayer& layer = summary.GetLayer(id)->GetValue();
    return {layer.GetCurrent(), layer.GetHistory(), layer.IsUsed()};
}

// Every layer present and used, every alarm present, as the module sends them.
void Alarmed(DbAlarmSummaryStatistic& summary) {
    for (DbAlarmSummaryStatistic::Layer* layer : summary.GetLayerList()) {
        AlarmSummaryLayer& record = layer->GetModifiableValue();
        record.SetUsed(true);
        record.SetCurrent(AlarmStatePresent);
        record.SetHistory(AlarmStatePresent);
    }
    summary.GetGlobalAlarm().GetModifiableValue().Set(AlarmStatePresent, AlarmStatePresent, 4);
}

TEST(AlarmSummary, LayersAreFoundByIdentifierInTheirListOrder) {
    DbAlarmSummaryStatistic summary(DbObjectIdentifier("TestCaseHandler", "AlarmSummary"));
    std::vector<std::int32_t> order;
    // The list order is not numeric: 23 stands third, while the set of supported layers is sorted
    // and has it last. The missing identifiers tested below cover the gaps as well as both ends.
    for (const DbAlarmSummaryStatistic::Layer* layer : summary.GetLayerList()) order.push_back(layer->GetValue().GetLayerId());
    EXPECT_EQ(order, (std::vector<std::int32_t>{1, 2, 23, 3, 4, 5, 6, 7, 8, 10, 11, 13, 14, 15, 16, 17, 18, 22}));
    EXPECT_EQ(*summary.GetSupportedLayers().rbegin(), 23);
    EXPECT_EQ(summary.GetSupportedLayers().size(), 18u);
    for (std::int32_t missing : {0, 9, 12, 19, 20, 21, 24}) EXPECT_EQ(summary.GetLayer(missing), nullptr) << missing;
    EXPECT_EQ(summary.GetLayer(23)->GetIdentifier().GetName(), "PhysicalErrors");
    const Seen fresh = Layer(summary, 15);
    EXPECT_EQ(fresh.current, AlarmStateInactive);
    EXPECT_EQ(fresh.history, AlarmStateAbsent);
    EXPECT_FALSE(fresh.used);
}

TEST(AlarmSummary, EachResetLeavesWhatItShould) {
    struct Reset {
        void (DbAlarmSummaryStatistic::*apply)();
        Seen layer;
        std::uint32_t alarm_current, alarm_history;
    };
    // Layers and global alarm do not always end alike: SetDefaults and ResetToInactive make a
    // layer's history inactive but leave the global history at 1, absent. SetDefaults is the one
    // reset here that also clears the used flag.
    const Reset resets[] = {
        {&DbAlarmSummaryStatistic::SetDefaults, {AlarmStateInactive, AlarmStateInactive, false}, 0, 1},
        {&DbAlarmSummaryStatistic::ResetToAbsent, {AlarmStateAbsent, AlarmStateAbsent, true}, 1, 1},
        {&DbAlarmSummaryStatistic::ResetHistory, {AlarmStatePresent, AlarmStateAbsent, true}, 2, 1},
        {&DbAlarmSummaryStatistic::ClearCurrent, {AlarmStateInactive, AlarmStatePresent, true}, 0, 2},
        {&DbAlarmSummaryStatistic::ResetToInactive, {AlarmStateInactive, AlarmStateInactive, true}, 0, 1},
    };
    for (const Reset& reset : resets) {
        // A new summary for each row keeps one reset's result from hiding what the next fails to
        // change.
        DbAlarmSummaryStatistic summary(DbObjectIdentifier("TestCaseHandler", "AlarmSummary"));
        Alarmed(summary);
        (summary.*reset.apply)();
        for (std::int32_t id : {1, 23}) {
            const Seen seen = Layer(summary, id);
            EXPECT_EQ(seen.current, reset.layer.current) << id;
            EXPECT_EQ(seen.history, reset.layer.history) << id;
            EXPECT_EQ(seen.used, reset.layer.used) << id;
        }
        const AlarmContainer& global = summary.GetGlobalAlarm().GetValue();
        EXPECT_EQ(global.GetCurrentState(), reset.alarm_current);
        EXPECT_EQ(global.GetHistoryState(), reset.alarm_history);
    }
}

}  // namespace
