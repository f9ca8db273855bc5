/*
 * Describes the E1 transmitter as constant tables and hands them to the shared PDH application.
 * Each part joins a record, the control that applies the tables to it, and the COM class that
 * shows it to clients. The framing number is the key throughout: it selects the alarms and errors
 * on offer, the Sa masks and the state of each spare-bit group. The tables are checked at compile
 * time.
 */
#pragma once
// The E1 transmitter "E1OhTx" (1): the framing (all five at each reset),
// and alarm, error and spare-bit injection by framing.
#include "instruments/transport/test_case/handler/apf_test_application.h"
#include "instruments/transport/layers/pdh/common/pdh_application.h"
#include "instruments/transport/layers/pdh/e1/com_e1_classes.h"

namespace e1_tx {

// These index kParts, so both keep the same order.
enum Part : std::uint8_t { Configuration, Injection };

inline constexpr PdhConfigurationRows kConfigurationRows{.name = "E1ConfigurationTx", .reset = kE1ResetFramings};

// Unframed, PCM30, PCM30 CRC-4, PCM31, PCM31 CRC-4.
inline constexpr double kAis[] = {0}, kPcm30Alarms[] = {0, 1, 2, 3, 4, 6}, kAllAlarms[] = {0, 1, 2, 3, 4, 5, 6},
                        kPcm31Alarms[] = {0, 1, 2}, kPcm31Crc4Alarms[] = {0, 1, 2, 5}, kFas[] = {2},
                        kAllErrors[] = {0, 1, 2};
// Unframed offers AIS and no errors. PCM30 leaves out alarm 5, the loss of the CRC multiframe, and
// PCM31 also drops 3, 4 and 6, which belong to the timeslot 16 multiframe. Without CRC-4, FAS is
// the one error left.
inline constexpr PdhFramingTypes kTypes[] = {{0, kAis, {}, {}},
                                             {1, kPcm30Alarms, kFas, kFas},
                                             {2, kAllAlarms, kAllErrors, kAllErrors},
                                             {3, kPcm31Alarms, kFas, kFas},
                                             {4, kPcm31Crc4Alarms, kAllErrors, kAllErrors}};
// E-bit and CRC-4 up to 0.031, FAS up to 0.01; FAS never continuous.
inline constexpr PdhRateRange kRates[] = {{0, 1e-9, 0.031}, {1, 1e-9, 0.031}, {2, 1e-9, 0.01}};
inline constexpr std::uint8_t kNotContinuous[] = {2};
// One letter for each framing, by its number. The Si groups are "UAUAU" because with CRC-4 those
// bits carry the checksum, the multiframe alignment and the E bits, so they are spare in PCM30 and
// PCM31 alone.
inline constexpr PdhByFraming kInjectionStates[] = {
    {"SpareBitsSi0", "UAUAU"}, {"SpareBitsSi1", "UAUAU"}, {"SpareBitsSa4", "UAAAA"},  {"SpareBitsSa5", "UAAAA"},
    {"SpareBitsSa6", "UAAAA"}, {"SpareBitsSa7", "UAAAA"}, {"SpareBitsSa8", "UAAAA"}, {"SpareBitsTs16", "UAAUU"}};
// The 5 is the number of framings; a new framing needs another letter in each row.
static_assert(CheckPdhByFraming(kInjectionStates, 5));
inline constexpr PdhInjectionRows kInjectionRows{.name = "E1Injection",
                                                 .types = kTypes,
                                                 .rates = kRates,
                                                 .masks = kE1SaMasks,
                                                 .states = kInjectionStates,
                                                 .not_continuous = kNotContinuous};

inline constexpr LayerPart kParts[] = {
    {"Configuration", LayerRole::CoupledConfiguration, MakeLayerRecord<DbE1ConfigurationTx>, {},
     MakePdhControlOf<PdhConfigurationControl, kConfigurationRows>,
     MakeLayerComOf<quor::transport::ComE1ConfigurationTx>},
    {"Injection", LayerRole::Injection, MakeLayerRecord<DbE1Injection>, {},
     MakePdhControlOf<PdhInjectionControl, kInjectionRows>, MakeLayerComOf<quor::transport::ComE1Injection>},
};
inline constexpr LayerDescription kLayer{kParts, {}, nullptr, kPdhOrders};
static_assert(CheckLayerParts(kLayer));

}  // namespace e1_tx

class TestAppE1TxHost : public PdhApplication<ApfTestApplication> {
public:
    explicit TestAppE1TxHost(const ApfIdentifier& identifier = ApfIdentifier("E1OhTx", 1))
        : PdhApplication(e1_tx::kLayer, identifier) {}

    // The type given to Get must be the one kParts makes at that index.
    DbE1ConfigurationTx& GetConfiguration() const { return Get<DbE1ConfigurationTx>(e1_tx::Configuration); }
    DbE1Injection& GetInjection() const { return Get<DbE1Injection>(e1_tx::Injection); }
};
