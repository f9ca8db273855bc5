/*
 * Describes the E4 transmitter as constant tables and hands them to the shared PDH application,
 * which does the work. The tables name two parts, a coupled configuration and an injection, each
 * with the makers of its record, control and client object. The framing held by the configuration
 * decides which injection types and members apply. The static_asserts check the tables while
 * compiling, so a malformed row stops the build.
 */
#pragma once
// The E4 transmitter "E4OhTx" (14): the framing (Framed only while it
// carries E3 tributaries, Mapping 43), and error, alarm and G.751 spare-bit
// injection by framing.
#include "instruments/transport/test_case/handler/apf_test_application.h"
#include "instruments/transport/layers/pdh/common/pdh_application.h"
#include "instruments/transport/layers/pdh/e4/com_e4_classes.h"

namespace e4_tx {

// Passed to Get to choose a part's record, so the order must stay that of kParts.
enum Part : std::uint8_t { Configuration, Injection };

inline constexpr PdhConfigurationRows kConfigurationRows{.name = "E4ConfigurationTx",
                                                         .reset = kPdhUnframedAndFramed,
                                                         .children = kE4Children,
                                                         .otherwise = kPdhUnframedAndFramed};
// One letter for each framing, Unframed first: U makes the spare bits not applicable, A lets them
// be edited when Framed.
inline constexpr PdhByFraming kInjectionStates[] = {{"SpareBitG751", "UA"}};
static_assert(CheckPdhByFraming(kInjectionStates, 2));
inline constexpr PdhInjectionRows kInjectionRows{.name = "E4Injection",
                                                 .types = kPdhFasFramingTypes,
                                                 .rates = kPdhFasRates,
                                                 .states = kInjectionStates,
                                                 .not_continuous = kPdhFasType};

inline constexpr LayerPart kParts[] = {
    {"Configuration", LayerRole::CoupledConfiguration, MakeLayerRecord<DbE4ConfigurationTx>, {},
     MakePdhControlOf<PdhConfigurationControl, kConfigurationRows>,
     MakeLayerComOf<quor::transport::ComE4ConfigurationTx>},
    {"Injection", LayerRole::Injection, MakeLayerRecord<DbE4Injection>, {},
     MakePdhControlOf<PdhInjectionControl, kInjectionRows>, MakeLayerComOf<quor::transport::ComE4Injection>},
};
inline constexpr LayerDescription kLayer{kParts, {}, nullptr, kPdhOrders};
static_assert(CheckLayerParts(kLayer));

}  // namespace e4_tx

class TestAppE4TxHost : public PdhApplication<ApfTestApplication> {
public:
    explicit TestAppE4TxHost(const ApfIdentifier& identifier = ApfIdentifier("E4OhTx", 14))
        : PdhApplication(e4_tx::kLayer, identifier) {}

    // The type asked for must be the record type that the same part names in kParts.
    DbE4ConfigurationTx& GetConfiguration() const { return Get<DbE4ConfigurationTx>(e4_tx::Configuration); }
    DbE4Injection& GetInjection() const { return Get<DbE4Injection>(e4_tx::Injection); }
};
