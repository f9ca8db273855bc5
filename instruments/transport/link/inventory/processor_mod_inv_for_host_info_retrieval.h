#pragma once
// What only the host knows of the module's inventory: the instrument
// server's version, the module's short name and identity as the platform
// transport reads them, its boards with their revisions and its memory
// extension boards. Read once at construction; from then on every update
// of "ModuleInventoryInternal" is turned into the host's "ModuleInventory".
//
// Without the platform transport (IP or demo operation) fixed entries
// stand in for what the transport would read.
#include <string>
#include <vector>

#include "instruments/transport/database/db_owner.h"
#include "instruments/transport/application/apf_processor.h"
#include "instruments/transport/runtime/subject.h"
#include "instruments/transport/link/inventory/inventory_records.h"

class DbModInv;
class SubAppModInvHost;

class ProcessorModInvForHostInfoRetrieval : public ApfProcessor, public Subject, public DbOwner {
public:
    static constexpr const char* kNoVersion = "Available only on wrenfold";
    static constexpr const char* kOnlyOnBus = "Available only through QUOR bus";

    ProcessorModInvForHostInfoRetrieval(SubAppModInvHost* subApplication, DbModInv* internalInventory,
                                        DbModInv* inventory);
    ~ProcessorModInvForHostInfoRetrieval() override;

    // The module sent its inventory: the host's is rebuilt and sent.
    void Update(Subject* subject, Argument* argument) override;

    const std::string& GetModuleShortName() const { return short_name_; }

private:
    void ReadInstrumentVersion();
    // Through the platform transport at the connection's location.
    void ReadModuleIdentification(const std::uint8_t (&location)[4], int& further, int& first);
    void ReadBoards(const std::uint8_t (&location)[4], int further, int first);
    bool ReadBoard(const std::uint8_t (&location)[4], unsigned long device, std::uint8_t page);
    void UseFixedEntries();

    DbModInv* internal_;
    DbModInv* inventory_;
    SubAppModInvHost* sub_application_;
    SoftwarePackageContainer instrument_;
    ModuleDescriptionContainer host_description_;
    std::vector<SoftwarePackageContainer> boards_;
    std::vector<DeviceContainer> memory_;
    std::string short_name_ = "Unknown";
};
