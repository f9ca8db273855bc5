#pragma once
// 64-bit members kept in a range, given as a table with exact bounds (the
// kit's rows carry their numbers as doubles, which cannot hold every
// 64-bit bound): unsigned or signed, 0 when made, the row's default after
// a reset, and 0 again after a reset to absent unless the row keeps its
// value there.
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "instruments/transport/database/db_data_valid_range.h"

class DbObject;

struct WideRange {
    const char* name;
    bool is_signed;
    std::int64_t minimum;
    std::int64_t maximum;
    std::int64_t initial;
    // Left alone by a reset to absent.
    bool kept_when_absent = false;
};
inline constexpr std::int64_t kWideMaximum = INT64_MAX;

class WideRangeMembers {
public:
    WideRangeMembers(std::span<const WideRange> rows, DbObject& record);
    WideRangeMembers(const WideRangeMembers&) = delete;
    WideRangeMembers& operator=(const WideRangeMembers&) = delete;
    ~WideRangeMembers();

    void Reset();
    void ResetToAbsent();
    // The member of that name read as a signed number; ExceptionLogicError for none.
    std::int64_t Value(std::string_view name) const;
    DbDataBase& Member(std::string_view name) const;

private:
    void Assign(std::size_t row, std::int64_t value);

    std::span<const WideRange> rows_;
    std::vector<std::unique_ptr<DbDataBase>> data_;
};
