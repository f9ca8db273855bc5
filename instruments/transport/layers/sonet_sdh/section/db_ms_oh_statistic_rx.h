#pragma once
// The multiplex section overhead one timeslot receives: 18 bytes keyed by
// EMultiplexSectionOhByte and the S1, SS-bit and APS fields decoded from
// them whenever the record is reported.
#include <cstdint>

#include "instruments/transport/layers/common/layer_statistic.h"

inline constexpr LayerMember kMsOhStatisticRxMembers[] = {
    {.name = "OhByteH1", .type = LayerType::U8, .map = LayerMap::Overhead, .key = 0},
    {.name = "OhByteH2", .type = LayerType::U8, .map = LayerMap::Overhead, .key = 1},
    {.name = "OhByteH3", .type = LayerType::U8, .map = LayerMap::Overhead, .key = 2},
    {.name = "OhByteB2", .type = LayerType::U8, .map = LayerMap::Overhead, .key = 3},
    {.name = "OhByteK1", .type = LayerType::U8, .map = LayerMap::Overhead, .key = 4},
    {.name = "OhByteK2", .type = LayerType::U8, .map = LayerMap::Overhead, .key = 5},
    {.name = "OhByteD4", .type = LayerType::U8, .map = LayerMap::Overhead, .key = 6},
    {.name = "OhByteD5", .type = LayerType::U8, .map = LayerMap::Overhead, .key = 7},
    {.name = "OhByteD6", .type = LayerType::U8, .map = LayerMap::Overhead, .key = 8},
    {.name = "OhByteD7", .type = LayerType::U8, .map = LayerMap::Overhead, .key = 9},
    {.name = "OhByteD8", .type = LayerType::U8, .map = LayerMap::Overhead, .key = 10},
    {.name = "OhByteD9", .type = LayerType::U8, .map = LayerMap::Overhead, .key = 11},
    {.name = "OhByteD10", .type = LayerType::U8, .map = LayerMap::Overhead, .key = 12},
    {.name = "OhByteD11", .type = LayerType::U8, .map = LayerMap::Overhead, .key = 13},
    {.name = "OhByteD12", .type = LayerType::U8, .map = LayerMap::Overhead, .key = 14},
    {.name = "OhByteZ1S1", .type = LayerType::U8, .map = LayerMap::Overhead, .key = 15},
    {.name = "OhByteZ2M0M1", .type = LayerType::U8, .map = LayerMap::Overhead, .key = 16},
    {.name = "OhByteE2", .type = LayerType::U8, .map = LayerMap::Overhead, .key = 17},
    Plain<std::uint8_t>("SynchStatusMessage"),
    Plain<std::uint8_t>("SsBits"),
    Plain<std::uint8_t>("ApsRequest"),
    Plain<std::uint8_t>("ApsChannel"),
    Plain<std::uint8_t>("ApsDestinationNodeId"),
    Plain<std::uint8_t>("ApsProtectedChannel"),
    Plain<std::uint8_t>("ApsSourceNodeId"),
    Plain<std::uint8_t>("ApsArchitecture"),
    Plain<std::uint8_t>("ApsBridgeRequest"),
    Plain<std::uint8_t>("ApsOperationMode"),
};
static_assert(CheckLayerMembers(kMsOhStatisticRxMembers));

class DbMsOhStatisticRx : public LayerStatistic {
public:
    static constexpr std::span<const LayerMember> kMembers = kMsOhStatisticRxMembers;
    explicit DbMsOhStatisticRx(const DbObjectIdentifier& identifier)
        : LayerStatistic(kMsOhStatisticRxMembers, identifier) {}

    // Current from the owner, the fields from the bytes, then the record.
    DbStream& RefreshAndSerialize(DbStream& stream) override;

    // Current from the owner; the value's low byte keys the byte ("Invalid
    // value" for none).
    std::uint8_t GetOhByte(std::uint32_t type);
    // A field of the table (SynchStatusMessage ... ApsOperationMode) read
    // from its byte, current from the owner.
    std::uint8_t GetField(const char* field);
};
