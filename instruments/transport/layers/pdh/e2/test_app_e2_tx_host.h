/*
 * Describes the E2 transmitter as constant tables and hands them to the shared PDH application,
 * which does the work. The configuration rows give the framings allowed, the injection rows what
 * each framing permits, and the part list joins each record with its control and COM class. The
 * host class adds only typed access to the two records.
 */
#pragma once
// The E2 transmitter "E2OhTx" (4): the framing (Framed only while it
// carries an E1, Mapping 41), and error, alarm and G.742 spare-bit
// injection by framing.
#include "instruments/transport/test_case/handler/apf_test_application.h"
#include "instruments/transport/layers/pdh/common/pdh_application.h"
#include "instruments/transport/layers/pdh/e2/com_e2_classes.h"

namespace e2_tx {

// The values are positions in kParts, so both must keep the same order.
enum Part : std::uint8_t { Configuration, Injection };

inline constexpr PdhConfigurationRows kConfigurationRows{.name = "E2ConfigurationTx",
                                                         .reset = kPdhUnframedAndFramed,
                                                         .children = kE2Children,
                                                         .otherwise = kPdhUnframedAndFramed};
// One letter per framing value: U at 0 makes the spare bit not applicable when unframed, A at 1
// makes it available when framed.
inline constexpr PdhByFraming kInjectionStates[] = {{"SpareBitG742", "UA"}};
// Stops the build if the table does not fit two framings.
static_assert(CheckPdhByFraming(kInjectionStates, 2));
// FAS is listed as not continuous, so the continuous mode stays not applicable for it.
inline constexpr PdhInjectionRows kInjectionRows{.name = "E2Injection",
                                                 .types = kPdhFasFramingTypes,
                                                 .rates = kPdhFasRates,
                                                 .states = kInjectionStates,
                                                 .not_continuous = kPdhFasType};

inline constexpr LayerPart kParts[] = {
    {"Configuration", LayerRole::CoupledConfiguration, MakeLayerRecord<DbE2ConfigurationTx>, {},
     MakePdhControlOf<PdhConfigurationControl, kConfigurationRows>,
     MakeLayerComOf<quor::transport::ComE2ConfigurationTx>},
    {"Injection", LayerRole::Injection, MakeLayerRecord<DbE2Injection>, {},
     MakePdhControlOf<PdhInjectionControl, kInjectionRows>, MakeLayerComOf<quor::transport::ComE2Injection>},
};
inline constexpr LayerDescription kLayer{kParts, {}, nullptr, kPdhOrders};
static_assert(CheckLayerParts(kLayer));

}  // namespace e2_tx

class TestAppE2TxHost : public PdhApplication<ApfTestApplication> {
public:
    explicit TestAppE2TxHost(const ApfIdentifier& identifier = ApfIdentifier("E2OhTx", 4))
        : PdhApplication(e2_tx::kLayer, identifier) {}

    // The record type named here must be the one that MakeLayerRecord creates for that part.
    DbE2ConfigurationTx& GetConfiguration() const { return Get<DbE2ConfigurationTx>(e2_tx::Configuration); }
    DbE2Injection& GetInjection() const { return Get<DbE2Injection>(e2_tx::Injection); }
};
