#pragma once
// The DS3 transmitter "Ds3OhTx" (11): the framing (M13 or C-bit parity
// only while it carries a DS1 or an E1), and alarm and error injection by
// framing, with the automated error rate's range by error type.
#include "instruments/transport/test_case/handler/apf_test_application.h"
#include "instruments/transport/layers/pdh/common/pdh_application.h"
#include "instruments/transport/layers/pdh/ds3/com_ds3_classes.h"

namespace ds3_tx {

enum Part : std::uint8_t { Configuration, Injection };

inline constexpr PdhConfigurationRows kConfigurationRows{
    .name = "Ds3ConfigurationTx", .reset = kDs3Framings, .children = kDs3Children, .otherwise = kDs3Framings};

// Nothing unframed; AIS, RAI, OOF and Idle framed, with F-bit and P-bit
// errors in M13 and all four in C-bit parity.
inline constexpr double kAlarms[] = {0, 1, 2, 3}, kM13Errors[] = {1, 2}, kCBitErrors[] = {0, 1, 2, 3};
inline constexpr PdhFramingTypes kTypes[] = {
    {0, {}, {}, {}}, {1, kAlarms, kM13Errors, kM13Errors}, {2, kAlarms, kCBitErrors, kCBitErrors}};
// F-bit errors up to 0.01, the others up to 2.1e-4; none continuous.
inline constexpr PdhRateRange kRates[] = {{0, 1e-9, 2.1e-4}, {1, 1e-9, 0.01}, {2, 1e-9, 2.1e-4}, {3, 1e-9, 2.1e-4}};
inline constexpr std::uint8_t kNotContinuous[] = {0, 1, 2, 3};
inline constexpr PdhInjectionRows kInjectionRows{
    .name = "Ds3Injection", .types = kTypes, .rates = kRates, .not_continuous = kNotContinuous};

inline constexpr LayerPart kParts[] = {
    {"Configuration", LayerRole::CoupledConfiguration, MakeLayerRecord<DbDs3ConfigurationTx>, {},
     MakePdhControlOf<PdhConfigurationControl, kConfigurationRows>,
     MakeLayerComOf<quor::transport::ComDs3ConfigurationTx>},
    {"Injection", LayerRole::Injection, MakeLayerRecord<DbDs3Injection>, {},
     MakePdhControlOf<PdhInjectionControl, kInjectionRows>, MakeLayerComOf<quor::transport::ComDs3Injection>},
};
inline constexpr LayerDescription kLayer{kParts, {}, nullptr, kPdhOrders};
static_assert(CheckLayerParts(kLayer));

}  // namespace ds3_tx

class TestAppDs3TxHost : public PdhApplication<ApfTestApplication> {
public:
    explicit TestAppDs3TxHost(const ApfIdentifier& identifier = ApfIdentifier("Ds3OhTx", 11))
        : PdhApplication(ds3_tx::kLayer, identifier) {}

    DbDs3ConfigurationTx& GetConfiguration() const { return Get<DbDs3ConfigurationTx>(ds3_tx::Configuration); }
    DbDs3Injection& GetInjection() const { return Get<DbDs3Injection>(ds3_tx::Injection); }
};
