/*
 * Binds a controller's rows to live database members and applies them at reset and evaluation. The
 * constructor turns member names into pointers, while rows keyed on the parent stay unbound until
 * SetParent. On a reset the controller templates call FillValidSets before the base's own reset,
 * then ApplyValues and ApplyBounds; Facts adds the bits that select member rules. Raw pointers to
 * members are kept, so the records must outlive this object.
 */
#include "instruments/transport/layers/common/layer_rules.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <string>

#include "instruments/transport/database/db_data_valid_list.h"
#include "instruments/transport/database/db_data_valid_range.h"
#include "instruments/transport/database/db_object.h"
#include "instruments/transport/database/db_app_param_base.h"
#include "instruments/transport/runtime/exceptions.h"
#include "instruments/transport/runtime/trace.h"
#include "instruments/transport/test_case/handler/db_tch_app_param.h"
#include "instruments/transport/test_case/handler/test_case_handler.h"

namespace {

DbDataBase& MemberOf(DbObject& record, const char* name) {
    DbDataBase* member = record.FindMember(DbDataIdentifier(name));
    if (!member) throw ExceptionLogicError(std::string("No member ") + name + " for a controller row", "LayerRules", __LINE__);
    return *member;
}

// The return value says whether the member is a list of T, so the caller can try the next type;
// `changed` is set on a match alone.
template <class T>
bool SetValid(DbDataBase& member, std::span<const double> values, bool& changed) {
    auto* list = dynamic_cast<DbDataValidList<T>*>(&member);
    if (!list) return false;
    // A reset fills every set again, mostly with the one it holds: that set
    // is kept rather than built anew, and only the value is checked against
    // it. Rising values, as many as the set holds and each in it, are the set.
    const std::set<T>& held = list->GetValidValues();
    // Compared after the cast, so 1.2 and 1.7 count as equal for an integer T. Without this test,
    // values 1, 2, 2 would pass for a held set {1, 2, 3}: same size and each one in it.
    const auto not_rising = [](double a, double b) { return static_cast<T>(a) >= static_cast<T>(b); };
    if (values.size() == held.size() && std::adjacent_find(values.begin(), values.end(), not_rising) == values.end() &&
        std::all_of(values.begin(), values.end(), [&](double value) { return held.contains(static_cast<T>(value)); })) {
        changed = list->SetValidValues(held).Any();
        return true;
    }
    std::set<T> valid;
    for (double value : values) valid.insert(static_cast<T>(value));
    changed = list->SetValidValues(valid).Any();
    return true;
}

// `value` is written on a type match alone, which lets NumberOf try several types on one variable.
template <class T>
bool ReadAs(const DbDataBase& member, double& value) {
    const auto* data = dynamic_cast<const DbData<T>*>(&member);
    if (data) value = static_cast<double>(data->GetValue());
    return data != nullptr;
}

// A bool, byte or 32-bit member's value.
double NumberOf(const DbDataBase& member) {
    double value = 0;
    if (ReadAs<bool>(member, value) || ReadAs<std::uint8_t>(member, value) || ReadAs<std::uint32_t>(member, value))
        return value;
    throw ExceptionLogicError("A fact of a member without a number", "LayerRules", __LINE__);
}

template <class T>
bool SetAs(DbDataBase& member, double value) {
    auto* data = dynamic_cast<DbData<T>*>(&member);
    if (data) data->Set(static_cast<T>(value));
    return data != nullptr;
}

// The first matching type takes the value and ends the chain. A double member is accepted here but
// not by NumberOf, so it can be a target but not a key or a fact.
void SetNumber(DbDataBase& member, double value) {
    if (!SetAs<bool>(member, value) && !SetAs<std::uint8_t>(member, value) && !SetAs<std::uint32_t>(member, value) &&
        !SetAs<double>(member, value))
        throw ExceptionLogicError("A value row for a member without a number", "LayerRules", __LINE__);
}

DbDataValidRange<double>& RangeOf(DbDataBase& member) {
    auto* range = dynamic_cast<DbDataValidRange<double>*>(&member);
    if (!range) throw ExceptionLogicError("A bound for a member without a range", "LayerRules", __LINE__);
    return *range;
}

// The maximum moved to `maximum`; true when it changed.
bool Cap(DbDataBase& member, double maximum) {
    return RangeOf(member).SetMaximum(maximum).Any();
}

// Values of ETestMode.
constexpr unsigned char kDualReceive = 2;

}  // namespace

// Bound entries point into the arrays behind the row spans, which the copy in rows_ does not
// duplicate, so those arrays must outlive the controller.
LayerRules::LayerRules(const LayerControlRows& rows, const LayerContext& layer, DbObject& own, Observer& controller)
    : rows_(rows), controller_(controller), parameters_(layer.parameters), own_(own),
      second_(layer.second_receiver != 0), first_timeslot_(own.GetIdentifier().GetAttribute("timeslot") == "1") {
    // At(part) takes instance 0, so a family part resolves to its first record. An observed row
    // must not name kParentPart: -3 would become a huge index and At would throw.
    auto record = [&](std::int8_t part) -> DbObject& {
        return part == kOwnPart ? own : part == kParametersPart ? layer.parameters : layer.records.At(part);
    };
    // A key in the parent's placement is bound when a parent is given.
    auto key = [&](std::int8_t part, const char* name) -> const DbDataBase* {
        if (part == kParentPart) return nullptr;
        const DbDataBase& member = MemberOf(record(part), name);
        // Called for its exception: a key that is no bool, byte or 32-bit number fails here and
        // not at the first evaluation.
        NumberOf(member);
        return &member;
    };
    for (const LayerValidSet& row : rows.valid_sets) valid_sets_.emplace_back(&MemberOf(own, row.member), row.values);
    for (const LayerValueRow& row : rows.values) {
        values_.push_back({&MemberOf(own, row.target), key(row.part, row.key), &row});
        // Also called for its exception, so a Maximum row on a member without a double range fails
        // at construction.
        if (row.kind == LayerValueKind::Maximum) RangeOf(*values_.back().target);
    }
    for (const LayerRateCap& row : rows.caps) caps_.push_back({&RangeOf(MemberOf(own, row.member)), row.rule});
    for (const LayerFact& row : rows.facts)
        facts_.push_back({key(row.part, row.member), row.value, row.bit, row.part == kParentPart ? &row : nullptr});
    // Watching starts last: if a row above throws, the destructor will not run, and no
    // registration of the controller is left behind.
    for (std::int8_t part : rows.observed) {
        observed_.push_back(&record(part));
        observed_.back()->Register(&controller_, 0x02);
    }
}

LayerRules::~LayerRules() {
    SetParent(nullptr);
    for (DbObject* record : observed_) record->Unregister(&controller_);
}

// The old parent must still exist at this call, because the controller is unregistered from it
// first. Before a parent is deleted, pass null or another one.
void LayerRules::SetParent(DbAppParamBase* parent) {
    if (parent_) parent_->Unregister(&controller_);
    parent_ = parent;
    if (parent_) parent_->Register(&controller_, 0x02);
    const auto bind = [&](const char* name) -> const DbDataBase* {
        if (!parent_) return nullptr;
        const DbDataBase& member = MemberOf(*parent_, name);
        NumberOf(member);
        return &member;
    };
    // Rebinding also covers a null parent: the pointers become null, so none into the old parent's
    // members remains.
    for (BoundFact& fact : facts_)
        if (fact.parent_row) fact.member = bind(fact.parent_row->member);
    for (BoundValue& value : values_)
        if (value.row->part == kParentPart) value.key = bind(value.row->key);
}

namespace {

// True when the set, or the value it corrected, moved.
bool FillValidSet(DbDataBase& member, std::span<const double> values) {
    bool changed = false;
    if (!SetValid<std::uint8_t>(member, values, changed) && !SetValid<std::uint32_t>(member, values, changed))
        throw ExceptionLogicError("A valid set for a member without one", "LayerRules", __LINE__);
    return changed;
}

}  // namespace

// The first case equal to the key wins. Exact comparison holds because bools, bytes and 32-bit
// integers fit a double without rounding. A case that `leaves` returns null at once and does not
// fall through to `otherwise`.
const LayerValueCase* LayerRules::BoundValue::Case() const {
    if (!key) return nullptr;
    const double value = NumberOf(*key);
    for (const LayerValueCase& each : row->cases)
        if (each.key == value) return each.leaves ? nullptr : &each;
    return row->otherwise;
}

// The fill stands before `|| changed` so that it runs for each matching row; the other way round,
// the first change would skip the later fills.
bool LayerRules::ApplyEvaluatedSets() const {
    bool changed = false;
    for (const BoundValue& value : values_)
        if (value.row->kind == LayerValueKind::Evaluated)
            if (const LayerValueCase* found = value.Case()) changed = FillValidSet(*value.target, found->set) || changed;
    return changed;
}

// The fixed sets go first, so a value row on the same member has the last word.
void LayerRules::FillValidSets() const {
    for (const auto& [member, values] : valid_sets_) FillValidSet(*member, values);
    for (const BoundValue& value : values_)
        if (value.row->kind == LayerValueKind::ValidSet)
            if (const LayerValueCase* found = value.Case()) FillValidSet(*value.target, found->set);
}

// Keys are read row by row, so a row whose key is an earlier row's target sees the value just set.
void LayerRules::ApplyValues() const {
    for (const BoundValue& value : values_)
        if (value.row->kind == LayerValueKind::Value)
            if (const LayerValueCase* found = value.Case()) SetNumber(*value.target, found->value);
}

bool LayerRules::ApplyBounds() {
    bool moved = false;
    for (const BoundValue& value : values_)
        if (value.row->kind == LayerValueKind::Maximum)
            if (const LayerValueCase* found = value.Case()) moved |= Cap(*value.target, found->value);
    // Caps follow the value rows, so a cap's maximum replaces one a row gave the same member. `|=`
    // does not short-circuit, so a move already seen skips nothing.
    for (BoundCap& cap : caps_) {
        const std::optional<double> maximum = cap.rule(parameters_, own_);
        if (!maximum || std::isnan(*maximum)) {
            if (!cap.traced)
                TraceWarning("%s: no frame size for the cap of %s; its maximum stays", rows_.name,
                             cap.member->GetIdentifier().GetName().c_str());
            // The flag limits the warning to one per spell without a frame size: unknown, unknown,
            // known, unknown traces twice, because a usable maximum clears it.
            cap.traced = true;
            continue;
        }
        cap.traced = false;
        moved |= Cap(*cap.member, *maximum);
    }
    return moved;
}

// The mode matters just for rows that set second_receiver on a second receiver's controller;
// without a test or its parameters the record counts as supported.
bool LayerRules::Supported(TestCaseHandler* test) const {
    if (!rows_.second_receiver || !second_ || !test || !test->GetTchAppParam()) return true;
    return test->GetTchAppParam()->GetTestMode() == kDualReceive;
}

std::uint32_t LayerRules::Facts() const {
    // A timeslot other than "1" takes the other_timeslot bits. With other_timeslot 0x2 and one
    // matching fact of bit 0x8, timeslot 3 yields 0xA.
    std::uint32_t facts = first_timeslot_ ? rows_.first_timeslot : rows_.other_timeslot;
    // A parent fact has a null member while no parent is set, and so adds no bit.
    for (const BoundFact& fact : facts_)
        if (fact.member && NumberOf(*fact.member) == fact.value) facts |= fact.bit;
    return facts;
}
