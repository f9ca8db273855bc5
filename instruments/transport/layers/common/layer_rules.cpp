#include "instruments/transport/layers/common/layer_rules.h"

#include <set>
#include <string>

#include "instruments/transport/database/db_data_valid_list.h"
#include "instruments/transport/database/db_object.h"
#include "instruments/transport/framework/exceptions.h"

namespace {

DbDataBase& MemberOf(DbObject& record, const char* name) {
    DbDataBase* member = record.FindMember(DbDataIdentifier(name));
    if (!member) throw ExceptionLogicError(std::string("No member ") + name + " for a controller row", "LayerRules", __LINE__);
    return *member;
}

template <class T>
bool SetValid(DbDataBase& member, std::span<const double> values) {
    auto* list = dynamic_cast<DbDataValidList<T>*>(&member);
    if (!list) return false;
    std::set<T> valid;
    for (double value : values) valid.insert(static_cast<T>(value));
    list->SetValidValues(valid);
    return true;
}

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

}  // namespace

LayerRules::LayerRules(const LayerControlRows& rows, const LayerContext& layer, DbObject& own, Observer& controller)
    : controller_(controller) {
    auto record = [&](std::int8_t part) -> DbObject& { return part == kOwnPart ? own : layer.records.At(part); };
    for (const LayerValidSet& row : rows.valid_sets) valid_sets_.emplace_back(&MemberOf(own, row.member), row.values);
    for (const LayerFact& row : rows.facts) {
        const DbDataBase& member = MemberOf(record(row.part), row.member);
        NumberOf(member);
        facts_.push_back({&member, row.value, row.bit});
    }
    for (std::int8_t part : rows.observed) {
        observed_.push_back(&record(part));
        observed_.back()->Register(&controller_, 0x02);
    }
}

LayerRules::~LayerRules() {
    for (DbObject* record : observed_) record->Unregister(&controller_);
}

void LayerRules::FillValidSets() const {
    for (const auto& [member, values] : valid_sets_)
        if (!SetValid<std::uint8_t>(*member, values) && !SetValid<std::uint32_t>(*member, values))
            throw ExceptionLogicError("A valid set for a member without one", "LayerRules", __LINE__);
}

std::uint32_t LayerRules::Facts() const {
    std::uint32_t facts = 0;
    for (const BoundFact& fact : facts_)
        if (NumberOf(*fact.member) == fact.value) facts |= fact.bit;
    return facts;
}
