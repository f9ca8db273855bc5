#pragma once
// The test applications of the mounted test with their parent and coupling
// relations, and the test tree's current operation (Mount). This side owns
// it: every update goes to the module.
#include <cstdint>

#include "instruments/transport/database/db_data.h"
#include "instruments/transport/database/db_object.h"
#include "instruments/transport/database/db_test_structure_container.h"

// The test tree's operations, as it writes them into Mount.
enum : std::uint8_t {
    TestMountMounted = 0,
    TestMountCleared = 1,
    TestMountConfiguring = 2,
    TestMountRestoring = 3,
    TestMountSaving = 4,
    TestMountReporting = 5,
    TestMountOperationEnded = 6,
};

class DbTestStructure : public DbObject {
public:
    explicit DbTestStructure(const DbObjectIdentifier& identifier);
    // Mount back to 1; the structure stays.
    void SetDefaults() override;

    DbTestStructureContainer& GetTestStructureValue() { return test_structure_.GetModifiableValue(); }
    // Stores unchecked, then sends when automatic.
    void SetMount(unsigned char mount);
    unsigned char GetMount();

private:
    DbData<DbTestStructureContainer> test_structure_{DbDataIdentifier("TestStructure")};
    DbData<unsigned char> mount_{DbDataIdentifier("Mount"), TestMountCleared};
};
