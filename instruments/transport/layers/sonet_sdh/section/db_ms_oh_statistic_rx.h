#pragma once
// The multiplex section overhead one timeslot receives: 18 bytes keyed by
// EMultiplexSectionOhByte and the S1, SS-bit and APS fields decoded from
// them whenever the record is reported.
#include <cstdint>

#include "instruments/transport/layers/common/layer_statistic.h"
#include "instruments/transport/layers/sonet_sdh/section/section_overhead.h"

inline constexpr auto kMsOhStatisticRxMembers =
    LayerRows(LayerRowsNamed(kMsOhBytes, OhByte("", 0)), LayerRowsNamed(kMsOhFields, Plain<std::uint8_t>("")));
static_assert(CheckLayerMembers(kMsOhStatisticRxMembers));

class DbMsOhStatisticRx : public LayerStatistic {
public:
    static constexpr std::span<const LayerMember> kMembers = kMsOhStatisticRxMembers;
    explicit DbMsOhStatisticRx(const DbObjectIdentifier& identifier)
        : LayerStatistic(kMsOhStatisticRxMembers, identifier) {}

    // Current from the owner, the fields from the bytes, then the record.
    DbStream& RefreshAndSerialize(DbStream& stream) override;

    // A field of the table (SynchStatusMessage ... ApsOperationMode) read
    // from its byte, current from the owner.
    std::uint8_t GetField(const char* field);
};
