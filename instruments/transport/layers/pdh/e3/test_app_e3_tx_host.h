/*
 * Describes the E3 transmitter as constant tables and hands them to the common PDH application.
 * The parts table ties a key to its record, its control and its COM class, and the rows structures
 * tell the controls how framing and child layers limit the settings. The static_asserts check the
 * tables while compiling, and the host class adds typed access to the two records.
 */
#pragma once
// The E3 transmitter "E3OhTx" (9): the framing (Framed only while it
// carries an E2, Mapping 42), and error, alarm and G.751 spare-bit
// injection by framing.
#include "instruments/transport/test_case/handler/apf_test_application.h"
#include "instruments/transport/layers/pdh/common/pdh_application.h"
#include "instruments/transport/layers/pdh/e3/com_e3_classes.h"

namespace e3_tx {

// The host's getters use these values to pick a part, so they follow the order of kParts:
// Configuration 0, Injection 1.
enum Part : std::uint8_t { Configuration, Injection };

inline constexpr PdhConfigurationRows kConfigurationRows{.name = "E3ConfigurationTx",
                                                         .reset = kPdhUnframedAndFramed,
                                                         .children = kE3Children,
                                                         .otherwise = kPdhUnframedAndFramed};
// One letter per framing value, in order. Unframed (0) takes U, where the spare bit does not
// apply; framed (1) takes A, where it can be edited.
inline constexpr PdhByFraming kInjectionStates[] = {{"SpareBitG751", "UA"}};
static_assert(CheckPdhByFraming(kInjectionStates, 2));
inline constexpr PdhInjectionRows kInjectionRows{.name = "E3Injection",
                                                 .types = kPdhFasFramingTypes,
                                                 .rates = kPdhFasRates,
                                                 .states = kInjectionStates,
                                                 .not_continuous = kPdhFasType};

inline constexpr LayerPart kParts[] = {
    {"Configuration", LayerRole::CoupledConfiguration, MakeLayerRecord<DbE3ConfigurationTx>, {},
     MakePdhControlOf<PdhConfigurationControl, kConfigurationRows>,
     MakeLayerComOf<quor::transport::ComE3ConfigurationTx>},
    {"Injection", LayerRole::Injection, MakeLayerRecord<DbE3Injection>, {},
     MakePdhControlOf<PdhInjectionControl, kInjectionRows>, MakeLayerComOf<quor::transport::ComE3Injection>},
};
inline constexpr LayerDescription kLayer{kParts, {}, nullptr, kPdhOrders};
static_assert(CheckLayerParts(kLayer));

}  // namespace e3_tx

class TestAppE3TxHost : public PdhApplication<ApfTestApplication> {
public:
    explicit TestAppE3TxHost(const ApfIdentifier& identifier = ApfIdentifier("E3OhTx", 9))
        : PdhApplication(e3_tx::kLayer, identifier) {}

    // The type named here has to be the record that the part's row in kParts makes.
    DbE3ConfigurationTx& GetConfiguration() const { return Get<DbE3ConfigurationTx>(e3_tx::Configuration); }
    DbE3Injection& GetInjection() const { return Get<DbE3Injection>(e3_tx::Injection); }
};
