/*
 * Fits a configuration record to the signal on the connector. SetSignalMapping replaces the valid
 * values and stores defaults, and the update that follows lets UpdateMemberStates decide which
 * members apply. The receive and transmit classes differ in their second member, which the shared
 * code reaches through SecondValues and SecondDefault.
 */
#include "instruments/transport/layers/physical/electrical/sctrl_elec_conn_configuration.h"

#include <set>

#include "instruments/transport/test_case/db_test_structure.h"
#include "instruments/transport/test_case/handler/db_tch_app_param.h"
#include "instruments/transport/test_case/handler/test_case_handler.h"

namespace {

// The cast drops fractions, so the tables must hold whole numbers from 0 to 255.
std::set<std::uint8_t> Bytes(std::span<const double> values) {
    std::set<std::uint8_t> bytes;
    for (double value : values) bytes.insert(static_cast<std::uint8_t>(value));
    return bytes;
}

}  // namespace



// `second` must name a byte value list of the record, as the lookup is dereferenced and cast
// directly.
SCtrlElecConnConfiguration::SCtrlElecConnConfiguration(DbElecConnConfigurationCoupled& configuration,
                                                       DbAppParamBase& parameters, const char* second)
    : SCtrlAppConfiguration(configuration, parameters, "BaseConfigurationDbObject"), configuration_(configuration),
      second_(static_cast<DbDataValidList<std::uint8_t>&>(*configuration.FindMember(DbDataIdentifier(second)))) {}

// The lists are replaced before the defaults are stored. Code 41 (E1) gives codings {1, 2} and
// stores 1; a receiver also gets terminations {0, 1, 2} and stores 0. Taking front() requires a
// signal to list at least one coding.
void SCtrlElecConnConfiguration::SetSignalMapping(std::uint32_t mapping) {
    mapping_ = mapping;
    const ElecConnSignal& signal = ElecConnSignalOf(mapping);
    DbChangeFlags flags = configuration_.LineCoding().SetValidValues(Bytes(signal.line_codings));
    flags |= second_.SetValidValues(Bytes(SecondValues(signal)));
    if (!Restoring()) {
        flags |= configuration_.LineCoding().Set(static_cast<std::uint8_t>(signal.line_codings.front()));
        flags |= second_.Set(SecondDefault(signal));
    }
    if (flags.IsValueChanged()) object_.Update();
    // A narrowed set alone changes what the members offer: their states follow.
    else Update(nullptr, nullptr);
}

void SCtrlElecConnConfiguration::ResetAndUpdate() {
    object_.SetDefaults();
    object_.Notify(nullptr, 0xFF);
}

bool SCtrlElecConnConfiguration::Restoring() const {
    DbTestStructure* structure = test_ ? test_->GetStructure() : nullptr;
    return structure && structure->GetMount() == TestMountRestoring;
}

// SetMemberState stands left of || so that it runs even when something has already changed.
bool SCtrlElecConnConfiguration::UpdateMemberStates(Subject* subject, Argument* argument) {
    bool changed = SCtrlAppConfiguration::UpdateMemberStates(subject, argument);
    const std::uint32_t code = object_.GetState();
    const bool none = mapping_ == 0;
    changed = SetMemberState(configuration_.LineCoding(), none ? ObjectStateUnapplicable : code) || changed;
    const bool idle = none || second_.GetValidValues().empty();
    return SetMemberState(second_, idle ? ObjectStateUnapplicable : code) || changed;
}

// Receiver 0, or having no test, passes in any mode; for the others, absent parameters count as
// unsupported.
bool IsElecConnReceiverSupported(const TestCaseHandler* test, std::uint32_t second_receiver) {
    if (!test || second_receiver == 0) return true;
    DbTchAppParam* parameters = test->GetTchAppParam();
    return parameters && parameters->GetTestMode() == TestModeDualRx;
}

bool SCtrlElecConnConfigurationRx::IsSupported() { return IsElecConnReceiverSupported(test_, second_receiver_); }
