#pragma once
// The error performance records of a receive layer as one family of its
// description, keyed by "std" (the standards its kind selects in the
// coverage table) and "end" (near, and far where the standard has one):
// the layer makes, joins, resets, enters and removes them with its own
// parts, each at the family's step in the layer's orders.
//
//     inline constexpr LayerPart kParts[] = {..., EpmsPart<1>("MsEpmsStatistic")};
#include <array>
#include <bit>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "instruments/transport/layers/common/layer_part.h"
#include "instruments/transport/layers/epms/com_epms_statistic_rx.h"
#include "instruments/transport/layers/epms/db_epms_statistic_rx.h"
#include "instruments/transport/layers/epms/epms_coverage.h"
#include "instruments/transport/layers/epms/epms_standard.h"

class LayerRecords;

namespace epms_detail {

inline constexpr std::uint32_t MaskOf(int kind) { return kEpmsLayerKinds[static_cast<std::size_t>(kind)].standards; }
// The names of a kind's standards, in standard order.
template <int Kind>
inline constexpr auto kStandardNames = [] {
    std::array<const char*, std::popcount(MaskOf(Kind))> names{};
    std::size_t next = 0;
    for (int standard = 0; standard < kEpmsStandardCount; ++standard)
        if (MaskOf(Kind) & EpmsBit(standard)) names[next++] = kEpmsStandards[standard].name;
    return names;
}();
// Either every standard of the mask has a far end or none has: the family
// is then every standard at the same ends.
consteval bool EndsAgree(std::uint32_t mask) {
    int with = 0, without = 0;
    for (int standard = 0; standard < kEpmsStandardCount; ++standard)
        if (mask & EpmsBit(standard)) (kEpmsStandards[standard].far_end ? with : without) += 1;
    return with == 0 || without == 0;
}
// constexpr, not consteval: clang 14 refuses a consteval call on a parameter
// of EpmsPart, though EpmsPart is consteval itself.
constexpr bool HasFarEnd(int kind, std::string_view name) {
    for (int standard = 0; standard < kEpmsStandardCount; ++standard)
        if (MaskOf(kind) & EpmsBit(standard)) return kEpmsStandards[standard].far_end && name != "RsEpmsStatistic";
    return false;
}

std::unique_ptr<LayerControl> MakeControl(int kind, const LayerContext& layer, std::size_t part, std::size_t instance);
template <int Kind>
std::unique_ptr<LayerControl> MakeControlOf(const LayerContext& layer, std::size_t part, std::size_t instance) {
    return MakeControl(Kind, layer, part, instance);
}

}  // namespace epms_detail

// The family of a layer of kind `Kind` (a row of kEpmsLayerKinds), its
// records named `name` (the layer's prefix and "EpmsStatistic"): a
// statistic of the layer, the regenerator section's ("Rs") near end only.
template <int Kind>
consteval LayerPart EpmsPart(const char* name) {
    static_assert(Kind >= 0 && Kind < static_cast<int>(kEpmsLayerKinds.size()), "no such layer kind");
    static_assert(epms_detail::EndsAgree(epms_detail::MaskOf(Kind)), "the kind's standards differ in their ends");
    const auto& standards = epms_detail::kStandardNames<Kind>;
    const std::span<const char* const> ends(kEpmsEndNames, epms_detail::HasFarEnd(Kind, name) ? 2 : 1);
    return {name,
            LayerRole::Statistic,
            MakeLayerRecord<DbEpmsStatisticRx>,
            {.attribute = "std", .values = standards, .inner_attribute = "end", .inner_values = ends},
            epms_detail::MakeControlOf<Kind>,
            MakeLayerComOf<quor::transport::ComEpmsStatisticRx>};
}

// The standard (0 to 10) and end (0 near, 1 far) of a family's record.
struct EpmsKey {
    int standard;
    int end;
};
EpmsKey EpmsKeyOf(const LayerFamily& family, std::size_t instance);

// A layer's error performance records, in the family's order; none for a
// layer without the family.
std::vector<DbEpmsStatisticRx*> EpmsRecordsOf(const LayerRecords& records);
// Its record of a standard and end, or null where it has none.
DbEpmsStatisticRx* FindEpmsRecord(const LayerRecords& records, int standard, int end);
