/*
 * Keeps the tree's operation beside the structure container; SetMount takes any byte, named or
 * not.
 */
#include "instruments/transport/test_case/db_test_structure.h"

#include "instruments/transport/database/db_member_access.h"

DbTestStructure::DbTestStructure(const DbObjectIdentifier& identifier) : DbObject(identifier, false) {
    AddMember(test_structure_);
    AddMember(mount_);
}

// Not 0: that value means a mounted test.
void DbTestStructure::SetDefaults() { mount_.Set(TestMountCleared); }

void DbTestStructure::SetMount(unsigned char mount) {
    mount_.Set(mount);
    AutoUpdate();
}

unsigned char DbTestStructure::GetMount() { return ReadMember(*this, mount_); }
