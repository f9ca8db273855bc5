/*
 * Describes the receiver as a compile-time table of four parts, from which the layer application
 * works with records, controllers and COM objects. Separate arrays give the order in which each
 * lifecycle step takes the parts. When a payload is added below, PathLabelledApplication looks up
 * its Mapping in kChildLabels and passes the label to the Injection part's controller. The
 * transmitter uses the same label table, so a change to it alters what is sent as well as what is
 * expected.
 */
#pragma once
// The TU-3 receiver "SdhTu3Rx" (77): what it expects (trace, signal label,
// TIM and PLM monitoring), its statistics and received overhead, each with
// its path controller and COM object, and the error performance records of
// G.828 and M.2101 at both ends. The expected label follows the payload
// below it.
#include "instruments/transport/database/db_base_path_injection_rx.h"
#include "instruments/transport/database/db_base_path_oh_statistic_rx.h"
#include "instruments/transport/database/db_base_path_statistic_rx.h"
#include "instruments/transport/test_case/state/sctrl_base_path_injection_rx.h"
#include "instruments/transport/test_case/state/sctrl_base_path_oh_statistic_rx.h"
#include "instruments/transport/test_case/state/sctrl_base_path_statistic_rx.h"
#include "instruments/transport/test_case/handler/apf_test_application_rx.h"
#include "instruments/transport/layers/common/apf_layer_application.h"
#include "instruments/transport/layers/common/layer_control.h"
#include "instruments/transport/layers/sonet_sdh/path/com_tu3_injection_rx.h"
#include "instruments/transport/layers/sonet_sdh/path/com_tu3_oh_statistic_rx.h"
#include "instruments/transport/layers/sonet_sdh/path/com_tu3_statistic_rx.h"
#include "instruments/transport/layers/sonet_sdh/path/path_labelled_application.h"
#include "instruments/transport/layers/epms/epms_part.h"

namespace tu3_rx {

// These values index both kParts and layer.records, so they have to follow the order of kParts;
// the error performance part repeats its position as the 3 in EpmsPart<3>.
enum Part : std::uint8_t { Statistic, Injection, Overhead, Epms };

inline constexpr ESdtLayer kSdtLayer = ESdtLayerTu3;
// The statistics controller watches the receive settings.
inline std::unique_ptr<LayerControl> MakeStatisticControl(const LayerContext& layer, std::size_t, std::size_t) {
    // Both casts are unchecked: the record types must stay those that kParts makes for Statistic
    // and Injection. `layer.triggers` is dereferenced, so it must not be null here.
    return std::make_unique<LayerController<SCtrlBasePathStatisticRx>>(
        static_cast<DbBasePathStatisticRx&>(layer.records.At(Statistic)),
        static_cast<DbBasePathInjectionRx&>(layer.records.At(Injection)), layer.parameters, *layer.triggers,
        kSdtLayer);
}

inline constexpr LayerPart kParts[] = {
    {"Statistic", LayerRole::Statistic, MakeLayerRecord<DbBasePathStatisticRx>, {}, MakeStatisticControl,
     MakeLayerComOf<quor::transport::ComTu3StatisticRx>},
    {"Injection", LayerRole::Injection, MakeLayerRecord<DbBasePathInjectionRx>, {},
     MakeLayerControlOf<SCtrlBasePathInjectionRx, DbBasePathInjectionRx>,
     MakeLayerComOf<quor::transport::ComTu3InjectionRx>},
    {"OhStatistic", LayerRole::Statistic, MakeLayerRecord<DbBasePathOhStatisticRx>, {},
     MakeLayerControlOf<SCtrlBasePathOhStatisticRx, DbBasePathOhStatisticRx>,
     MakeLayerComOf<quor::transport::ComTu3OhStatisticRx>},
    EpmsPart<3>("EpmsStatistic"),
};
inline constexpr std::uint8_t kRoleOrder[] = {Injection, Statistic, Overhead, Epms};
// Statistic comes before Injection here, unlike in the other three orders, so this array cannot be
// replaced by kEnter without changing the sequence.
inline constexpr std::uint8_t kJoin[] = {Statistic, Injection, Overhead, Epms, kLayerBaseStep};
inline constexpr std::uint8_t kReset[] = {Injection, Statistic, Overhead, Epms};
inline constexpr std::uint8_t kEnter[] = {Injection, Statistic, Overhead, Epms, kLayerBaseStep};
// Joining and leaving share one order, as do entering and removing, so an edit to kJoin or kEnter
// changes two steps.
inline constexpr LayerDescription kLayer{
    kParts, kRoleOrder, nullptr, {.join = kJoin, .leave = kJoin, .reset = kReset, .enter = kEnter, .remove = kEnter}};
static_assert(CheckLayerParts(kLayer));

// The C2 label of the payload below: E3 or DS3 (40, 43), E4 (44), a test
// signal (48); no other is carried.
inline constexpr PathChildLabel kChildLabelRows[] = {{40, 40, 0x04}, {43, 43, 0x04}, {44, 44, 0x12}, {48, 48, 0xFE}};
// With no default label, a Mapping outside the rows is refused: 44 gives 0x12, but 41 makes
// AddChildApplication throw with kRefusal before any label is set.
inline constexpr PathChildLabels kChildLabels{kChildLabelRows, std::nullopt};
inline constexpr char kName[] = "TestAppTu3RxHost";
inline constexpr char kRefusal[] = "TestAppTu3RxHost::Lower layer mapping not supported";

}  // namespace tu3_rx

class TestAppTu3RxHost
    : public PathLabelledApplication<ApfTestApplicationRx, SCtrlBasePathInjectionRx, tu3_rx::Injection,
                                     tu3_rx::kChildLabels, tu3_rx::kName, tu3_rx::kRefusal> {
public:
    explicit TestAppTu3RxHost(const ApfIdentifier& identifier = ApfIdentifier("SdhTu3Rx", 77))
        : PathLabelledApplication(identifier, tu3_rx::kLayer) {}

    DbBasePathStatisticRx& GetStatistic() const { return Get<DbBasePathStatisticRx>(tu3_rx::Statistic); }
    DbBasePathInjectionRx& GetInjection() const { return Get<DbBasePathInjectionRx>(tu3_rx::Injection); }
    DbBasePathOhStatisticRx& GetOhStatistic() const { return Get<DbBasePathOhStatisticRx>(tu3_rx::Overhead); }
};
