#pragma once
// The E4 receiver "E4OhRx" (15): the framing it expects (Framed only while
// it carries E3 tributaries, Mapping 43), the alarms, FAS errors and G.751
// spare bits it receives, by framing, with their service-disruption
// triggers (layer 16), and the error performance records of G.826 and
// M.2100 in service.
#include "instruments/transport/test_case/handler/apf_test_application_rx.h"
#include "instruments/transport/layers/pdh/common/pdh_application.h"
#include "instruments/transport/layers/pdh/e4/com_e4_classes.h"
#include "instruments/transport/database/db_sdt_triggers.h"
#include "instruments/transport/layers/epms/epms_part.h"

namespace e4_rx {

enum Part : std::uint8_t { Configuration, Statistic, Epms };

inline constexpr PdhConfigurationRows kConfigurationRows{.name = "E4ConfigurationRx",
                                                         .reset = kPdhUnframedAndFramed,
                                                         .children = kE4Children,
                                                         .otherwise = kPdhUnframedAndFramed};
inline constexpr PdhByFraming kStatisticStates[] = {
    {"AlarmAis", "AA"}, {"AlarmRai", "UA"}, {"AlarmLof", "UA"}, {"ErrorFas", "UA"}, {"SpareBitG751", "UA"}};
static_assert(CheckPdhByFraming(kStatisticStates, 2));
inline constexpr PdhStatisticRows kStatisticRows{.name = "E4StatisticRx", .sdt = ESdtLayerE4, .states = kStatisticStates};

inline constexpr LayerPart kParts[] = {
    {"Configuration", LayerRole::CoupledConfiguration, MakeLayerRecord<DbE4ConfigurationRx>, {},
     MakePdhControlOf<PdhConfigurationControl, kConfigurationRows>,
     MakeLayerComOf<quor::transport::ComE4ConfigurationRx>},
    {"Statistic", LayerRole::Statistic, MakeLayerRecord<DbE4StatisticRx>, {},
     MakePdhControlOf<PdhStatisticControl, kStatisticRows>, MakeLayerComOf<quor::transport::ComE4StatisticRx>},
    EpmsPart<5>("EpmsStatistic"),
};
inline constexpr LayerDescription kLayer{kParts, {}, nullptr, kPdhRxOrders};
static_assert(CheckLayerParts(kLayer));

}  // namespace e4_rx

class TestAppE4RxHost : public PdhApplication<ApfTestApplicationRx> {
public:
    explicit TestAppE4RxHost(const ApfIdentifier& identifier = ApfIdentifier("E4OhRx", 15))
        : PdhApplication(e4_rx::kLayer, identifier) {}

    DbE4ConfigurationRx& GetConfiguration() const { return Get<DbE4ConfigurationRx>(e4_rx::Configuration); }
    DbE4StatisticRx& GetStatistic() const { return Get<DbE4StatisticRx>(e4_rx::Statistic); }
};
