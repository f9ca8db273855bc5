// The host's part of the module inventory: read once through the platform
// transport (or fixed without it), and merged into "ModuleInventory" at
// each update of the module's own inventory.
#include <gtest/gtest.h>

#include "hardware_access/model/tests/stand_in_loader.h"
#include "instruments/transport/framework/hal_man_info_fields.h"
#include "instruments/transport/link/firmware/tests/board_eeprom.h"
#include "instruments/transport/link/inventory/processor_mod_inv_for_host_info_retrieval.h"
#include "instruments/transport/link/inventory/tests/inventory_application.h"
#include "instruments/transport/link/qo_pirrow_connection.h"
#include "instruments/transport/link/tests/dorvik_fixture.h"
#include "platform/com/ccombstr.h"
#include "platform/win/debug_output.h"

namespace {

using inventory_testing::InventoryApplication;
using Board = SoftwarePackageContainer;

constexpr ULONG kInventoryModule = stand_in::Addr(0, 0, 1, 0);

// The module's own inventory: one description, one package, one transceiver.
void FillInternal(DbModInv& internal) {
    internal.GetModuleDescriptionList().SetValue(ListContainer<ModuleDescriptionContainer>{
        ModuleDescriptionContainer("M", "9", "SN-9", std::uint32_t{20260101})});
    internal.GetSoftwarePackageList().SetValue(ListContainer<SoftwarePackageContainer>{Board("Code", "2.0")});
    SfpDeviceContainer sfp;
    sfp.SetText(SfpDeviceFields::Vendor, "V");
    internal.GetSfpDeviceList().SetValue(ListContainer<SfpDeviceContainer>{sfp});
}

template <class Member>
auto ListOf(Member& member) {
    return member.GetValue().GetList();
}

class HostInfoApplication : public InventoryApplication {
public:
    explicit HostInfoApplication(bool platform) {
        connection.SetTransport(platform ? QoConnection::kPlatformTransport : QoConnection::kUdpTransport,
                                "127.0.0.1");
        connection.SetLocation(0, 0, 1, 0);
        SetConnection(&connection);
    }
    ~HostInfoApplication() override {
        Stop();
        SetConnection(nullptr);
    }
    // The module sent its inventory.
    DbModInv& Rebuild() {
        FillInternal(*host->GetInternalInventory());
        host->GetHostInfoProcessor()->Update(nullptr, nullptr);
        return *host->GetInventory();
    }
    QoPirrowConnection connection;
};

}  // namespace

TEST(HostInfo, WithoutThePlatformTransportFixedEntriesStandIn) {
    quor::win::clear_trace();
    HostInfoApplication application(false);
    application.Start();
    EXPECT_TRUE(quor::win::wait_for_trace("ProcessorModInvForHostInfoRetrieval: Could not find instrument version.", 1000));
    application.Rebuild();
    DbModInv& inventory = application.Rebuild();
    const auto descriptions = ListOf(inventory.GetModuleDescriptionList());
    ASSERT_EQ(descriptions.size(), 1u);
    EXPECT_EQ(descriptions[0], ModuleDescriptionContainer("Unknown", "Available only through QUOR bus",
                                                          "Available only through QUOR bus", std::uint32_t{20260101}));
    EXPECT_EQ(ListOf(inventory.GetSoftwarePackageList()),
              (std::vector<Board>{Board("Code", "2.0"), Board("Instrument", "Available only on wrenfold")}))
        << "the instrument comes once, whatever the number of rebuilds";
    EXPECT_EQ(ListOf(inventory.GetBoardRevisionList()),
              (std::vector<Board>{Board("Carrowen", "1.0"), Board("Dunlark", "1.0"), Board("Fenmarl", "1.0")}));
    EXPECT_EQ(ListOf(inventory.GetDdrDeviceList()),
              (std::vector<DeviceContainer>{DeviceContainer("Unknown", "GWDDR2DALB01", "", "1"),
                                            DeviceContainer("Unknown", "GWDDR2KOLM01", "", "1")}));
    EXPECT_EQ(ListOf(inventory.GetSfpDeviceList()).at(0).Text(SfpDeviceFields::Vendor), "V");
}

class HostInfoOverTheBus : public dorvik_testing::StandInTest {};

TEST_F(HostInfoOverTheBus, TheModuleItsBoardsAndItsMemoryAreReadThroughTheTransport) {
    LoadChassis("<entry address=\"0.0.1.15\" id=\"0x4000\" version=\"1\" serial=\"U\"/>"
                "<entry address=\"0.0.1.0\" id=\"0x2101\" version=\"3\" serial=\"TRS-0001\">"
                "<host-interface config=\"0=1 1=2\"/></entry>");
    const auto set = [&](ULONG device, BYTE page, const std::string& hex) {
        ASSERT_EQ(simulation->SetRecord(kInventoryModule, device, page, CComBSTR(hex.c_str())), S_OK);
    };
    set(0, 0, firmware_testing::BoardEeprom(0, 0, 0, {}, 81));
    set(1, 0, firmware_testing::BoardEeprom(1, 1, 2));
    set(1, 1, firmware_testing::BoardEeprom(2, 3, 4, [](HalManInfo& info) {
        const std::uint8_t yes = 1, dalb = 5, kolm = 6;
        info.WriteField(ManInfoField::DalbDdrAvailable(), &yes);
        info.WriteField(ManInfoField::DalbDdrRevision(), &dalb);
        info.WriteField(ManInfoField::KolmDdrAvailable(), &yes);
        info.WriteField(ManInfoField::KolmDdrRevision(), &kolm);
        const BYTE serial[15] = {'D', 'D', 'R', '-', '7'};
        info.WriteField(ManInfoField::KolmDdrSerialNumber(), DDRSnType(serial));
    }));
    set(1, 2, firmware_testing::BoardEeprom(3, 1, 0));
    set(0, 1, firmware_testing::BoardEeprom(9, 1, 0));
    set(0, 2, firmware_testing::BoardEeprom(3, 1, 0));  // beyond the configuration bytes
    simulation->ClearLog();
    HostInfoApplication application(true);
    application.Start();
    std::vector<std::string> records;
    for (const std::string& line : Dorvik::simulation_log(simulation))
        if (line.starts_with("ReadRecord")) records.push_back(line);
    EXPECT_EQ(records, (std::vector<std::string>{"ReadRecord 0.0.1.0 0 0", "ReadRecord 0.0.1.0 1 0",
                                                 "ReadRecord 0.0.1.0 1 1", "ReadRecord 0.0.1.0 1 2",
                                                 "ReadRecord 0.0.1.0 0 1"}));
    DbModInv& inventory = application.Rebuild();
    EXPECT_EQ(ListOf(inventory.GetModuleDescriptionList()).at(0),
              ModuleDescriptionContainer("VKT-81", "3", "TRS-0001", std::uint32_t{20260101}));
    EXPECT_EQ(ListOf(inventory.GetBoardRevisionList()),
              (std::vector<Board>{Board("Carrowen", "1.2"), Board("Dunlark", "3.4"), Board("Fenmarl", "1.0"),
                                  Board("Unknown", "1.0")}));
    EXPECT_EQ(ListOf(inventory.GetDdrDeviceList()),
              (std::vector<DeviceContainer>{DeviceContainer("VKT-81", "GWDDR2DALB01", "", "5"),
                                            DeviceContainer("VKT-81", "GWDDR2KOLM01", "DDR-7", "6")}));
    EXPECT_EQ(ListOf(inventory.GetSfpDeviceList()).at(0).Text(SfpDeviceFields::HostingModuleShortName), "VKT-81");
}

TEST_F(HostInfoOverTheBus, ABoardRecordThatDoesNotOpenEndsTheList) {
    LoadChassis("<entry address=\"0.0.1.15\" id=\"0x4000\" version=\"1\" serial=\"U\"/>"
                "<entry address=\"0.0.1.0\" id=\"0x2101\" version=\"3\" serial=\"TRS-0001\">"
                "<host-interface config=\"0=0 1=2\"/></entry>");
    ASSERT_EQ(simulation->SetRecord(kInventoryModule, 1, 0, CComBSTR(firmware_testing::BoardEeprom(2, 1, 0).c_str())), S_OK);
    ASSERT_EQ(simulation->SetRecord(kInventoryModule, 1, 2, CComBSTR(firmware_testing::BoardEeprom(3, 1, 0).c_str())), S_OK);
    HostInfoApplication application(true);
    application.Start();
    DbModInv& inventory = application.Rebuild();
    EXPECT_EQ(application.host->GetHostInfoProcessor()->GetModuleShortName(), "Unknown") << "no identification record";
    EXPECT_EQ(ListOf(inventory.GetBoardRevisionList()), (std::vector<Board>{Board("Dunlark", "1.0")}));
    EXPECT_TRUE(ListOf(inventory.GetDdrDeviceList()).empty()) << "the Dunlark board has no memory";
}
