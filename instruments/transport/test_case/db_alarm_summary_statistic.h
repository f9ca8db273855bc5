#pragma once
// The test's alarm summary ("AlarmSummary"): four test-wide alarms and one
// record per supported layer. The module owns it and fills it; this side
// resets it, derives the member states and merges its own log-full alarm.
#include <cstdint>
#include <memory>
#include <set>
#include <vector>

#include "instruments/transport/database/alarm_container.h"
#include "instruments/transport/database/db_base_statistic.h"
#include "instruments/transport/database/db_data.h"
#include "instruments/transport/test_case/alarm_summary_layer.h"

class DbAlarmSummaryStatistic : public DbBaseStatistic {
public:
    using Layer = DbData<AlarmSummaryLayer>;
    using LayerList = std::vector<Layer*>;

    explicit DbAlarmSummaryStatistic(const DbObjectIdentifier& identifier);

    // Layers Inactive and unused, alarms reset, then the base's defaults.
    void SetDefaults() override;
    void ResetHistory() override;
    void ResetToAbsent() override;
    void ClearCurrent() override;
    // Layers Inactive (their use kept), alarms reset.
    virtual void ResetToInactive();

    // Each asks the owner for a fresh copy first.
    DbData<AlarmContainer>& GetGlobalAlarm();
    DbData<AlarmContainer>& GetSdtAlarm();
    DbData<AlarmContainer>& GetLogFullAlarm();
    DbData<AlarmContainer>& GetLocAlarm();

    // The members as they stand, for the controller, which runs inside the
    // updates a request would bring.
    DbData<AlarmContainer>& GlobalAlarm() { return global_alarm_; }
    DbData<AlarmContainer>& SdtAlarm() { return sdt_alarm_; }
    DbData<AlarmContainer>& LogFullAlarm() { return log_full_alarm_; }
    DbData<AlarmContainer>& LocAlarm() { return alarm_loc_; }

    // The member of the layer, or null for one without a record.
    Layer* GetLayer(std::int32_t layer_id) const;
    const std::set<std::uint8_t>& GetSupportedLayers() const { return supported_; }
    // PhysicalLos, Frequency, PhysicalErrors, PatternBer, ... LinkLoss.
    const LayerList& GetLayerList() const { return layer_list_; }

private:
    template <class Operation>
    void ForEach(Operation layer_operation, void (AlarmContainer::*alarm_operation)());
    DbData<AlarmContainer>& Fresh(DbData<AlarmContainer>& member);

    DbData<AlarmContainer> global_alarm_{DbDataIdentifier("GlobalAlarm")};
    DbData<AlarmContainer> sdt_alarm_{DbDataIdentifier("SdtAlarm")};
    DbData<AlarmContainer> log_full_alarm_{DbDataIdentifier("LogFullAlarm")};
    DbData<AlarmContainer> alarm_loc_{DbDataIdentifier("AlarmLoc")};
    std::vector<std::unique_ptr<Layer>> layers_;  // in declaration order
    LayerList layer_list_;
    std::set<std::uint8_t> supported_;
};
