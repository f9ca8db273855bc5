/*
 * Keeps the configuration, injection and statistics records of a PDH layer in line with the
 * current framing, the child application's mapping and the test mode. Row tables supplied by each
 * layer drive everything: constructors turn the framing tables into member rules, and the update
 * methods narrow valid values, rate limits and masks. Injection and statistics read the framing
 * from the configuration record, which must therefore exist before them. The update methods report
 * whether anything changed, and the configuration and injection controls call the record's Update
 * when a value itself moved.
 */
#include "instruments/transport/layers/pdh/common/pdh_controls.h"

#include <set>
#include <string>

#include "instruments/transport/database/db_base_injection.h"
#include "instruments/transport/database/db_data_valid_list.h"
#include "instruments/transport/database/db_app_param_base.h"
#include "instruments/transport/runtime/application_identifiers.h"
#include "instruments/transport/runtime/exceptions.h"
#include "instruments/transport/layers/common/layer_records.h"
#include "instruments/transport/test_case/handler/db_tch_app_param.h"
#include "instruments/transport/test_case/handler/test_case_handler.h"

namespace {

// The tables hold doubles, so each value must be representable in T; duplicates collapse in the
// set.
template <class T>
std::set<T> SetOf(std::span<const double> values) {
    std::set<T> set;
    for (double value : values) set.insert(static_cast<T>(value));
    return set;
}

// The controller rows that only bind the framing facts and watch the configuration.
LayerControlRows FactRows(const char* name, ESdtLayer sdt, std::span<const LayerFact> facts) {
    return {.name = name, .sdt = sdt, .observed = kPdhObserved, .facts = facts};
}

}  // namespace

// Position in the states string is the framing number. With "A-U", framing 0 gets the applicable
// flag, framing 1 gets no rule and framing 2 is unapplicable; framings past the end of the string
// get no rule either.
std::vector<SCtrlMemberRule> PdhFramingRules(std::span<const PdhByFraming> table, SCtrlCondition::Flag applicable,
                                             std::uint32_t (*bit)(unsigned)) {
    std::vector<SCtrlMemberRule> rules;
    for (const PdhByFraming& row : table)
        for (unsigned framing = 0; row.states[framing] != '\0'; ++framing) {
            const char letter = row.states[framing];
            if (letter == '-') continue;
            // The caller supplies the applicable flag because injection members are editable while
            // statistics members start as pending. Any letter other than 'A' or '-' means
            // unapplicable.
            rules.push_back({row.member, letter == 'A' ? applicable : SCtrlCondition::Unapplicable, bit(framing)});
        }
    return rules;
}

namespace pdh_detail {

// An owner name that isn't in the table gives 0, which SecondReceiverSupported takes as no
// restriction.
std::uint32_t InstanceOf(DbAppParamBase& parameters) {
    const std::string owner = parameters.GetIdentifier().GetOwnerName();
    for (const ApplicationIdentifierEntry& entry : kApplicationIdentifierTable)
        if (owner == entry.name) return entry.instance;
    return 0;
}

// The restriction applies only if the row asks for it, the instance is non-zero and the test's
// parameters are available; then dual receive mode is required. Every other case counts as
// supported.
bool SecondReceiverSupported(bool rule, std::uint32_t instance, TestCaseHandler* test) {
    if (!rule || instance == 0 || !test || !test->GetTchAppParam()) return true;
    return test->GetTchAppParam()->GetTestMode() == TestModeDualRx;
}

// Writes each mask listed for this framing and tells whether one of them changed; members without
// a row for the framing keep their mask.
bool ApplyMasks(DbObject& record, std::span<const PdhMaskValue> masks, double framing) {
    bool changed = false;
    for (const PdhMaskValue& mask : masks) {
        if (mask.framing != framing) continue;
        auto* member = dynamic_cast<DbData<std::uint8_t>*>(record.FindMember(DbDataIdentifier(mask.member)));
        if (!member) throw ExceptionLogicError(std::string("No mask member ") + mask.member, "PdhControls", __LINE__);
        // Set stands before the || so that it runs for every mask, even after an earlier one has
        // changed.
        changed = member->Set(mask.value).Any() || changed;
    }
    return changed;
}

std::uint8_t FramingOf(const DbObject& configuration) {
    const auto* framing =
        dynamic_cast<const DbData<std::uint8_t>*>(configuration.FindMember(DbDataIdentifier("Framing")));
    if (!framing) throw ExceptionLogicError("A PDH configuration without Framing", "PdhControls", __LINE__);
    return framing->GetValue();
}

}  // namespace pdh_detail

// ---- configuration ----

PdhConfigurationControl::PdhConfigurationControl(const PdhConfigurationRows& rows, const LayerContext& layer,
                                                 DbObject& record)
    : SCtrlAppConfiguration(record, layer.parameters, rows.name), rows_(rows),
      instance_(pdh_detail::InstanceOf(layer.parameters)) {
    // Called for its check alone: a record without a suitable Framing member fails at construction
    // instead of at a later update.
    Framing();
}

DbDataValidList<std::uint8_t>& PdhConfigurationControl::Framing() const {
    auto* framing = dynamic_cast<DbDataValidList<std::uint8_t>*>(object_.FindMember(DbDataIdentifier("Framing")));
    if (!framing) throw ExceptionLogicError("A PDH configuration without Framing", "PdhConfigurationControl", __LINE__);
    return *framing;
}

// The update runs at once because the child's mapping decides which framings are valid. The
// pointer is kept, so the child's parameters must outlive it or be cleared first.
void PdhConfigurationControl::SetChildAppParam(DbAppParamBase* child) {
    child_ = child;
    Update(nullptr, nullptr);
}

// The list is emptied first so that values left by an earlier child don't survive, and refilled
// before the base class's reset runs.
void PdhConfigurationControl::ResetAndUpdate() {
    DbDataValidList<std::uint8_t>& framing = Framing();
    framing.ClearValidValues();
    for (double value : rows_.reset) framing.AddValidValue(static_cast<std::uint8_t>(value));
    SCtrlAppConfiguration::ResetAndUpdate();
}

bool PdhConfigurationControl::IsSupported() {
    return pdh_detail::SecondReceiverSupported(rows_.second_receiver, instance_, test_);
}

bool PdhConfigurationControl::UpdateExtraMemberStates(Subject* subject, Argument* argument) {
    // Without child rules the set is the reset's alone.
    if (rows_.children.empty()) return SCtrlAppConfiguration::UpdateExtraMemberStates(subject, argument);
    // This fallback serves both a missing child and a child whose mapping no rule lists.
    std::span<const double> allowed = rows_.otherwise;
    if (child_) {
        const std::uint8_t mapping = child_->GetMapping();
        for (const PdhChildRule& rule : rows_.children)
            if (std::find(rule.mappings.begin(), rule.mappings.end(), mapping) != rule.mappings.end()) {
                // The first rule that lists the mapping wins, so the order of the rows matters if
                // a mapping appears twice.
                allowed = rule.framings;
                break;
            }
    }
    const DbChangeFlags flags = Framing().SetValidValues(SetOf<std::uint8_t>(allowed));
    // Narrowing the set can move the framing itself, and only then is the record updated; a change
    // to the set alone is still reported by the return value.
    if (flags.IsValueChanged()) object_.Update();
    // The base call comes first so that || can't skip it when the flags are already set.
    return SCtrlAppConfiguration::UpdateExtraMemberStates(subject, argument) || flags.Any();
}

// ---- injection ----

PdhInjectionControl::PdhInjectionControl(const PdhInjectionRows& rows, const LayerContext& layer, DbObject& record)
    : LayerInjectionRules(FactRows(rows.name, ESdtLayerNone, kPdhInjectionFactRows), layer, record), rows_(rows),
      configuration_(layer.records.At(kPdhConfigurationPart)) {
    AddMemberRules(PdhFramingRules(rows.states, SCtrlCondition::ApplicableEditable, &PdhInjectionFraming));
    std::vector<SCtrlMemberRule> continuous;
    // Each listed error type gets its own rule that makes continuous mode unapplicable while that
    // type is selected.
    for (std::uint8_t type : rows.not_continuous)
        continuous.push_back({"AutomatedErrorContinuousModeStatus", SCtrlCondition::Unapplicable, PdhAutomatedType(type)});
    AddMemberRules(continuous);
}

bool PdhInjectionControl::UpdateExtraMemberStates(Subject* subject, Argument* argument) {
    auto& injection = static_cast<DbBaseInjection&>(object_);
    const std::uint8_t framing = pdh_detail::FramingOf(configuration_);
    DbChangeFlags flags;
    // There is no break, so all rows of the framing are applied. A framing without a row leaves
    // the three valid sets as they were.
    for (const PdhFramingTypes& row : rows_.types) {
        if (row.framing != framing) continue;
        flags |= injection.AlarmType().SetValidValues(SetOf<std::uint8_t>(row.alarms));
        flags |= injection.ManualErrorType().SetValidValues(SetOf<std::uint8_t>(row.manual));
        flags |= injection.AutomatedErrorType().SetValidValues(SetOf<std::uint8_t>(row.automated));
    }
    // The ranges come after the valid sets because narrowing a set can change the selected error
    // type. A type without a range keeps the previous limits.
    for (const PdhRateRange& range : rows_.rates) {
        if (range.type != injection.AutomatedErrorType().GetValue()) continue;
        injection.AutomatedErrorRate().SetMinimum(range.minimum);
        injection.AutomatedErrorRate().SetMaximum(range.maximum);
    }
    // A mask the framing changed goes to the module as a type would.
    const bool masks = pdh_detail::ApplyMasks(object_, rows_.masks, framing);
    if (flags.IsValueChanged() || masks) object_.Update();
    // The base runs on every call, whatever changed above, so its own rules are always evaluated.
    return LayerInjectionRules::UpdateExtraMemberStates(subject, argument) || flags.Any() || masks;
}

// ---- statistics ----

PdhStatisticControl::PdhStatisticControl(const PdhStatisticRows& rows, const LayerContext& layer, DbObject& record)
    : LayerStatisticRules(FactRows(rows.name, rows.sdt, kPdhStatisticFactRows), layer, record), rows_(rows),
      configuration_(layer.records.At(kPdhConfigurationPart)), instance_(pdh_detail::InstanceOf(layer.parameters)) {
    AddMemberRules(PdhFramingRules(rows.states, SCtrlCondition::ApplicablePending, &PdhStatisticFraming));
}

bool PdhStatisticControl::IsSupported() {
    return pdh_detail::SecondReceiverSupported(rows_.second_receiver, instance_, test_);
}

// Masks are brought to the current framing before the base works out the member states. Unlike the
// injection, this method doesn't call Update for a changed mask.
bool PdhStatisticControl::UpdateMemberStates(Subject* subject, Argument* argument) {
    pdh_detail::ApplyMasks(object_, rows_.masks, pdh_detail::FramingOf(configuration_));
    return LayerStatisticRules::UpdateMemberStates(subject, argument);
}
