#pragma once
// The controller of a pattern configuration, either direction: its reset
// offers every pattern and the ten user patterns, then stores the defaults
// and sends them; while editable or read-only (a running test too) the
// parent layer's Mapping gives the offered patterns (a value row over the
// parent's placement) and the member rows refine the states under its
// facts. A configured pattern the parent no longer offers becomes the
// smallest one offered and is sent, so that the module knows it.
#include <cstdint>

#include "instruments/transport/test_case/state/sctrl_app_configuration.h"
#include "instruments/transport/layers/common/layer_rules.h"
#include "instruments/transport/layers/physical/pattern/db_pattern_configuration_coupled.h"

class SCtrlPatternConfiguration final : public SCtrlAppConfiguration {
public:
    // The facts its member rows test: another pattern than the user
    // pattern is configured; live traffic is received (a fact row).
    enum Fact : std::uint32_t { NotUser = 1u << 0, Live = 1u << 1 };

    SCtrlPatternConfiguration(const LayerControlRows& rows, const LayerContext& layer, DbObject& record);

    void ResetAndUpdate() override;
    bool IsSupported() override;
    // The parent layer's placement, watched until another or none is given.
    void SetParent(DbAppParamBase* parent) { rules_.SetParent(parent); }

protected:
    bool ApplyMemberStates(Subject* subject, Argument* argument) override;
    std::uint32_t GetFacts() override;

private:
    DbPatternConfigurationCoupled& configuration_;
    LayerRules rules_;
};
using SCtrlPatternConfigurationTx = SCtrlPatternConfiguration;
using SCtrlPatternConfigurationRx = SCtrlPatternConfiguration;

namespace pattern_rows {

inline constexpr double kEveryPattern[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
inline constexpr LayerValidSet kResetSets[] = {{"Pattern", kEveryPattern}};
// By the parent's Mapping: a GFP client (45) offers 2^31-1 alone, 39 and
// 40 to 43 add 3 in 24 (39 QRSS too), 48 leaves the set as it is.
inline constexpr double kGfpClient[] = {7};
inline constexpr double kWithQrss[] = {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
inline constexpr double kWith3in24[] = {2, 3, 4, 5, 6, 7, 9, 10, 11, 12, 13, 14, 15, 16};
inline constexpr double kOffered[] = {2, 3, 4, 5, 6, 7, 9, 10, 11, 12, 13, 14, 16};
inline constexpr LayerValueCase kByParent[] = {
    {.key = 48, .leaves = true}, {.key = 45, .set = kGfpClient}, {.key = 39, .set = kWithQrss},
    {.key = 40, .set = kWith3in24}, {.key = 41, .set = kWith3in24}, {.key = 42, .set = kWith3in24},
    {.key = 43, .set = kWith3in24},
};
inline constexpr LayerValueCase kOtherParent{.key = 0, .set = kOffered};
inline constexpr LayerValueRow kPatternByParent[] = {
    {"Pattern", kParentPart, "Mapping", LayerValueKind::Evaluated, kByParent, &kOtherParent}};

}  // namespace pattern_rows
