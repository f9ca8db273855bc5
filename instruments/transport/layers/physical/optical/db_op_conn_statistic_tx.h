#pragma once
// What the optical connector's transmitter reports: its output, the
// wavelength its transceiver shows and a loss-of-clock record. The record
// is no alarm of the map: the summary and the base's resets never see it,
// and the defaults leave the base's own members alone.
#include <cstdint>

#include "instruments/transport/database/db_base_statistic.h"
#include "instruments/transport/layers/common/layer_record.h"

inline constexpr double kDetectedWavelengths[] = {0, 1, 2};
inline constexpr LayerMember kOpConnStatisticTxMembers[] = {
    Plain<bool>("OutputStatus", 0),
    {.name = "AlarmLoc", .type = LayerType::Alarm, .reset = LayerReset::Kept},
    Set<std::uint8_t>("LaserWavelength", kDetectedWavelengths, 0),
};
static_assert(CheckLayerMembers(kOpConnStatisticTxMembers));

class DbOpConnStatisticTx final : public LayerRecord<DbBaseStatistic> {
public:
    static constexpr std::span<const LayerMember> kMembers = kOpConnStatisticTxMembers;

    explicit DbOpConnStatisticTx(const DbObjectIdentifier& identifier) : LayerRecord(kMembers, identifier, false) {}

    void SetDefaults() override {
        ResetDescribed();
        Get(LayerMemberOf<DbData<AlarmContainer>>(kMembers, "AlarmLoc")).GetModifiableValue().Reset();
    }
};
