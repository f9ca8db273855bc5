/*
 * Builds the layer records and test-wide alarms and applies resets across them. The constructor
 * registers the members and fills layer_list_, a second view of the same layers in walking order,
 * which ForEach and GetLayer use. The resets differ in the pair of operations they hand to
 * ForEach; SetDefaults also goes on to the base.
 */
#include "instruments/transport/test_case/db_alarm_summary_statistic.h"

#include <algorithm>

namespace {

struct LayerRow {
    const char* name;
    std::int32_t id;
};

// The members in declaration order, by the EAlarmSummaryLayer they hold.
constexpr LayerRow kLayers[] = {
    {"PhysicalLos", 1}, {"Frequency", 2}, {"PatternBer", 3}, {"PatternLss", 4}, {"SectionRs", 5},
    {"LineMs", 6},      {"Hop", 7},       {"Lop", 8},        {"Vcat", 10},      {"Gfp", 11},
    {"Ds1", 13},        {"Ds3", 14},      {"E1", 15},        {"E2", 16},        {"E3", 17},
    {"E4", 18},         {"LinkLoss", 22}, {"PhysicalErrors", 23},
};

// The order every walk over the layers follows: the physical ones first.
constexpr std::int32_t kListOrder[] = {1, 2, 23, 3, 4, 5, 6, 7, 8, 10, 11, 13, 14, 15, 16, 17, 18, 22};

}  // namespace

DbAlarmSummaryStatistic::DbAlarmSummaryStatistic(const DbObjectIdentifier& identifier)
    : DbBaseStatistic(identifier, false) {
    for (DbData<AlarmContainer>* alarm : {&global_alarm_, &sdt_alarm_, &log_full_alarm_, &alarm_loc_})
        AddMember(*alarm);
    // Held by unique_ptr, each Layer keeps its address while layers_ grows, so the raw pointers in
    // layer_list_ stay good as long as layers_ keeps its elements.
    for (const LayerRow& row : kLayers) {
        layers_.push_back(std::make_unique<Layer>(DbDataIdentifier(row.name), AlarmSummaryLayer(row.id)));
        AddMember(*layers_.back());
        supported_.insert(static_cast<std::uint8_t>(row.id));
    }
    // Id 23 is the last row of kLayers but lands third here. An id added to kLayers alone would be
    // registered and listed as supported, yet no reset would reach it and GetLayer would answer
    // null.
    for (const std::int32_t id : kListOrder)
        for (const auto& layer : layers_)
            if (layer->GetValue().GetLayerId() == id) layer_list_.push_back(layer.get());
}

// Layers go first, then alarm_operation, a member pointer, is called on each of the four alarm
// containers.
template <class Operation>
void DbAlarmSummaryStatistic::ForEach(Operation layer_operation, void (AlarmContainer::*alarm_operation)()) {
    for (Layer* layer : layer_list_) layer_operation(layer->GetModifiableValue());
    for (DbData<AlarmContainer>* alarm : {&global_alarm_, &sdt_alarm_, &log_full_alarm_, &alarm_loc_})
        (alarm->GetModifiableValue().*alarm_operation)();
}

void DbAlarmSummaryStatistic::SetDefaults() {
    ForEach(
        [](AlarmSummaryLayer& layer) {
            layer.SetInactive();
            layer.SetUsed(false);
        },
        &AlarmContainer::Reset);
    DbBaseStatistic::SetDefaults();
}

// Unlike the base's, these leave the summary flags and the validity alone.
void DbAlarmSummaryStatistic::ResetHistory() {
    // A layer's current state stays; its history becomes Absent, the value a new layer starts
    // with.
    ForEach([](AlarmSummaryLayer& layer) { layer.SetHistory(AlarmStateAbsent); }, &AlarmContainer::ResetHistory);
}

void DbAlarmSummaryStatistic::ResetToAbsent() {
    ForEach([](AlarmSummaryLayer& layer) { layer.SetAbsent(); }, &AlarmContainer::ResetToAbsent);
}

void DbAlarmSummaryStatistic::ClearCurrent() {
    ForEach([](AlarmSummaryLayer& layer) { layer.SetCurrent(AlarmStateInactive); }, &AlarmContainer::ClearCurrent);
}

void DbAlarmSummaryStatistic::ResetToInactive() {
    ForEach([](AlarmSummaryLayer& layer) { layer.SetInactive(); }, &AlarmContainer::Reset);
}

// Returns the member itself rather than a copy, so the reference also shows what later updates
// store there.
DbData<AlarmContainer>& DbAlarmSummaryStatistic::Fresh(DbData<AlarmContainer>& member) {
    RequestUpdateFromOwner();
    return member;
}

DbData<AlarmContainer>& DbAlarmSummaryStatistic::GetGlobalAlarm() { return Fresh(global_alarm_); }
DbData<AlarmContainer>& DbAlarmSummaryStatistic::GetSdtAlarm() { return Fresh(sdt_alarm_); }
DbData<AlarmContainer>& DbAlarmSummaryStatistic::GetLogFullAlarm() { return Fresh(log_full_alarm_); }
DbData<AlarmContainer>& DbAlarmSummaryStatistic::GetLocAlarm() { return Fresh(alarm_loc_); }

// Linear search by id; 9 and 12, for example, have no row in kLayers and give null.
DbAlarmSummaryStatistic::Layer* DbAlarmSummaryStatistic::GetLayer(std::int32_t layer_id) const {
    const auto found = std::find_if(layer_list_.begin(), layer_list_.end(),
                                    [&](const Layer* layer) { return layer->GetValue().GetLayerId() == layer_id; });
    return found == layer_list_.end() ? nullptr : *found;
}
