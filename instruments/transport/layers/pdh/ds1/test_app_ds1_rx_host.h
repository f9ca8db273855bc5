#pragma once
// A DS1 receiver, "Ds1OhRx" (7) or the second "Ds1OhRx2" (8, supported
// only in dual-receive tests): the framing it expects, the alarms and
// errors it receives, by framing, with their service-disruption triggers
// (layer 9), and the error performance records of G.826 and M.2100 in
// service.
#include "instruments/transport/test_case/handler/apf_test_application_rx.h"
#include "instruments/transport/layers/pdh/common/pdh_application.h"
#include "instruments/transport/layers/pdh/ds1/com_ds1_classes.h"
#include "instruments/transport/database/db_sdt_triggers.h"
#include "instruments/transport/layers/epms/epms_part.h"

namespace ds1_rx {

enum Part : std::uint8_t { Configuration, Statistic, Epms };

inline constexpr PdhConfigurationRows kConfigurationRows{
    .name = "Ds1ConfigurationRx", .reset = kDs1ResetFramings, .second_receiver = true};
// Unframed, SF, ESF.
inline constexpr PdhByFraming kStatisticStates[] = {
    {"AlarmAis", "AAA"}, {"AlarmRai", "UAA"}, {"AlarmOof", "UAA"}, {"ErrorFBit", "UAA"}, {"ErrorCrc6", "UUA"}};
static_assert(CheckPdhByFraming(kStatisticStates, 3));
inline constexpr PdhStatisticRows kStatisticRows{
    .name = "Ds1StatisticRx", .sdt = ESdtLayerDs1, .states = kStatisticStates, .second_receiver = true};

inline constexpr LayerPart kParts[] = {
    {"Configuration", LayerRole::CoupledConfiguration, MakeLayerRecord<DbDs1ConfigurationRx>, {},
     MakePdhControlOf<PdhConfigurationControl, kConfigurationRows>,
     MakeLayerComOf<quor::transport::ComDs1ConfigurationRx>},
    {"Statistic", LayerRole::Statistic, MakeLayerRecord<DbDs1StatisticRx>, {},
     MakePdhControlOf<PdhStatisticControl, kStatisticRows>, MakeLayerComOf<quor::transport::ComDs1StatisticRx>},
    EpmsPart<10>("EpmsStatistic"),
};
inline constexpr LayerDescription kLayer{kParts, {}, nullptr, kPdhRxOrders};
static_assert(CheckLayerParts(kLayer));

}  // namespace ds1_rx

class TestAppDs1RxHost : public PdhApplication<ApfTestApplicationRx> {
public:
    explicit TestAppDs1RxHost(const ApfIdentifier& identifier = ApfIdentifier("Ds1OhRx", 7))
        : PdhApplication(ds1_rx::kLayer, identifier) {}

    DbDs1ConfigurationRx& GetConfiguration() const { return Get<DbDs1ConfigurationRx>(ds1_rx::Configuration); }
    DbDs1StatisticRx& GetStatistic() const { return Get<DbDs1StatisticRx>(ds1_rx::Statistic); }
};
