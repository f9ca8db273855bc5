#pragma once
// An E1 receiver, "E1OhRx" (2) or the second "E1OhRx2" (3, supported only
// in dual-receive tests): the framing it expects (all five at each reset),
// the alarms, errors and spare bits it receives, by framing, with the Sa
// masks of the framing and their service-disruption triggers (layer 13),
// and the error performance records of G.826 and M.2100 in service.
#include "instruments/transport/test_case/handler/apf_test_application_rx.h"
#include "instruments/transport/layers/pdh/common/pdh_application.h"
#include "instruments/transport/layers/pdh/e1/com_e1_classes.h"
#include "instruments/transport/database/db_sdt_triggers.h"
#include "instruments/transport/layers/epms/epms_part.h"

namespace e1_rx {

enum Part : std::uint8_t { Configuration, Statistic, Epms };

inline constexpr PdhConfigurationRows kConfigurationRows{
    .name = "E1ConfigurationRx", .reset = kE1ResetFramings, .second_receiver = true};
// Unframed, PCM30, PCM30 CRC-4, PCM31, PCM31 CRC-4.
inline constexpr PdhByFraming kStatisticStates[] = {
    {"AlarmAis", "AAAAA"},          {"AlarmLof", "UAAAA"},       {"AlarmRai", "UAAAA"},
    {"AlarmTs16Ais", "UAAUU"},      {"AlarmLosCrcMframe", "UUAUA"}, {"AlarmRaiMframe", "UAAUU"},
    {"AlarmLosMframe", "UAAUU"},    {"ErrorCrc4", "UUAUA"},      {"ErrorFas", "UAAAA"},
    {"ErrorEBit", "UUAUA"},         {"SpareBitsSi0", "UUUUU"},   {"SpareBitsSi1", "UUUUU"},
    {"SpareBitsSa4", "UAAAA"},      {"SpareBitsSa5", "UAAAA"},   {"SpareBitsSa6", "UAAAA"},
    {"SpareBitsSa7", "UAAAA"},      {"SpareBitsSa8", "UAAAA"},   {"SpareBitsTs16", "UAAUU"},
};
static_assert(CheckPdhByFraming(kStatisticStates, 5));
inline constexpr PdhStatisticRows kStatisticRows{.name = "E1StatisticRx",
                                                 .sdt = ESdtLayerE1,
                                                 .states = kStatisticStates,
                                                 .masks = kE1SaMasks,
                                                 .second_receiver = true};

inline constexpr LayerPart kParts[] = {
    {"Configuration", LayerRole::CoupledConfiguration, MakeLayerRecord<DbE1ConfigurationRx>, {},
     MakePdhControlOf<PdhConfigurationControl, kConfigurationRows>,
     MakeLayerComOf<quor::transport::ComE1ConfigurationRx>},
    {"Statistic", LayerRole::Statistic, MakeLayerRecord<DbE1StatisticRx>, {},
     MakePdhControlOf<PdhStatisticControl, kStatisticRows>, MakeLayerComOf<quor::transport::ComE1StatisticRx>},
    EpmsPart<9>("EpmsStatistic"),
};
inline constexpr LayerDescription kLayer{kParts, {}, nullptr, kPdhRxOrders};
static_assert(CheckLayerParts(kLayer));

}  // namespace e1_rx

class TestAppE1RxHost : public PdhApplication<ApfTestApplicationRx> {
public:
    explicit TestAppE1RxHost(const ApfIdentifier& identifier = ApfIdentifier("E1OhRx", 2))
        : PdhApplication(e1_rx::kLayer, identifier) {}

    DbE1ConfigurationRx& GetConfiguration() const { return Get<DbE1ConfigurationRx>(e1_rx::Configuration); }
    DbE1StatisticRx& GetStatistic() const { return Get<DbE1StatisticRx>(e1_rx::Statistic); }
};
