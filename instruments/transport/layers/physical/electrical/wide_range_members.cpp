/*
 * Builds one ranged 64-bit member per table row and adds it to the record. Row and member share an
 * index, which the resets and the lookup by name rely on.
 */
#include "instruments/transport/layers/physical/electrical/wide_range_members.h"

#include <string>

#include "instruments/transport/database/db_object.h"
#include "instruments/transport/runtime/exceptions.h"

// Only a view of the rows is kept, so the table must outlive this object.
WideRangeMembers::WideRangeMembers(std::span<const WideRange> rows, DbObject& record) : rows_(rows) {
    for (const WideRange& row : rows_) {
        if (row.is_signed)
            data_.push_back(std::make_unique<DbDataValidRange<std::int64_t>>(DbDataIdentifier(row.name), row.minimum,
                                                                             row.maximum));
        else
            data_.push_back(std::make_unique<DbDataValidRange<std::uint64_t>>(
                DbDataIdentifier(row.name), static_cast<std::uint64_t>(row.minimum),
                static_cast<std::uint64_t>(row.maximum)));
        // The record is given the member itself, whose address stays fixed when data_ grows
        // because each is allocated separately.
        record.AddMember(*data_.back());
    }
}

WideRangeMembers::~WideRangeMembers() = default;

void WideRangeMembers::Assign(std::size_t row, std::int64_t value) {
    // The cast must follow the same flag that chose the type in the constructor.
    if (rows_[row].is_signed) static_cast<DbData<std::int64_t>&>(*data_[row]).Set(value);
    else static_cast<DbData<std::uint64_t>&>(*data_[row]).Set(static_cast<std::uint64_t>(value));
}

void WideRangeMembers::Reset() {
    for (std::size_t row = 0; row < rows_.size(); ++row) Assign(row, rows_[row].initial);
}

void WideRangeMembers::ResetToAbsent() {
    for (std::size_t row = 0; row < rows_.size(); ++row)
        if (!rows_[row].kept_when_absent) Assign(row, 0);
}

DbDataBase& WideRangeMembers::Member(std::string_view name) const {
    for (std::size_t row = 0; row < rows_.size(); ++row)
        if (name == rows_[row].name) return *data_[row];
    throw ExceptionLogicError("No wide member " + std::string(name), "WideRangeMembers", __LINE__);
}

std::int64_t WideRangeMembers::Value(std::string_view name) const {
    const DbDataBase& member = Member(name);
    // A failed cast means the member is unsigned; its row's maximum is an std::int64_t, so values
    // in range convert unchanged.
    if (const auto* wide = dynamic_cast<const DbData<std::int64_t>*>(&member)) return wide->GetValue();
    return static_cast<std::int64_t>(static_cast<const DbData<std::uint64_t>&>(member).GetValue());
}
