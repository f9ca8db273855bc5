#pragma once
// The controller of one timeslot's regenerator section overhead: B1 is
// the section's own in timeslot 1, A1 and A2 only there; J0 of timeslot 1
// belongs to the trace while it is on. At mount J0/Z0 carries the
// timeslot's identifier.
#include "instruments/transport/layers/common/layer_rules.h"

class DbRsInjection;
class DbRsOhInjection;

class SCtrlRsOhInjection : public LayerInjectionRules<SCtrlAppInjection> {
public:
    // The rows watch one part: the injection, for its trace switch.
    SCtrlRsOhInjection(const LayerControlRows& rows, const LayerContext& layer, DbObject& overhead);

    // The restored bytes with J0/Z0, then the base reset, sent.
    void ResetAndUpdate() override;

    // SDH numbers each STM-1 (1, 0xCC, 0xCC, 2, ...); else the timeslot.
    static std::uint8_t J0Z0Of(int timeslot, std::uint8_t standard);

protected:
    std::uint32_t GetFacts() override;

private:
    DbRsOhInjection& overhead_;
    DbRsInjection& injection_;
    int timeslot_;
};

namespace rs_tx {

inline constexpr SCtrlFacts kOverheadFacts = SCtrlAppInjection::kFacts.Declare(4);
inline constexpr std::uint32_t kFirst = kOverheadFacts[0], kOther = kOverheadFacts[1];
inline constexpr std::uint32_t kTraceOwnsJ0 = kOverheadFacts[2], kJ0Free = kOverheadFacts[3];
using C = SCtrlCondition;
inline constexpr SCtrlMemberRule kOverheadRules[] = {
    {"OhByteB1", C::Unapplicable, kFirst},         {"OhByteB1", C::ApplicableEditable, kOther},
    {"OhByteA1", C::ApplicableEditable, kFirst},   {"OhByteA1", C::Unapplicable, kOther},
    {"OhByteA2", C::ApplicableEditable, kFirst},   {"OhByteA2", C::Unapplicable, kOther},
    {"OhByteJ0Z0", C::Unapplicable, kTraceOwnsJ0}, {"OhByteJ0Z0", C::ApplicableEditable, kJ0Free},
};

}  // namespace rs_tx
