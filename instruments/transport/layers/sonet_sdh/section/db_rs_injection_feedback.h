#pragma once
// Owned by the module: its event 10 tells that an injected one-shot alarm
// has been transmitted. Never sent from this side.
#include "instruments/transport/database/db_base_statistic.h"
#include "instruments/transport/layers/common/layer_record.h"

inline constexpr std::uint8_t kAlarmInjectionDone = 10;
inline constexpr LayerMember kRsInjectionFeedbackMembers[] = {
    Event("AlarmInjectionDoneEvent", kAlarmInjectionDone),
};
static_assert(CheckLayerMembers(kRsInjectionFeedbackMembers));

class DbRsInjectionFeedback : public LayerRecord<DbBaseStatistic> {
public:
    explicit DbRsInjectionFeedback(const DbObjectIdentifier& identifier)
        : LayerRecord(kRsInjectionFeedbackMembers, identifier, false) {
        SetAutoUpdate(false);
    }
};
