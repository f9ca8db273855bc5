/*
 * Finds a layer's error performance records and builds their controllers, translating between a
 * flat instance number and a standard and end. The family is recognised by its record maker, not
 * its name, which differs between layers. EpmsRecordsOf lists the records in instance order, and
 * FindEpmsRecord searches that list by key.
 */
#include "instruments/transport/layers/epms/epms_part.h"

#include <string_view>

#include "instruments/transport/layers/common/layer_control.h"
#include "instruments/transport/layers/common/layer_records.h"
#include "instruments/transport/layers/epms/sctrl_epms_statistic_rx.h"

namespace {

int StandardNamed(std::string_view name) {
    for (int standard = 0; standard < kEpmsStandardCount; ++standard)
        if (name == kEpmsStandards[standard].name) return standard;
    // One past the last standard, so an unknown name matches no valid index.
    return kEpmsStandardCount;
}

// The family's part of a layer's description, or none.
const LayerPart* EpmsPartOf(const LayerRecords& records, std::size_t* index) {
    const auto parts = records.Description().parts;
    for (std::size_t part = 0; part < parts.size(); ++part)
        if (parts[part].make == MakeLayerRecord<DbEpmsStatisticRx>) {
            *index = part;
            return &parts[part];
        }
    return nullptr;
}

}  // namespace

EpmsKey EpmsKeyOf(const LayerFamily& family, std::size_t instance) {
    // The end varies fastest. With standards G828Ism and M2101Ism at two ends, instance 3 gives 3
    // / 2 = 1, the second name, so standard 9, and 3 % 2 = 1, the far end.
    return {StandardNamed(family.values[instance / family.Inner()]), static_cast<int>(instance % family.Inner())};
}

// The kind's coverage rule reads the layer's configuration, and the second
// of a dual pair is told so, where the kind's row says.
std::unique_ptr<LayerControl> epms_detail::MakeControl(int kind, const LayerContext& layer, std::size_t part,
                                                       std::size_t instance) {
    const EpmsLayerKind& row = kEpmsLayerKinds[static_cast<std::size_t>(kind)];
    const EpmsKey key = EpmsKeyOf(layer.records.Description().parts[part].family, instance);
    // A kind whose rule needs no configuration gets null for it, and one outside the dual pairs
    // gets 0 as its receiver.
    return std::make_unique<LayerController<SCtrlEpmsStatisticRx>>(
        static_cast<DbEpmsStatisticRx&>(layer.records.At(part, instance)),
        row.configuration ? layer.records.Find("Configuration") : nullptr, layer.parameters, key.standard, key.end,
        kind, row.second_receiver ? layer.second_receiver : 0);
}

std::vector<DbEpmsStatisticRx*> EpmsRecordsOf(const LayerRecords& records) {
    std::vector<DbEpmsStatisticRx*> found;
    std::size_t index = 0;
    // Existence is tested first, so records not yet created give an empty list.
    if (const LayerPart* part = records.Exists() ? EpmsPartOf(records, &index) : nullptr)
        for (std::size_t instance = 0; instance < part->family.Size(); ++instance)
            found.push_back(&static_cast<DbEpmsStatisticRx&>(records.At(index, instance)));
    return found;
}

DbEpmsStatisticRx* FindEpmsRecord(const LayerRecords& records, int standard, int end) {
    std::size_t index = 0;
    const LayerPart* part = EpmsPartOf(records, &index);
    const std::vector<DbEpmsStatisticRx*> all = EpmsRecordsOf(records);
    // Without the family part is null, but the list is then empty and the loop never reads it.
    for (std::size_t instance = 0; instance < all.size(); ++instance) {
        const EpmsKey key = EpmsKeyOf(part->family, instance);
        if (key.standard == standard && key.end == end) return all[instance];
    }
    return nullptr;
}
