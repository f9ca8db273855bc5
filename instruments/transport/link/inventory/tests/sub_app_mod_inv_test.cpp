/*
 * Drives the module inventory sub-application through an InventoryApplication and checks its two
 * DbModInv objects, the internal one and the local one. One test follows them from Start to Stop.
 * The other serves a serialized inventory from a ModulePeer on the link and checks that its values
 * end up in the internal object. ModuleBody builds those bytes with the same class that later
 * reads them, so the test holds no byte layout of its own.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "instruments/transport/database/db_access_lock.h"
#include "instruments/transport/database/db_binary_stream.h"
#include "instruments/transport/link/inventory/processor_mod_inv_resource_manager.h"
#include "instruments/transport/link/inventory/tests/inventory_application.h"
#include "instruments/transport/link/tools/update_arrival.h"

namespace {

using inventory_testing::InventoryApplication;

// The hex escape ends at the M, which is no hex digit; a name beginning with A to F right after
// \xA7 would be swallowed into the escape.
const std::string kInternalKey = "ModInv\xA7ModuleInventoryInternal";

// What the module sends for its inventory: a module description and one
// software package.
std::vector<std::uint8_t> ModuleBody() {
    DbModInv scratch(DbObjectIdentifier("ModInv", "ModuleInventoryInternal"), false);
    scratch.GetModuleDescriptionList().SetValue(ListContainer<ModuleDescriptionContainer>{
        ModuleDescriptionContainer("Carrowen", "1.0", "SN-0001", std::uint32_t{20260101})});
    scratch.GetSoftwarePackageList().SetValue(
        ListContainer<SoftwarePackageContainer>{SoftwarePackageContainer("Dunlark", "1.0")});
    // The buffer is only scratch space: the inventory must fit in 1024 bytes, and the resize below
    // cuts it to what the stream reports as written.
    std::vector<std::uint8_t> buffer(1024);
    DbBinaryStream stream(buffer.data(), static_cast<std::uint32_t>(buffer.size()));
    scratch.Serialize(stream);
    buffer.resize(stream.GetSize());
    return buffer;
}

bool AllReadOnly(const DbModInv& inventory) {
    // all_of is true for an empty list, so the count of 5 in the return is what makes a missing
    // member fail the check.
    const bool members = std::all_of(inventory.GetMembers().begin(), inventory.GetMembers().end(),
                                     [](const DbDataBase* member) { return member->GetState() == ObjectStateReadOnly; });
    return members && inventory.GetState() == ObjectStateReadOnly && inventory.GetMembers().size() == 5;
}

}  // namespace

TEST(SubAppModInv, TheFactoryFindsItAndItsObjectsLiveFromCreateToDestroy) {
    InventoryApplication application;
    // An ASSERT, because each later line dereferences host.
    ASSERT_NE(application.host, nullptr);
    EXPECT_EQ(application.host->GetMainApp(), &application);
    EXPECT_FALSE(application.host->ReserveFunctionality(100, 0)) << "no manager before CreateControllers";
    EXPECT_FALSE(application.host->IsFunctionalityAvailable(100, 0));
    // Has no result to check; it only has to return while there is no manager yet.
    application.host->FreeFunctionality(100, 0);

    application.Start();
    DbModInv* internal = application.host->GetInternalInventory();
    DbModInv* local = application.host->GetInventory();
    ASSERT_TRUE(internal && local);
    EXPECT_EQ(application.manager.Find(DbObjectIdentifier("ModInv", "ModuleInventoryInternal")), internal);
    EXPECT_EQ(application.manager.Find(DbObjectIdentifier("ModInv", "ModuleInventory")), local);
    EXPECT_FALSE(internal->IsLocal());
    EXPECT_TRUE(local->IsLocal());
    // Only the local object is reported; the internal one must not appear in the list.
    EXPECT_EQ(application.host->GetReportObjects(), std::vector<DbObject*>{local});
    EXPECT_TRUE(AllReadOnly(*internal));
    EXPECT_TRUE(AllReadOnly(*local));
    EXPECT_TRUE(application.host->ReserveFunctionality(100, 0)) << "a pattern takes no resource";

    application.Stop();
    // The host outlives Stop, so its getters must answer null here instead of handing out deleted
    // objects.
    EXPECT_EQ(application.host->GetInventory(), nullptr);
    EXPECT_EQ(application.host->GetInternalInventory(), nullptr);
    EXPECT_TRUE(application.host->GetReportObjects().empty()) << "a deleted object is left in the report";
    EXPECT_EQ(application.host->GetResourceManager(), nullptr);
    EXPECT_EQ(application.manager.Find(DbObjectIdentifier("ModInv", "ModuleInventory")), nullptr);
    EXPECT_FALSE(application.host->ReserveFunctionality(100, 0));
}

TEST(SubAppModInv, ActivateOverThePeerAsksTheModuleWhichFillsTheCopy) {
    InventoryApplication application(true);
    ASSERT_EQ(application.link.Peer().IsBound(), true);
    // The body has to be in place before Start, since activation triggers the request that the
    // peer answers with it.
    application.link.Peer().SetBody(kInternalKey, ModuleBody());
    UpdateArrival arrival;
    application.CreateDbObjects();
    // Registered between CreateDbObjects and Start: the object must exist already, and an observer
    // added after Start could miss the arrival.
    application.host->GetInternalInventory()->Register(&arrival, 0xFF);
    application.Start();
    ModulePeer& peer = application.link.Peer();
    ASSERT_TRUE(peer.WaitForMessages(1, 5000));
    const ModulePeer::Message visible = peer.Messages().at(0);
    EXPECT_EQ(visible.operation, ModulePeer::Event);
    EXPECT_EQ(visible.key, kInternalKey);
    EXPECT_EQ(visible.body, std::vector<std::uint8_t>{3});

    ASSERT_TRUE(arrival.Wait()) << "the peer's 200 did not arrive";
    // The key lives to the end of the test and so covers both reads and the Unregister.
    DbAccessKey key(&application.manager);
    DbModInv& internal = *application.host->GetInternalInventory();
    EXPECT_EQ(internal.GetModuleDescriptionList().GetValue().GetList().at(0).Text(ModuleDescriptionFields::Name),
              "Carrowen");
    EXPECT_EQ(internal.GetSoftwarePackageList().GetValue().GetList().at(0).Text(SoftwarePackageFields::Name),
              "Dunlark");
    // arrival is declared after application and is destroyed before it, so it has to leave the
    // observer list while it still exists.
    application.host->GetInternalInventory()->Unregister(&arrival);
}
