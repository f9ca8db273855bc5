/*
 * Keeps a pattern configuration within what its parent layer allows. A reset fills the widest sets
 * and the index range before the base class stores defaults; later each state pass narrows the
 * sets through the layer rules, sends a pattern that this displaced, and lets the member rules set
 * the states from GetFacts. The rules object holds the parent's placement, so SetParent steers the
 * later passes.
 */
#include "instruments/transport/layers/physical/pattern/sctrl_pattern_configuration.h"

#include "instruments/transport/layers/physical/pattern/db_user_pattern_configuration.h"

SCtrlPatternConfiguration::SCtrlPatternConfiguration(const LayerControlRows& rows, const LayerContext& layer,
                                                     DbObject& record)
    : SCtrlAppConfiguration(record, layer.parameters, rows.name),
      configuration_(static_cast<DbPatternConfigurationCoupled&>(record)), rules_(rows, layer, record, *this) {
    AddMemberRules(rows.rules);
}

void SCtrlPatternConfiguration::ResetAndUpdate() {
    rules_.FillValidSets();
    auto& index = configuration_.CurrentUserPatternIndex();
    // User patterns are counted from 1, so the upper limit is the number of members itself, not
    // one less.
    index.SetMinimum(1);
    index.SetMaximum(static_cast<std::uint8_t>(DbUserPatternConfiguration::kMembers.size()));
    SCtrlAppConfiguration::ResetAndUpdate();
}

bool SCtrlPatternConfiguration::IsSupported() {
    return rules_.Supported(test_) && SCtrlAppConfiguration::IsSupported();
}

bool SCtrlPatternConfiguration::ApplyMemberStates(Subject* subject, Argument* argument) {
    const std::uint32_t code = object_.GetState();
    if (code != ObjectStateEditable && code != ObjectStateReadOnly) return ApplyObjectStateToMembers();
    // Remembered before the sets are applied, as they can replace the value: QRSS (8) under a
    // parent at Mapping 40 is not in kWith3in24 and becomes 2. Comparing the two afterwards shows
    // whether the module must be told.
    const std::uint8_t pattern = configuration_.Pattern().GetValue();
    const bool sets = rules_.ApplyEvaluatedSets();
    if (configuration_.Pattern().GetValue() != pattern && object_.IsOwner()) object_.AutoUpdate();
    // The member update stands first so that it runs even when the sets have already changed
    // something.
    return UpdateMemberStates(subject, argument) || sets;
}

std::uint32_t SCtrlPatternConfiguration::GetFacts() {
    const bool user = configuration_.Pattern().GetValue() == DbPatternConfigurationCoupled::kUserPattern;
    return rules_.Facts() | (user ? 0u : static_cast<std::uint32_t>(NotUser));
}
