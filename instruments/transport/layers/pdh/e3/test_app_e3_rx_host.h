#pragma once
// The E3 receiver "E3OhRx" (10): the framing it expects (Framed only while
// it carries an E2, Mapping 42), the alarms, FAS errors and G.751 spare bit
// it receives, by framing, with their service-disruption triggers (layer
// 15), and the error performance records of G.826 and M.2100 in service.
#include "instruments/transport/test_case/handler/apf_test_application_rx.h"
#include "instruments/transport/layers/pdh/common/pdh_application.h"
#include "instruments/transport/layers/pdh/e3/com_e3_classes.h"
#include "instruments/transport/database/db_sdt_triggers.h"
#include "instruments/transport/layers/epms/epms_part.h"

namespace e3_rx {

enum Part : std::uint8_t { Configuration, Statistic, Epms };

inline constexpr PdhConfigurationRows kConfigurationRows{.name = "E3ConfigurationRx",
                                                         .reset = kPdhUnframedAndFramed,
                                                         .children = kE3Children,
                                                         .otherwise = kPdhUnframedAndFramed};
inline constexpr PdhByFraming kStatisticStates[] = {
    {"AlarmAis", "AA"}, {"AlarmRai", "UA"}, {"AlarmLof", "UA"}, {"ErrorFas", "UA"}, {"SpareBitG751", "UA"}};
static_assert(CheckPdhByFraming(kStatisticStates, 2));
inline constexpr PdhStatisticRows kStatisticRows{.name = "E3StatisticRx", .sdt = ESdtLayerE3, .states = kStatisticStates};

inline constexpr LayerPart kParts[] = {
    {"Configuration", LayerRole::CoupledConfiguration, MakeLayerRecord<DbE3ConfigurationRx>, {},
     MakePdhControlOf<PdhConfigurationControl, kConfigurationRows>,
     MakeLayerComOf<quor::transport::ComE3ConfigurationRx>},
    {"Statistic", LayerRole::Statistic, MakeLayerRecord<DbE3StatisticRx>, {},
     MakePdhControlOf<PdhStatisticControl, kStatisticRows>, MakeLayerComOf<quor::transport::ComE3StatisticRx>},
    EpmsPart<6>("EpmsStatistic"),
};
inline constexpr LayerDescription kLayer{kParts, {}, nullptr, kPdhRxOrders};
static_assert(CheckLayerParts(kLayer));

}  // namespace e3_rx

class TestAppE3RxHost : public PdhApplication<ApfTestApplicationRx> {
public:
    explicit TestAppE3RxHost(const ApfIdentifier& identifier = ApfIdentifier("E3OhRx", 10))
        : PdhApplication(e3_rx::kLayer, identifier) {}

    DbE3ConfigurationRx& GetConfiguration() const { return Get<DbE3ConfigurationRx>(e3_rx::Configuration); }
    DbE3StatisticRx& GetStatistic() const { return Get<DbE3StatisticRx>(e3_rx::Statistic); }
};
