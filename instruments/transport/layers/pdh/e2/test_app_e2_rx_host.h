#pragma once
// The E2 receiver "E2OhRx" (5): the framing it expects (Framed only while
// it carries an E1, Mapping 41), the alarms, FAS errors and G.742 spare bit
// it receives, by framing, with their service-disruption triggers (layer
// 14), and the error performance records of G.826 and M.2100 in service.
#include "instruments/transport/test_case/handler/apf_test_application_rx.h"
#include "instruments/transport/layers/pdh/common/pdh_application.h"
#include "instruments/transport/layers/pdh/e2/com_e2_classes.h"
#include "instruments/transport/database/db_sdt_triggers.h"
#include "instruments/transport/layers/epms/epms_part.h"

namespace e2_rx {

enum Part : std::uint8_t { Configuration, Statistic, Epms };

inline constexpr PdhConfigurationRows kConfigurationRows{.name = "E2ConfigurationRx",
                                                         .reset = kPdhUnframedAndFramed,
                                                         .children = kE2Children,
                                                         .otherwise = kPdhUnframedAndFramed};
inline constexpr PdhByFraming kStatisticStates[] = {
    {"AlarmAis", "AA"}, {"AlarmRai", "UA"}, {"AlarmLof", "UA"}, {"ErrorFas", "UA"}, {"SpareBitG742", "UA"}};
static_assert(CheckPdhByFraming(kStatisticStates, 2));
inline constexpr PdhStatisticRows kStatisticRows{.name = "E2StatisticRx", .sdt = ESdtLayerE2, .states = kStatisticStates};

inline constexpr LayerPart kParts[] = {
    {"Configuration", LayerRole::CoupledConfiguration, MakeLayerRecord<DbE2ConfigurationRx>, {},
     MakePdhControlOf<PdhConfigurationControl, kConfigurationRows>,
     MakeLayerComOf<quor::transport::ComE2ConfigurationRx>},
    {"Statistic", LayerRole::Statistic, MakeLayerRecord<DbE2StatisticRx>, {},
     MakePdhControlOf<PdhStatisticControl, kStatisticRows>, MakeLayerComOf<quor::transport::ComE2StatisticRx>},
    EpmsPart<8>("EpmsStatistic"),
};
inline constexpr LayerDescription kLayer{kParts, {}, nullptr, kPdhRxOrders};
static_assert(CheckLayerParts(kLayer));

}  // namespace e2_rx

class TestAppE2RxHost : public PdhApplication<ApfTestApplicationRx> {
public:
    explicit TestAppE2RxHost(const ApfIdentifier& identifier = ApfIdentifier("E2OhRx", 5))
        : PdhApplication(e2_rx::kLayer, identifier) {}

    DbE2ConfigurationRx& GetConfiguration() const { return Get<DbE2ConfigurationRx>(e2_rx::Configuration); }
    DbE2StatisticRx& GetStatistic() const { return Get<DbE2StatisticRx>(e2_rx::Statistic); }
};
