#pragma once
// The DS1 transmitter "Ds1OhTx" (6): the framing (unframed, SF, ESF), and
// alarm and error injection by framing.
#include "instruments/transport/test_case/handler/apf_test_application.h"
#include "instruments/transport/layers/pdh/common/pdh_application.h"
#include "instruments/transport/layers/pdh/ds1/com_ds1_classes.h"

namespace ds1_tx {

enum Part : std::uint8_t { Configuration, Injection };

inline constexpr PdhConfigurationRows kConfigurationRows{.name = "Ds1ConfigurationTx", .reset = kDs1ResetFramings};

// AIS alone unframed; AIS, RAI and OOF framed, with F-bit errors, and CRC-6 in ESF.
inline constexpr double kFBitAndCrc6[] = {0, 1};
inline constexpr PdhFramingTypes kTypes[] = {{0, kPdhFirstType, {}, {}},
                                             {1, kPdhAisRaiLof, kPdhFirstType, kPdhFirstType},
                                             {2, kPdhAisRaiLof, kFBitAndCrc6, kFBitAndCrc6}};
// F-bit up to 0.01 and never continuous, CRC-6 up to 0.00021.
inline constexpr PdhRateRange kRates[] = {{0, 1e-9, 0.01}, {1, 1e-9, 0.00021}};
inline constexpr std::uint8_t kNotContinuous[] = {0};
inline constexpr PdhInjectionRows kInjectionRows{
    .name = "Ds1Injection", .types = kTypes, .rates = kRates, .not_continuous = kNotContinuous};

inline constexpr LayerPart kParts[] = {
    {"Configuration", LayerRole::CoupledConfiguration, MakeLayerRecord<DbDs1ConfigurationTx>, {},
     MakePdhControlOf<PdhConfigurationControl, kConfigurationRows>,
     MakeLayerComOf<quor::transport::ComDs1ConfigurationTx>},
    {"Injection", LayerRole::Injection, MakeLayerRecord<DbDs1Injection>, {},
     MakePdhControlOf<PdhInjectionControl, kInjectionRows>, MakeLayerComOf<quor::transport::ComDs1Injection>},
};
inline constexpr LayerDescription kLayer{kParts, {}, nullptr, kPdhOrders};
static_assert(CheckLayerParts(kLayer));

}  // namespace ds1_tx

class TestAppDs1TxHost : public PdhApplication<ApfTestApplication> {
public:
    explicit TestAppDs1TxHost(const ApfIdentifier& identifier = ApfIdentifier("Ds1OhTx", 6))
        : PdhApplication(ds1_tx::kLayer, identifier) {}

    DbDs1ConfigurationTx& GetConfiguration() const { return Get<DbDs1ConfigurationTx>(ds1_tx::Configuration); }
    DbDs1Injection& GetInjection() const { return Get<DbDs1Injection>(ds1_tx::Injection); }
};
