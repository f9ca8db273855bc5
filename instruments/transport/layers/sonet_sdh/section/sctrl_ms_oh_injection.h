#pragma once
// The controller of one timeslot's multiplex section overhead: the valid
// sets of the S1, SS-bit and APS fields, the S1 list and the SS bits by
// line standard, and the bytes the module or the fields drive kept from
// clients.
#include "instruments/transport/layers/common/layer_rules.h"

using SCtrlMsOhInjection = LayerInjectionRules<SCtrlAppInjection>;

namespace ms_tx {

using C = SCtrlCondition;
inline constexpr SCtrlFacts kOverheadFacts = SCtrlAppInjection::kFacts.Declare(2);
inline constexpr std::uint32_t kFirst = kOverheadFacts[0], kOther = kOverheadFacts[1];
inline constexpr std::uint32_t kAlways = kFirst | kOther;

// On timeslot 1 K1, K2 and S1 follow their fields; B2 and the pointer
// bytes are the module's everywhere.
inline constexpr SCtrlMemberRule kOverheadRules[] = {
    {"OhByteK1", C::Unapplicable, kFirst},   {"OhByteK1", C::ApplicableEditable, kOther},
    {"OhByteK2", C::Unapplicable, kFirst},   {"OhByteK2", C::ApplicableEditable, kOther},
    {"OhByteZ1S1", C::Unapplicable, kFirst}, {"OhByteZ1S1", C::ApplicableEditable, kOther},
    {"OhByteB2", C::Unapplicable, kAlways},  {"OhByteH1", C::Unapplicable, kAlways},
    {"OhByteH2", C::Unapplicable, kAlways},  {"OhByteH3", C::Unapplicable, kAlways},
};

inline constexpr double kUpTo1[] = {0, 1}, kUpTo3[] = {0, 1, 2, 3}, kUpTo7[] = {0, 1, 2, 3, 4, 5, 6, 7};
inline constexpr double kUpTo15[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
inline constexpr LayerValidSet kOverheadSets[] = {
    {"SsBits", kUpTo3},          {"ApsSwitchingMode", kUpTo1},     {"ApsRequest", kUpTo15},
    {"ApsChannel", kUpTo15},     {"ApsDestinationNodeId", kUpTo15}, {"ApsProtectedChannel", kUpTo15},
    {"ApsSourceNodeId", kUpTo15}, {"ApsArchitecture", kUpTo1},      {"ApsBridgeRequest", kUpTo1},
    {"ApsOperationMode", kUpTo7},
};

// The line standard (3 SDH, 4 SONET) gives the synchronisation messages
// and the SS bits.
inline constexpr double kSonetMessages[] = {0, 1, 4, 7, 10, 12, 13, 14, 15};
inline constexpr double kSdhMessages[] = {0, 2, 4, 8, 11, 15};
inline constexpr LayerValueCase kSonetList[] = {{.key = 4, .set = kSonetMessages}};
inline constexpr LayerValueCase kSdhList{.key = 0, .set = kSdhMessages};
inline constexpr LayerValueCase kSdhSsBits[] = {{.key = 3, .value = 2}};
inline constexpr LayerValueCase kNoSsBits{.key = 0, .value = 0};
inline constexpr LayerValueRow kOverheadValues[] = {
    {"SynchStatusMessage", kParametersPart, "Standard", LayerValueKind::ValidSet, kSonetList, &kSdhList},
    {"SsBits", kParametersPart, "Standard", LayerValueKind::Value, kSdhSsBits, &kNoSsBits},
};
inline constexpr LayerControlRows kOverheadRows{
    .name = "MsOhInjection", .valid_sets = kOverheadSets, .rules = kOverheadRules, .values = kOverheadValues,
    .first_timeslot = kFirst, .other_timeslot = kOther};

}  // namespace ms_tx
