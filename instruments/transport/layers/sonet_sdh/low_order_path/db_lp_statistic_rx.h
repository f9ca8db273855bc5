#pragma once
// The low-order path alarms and BIP-2 and REI errors the module measures,
// keyed by their type-library values, the J2 trace it receives with its
// format and validity, and the received V5 label.
#include <cstdint>

#include "instruments/transport/layers/common/layer_statistic.h"

inline constexpr double kLpTraceFormats[] = {0, 1};
inline constexpr LayerMember kLpStatisticRxMembers[] = {
    Text("Trace", ""),
    // 0 when made; the defaults give 1.
    Set<std::uint8_t>("TraceFormat", kLpTraceFormats, 0),
    Plain<bool>("TraceValidityStatus", 0),
    Plain<std::uint8_t>("PathSignalLabel", 0),
    Alarm("AlarmAis", 0),
    Alarm("AlarmRdi", 1),
    Alarm("AlarmErdiVsd", 2),
    Alarm("AlarmErdiVcd", 3),
    Alarm("AlarmErdiVpd", 4),
    Alarm("AlarmRfi", 5),
    Alarm("AlarmLop", 6),
    Alarm("AlarmTim", 7),
    Alarm("AlarmPlm", 8),
    Alarm("AlarmUneq", 9),
    Error("ErrorBip2", 0),
    Error("ErrorRei", 1),
};
static_assert(CheckLayerMembers(kLpStatisticRxMembers));

class DbLpStatisticRx : public LayerStatistic {
public:
    static constexpr std::span<const LayerMember> kMembers = kLpStatisticRxMembers;
    explicit DbLpStatisticRx(const DbObjectIdentifier& identifier) : LayerStatistic(kMembers, identifier) {}

    // The table's defaults but the 64-byte format, then the base's reset.
    void SetDefaults() override {
        ResetDescribed();
        Get(LayerMemberOf<DbDataValidList<std::uint8_t>>(kMembers, "TraceFormat")).SetValue(1);
        DbBaseStatistic::SetDefaults();
    }
};
