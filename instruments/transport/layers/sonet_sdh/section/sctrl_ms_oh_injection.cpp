#include "instruments/transport/layers/sonet_sdh/section/sctrl_ms_oh_injection.h"

#include <array>
#include <set>
#include <string>

#include "instruments/transport/framework/application/db_app_param_base.h"
#include "instruments/transport/layers/sonet_sdh/section/db_ms_oh_injection.h"

namespace {

using C = SCtrlCondition;
constexpr SCtrlFacts kFacts = SCtrlAppInjection::kFacts.Declare(2);
constexpr std::uint32_t kFirst = kFacts[0], kOther = kFacts[1];
constexpr std::uint32_t kAlways = kFirst | kOther;
constexpr std::uint8_t kStandardSdh = 3, kStandardSonet = 4;
constexpr std::uint8_t kSdhSsBits = 2;

// On timeslot 1 K1, K2 and S1 follow their fields; B2 and the pointer
// bytes are the module's everywhere.
constexpr SCtrlMemberRule kOverheadRules[] = {
    {"OhByteK1", C::Unapplicable, kFirst},   {"OhByteK1", C::ApplicableEditable, kOther},
    {"OhByteK2", C::Unapplicable, kFirst},   {"OhByteK2", C::ApplicableEditable, kOther},
    {"OhByteZ1S1", C::Unapplicable, kFirst}, {"OhByteZ1S1", C::ApplicableEditable, kOther},
    {"OhByteB2", C::Unapplicable, kAlways},  {"OhByteH1", C::Unapplicable, kAlways},
    {"OhByteH2", C::Unapplicable, kAlways},  {"OhByteH3", C::Unapplicable, kAlways},
};

// The sets are built once: every mount of every timeslot sets them again.
const std::set<std::uint8_t>& UpTo(std::uint8_t last) {
    static const auto sets = [] {
        std::array<std::set<std::uint8_t>, 16> made;
        for (std::size_t n = 0; n < made.size(); ++n)
            for (std::size_t value = 0; value <= n; ++value) made[n].insert(static_cast<std::uint8_t>(value));
        return made;
    }();
    return sets.at(last);
}

struct FieldSet {
    const char* field;
    std::uint8_t last;
};
constexpr FieldSet kFieldSets[] = {
    {"SsBits", 3},          {"ApsSwitchingMode", 1},     {"ApsRequest", 15},
    {"ApsChannel", 15},     {"ApsDestinationNodeId", 15}, {"ApsProtectedChannel", 15},
    {"ApsSourceNodeId", 15}, {"ApsArchitecture", 1},      {"ApsBridgeRequest", 1},
    {"ApsOperationMode", 7},
};

const std::set<std::uint8_t> kSonetMessages{0, 1, 4, 7, 10, 12, 13, 14, 15};
const std::set<std::uint8_t> kSdhMessages{0, 2, 4, 8, 11, 15};

}  // namespace

SCtrlMsOhInjection::SCtrlMsOhInjection(DbMsOhInjection& overhead, DbAppParamBase& parameters)
    : SCtrlAppInjection(overhead, parameters, "MsOhInjection"), overhead_(overhead),
      first_(overhead.GetIdentifier().GetAttribute("timeslot") == "1") {
    AddMemberRules(kOverheadRules);
    for (const FieldSet& row : kFieldSets) fields_.push_back(overhead_.FindMember(DbDataIdentifier(row.field)));
}

void SCtrlMsOhInjection::ResetAndUpdate() {
    const bool sonet = parameters_.GetStandard() == kStandardSonet;
    // Setting a set equal to the one held leaves it as it is, as clearing
    // and setting it would.
    overhead_.SynchStatusMessage().SetValidValues(sonet ? kSonetMessages : kSdhMessages);
    for (std::size_t n = 0; n < fields_.size(); ++n)
        static_cast<DbMsOhInjection::Field&>(*fields_[n]).SetValidValues(UpTo(kFieldSets[n].last));
    SCtrlAppInjection::ResetAndUpdate();
}

void SCtrlMsOhInjection::ResetExtraObjects() {
    overhead_.SsBits().Set(parameters_.GetStandard() == kStandardSdh ? kSdhSsBits : 0);
}

std::uint32_t SCtrlMsOhInjection::GetFacts() { return SCtrlAppInjection::GetFacts() | (first_ ? kFirst : kOther); }
