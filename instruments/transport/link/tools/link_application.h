/*
 * Puts together an application that holds one sub-application, the module inventory, and prints
 * the lists that inventory collects. The application hands its own factory and power client to the
 * base class, and the factory creates the inventory under the identifier by which the accessors
 * later find it. Callers construct it on a database manager and a connection, build the
 * sub-applications, and only then ask for an inventory. The printing helpers read the lists while
 * holding a database access key.
 */
#pragma once
// The module's application with its inventory sub-application alone, as
// quor-module runs it over either transport, and the inventory's lists as
// it prints them.
#include <cstdio>

#include "instruments/transport/database/db_access_lock.h"
#include "instruments/transport/database/db_manager.h"
#include "instruments/transport/application/apf_application.h"
#include "instruments/transport/application/apf_sub_app_factory.h"
#include "instruments/transport/runtime/velm_wrapper_stub.h"
#include "instruments/transport/link/inventory/db_mod_inv.h"
#include "instruments/transport/link/inventory/sub_app_mod_inv_host_for_zq90.h"
#include "instruments/transport/link/qo_pirrow_connection.h"

namespace module_tool {

class InventoryFactory : public ApfSubAppFactory {
public:
    using ApfSubAppFactory::ApfSubAppFactory;
    // The identifier must stay equal to the one LinkApplication::Inventory looks up, since the
    // lookup's result is used without a test.
    void CreateSubApplications() override { Add(new SubAppModInvHostForZq90(ApfIdentifier("ModInv", 0))); }
};

// The module's application with its inventory sub-application alone; the
// link has no module location, so power goes to the do-nothing client.
class LinkApplication : public ApfApplication {
public:
    // The base keeps the addresses of two members, power_ and factory_, so the object has to stay
    // where it was constructed. The manager and the connection belong to the caller and must
    // outlive it.
    LinkApplication(DbManager& manager, QoPirrowConnection& connection) {
        SetDbManager(&manager);
        SetConnection(&connection);
        SetVelmWrapper(&power_);
        sub_app_factory_ = &factory_;
    }
    // Detaches the manager while factory_ and power_ still exist; they are destroyed after this
    // body, and the base after them.
    ~LinkApplication() override { SetDbManager(nullptr); }
    // Usable only after the factory has created the sub-application, so callers run
    // BuildSubApplications first.
    SubAppModInvHost& Inventory() const {
        return *static_cast<SubAppModInvHost*>(factory_.Find(ApfIdentifier("ModInv", 0)));
    }
    DbModInv& InternalInventory() const { return *Inventory().GetInternalInventory(); }

private:
    VelmWrapperStub power_;
    InventoryFactory factory_{this, nullptr};
};

// Record numbers its fields in one sequence, texts first. With kTexts 2 and kFields 5 it prints
// Text(0) and Text(1) in quotes, then Number(2), Number(3) and Number(4); Number takes the overall
// index, not one restarted at 0.
template <class Record>
inline void PrintList(const char* name, const ListContainer<Record>& list) {
    for (const Record& record : list.GetList()) {
        std::printf("  %s:", name);
        for (std::size_t field = 0; field < Record::kTexts; ++field) std::printf(" \"%s\"", record.Text(field).c_str());
        for (std::size_t field = Record::kTexts; field < Record::kFields; ++field)
            std::printf(" %u", record.Number(field));
        std::printf("\n");
    }
}

inline void PrintInventory(DbManager& manager, DbModInv& inventory) {
    // Lives until the function returns, so all five lists are read under the same key.
    DbAccessKey key(&manager);
    PrintList("ModuleDescription", inventory.GetModuleDescriptionList().GetValue());
    PrintList("SoftwarePackage", inventory.GetSoftwarePackageList().GetValue());
    PrintList("BoardRevision", inventory.GetBoardRevisionList().GetValue());
    PrintList("SfpDevice", inventory.GetSfpDeviceList().GetValue());
    PrintList("DdrDevice", inventory.GetDdrDeviceList().GetValue());
}

}  // namespace module_tool
