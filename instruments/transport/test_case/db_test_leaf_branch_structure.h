#pragma once
// Number-to-name tables that the test tree's layer nodes fill, and copies
// of them stored under names. Its content stays on this side: the record
// declares no member.
#include <cstdint>
#include <map>
#include <string>

#include "instruments/transport/database/db_object.h"

class DbTestLeafBranchStructure : public DbObject {
public:
    using Map = std::map<std::int32_t, std::string>;

    explicit DbTestLeafBranchStructure(const DbObjectIdentifier& identifier) : DbObject(identifier, false) {}
    void SetDefaults() override {}

    // Adding keeps an entry already there; removing an absent one does nothing.
    void AddFirstMapEntry(std::int32_t number, const std::string& name) { first_.emplace(number, name); }
    void RemoveFirstMapEntry(std::int32_t number) { first_.erase(number); }
    void AddSecondMapEntry(std::int32_t number, const std::string& name) { second_.emplace(number, name); }
    void RemoveSecondMapEntry(std::int32_t number) { second_.erase(number); }
    // Storing keeps a table already stored under the name.
    void StoreFirstMap(const std::string& name) { stored_.emplace(name, first_); }
    void StoreSecondMap(const std::string& name) { stored_.emplace(name, second_); }
    void RemoveStoredMaps(const std::string& name) { stored_.erase(name); }
    // Null for a name never stored.
    const Map* FindStoredMap(const std::string& name) const;

private:
    Map first_;
    Map second_;
    std::map<std::string, Map> stored_;
};
