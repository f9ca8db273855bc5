/*
 * Describes a high-order path transmitter as tables for the generic layer: four parts with their
 * makers, the order in which they join and leave, and the hooks for its neighbours. A payload that
 * is added or removed reaches AttachChild or DetachChild, which tell the path, overhead and
 * pointer controllers and set the signal label; the section above reaches SetLineRate. Makers,
 * hooks and orders all address a part by its number in hp_tx::Part.
 */
#include "instruments/transport/layers/sonet_sdh/high_order_path/test_app_fg_hp_tx_host.h"

namespace hp_tx {
namespace {

// One frame rate: either mapping code selects the same index, so 3 and 22 both give 4.
struct LineRate {
    std::uint8_t first_mapping;
    std::uint8_t second_mapping;
    std::int32_t index;
};
// The section's Mapping, by its two codes, to the rate index of the frame.
constexpr LineRate kLineRates[] = {{1, 20, 6}, {2, 21, 5}, {3, 22, 4}, {4, 23, 2},
                                          {49, 52, 3}, {50, 51, 1}, {5, 27, 0}};

// The payload's placement drives the path and pointer controllers; its
// Mapping gives the label and C2, then the default trace is written.
// Nothing while the test loads.
void AttachChild(const LayerRelationEvent& event) {
    auto& host = static_cast<TestAppFgHpTxHost&>(event.layer);
    // Null for a missing payload and for one without parameters; the label below then comes from
    // mapping 0, which has no row and gives 0x00.
    DbAppParamBase* child = event.other ? event.other->GetAppParam() : nullptr;
    host.Path().AttachPayloadSource(child);
    host.GetController<SCtrlBasePathOhInjection>(Overhead).AttachPayloadSource(child);
    host.PtrInjectionControl().AttachChildAppParam(child);
    host.PtrStatisticControl().AttachChildAppParam(child);
    // The path's own standard matters for E3 alone, whose label differs between the standards.
    host.SetPathSignalLabel(HopChildLabel(child ? child->GetMapping() : 0, host.GetStandard()));
    host.Path().SetDefaultTraces();
}

void DetachChild(const LayerRelationEvent& event) {
    auto& host = static_cast<TestAppFgHpTxHost&>(event.layer);
    // Undoes each attachment of AttachChild, so a controller attached there needs its counterpart
    // here.
    host.Path().DetachPayloadSource();
    host.GetController<SCtrlBasePathOhInjection>(Overhead).DetachPayloadSource();
    host.PtrInjectionControl().DetachChildAppParam();
    host.PtrStatisticControl().DetachChildAppParam();
    // With no payload left, the path is labelled 0x00, the same label an unlisted mapping gets.
    host.SetPathSignalLabel(0x00);
}

// The section's Mapping gives the line rate; another keeps the one there is.
void SetLineRate(const LayerRelationEvent& event) {
    DbAppParamBase* parent = event.other ? event.other->GetAppParam() : nullptr;
    // A section without parameters leaves the rate index as it is.
    if (!parent) return;
    const std::uint8_t mapping = parent->GetMapping();
    // Runs through all rows without stopping; no code stands in two rows, so the index is set once
    // at most. Mapping 52, for example, matches the fifth row and sets 3.
    for (const LineRate& rate : kLineRates)
        if (mapping == rate.first_mapping || mapping == rate.second_mapping)
            static_cast<TestAppFgHpTxHost&>(event.layer).Path().SetLayerIndex(rate.index);
}

// The injection carries alarm injection too.
std::unique_ptr<DbObject> MakeInjection(const DbObjectIdentifier& identifier) {
    return std::make_unique<DbBasePathInjection>(identifier, true);
}
// The overhead controller watches the injection: J1 follows its trace.
std::unique_ptr<LayerControl> MakeOverheadControl(const LayerContext& layer, std::size_t, std::size_t) {
    return std::make_unique<LayerController<SCtrlBasePathOhInjection>>(
        static_cast<DbBasePathOhInjection&>(layer.records.At(Overhead)),
        static_cast<DbBasePathInjection&>(layer.records.At(Injection)), layer.parameters);
}
// The injection controller also gets the pointer statistic record, so both records must exist
// before it is made.
std::unique_ptr<LayerControl> MakePtrInjectionControl(const LayerContext& layer, std::size_t, std::size_t) {
    return std::make_unique<PointerPathControl<SCtrlPtrInjection>>(
        layer.parameters, static_cast<DbPtrInjection&>(layer.records.At(PtrInjection)),
        static_cast<DbPtrStatisticTx&>(layer.records.At(PtrStatistic)), layer.parameters);
}
std::unique_ptr<LayerControl> MakePtrStatisticControl(const LayerContext& layer, std::size_t, std::size_t) {
    return std::make_unique<PointerPathControl<SCtrlPtrStatisticTx>>(
        layer.parameters, static_cast<DbPtrStatisticTx&>(layer.records.At(PtrStatistic)), layer.parameters);
}

// The rows must stand in the order of hp_tx::Part, because the makers and the host's getters cast
// the record or controller at a number to a fixed type. Injection must stay first: HopApplication
// finds the trace controller at part 0.
constexpr LayerPart kParts[] = {
    {"Injection", LayerRole::Injection, MakeInjection, {},
     MakeLayerControlOf<SCtrlBasePathInjection, DbBasePathInjection>,
     MakeLayerComOf<quor::transport::ComHopInjection>},
    {"OhInjection", LayerRole::Injection, MakeLayerRecord<DbBasePathOhInjection>, {}, MakeOverheadControl,
     MakeLayerComOf<quor::transport::ComHighOrderOhInjection>},
    {"PtrAdjInjection", LayerRole::Injection, MakeLayerRecord<DbPtrInjection>, {}, MakePtrInjectionControl,
     MakeLayerComOf<quor::transport::ComPointerAdjustmentInjection>},
    {"PtrAdjStatistic", LayerRole::Statistic, MakeLayerRecord<DbPtrStatisticTx>, {}, MakePtrStatisticControl,
     MakeLayerComOf<quor::transport::ComPointerAdjustmentStatisticTx>},
};
// The pointer statistic comes before the pointer injection both here and on leaving, though the
// part table has them the other way round. The base's own step closes each list.
constexpr std::uint8_t kJoin[] = {Injection, Overhead, PtrStatistic, PtrInjection, kLayerBaseStep};
constexpr std::uint8_t kLeave[] = {PtrStatistic, PtrInjection, Injection, Overhead, kLayerBaseStep};
// Only the adding of a payload is idle while a test loads; removing one and setting the section
// still run then.
constexpr LayerRelation kRelations[] = {
    {.kind = LayerRelationKind::ChildAdded, .hook = AttachChild, .idle_while_loading = true, .replaces_base = true},
    {.kind = LayerRelationKind::ChildRemoved, .hook = DetachChild, .replaces_base = true},
    {.kind = LayerRelationKind::ParentSet, .hook = SetLineRate, .replaces_base = true},
};
constexpr LayerDescription kLayer{
    kParts, {}, nullptr, {.join = kJoin, .leave = kLeave}, kRelations};
// Checks the description while compiling, so a table it rejects stops the build.
static_assert(CheckLayerParts(kLayer));

}  // namespace
}  // namespace hp_tx

TestAppFgHpTxHost::TestAppFgHpTxHost(const ApfIdentifier& identifier) : HopApplication(identifier, hp_tx::kLayer) {}
