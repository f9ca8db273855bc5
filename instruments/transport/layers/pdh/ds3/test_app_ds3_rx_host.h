#pragma once
// A DS3 receiver, "Ds3OhRx" (12) or the second one "Ds3OhRx2" (13, served
// only in dual-receive mode): the framing it expects (framed only while it
// carries a DS1 or an E1, as the transmitter), the alarms and errors it
// receives, by framing, with their service-disruption triggers (layer 11),
// and the error performance records of G.826 and M.2100 in service.
#include "instruments/transport/test_case/handler/apf_test_application_rx.h"
#include "instruments/transport/layers/pdh/common/pdh_application.h"
#include "instruments/transport/layers/pdh/ds3/com_ds3_classes.h"
#include "instruments/transport/database/db_sdt_triggers.h"
#include "instruments/transport/layers/epms/epms_part.h"

namespace ds3_rx {

enum Part : std::uint8_t { Configuration, Statistic, Epms };

inline constexpr PdhConfigurationRows kConfigurationRows{.name = "Ds3ConfigurationRx",
                                                         .reset = kDs3Framings,
                                                         .children = kDs3Children,
                                                         .otherwise = kDs3Framings,
                                                         .second_receiver = true};
// Unframed, M13, C-bit parity: C-bit and FEBE errors exist only with C-bit parity.
inline constexpr PdhByFraming kStatisticStates[] = {
    {"AlarmOof", "UAA"},  {"AlarmAis", "UAA"},  {"AlarmRdi", "UAA"},  {"AlarmIdle", "UAA"},
    {"ErrorCBit", "UUA"}, {"ErrorFBit", "UAA"}, {"ErrorPBit", "UAA"}, {"ErrorFebe", "UUA"},
};
static_assert(CheckPdhByFraming(kStatisticStates, 3));
inline constexpr PdhStatisticRows kStatisticRows{
    .name = "Ds3StatisticRx", .sdt = ESdtLayerDs3, .states = kStatisticStates, .second_receiver = true};

inline constexpr LayerPart kParts[] = {
    {"Configuration", LayerRole::CoupledConfiguration, MakeLayerRecord<DbDs3ConfigurationRx>, {},
     MakePdhControlOf<PdhConfigurationControl, kConfigurationRows>,
     MakeLayerComOf<quor::transport::ComDs3ConfigurationRx>},
    {"Statistic", LayerRole::Statistic, MakeLayerRecord<DbDs3StatisticRx>, {},
     MakePdhControlOf<PdhStatisticControl, kStatisticRows>, MakeLayerComOf<quor::transport::ComDs3StatisticRx>},
    EpmsPart<7>("EpmsStatistic"),
};
inline constexpr LayerDescription kLayer{kParts, {}, nullptr, kPdhRxOrders};
static_assert(CheckLayerParts(kLayer));

}  // namespace ds3_rx

class TestAppDs3RxHost : public PdhApplication<ApfTestApplicationRx> {
public:
    explicit TestAppDs3RxHost(const ApfIdentifier& identifier = ApfIdentifier("Ds3OhRx", 12))
        : PdhApplication(ds3_rx::kLayer, identifier) {}

    DbDs3ConfigurationRx& GetConfiguration() const { return Get<DbDs3ConfigurationRx>(ds3_rx::Configuration); }
    DbDs3StatisticRx& GetStatistic() const { return Get<DbDs3StatisticRx>(ds3_rx::Statistic); }
};
