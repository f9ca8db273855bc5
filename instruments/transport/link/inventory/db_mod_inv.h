#pragma once
// The module inventory as a database object: five lists of records. Two
// exist: "ModuleInventoryInternal", replicated with the module, and the
// host's local "ModuleInventory", which also presents the memory and
// transceiver lists as hardware options in its text form.
#include "instruments/transport/database/db_data.h"
#include "instruments/transport/database/db_object.h"
#include "instruments/transport/database/list_container.h"
#include "instruments/transport/link/inventory/inventory_records.h"

class DbModInv : public DbObject {
public:
    using ModuleDescriptions = DbData<ListContainer<ModuleDescriptionContainer>>;
    using SfpDevices = DbData<ListContainer<SfpDeviceContainer>>;
    using SoftwarePackages = DbData<ListContainer<SoftwarePackageContainer>>;
    using Devices = DbData<ListContainer<DeviceContainer>>;

    DbModInv(const DbObjectIdentifier& identifier, bool local);
    ~DbModInv() override = default;

    void SetDefaults() override {}
    DbStream& Serialize(DbStream& stream) override;

    // The members after asking the owner for an update, and without asking.
    ModuleDescriptions& ModuleDescriptionList() { return Refreshed(module_descriptions_); }
    SfpDevices& SfpDeviceList() { return Refreshed(sfp_devices_); }
    SoftwarePackages& SoftwarePackageList() { return Refreshed(software_packages_); }
    SoftwarePackages& BoardRevisionList() { return Refreshed(board_revisions_); }
    Devices& DdrDeviceList() { return Refreshed(ddr_devices_); }
    ModuleDescriptions& GetModuleDescriptionList() { return module_descriptions_; }
    SfpDevices& GetSfpDeviceList() { return sfp_devices_; }
    SoftwarePackages& GetSoftwarePackageList() { return software_packages_; }
    SoftwarePackages& GetBoardRevisionList() { return board_revisions_; }
    Devices& GetDdrDeviceList() { return ddr_devices_; }

    // State, name and list of every member, in declaration order.
    void CopyMembers(const DbModInv& from);
    // Every member read-only (or as given), and the object too.
    void SetAllStates(std::uint32_t state);

private:
    template <class Member>
    Member& Refreshed(Member& member) {
        RequestUpdateFromOwner();
        return member;
    }
    void SerializeHardwareOptions(DbStream& stream) const;

    ModuleDescriptions module_descriptions_;
    SfpDevices sfp_devices_;
    SoftwarePackages software_packages_;
    SoftwarePackages board_revisions_;
    Devices ddr_devices_;
};
