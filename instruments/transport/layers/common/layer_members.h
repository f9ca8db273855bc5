#pragma once
// The members a description table gives a record: made in table order and
// added to the record's member map, reset by SetDefaults unless a row keeps
// its value, keyed by the row's map, and reached by typed handle.
#include <map>
#include <memory>
#include <span>
#include <vector>

#include "instruments/transport/layers/common/layer_member.h"

class DbDataBase;
class DbObject;

class LayerMembers {
public:
    LayerMembers(std::span<const LayerMember> rows, DbObject& record);
    LayerMembers(const LayerMembers&) = delete;
    LayerMembers& operator=(const LayerMembers&) = delete;
    ~LayerMembers();

    template <class Data>
    Data& Get(LayerHandle<Data> handle) const {
        return static_cast<Data&>(*data_.at(handle.row));
    }
    DbDataBase& At(std::size_t row) const { return *data_.at(row); }
    std::span<const LayerMember> Rows() const { return rows_; }

    // Every row that resets, to its default.
    void Reset();
    // Whether Reset would change nothing: every row that resets holds its
    // default. Plain values are compared, and an alarm or error is asked
    // whether it is as a statistics reset leaves it; any other container or
    // a text row answers false.
    bool AtDefaults() const;
    // The member of `key` in `map`; "Invalid value" (ExceptionInvalidArgumentError) when none.
    template <class Data>
    Data& Keyed(LayerMap map, int key, const char* source) const {
        return static_cast<Data&>(KeyedMember(map, key, source));
    }
    DbDataBase& KeyedMember(LayerMap map, int key, const char* source) const;
    // The same, or null.
    DbDataBase* FindKeyed(LayerMap map, int key) const;
    // The members of one map, by key.
    std::map<int, DbDataBase*> Keyed(LayerMap map) const;

private:
    std::span<const LayerMember> rows_;
    std::vector<std::unique_ptr<DbDataBase>> data_;
};
