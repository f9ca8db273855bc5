/*
 * Turns the rows of a constexpr table into live database members and works on them by row index.
 * The constructor makes one heap member per row and adds it to the record, so rows_[i] always
 * describes data_[i]. Since a row holds its type only as an enum value, WithValueType turns it
 * back into a C++ type for Make, Reset and AtDefault. The keyed lookups scan the same rows by map
 * and key.
 */
#include "instruments/transport/layers/common/layer_members.h"

#include <set>

#include "instruments/transport/database/db_object.h"
#include "instruments/transport/runtime/exceptions.h"

namespace {

// Calls `visit.template operator()<T>()` with the row's value type.
template <class Visit>
decltype(auto) WithValueType(const LayerMember& row, Visit visit) {
    switch (row.type) {
        case LayerType::Bool: return visit.template operator()<bool>();
        case LayerType::U8: return visit.template operator()<std::uint8_t>();
        case LayerType::U16: return visit.template operator()<std::uint16_t>();
        case LayerType::U32: return visit.template operator()<std::uint32_t>();
        case LayerType::U64: return visit.template operator()<std::uint64_t>();
        case LayerType::I32: return visit.template operator()<std::int32_t>();
        case LayerType::Double: return visit.template operator()<double>();
        case LayerType::Event: return visit.template operator()<EventContainer>();
        case LayerType::Alarm: return visit.template operator()<AlarmContainer>();
        case LayerType::Error: return visit.template operator()<ErrorContainer>();
        case LayerType::Text: break;
    }
    // Text is handled after the switch so that every path returns a value.
    return visit.template operator()<StringContainer>();
}

template <class T>
std::unique_ptr<DbDataBase> Make(const LayerMember& row) {
    const DbDataIdentifier name(row.name);
    if constexpr (std::is_same_v<T, StringContainer>) {
        return std::make_unique<DbData<T>>(name, StringContainer(row.text));
    } else if constexpr (std::is_same_v<T, EventContainer>) {
        return std::make_unique<DbData<T>>(name, EventContainer(static_cast<std::uint8_t>(row.initial)));
    } else if constexpr (std::is_base_of_v<DataContainer, T>) {
        return std::make_unique<DbData<T>>(name);
    } else {
        // The table stores numbers as double, so each is cast to the member's type: 3.0 becomes 3
        // for a U8 row. Integers above 2^53 may not be held exactly.
        const T initial = static_cast<T>(row.initial);
        if (row.kind == LayerKind::Range) {
            auto member = std::make_unique<DbDataValidRange<T>>(name, static_cast<T>(row.minimum),
                                                                static_cast<T>(row.maximum));
            // The bounds are already in place from the constructor when the default is set.
            member->Set(initial);
            return member;
        }
        if (row.kind == LayerKind::ValidSet) {
            auto member = std::make_unique<DbDataValidList<T>>(name);
            std::set<T> valid;
            for (double value : row.valid) valid.insert(static_cast<T>(value));
            // The valid values go in before the default, so that the default is set against the
            // finished list.
            member->SetValidValues(valid);
            member->Set(initial);
            return member;
        }
        return std::make_unique<DbData<T>>(name, initial);
    }
}

template <class T>
void Reset(const LayerMember& row, DbDataBase& member) {
    // The cast is unchecked: T must come from the same row that Make used for this member. Range
    // and valid-set members are reached through their DbData<T> base.
    auto& data = static_cast<DbData<T>&>(member);
    if constexpr (std::is_same_v<T, StringContainer>)
        data.DbData<T>::SetValue(StringContainer(row.text));
    else if constexpr (std::is_base_of_v<DataContainer, T>)
        return;
    else
        data.Set(static_cast<T>(row.initial));
}

template <class T>
bool AtDefault(const LayerMember& row, const DbDataBase& member) {
    if constexpr (std::is_same_v<T, AlarmContainer> || std::is_same_v<T, ErrorContainer>)
        return static_cast<const DbData<T>&>(member).GetValue().IsReset();
    else if constexpr (std::is_base_of_v<DataContainer, T>)
        return false;
    else
        return static_cast<const DbData<T>&>(member).GetValue() == static_cast<T>(row.initial);
}

}  // namespace

// The span does not own the table, so the rows must outlive this object.
LayerMembers::LayerMembers(std::span<const LayerMember> rows, DbObject& record) : rows_(rows) {
    data_.reserve(rows.size());
    for (const LayerMember& row : rows_) {
        data_.push_back(WithValueType(row, [&]<class T>() { return Make<T>(row); }));
        record.AddMember(*data_.back());
    }
}

LayerMembers::~LayerMembers() = default;

void LayerMembers::Reset() {
    for (std::size_t row = 0; row < rows_.size(); ++row) {
        if (rows_[row].reset == LayerReset::Kept) continue;
        // The leading :: picks the free function template, as a plain Reset here would name the
        // member function.
        WithValueType(rows_[row], [&]<class T>() { ::Reset<T>(rows_[row], *data_[row]); });
    }
}

bool LayerMembers::AtDefaults() const {
    for (std::size_t row = 0; row < rows_.size(); ++row) {
        if (rows_[row].reset == LayerReset::Kept) continue;
        if (!WithValueType(rows_[row], [&]<class T>() { return AtDefault<T>(rows_[row], *data_[row]); })) return false;
    }
    return true;
}

DbDataBase& LayerMembers::KeyedMember(LayerMap map, int key, const char* source) const {
    if (DbDataBase* member = FindKeyed(map, key)) return *member;
    // The source text comes from the caller, but the line number is that of this throw.
    throw ExceptionInvalidArgumentError("Invalid value", source, __LINE__);
}

DbDataBase* LayerMembers::FindKeyed(LayerMap map, int key) const {
    for (std::size_t row = 0; row < rows_.size(); ++row)
        if (rows_[row].map == map && rows_[row].key == key) return data_[row].get();
    return nullptr;
}

// The pointers stay owned by data_. On a duplicate key emplace keeps the first row, the one
// FindKeyed would return.
std::map<int, DbDataBase*> LayerMembers::Keyed(LayerMap map) const {
    std::map<int, DbDataBase*> keyed;
    for (std::size_t row = 0; row < rows_.size(); ++row)
        if (rows_[row].map == map) keyed.emplace(rows_[row].key, data_[row].get());
    return keyed;
}
