/*
 * Describes the transmitter as a constant table of parts and hands that table to the layer base,
 * which works from it. Each row of the table ties a record type to the functions that make the
 * record, its controller and its COM object. The host class adds only typed access to the records
 * and a way to report an attached client. The part numbers, the table and the join list have to
 * agree.
 */
#pragma once
// The GFP global transmitter "GfpTx" (109): the configuration both
// directions share, the header error and alarm injection and the GFP
// statistics, each with its controller and its COM object. Its own rules
// are those of the configuration's controller, as for the receiver.
#include "instruments/transport/test_case/handler/apf_test_application.h"
#include "instruments/transport/layers/common/apf_layer_application.h"
#include "instruments/transport/layers/gfp_vcat/gfp/com_gfp_configuration_tx.h"
#include "instruments/transport/layers/gfp_vcat/gfp/com_gfp_injection.h"
#include "instruments/transport/layers/gfp_vcat/gfp/com_gfp_statistic_tx.h"
#include "instruments/transport/layers/gfp_vcat/gfp/gfp_global_configuration_control.h"
#include "instruments/transport/layers/gfp_vcat/gfp/sctrl_gfp_global_injection.h"

using SCtrlGfpGlobalStatisticTx = LayerStatisticRules<SCtrlAppStatistic>;

namespace gfp_tx {

// The enumerators stand in the same order as the rows of kParts. The join list and the getters
// address parts by these numbers, so a part added or moved in one place must be added or moved in
// the other.
enum Part : std::uint8_t { Configuration, Injection, Statistic };

inline constexpr double kAlarmTypes[] = {0};
inline constexpr double kErrorTypes[] = {0, 1};
// These three values are all that may be chosen, so a put of 3 is refused as an invalid value.
inline constexpr double kPliTypes[] = {0, 1, 2};
inline constexpr LayerValidSet kInjectionSets[] = {{"AlarmType", kAlarmTypes},
                                                   {"ManualErrorType", kErrorTypes},
                                                   {"AutomatedErrorType", kErrorTypes},
                                                   {"SendReservedPliType", kPliTypes}};
inline constexpr LayerControlRows kInjectionRows{.name = "BaseInjectionDbObject", .valid_sets = kInjectionSets};
inline constexpr LayerControlRows kStatisticRows{.name = "GfpGlobalStatisticTx"};

inline constexpr LayerPart kParts[] = {
    {"Configuration", LayerRole::CoupledConfiguration, MakeLayerRecord<DbGfpGlobalConfigurationTx>, {},
     MakeGfpGlobalConfigurationControl, MakeLayerComOf<quor::transport::ComGfpConfigurationTx>},
    {"Injection", LayerRole::Injection, MakeLayerRecord<DbGfpGlobalInjection>, {},
     MakeLayerRulesOf<SCtrlGfpGlobalInjection, kInjectionRows>, MakeLayerComOf<quor::transport::ComGfpInjection>},
    {"Statistic", LayerRole::Statistic, MakeLayerRecord<DbGfpGlobalStatisticTx>, {},
     MakeLayerRulesOf<SCtrlGfpGlobalStatisticTx, kStatisticRows>, MakeLayerComOf<quor::transport::ComGfpStatisticTx>},
};
// The three parts come first and the base step last.
inline constexpr std::uint8_t kJoin[] = {Configuration, Injection, Statistic, kLayerBaseStep};
inline constexpr LayerDescription kLayer{kParts, {}, nullptr, {.join = kJoin}};
// A table that fails the check stops the build, so a mismatch cannot wait until a layer is made.
static_assert(CheckLayerParts(kLayer));

}  // namespace gfp_tx

class TestAppGfpGlobalTxHost : public ApfLayerApplication<ApfTestApplication> {
public:
    explicit TestAppGfpGlobalTxHost(const ApfIdentifier& identifier = ApfIdentifier("GfpTx", 109))
        : ApfLayerApplication(identifier, gfp_tx::kLayer) {}

    // The type named here has to be the one that the part's row in kParts makes.
    DbGfpGlobalConfigurationTx& GetConfiguration() const {
        return Get<DbGfpGlobalConfigurationTx>(gfp_tx::Configuration);
    }
    DbGfpGlobalInjection& GetInjection() const { return Get<DbGfpGlobalInjection>(gfp_tx::Injection); }
    DbGfpGlobalStatisticTx& GetStatistic() const { return Get<DbGfpGlobalStatisticTx>(gfp_tx::Statistic); }
    void SetClientAttached(bool attached) { GfpGlobalConfigurationControl::Of(Controls()).SetClientAttached(attached); }
};
