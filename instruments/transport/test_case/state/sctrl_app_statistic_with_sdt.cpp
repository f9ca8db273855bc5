#include "instruments/transport/test_case/state/sctrl_app_statistic_with_sdt.h"

#include "instruments/transport/database/db_base_statistic.h"
#include "instruments/transport/runtime/trace.h"
#include "instruments/transport/database/db_sdt_triggers.h"

namespace {

constexpr unsigned kAlarmTrigger = 0x1000;
constexpr unsigned kErrorTrigger = 0x2000;

// The trigger each layer cannot use: frequency alarms of the physical
// layers, and the trace identifier mismatches.
struct Removal {
    ESdtLayer layer;
    unsigned trigger;
};
constexpr Removal kRemovals[] = {
    {ESdtLayerElectrical, 0x11001}, {ESdtLayerOptical, 0x21001}, {ESdtLayerRs, 0x31002},
    {ESdtLayerHop, 0x51007},        {ESdtLayerLop, 0x61007},     {ESdtLayerTu3, 0x71007},
};

bool ShowsResults(std::uint32_t state) { return state == ObjectStatePending || state == ObjectStateReadOnly; }

}  // namespace

SCtrlAppStatisticWithSdt::SCtrlAppStatisticWithSdt(DbBaseStatistic& statistic, DbAppParamBase& parameters,
                                                   DbSdtTriggers& triggers, const ESdtLayer& layer, std::string name)
    : SCtrlAppStatistic(statistic, parameters, std::move(name)), triggers_(triggers), layer_(layer) {
    triggers_.RegisterOwner(this);
}

SCtrlAppStatisticWithSdt::~SCtrlAppStatisticWithSdt() { triggers_.UnregisterOwner(this); }

// The triggers' reset empties their selection alone and leaves the offered
// list as it is: the one evaluation of the statistics' reset then brings the
// list up to date, where an evaluation of its own would only repeat it.
void SCtrlAppStatisticWithSdt::ResetDbObjects() {
    triggers_.SetDefaults();
    SCtrlAppStatistic::ResetDbObjects();
}

template <class Take>
void SCtrlAppStatisticWithSdt::ForEachTrigger(Take take) const {
    const unsigned base = static_cast<unsigned>(layer_) << 16;
    unsigned removed = 0;
    for (const Removal& removal : kRemovals)
        if (removal.layer == layer_) removed = removal.trigger;
    const auto offer = [&](unsigned trigger) {
        if (trigger != removed) take(trigger);
    };
    for (const auto& [type, alarm] : statistic_.GetAlarms())
        if (ShowsResults(alarm->GetState())) offer(base + kAlarmTrigger + type);
    for (const auto& [type, error] : statistic_.GetErrors())
        if (ShowsResults(error->GetState())) offer(base + kErrorTrigger + type);
}

std::set<unsigned int> SCtrlAppStatisticWithSdt::BuildTriggerList() const {
    std::set<unsigned int> triggers;
    ForEachTrigger([&](unsigned trigger) { triggers.insert(trigger); });
    return triggers;
}

// The triggers come in ascending order (alarm and error types stay below
// 0x1000), so the list is compared as they come, without a set built at
// every evaluation; one that differs here is built and compared whole.
bool SCtrlAppStatisticWithSdt::IsTriggerListCurrent(const std::set<unsigned int>& listed) const {
    auto next = listed.begin();
    bool same = true;
    ForEachTrigger([&](unsigned trigger) { same = same && next != listed.end() && *next++ == trigger; });
    return same && next == listed.end();
}

bool SCtrlAppStatisticWithSdt::UpdateMemberStates(Subject* subject, Argument* argument) {
    const bool changed = SCtrlAppStatistic::UpdateMemberStates(subject, argument);
    if (IsTriggerListCurrent(triggers_.TriggerList().GetValidValues())) return changed;
    const std::set<unsigned int> triggers = BuildTriggerList();
    if (triggers == triggers_.TriggerList().GetValidValues()) return changed;
    triggers_.TriggerList().SetValidValues(triggers);
    Trace(1, "SDT Trigger List For Layer [%d] contains [%d] elements", static_cast<int>(layer_),
          static_cast<int>(triggers.size()));
    triggers_.Update();
    return changed;
}
