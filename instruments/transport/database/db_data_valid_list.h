#pragma once
// Members restricted to a set of valid values that the configuration
// replaces as it changes; the value is kept consistent with the set.
#include <algorithm>
#include <cstdint>
#include <set>

#include "instruments/transport/database/db_data.h"
#include "instruments/transport/database/list_container.h"
#include "instruments/transport/runtime/exceptions.h"

template <class T>
class DbDataValidList : public DbData<T> {
public:
    using ValidSet = std::set<T>;

    explicit DbDataValidList(DbDataIdentifier identifier) : DbData<T>(std::move(identifier)) {}

    // The set first: an invalid value is refused whatever the state.
    void Validate(const T& value) const override {
        if (!valid_.contains(value)) throw ExceptionInvalidArgumentError("Invalid value", "DbDataValidList", 311);
        DbData<T>::Validate(value);
    }
    [[noreturn]] T& GetModifiableValue() override {
        throw ExceptionLogicError("Unexpected call to GetModifiable value", "DbDataValidList", 183);
    }

    DbChangeFlags ClearValidValues() {
        if (valid_.empty()) return {};
        valid_.clear();
        return Changed();
    }
    DbChangeFlags AddValidValue(const T& value) {
        const bool inserted = valid_.insert(value).second;
        return Correct(inserted ? Changed() : 0);
    }
    DbChangeFlags RemoveValidValue(const T& value) {
        const bool removed = valid_.erase(value) != 0;
        return Correct(removed ? Changed() : 0);
    }
    DbChangeFlags SetValidValues(const ValidSet& values) {
        DbChangeFlags flags;
        if (values != valid_) valid_ = values, flags = Changed();
        return Correct(flags);
    }
    // SetValidValues for a table that never changes (a constant of static
    // storage): the table taken last, with the set unchanged since, is not
    // compared again.
    DbChangeFlags SetConstantValidValues(const ValidSet& table) {
        if (&table == table_ && changes_ == table_changes_) return Correct({});
        const DbChangeFlags flags = SetValidValues(table);
        table_ = &table;
        table_changes_ = changes_;
        return flags;
    }
    const ValidSet& GetValidValues() const { return valid_; }

private:
    DbChangeFlags Changed() {
        ++changes_;
        return DbChangeFlags::PROPERTY_CHANGED;
    }
    // A value outside a non-empty set becomes its smallest value.
    DbChangeFlags Correct(DbChangeFlags flags) {
        if (!valid_.empty() && !valid_.contains(this->GetValue())) flags |= this->Set(*valid_.begin());
        return flags;
    }

    ValidSet valid_;
    // How often the set changed, and the table it was last set from then.
    std::uint64_t changes_ = 0;
    const ValidSet* table_ = nullptr;
    std::uint64_t table_changes_ = 0;
};

template <class T>
class DbDataListValidList : public DbData<ListContainer<T>> {
public:
    using ListValue = ListContainer<T>;
    using ValidSet = std::set<T>;

    explicit DbDataListValidList(DbDataIdentifier identifier) : DbData<ListValue>(std::move(identifier)) {}

    // An empty list, or one with at least one valid element, passes.
    void Validate(const ListValue& list) const override {
        const auto& elements = list.GetList();
        if (!elements.empty() && std::none_of(elements.begin(), elements.end(), [&](const T& e) { return valid_.contains(e); }))
            throw ExceptionInvalidArgumentError("Invalid value list", "DbDataListValidList", 369);
        DbData<ListValue>::Validate(list);
    }
    void ValidateElement(const T& value) const {
        if (!valid_.contains(value)) throw ExceptionInvalidArgumentError("Invalid value", "DbDataListValidList", 352);
        DbData<ListValue>::Validate(this->GetValue());
    }
    [[noreturn]] ListValue& GetModifiableValue() override {
        throw ExceptionLogicError("Unexpected call to GetModifiable value", "DbDataListValidList", 203);
    }

    DbChangeFlags ClearValue() {
        if (List().empty()) return {};
        List().clear();
        return DbChangeFlags::VALUE_CHANGED;
    }
    DbChangeFlags ClearValidValues() {
        if (valid_.empty()) return {};
        valid_.clear();
        return DbChangeFlags::PROPERTY_CHANGED;
    }
    // Makes the list hold value alone, unless it holds value already.
    DbChangeFlags AddElement(const T& value) {
        if (Holds(value)) return {};
        List().assign(1, value);
        return DbChangeFlags::VALUE_CHANGED;
    }
    // Appends a valid value the list does not hold yet.
    DbChangeFlags AddValidElement(const T& value) {
        if (!valid_.contains(value) || Holds(value)) return {};
        List().push_back(value);
        return DbChangeFlags::VALUE_CHANGED;
    }
    // Replaces the set, then drops every element outside it (all of them
    // when the set is empty).
    DbChangeFlags SetValidValues(const ValidSet& values) {
        DbChangeFlags flags;
        if (values != valid_) valid_ = values, flags = DbChangeFlags::PROPERTY_CHANGED;
        const auto removed = std::erase_if(List(), [&](const T& e) { return !valid_.contains(e); });
        if (removed != 0) flags |= DbChangeFlags::VALUE_CHANGED;
        return flags;
    }
    const ValidSet& GetValidValues() const { return valid_; }

private:
    typename ListValue::List& List() { return this->Value().GetList(); }
    bool Holds(const T& value) const {
        const auto& elements = this->GetValue().GetList();
        return std::find(elements.begin(), elements.end(), value) != elements.end();
    }

    ValidSet valid_;
};
