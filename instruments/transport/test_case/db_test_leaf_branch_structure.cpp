/*
 * Finds a stored number-to-name table by name, returning a pointer into the store.
 */
#include "instruments/transport/test_case/db_test_leaf_branch_structure.h"

const DbTestLeafBranchStructure::Map* DbTestLeafBranchStructure::FindStoredMap(const std::string& name) const {
    const auto found = stored_.find(name);
    return found == stored_.end() ? nullptr : &found->second;
}
