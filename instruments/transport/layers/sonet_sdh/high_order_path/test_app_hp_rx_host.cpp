/*
 * Describes a high-order path receiver as tables for the generic layer: its parts with their
 * makers, the order of the parts for each step of its life, and the hooks for the payload below
 * it. AttachChild and DetachChild pass the payload to the statistics and pointer controllers and
 * set the expected label, which goes through the Injection controller. That same controller also
 * serves as the trace control of HopApplication.
 */
#include "instruments/transport/layers/sonet_sdh/high_order_path/test_app_hp_rx_host.h"

namespace hp_rx {
namespace {

// The payload's placement drives the statistics and the pointer; its
// Mapping gives the expected label. Nothing while the test loads.
void AttachChild(const LayerRelationEvent& event) {
    auto& host = static_cast<TestAppHpRxHost&>(event.layer);
    // A missing payload, or one without parameters, is passed on as null and counts as mapping 0,
    // which gives the label 0x00.
    DbAppParamBase* child = event.other ? event.other->GetAppParam() : nullptr;
    host.GetController<SCtrlBasePathStatisticRx>(Statistic).AttachPayloadSource(child);
    host.GetController<SCtrlPtrStatisticRx>(Pointer).AttachChildAppParam(child);
    host.SetPathSignalLabel(HopChildLabel(child ? child->GetMapping() : 0, host.GetStandard()));
}

// Mirrors AttachChild and, unlike it, also runs while a test loads.
void DetachChild(const LayerRelationEvent& event) {
    auto& host = static_cast<TestAppHpRxHost&>(event.layer);
    host.GetController<SCtrlBasePathStatisticRx>(Statistic).DetachPayloadSource();
    host.GetController<SCtrlPtrStatisticRx>(Pointer).DetachChildAppParam();
    host.SetPathSignalLabel(0x00);
}

// The statistics controller watches the receive settings.
std::unique_ptr<LayerControl> MakeStatisticControl(const LayerContext& layer, std::size_t, std::size_t) {
    // Needs the Statistic and Injection records to exist, and the layer's triggers to be set,
    // since the pointer is dereferenced here.
    return std::make_unique<LayerController<SCtrlBasePathStatisticRx>>(
        static_cast<DbBasePathStatisticRx&>(layer.records.At(Statistic)),
        static_cast<DbBasePathInjectionRx&>(layer.records.At(Injection)), layer.parameters, *layer.triggers,
        ESdtLayerHop);
}

// The rows follow hp_rx::Part, by which the hooks and getters pick a part and cast it to its type;
// moving a row means moving its enumerator too. Injection has to stay at 0, where HopApplication
// looks for the trace control.
constexpr LayerPart kParts[] = {
    {"Injection", LayerRole::Injection, MakeLayerRecord<DbBasePathInjectionRx>, {},
     MakeLayerControlOf<SCtrlBasePathInjectionRx, DbBasePathInjectionRx>,
     MakeLayerComOf<quor::transport::ComHopInjectionRx>},
    {"Statistic", LayerRole::Statistic, MakeLayerRecord<DbBasePathStatisticRx>, {}, MakeStatisticControl,
     MakeLayerComOf<quor::transport::ComHopStatisticRx>},
    {"OhStatistic", LayerRole::Statistic, MakeLayerRecord<DbBasePathOhStatisticRx>, {},
     MakeLayerControlOf<SCtrlBasePathOhStatisticRx, DbBasePathOhStatisticRx>,
     MakeLayerComOf<quor::transport::ComHighOrderOhStatisticRx>},
    {"PtrAdjStatistic", LayerRole::Statistic, MakeLayerRecord<DbPtrStatisticRx>, {},
     MakeLayerControlOf<SCtrlPtrStatisticRx, DbPtrStatisticRx>,
     MakeLayerComOf<quor::transport::ComPointerAdjustmentStatisticRx>},
    EpmsPart<2>("EpmsStatistic"),
};
// Statistic comes ahead of Injection here, against the order of the table. This list has no base
// step, unlike the three below.
constexpr std::uint8_t kCreate[] = {Statistic, Injection, Overhead, Pointer, Epms};
constexpr std::uint8_t kJoin[] = {Statistic, Injection, Overhead, Pointer, Epms, kLayerBaseStep};
// Injection leads on entering, and Pointer comes before Overhead; on removal those two are the
// other way round.
constexpr std::uint8_t kEnter[] = {Injection, Statistic, Pointer, Overhead, Epms, kLayerBaseStep};
constexpr std::uint8_t kRemove[] = {Injection, Statistic, Overhead, Pointer, Epms, kLayerBaseStep};
constexpr LayerRelation kRelations[] = {
    {.kind = LayerRelationKind::ChildAdded, .hook = AttachChild, .idle_while_loading = true, .replaces_base = true},
    {.kind = LayerRelationKind::ChildRemoved, .hook = DetachChild, .replaces_base = true},
};
constexpr LayerDescription kLayer{
    kParts,
    {},
    nullptr,
    {.join = kJoin, .leave = kJoin, .enter = kEnter, .remove = kRemove, .create = kCreate},
    kRelations};
static_assert(CheckLayerParts(kLayer));

}  // namespace
}  // namespace hp_rx

TestAppHpRxHost::TestAppHpRxHost(const ApfIdentifier& identifier) : HopApplication(identifier, hp_rx::kLayer) {}
