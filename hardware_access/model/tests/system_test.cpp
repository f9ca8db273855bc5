// The system model over a chassis of the test's own: first scan, unit and
// module identities, lookups, validations, lists, virtual items, hot-plug.
#include <gtest/gtest.h>

#include <memory>

#include "hardware_access/model/ha_system.h"
#include "hardware_access/model/tests/event_recorder.h"
#include "hardware_access/model/tests/fake_chassis.h"
#include "hardware_access/service/return_to_local_button_interrupt.h"
#include "platform/com/bstr.h"

using namespace CindralLib;
using fake::Log;
using fake::raised;

namespace {

std::vector<ULONG> handles(SAFEARRAY* array) {
    std::vector<ULONG> result;
    if (!array) return result;
    LONG upper = -1;
    SafeArrayGetUBound(array, 1, &upper);
    LONG* data = nullptr;
    SafeArrayAccessData(array, reinterpret_cast<void**>(&data));
    for (LONG i = 0; i <= upper; ++i) result.push_back(ULONG(data[i]));
    SafeArrayUnaccessData(array);
    SafeArrayDestroy(array);
    return result;
}

std::u16string serial_of(BSTR text) {
    std::u16string result(quor::com::bstr_view(text));
    SysFreeString(text);
    return result;
}

class SystemTest : public ::testing::Test {
protected:
    void SetUp() override {
        system_.SetHardwareObject(chassis_.platform());
        ASSERT_EQ(fake::EventRecorder::CreateInstance(&events_), S_OK);
        system_.SetEventChannel(events_);
        CHaUnit::SetButtonSinkMaker(&CReturnToLocalButtonInterrupt::Create);
    }
    void card(BYTE number, USHORT id) { chassis_.at(number, 0, 0, 15).scan.id = id; }
    fake::Item& unit(BYTE c, BYTE l, BYTE u, USHORT id, std::map<int, BYTE> options = {}) {
        fake::Item& item = chassis_.at(c, l, u, 15);
        item.identity = fake::Chassis::identity(id, "U", std::move(options));
        return item;
    }
    fake::Item& module(BYTE c, BYTE l, BYTE u, BYTE slot, USHORT id, const char* serial = "M") {
        fake::Item& item = chassis_.at(c, l, u, slot);
        item.identity = fake::Chassis::identity(id, serial, {{0, slot}});
        return item;
    }
    // The rack of the usual example: card 0, two units, two modules and a controller.
    void rack() {
        card(0, 0x4001);
        unit(0, 0, 1, 0x4000, {{1, 1}, {4, 5}});
        unit(0, 0, 2, 0x4000, {{1, 0}});
        module(0, 0, 1, 2, 0x2001);
        module(0, 0, 1, 3, 0x2002);
        chassis_.at(0, 0, 1, 14);
    }
    std::vector<ULONG> cards() {
        SAFEARRAY* list = nullptr;
        system_.GetCardList(&list);
        return handles(list);
    }
    std::vector<ULONG> units() {
        SAFEARRAY* list = nullptr;
        system_.GetUnitList(&list);
        return handles(list);
    }
    std::vector<ULONG> modules() {
        SAFEARRAY* list = nullptr;
        system_.GetModuleList(&list);
        return handles(list);
    }
    void plug(BYTE c, BYTE l, BYTE u, BYTE s, bool* unit_added, bool* module_added) {
        *unit_added = *module_added = false;
        const Dorvik::ScanAddress address{c, l, u, s};
        system_.AddModule(&address, unit_added, module_added);
    }
    void pull(BYTE c, BYTE l, BYTE u, BYTE s) {
        const Dorvik::ScanAddress address{c, l, u, s};
        system_.RemoveModule(&address);
    }

    fake::Chassis chassis_;
    CComPtr<fake::EventRecorder> events_;
    CHaSystem system_;
};

using Events = std::vector<std::pair<DISPID, ULONG>>;

TEST_F(SystemTest, TheFirstScanBuildsTheTree) {
    rack();
    system_.BuildInfoList();
    EXPECT_EQ(cards(), (std::vector<ULONG>{0x0000000F}));
    EXPECT_EQ(units(), (std::vector<ULONG>{0x0000010F, 0x0000020F}));
    EXPECT_EQ(modules(), (std::vector<ULONG>{0x00000102, 0x00000103}));
    EXPECT_EQ(system_.GetUnit(0x0000010F)->GetUnitType(), UNIT_TYPE_YVX_85P);
    EXPECT_EQ(system_.GetUnit(0x0000020F)->GetUnitType(), UNIT_TYPE_YVX_81L);
    EXPECT_EQ(system_.GetUnit(0x0000020F)->Options().size(), 113u);
    EXPECT_EQ(system_.GetCard(0x0000000F)->GetCardType(), CARD_TYPE_PCI_81L);
    EXPECT_TRUE(system_.GetCard(0x0000000F)->IsWatchReady());
    EXPECT_EQ(system_.GetModule(0x00000103)->GetModuleId(), 0x2002u);
    EXPECT_EQ(raised([&] { system_.ValidateUnitHandle(0x00000100); }), HRESULT(0x80070006));
    EXPECT_EQ(raised([&] { system_.ValidateUnitHandle(0x0000010F); }), S_OK);
    EXPECT_EQ(raised([&] { system_.ValidateCardHandle(0x0000000F); }), S_OK);
    EXPECT_EQ(raised([&] { system_.ValidateCardHandle(0x0000010F); }), E_HANDLE);
    EXPECT_EQ(raised([&] { system_.ValidateModuleHandle(0x00000102); }), S_OK);
    EXPECT_EQ(raised([&] { system_.ValidateModuleHandle(0x00000104); }), E_HANDLE);
    EXPECT_EQ(system_.GetUnitHandle(0, 0, 1), 0x0000010Fu);
    EXPECT_EQ(system_.GetUnitHandle(0, 0, 3), 0xFEFEFEFEu);
    EXPECT_TRUE(events_->events.empty());
}

TEST_F(SystemTest, AnEmptyScanLeavesEmptyLists) {
    rack();
    system_.BuildInfoList();
    chassis_.items.clear();
    system_.BuildInfoList();
    SAFEARRAY* list = nullptr;
    system_.GetUnitList(&list);
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(handles(list).empty());
    EXPECT_TRUE(cards().empty());
    EXPECT_TRUE(modules().empty());
    EXPECT_EQ(raised([&] { system_.GetCardList(nullptr); }), E_POINTER);
}

TEST_F(SystemTest, AModuleWithoutAUnitEntryMakesABareUnitAndIsRead) {
    card(0, 0x4001);
    module(0, 0, 3, 2, 0x2001, "AB12");
    system_.BuildInfoList();
    EXPECT_EQ(units(), (std::vector<ULONG>{0x0000030F}));
    EXPECT_EQ(system_.GetUnit(0x0000030F)->GetUnitType(), UNIT_TYPE_OTHER);
    EXPECT_EQ(system_.GetUnit(0x0000030F)->GetUnitId(), 0u);
    CHaModule* read = system_.GetModule(0x00000302);
    EXPECT_EQ(read->GetModuleId(), 0x2001u);
    // Ten characters, the zero bytes included.
    EXPECT_EQ(serial_of(read->GetSerialNumber()), (std::u16string{u'A', u'B', u'1', u'2', 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(read->Options().size(), 113u);
}

TEST_F(SystemTest, ADeeperAddressMakesItsCardBare) {
    unit(2, 0, 1, 0x4000);
    system_.BuildInfoList();
    EXPECT_EQ(cards(), (std::vector<ULONG>{0x0200000F}));
    EXPECT_EQ(system_.GetCard(0x0200000F)->GetCardType(), CARD_TYPE_OTHER);
    EXPECT_EQ(system_.GetUnit(0x0200010F)->GetUnitType(), UNIT_TYPE_YVX_81L);
}

TEST_F(SystemTest, TwoEntriesOfOneCardMakeOneCard) {
    card(0, 0x1335);
    chassis_.at(0, 0, 0, 15).scan.version = 7;
    std::memcpy(chassis_.at(0, 0, 0, 15).scan.serial, "CARD000001", 10);
    chassis_.repeated.push_back(Dorvik::address_value({0, 0, 0, 15}));
    system_.BuildInfoList();
    EXPECT_EQ(system_.GetCardCount(), 1u);
    const CHaCard* read = system_.GetCard(0x0000000F);
    EXPECT_EQ(read->GetCardType(), CARD_TYPE_VKT_70);
    EXPECT_EQ(read->GetVersionNumber(), 7u);
    EXPECT_EQ(serial_of(read->GetSerialNumber()), u"CARD000001");  // ten, not terminated
}

TEST_F(SystemTest, AChainedUnitIsNotAskedForItsIdentity) {
    card(0, 0x4001);
    chassis_.at(0, 0, 2, 254);
    system_.BuildInfoList();
    const CHaUnit* chained = system_.GetUnit(0x000002FE);
    ASSERT_NE(chained, nullptr);
    EXPECT_EQ(chained->GetAddress(), 0x000002FEu);
    EXPECT_EQ(chained->GetUnitType(), UNIT_TYPE_YV_36);
    EXPECT_EQ(serial_of(chained->GetSerialNumber()), u"NotAvailable");
    EXPECT_EQ(chained->GetUnitId(), 0u);
    EXPECT_EQ(chained->GetVersionNumber(), 0u);
    for (const auto& line : chassis_.log) EXPECT_EQ(line.find("0.0.2.254"), std::string::npos) << line;
}

TEST_F(SystemTest, TheFirstRackUnitIsTypedByItsOptionBytes) {
    struct Case {
        ULONG card_id;
        BYTE unit;
        USHORT id;
        BYTE option1, option4;
        EUnitType type;
    };
    const Case cases[] = {
        {0x4001, 1, 0x4000, 1, 5, UNIT_TYPE_YVX_85P}, {0x4001, 1, 0x4000, 1, 0, UNIT_TYPE_YVX_81P},
        {0x4001, 1, 0x1234, 1, 3, UNIT_TYPE_YVX_81P}, {0x4001, 1, 0x4000, 0, 5, UNIT_TYPE_YVX_81P},
        {0x4001, 1, 0x6080, 1, 5, UNIT_TYPE_VKT_70_8}, {0x4001, 2, 0x4000, 1, 5, UNIT_TYPE_YVX_81L},
        {0x4001, 2, 0x1234, 1, 5, UNIT_TYPE_OTHER},    {0x1335, 1, 0x4000, 1, 5, UNIT_TYPE_YVX_81L},
        {0x1335, 1, 0x1337, 0, 0, UNIT_TYPE_VKT_70_7}, {0x1335, 1, 0x1405, 0, 0, UNIT_TYPE_VKT_70_7},
        {0x1335, 1, 0x1336, 0, 0, UNIT_TYPE_VKT_70_2}, {0x1335, 1, 0x13F0, 0, 0, UNIT_TYPE_VKT_70_PROTOCOLE},
    };
    for (const Case& c : cases) {
        chassis_.items.clear();
        card(0, USHORT(c.card_id));
        unit(0, 0, c.unit, c.id, {{1, c.option1}, {4, c.option4}});
        system_.BuildInfoList();
        EXPECT_EQ(system_.GetUnit(MakeHandle(0, 0, c.unit, 15))->GetUnitType(), c.type)
            << std::hex << c.card_id << " " << int(c.unit) << " " << c.id;
    }
}

TEST_F(SystemTest, AChainingUnitOnCardOneReplacesUnitOneOfCardZero) {
    card(0, 0x4001);
    unit(0, 0, 1, 0x4000);
    unit(0, 0, 2, 0x4000);
    card(1, 0x4001);
    unit(1, 0, 1, 0x6080);
    system_.BuildInfoList();
    EXPECT_EQ(units(), (std::vector<ULONG>{0x0000020F, 0x0100010F}));

    chassis_.remove(0, 0, 1, 15);
    system_.BuildInfoList();
    EXPECT_EQ(units(), (std::vector<ULONG>{0x0000020F, 0x0100010F}));
}

TEST_F(SystemTest, AFailedScanKeepsWhatWasBuilt) {
    rack();
    chassis_.fail("GetIdentity 0.0.2.15", E_ACCESSDENIED);
    EXPECT_EQ(raised([&] { system_.BuildInfoList(); }), E_ACCESSDENIED);
    EXPECT_EQ(cards(), (std::vector<ULONG>{0x0000000F}));
    EXPECT_TRUE(system_.UnitExist(0x0000010F));
    EXPECT_TRUE(modules().empty());

    system_.SetHardwareObject(nullptr);
    EXPECT_EQ(raised([&] { system_.BuildInfoList(); }), E_POINTER);
    EXPECT_EQ(system_.GetCardCount(), 0u);
}

TEST_F(SystemTest, ACountBeyondTheArraysIsCutToThem) {
    rack();
    chassis_.overstated = 1000;
    system_.BuildInfoList();
    EXPECT_EQ(modules(), (std::vector<ULONG>{0x00000102, 0x00000103}));
    EXPECT_EQ(chassis_.log[1], "Enumerate 6");
}

// ---- module identity ---------------------------------------------------------

class ModuleIdentity : public SystemTest {
protected:
    // A module of kind 5 on unit 0.0.1 with boards in group 0.
    fake::Item& boarded(BYTE mask) {
        card(0, 0x4001);
        unit(0, 0, 1, 0x4000);
        fake::Item& item = module(0, 0, 1, 2, 0x2001);
        item.kind = 5;
        item.masks[0] = mask;
        return item;
    }
    static Dorvik::IdentityRecord board(USHORT id, BYTE option1) {
        return fake::Chassis::identity(id, "B", {{0, 0xB0}, {1, option1}});
    }
    const std::vector<BYTE>& options() { return system_.GetModule(0x00000102)->Options(); }
};

TEST_F(ModuleIdentity, MatchingBoardsAddTheirOptionBytes) {
    fake::Item& item = boarded(0x05);
    item.boards[1] = board(0x2001, 0x00);
    item.boards[3] = board(0x2001, 0x00);
    system_.BuildInfoList();
    ASSERT_EQ(options().size(), 339u);
    EXPECT_EQ(options()[0], 2);      // the module's own
    EXPECT_EQ(options()[113], 0xB0);  // position 1's
    EXPECT_EQ(system_.GetModule(0x00000102)->GetModuleId(), 0x2001u);
}

TEST_F(ModuleIdentity, BoardsWhoseSecondOptionByteBeginsWithOneZeroAddNone) {
    const std::pair<BYTE, size_t> cases[] = {{0x80, 113}, {0xBF, 113}, {0x40, 226}, {0xC0, 226}};
    for (const auto& [option1, size] : cases) {
        chassis_.items.clear();
        boarded(0x01).boards[1] = board(0x2001, option1);
        system_.BuildInfoList();
        EXPECT_EQ(options().size(), size) << int(option1);
    }
}

TEST_F(ModuleIdentity, AForeignBoardClearsTheIdentityAndEndsTheWalk) {
    fake::Item& item = boarded(0xFF);
    item.masks[1] = 0x01;
    item.boards[1] = board(0x2001, 0);
    item.boards[2] = board(0x3333, 0);
    system_.BuildInfoList();
    EXPECT_EQ(system_.GetModule(0x00000102)->GetModuleId(), 0u);
    std::vector<std::string> boards;
    for (const auto& line : chassis_.log) {
        if (line.rfind("GetBoard", 0) == 0) boards.push_back(line);
    }
    EXPECT_EQ(boards, (Log{"GetBoardMask 0.0.1.2 0", "GetBoardIdentity 0.0.1.2 0 1", "GetBoardIdentity 0.0.1.2 0 2",
                           "GetBoardMask 0.0.1.2 1"}));
    EXPECT_EQ(options().size(), 226u);
}

TEST_F(ModuleIdentity, AnUnreadableBoardEndsTheWalkAndKeepsNothingOfIt) {
    fake::Item& item = boarded(0x07);
    item.boards[1] = board(0x2001, 0);
    item.board_results[2] = Dorvik::DORVIK_E_UNREADABLE;
    item.boards[3] = board(0x2001, 0);
    system_.BuildInfoList();
    EXPECT_EQ(options().size(), 226u);
    EXPECT_EQ(system_.GetModule(0x00000102)->GetModuleId(), 0x2001u);
}

TEST_F(ModuleIdentity, AnUnreadableModuleIsDefectiveAndStays) {
    boarded(0x01).identity_result = Dorvik::DORVIK_E_UNREADABLE;
    system_.BuildInfoList();
    CHaModule* read = system_.GetModule(0x00000102);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->GetModuleStatus(), MODULE_STS_DEFECTIVE);
    EXPECT_EQ(read->GetModuleId(), 0u);
    EXPECT_EQ(serial_of(read->GetSerialNumber()), u"");
    EXPECT_TRUE(read->Options().empty());
}

TEST_F(ModuleIdentity, TheModuleIsPoweredForTheReadingOnly) {
    boarded(0x00);
    system_.BuildInfoList();
    std::vector<std::string> module_calls;
    for (const auto& line : chassis_.log) {
        if (line.find(" 0.0.1.2") != std::string::npos) module_calls.push_back(line);
    }
    EXPECT_EQ(module_calls, (Log{"GetObject 0.0.1.2", "GetKind 0.0.1.2", "SetPower 0.0.1.2 1", "GetIdentity 0.0.1.2",
                                 "GetBoardMask 0.0.1.2 0", "GetBoardMask 0.0.1.2 1", "SetPower 0.0.1.2 0"}));
}

TEST_F(ModuleIdentity, AFailingReadEndsItAndTheModuleStays) {
    boarded(0x00);
    chassis_.fail("GetIdentity 0.0.1.2", E_FAIL);
    system_.BuildInfoList();
    CHaModule* read = system_.GetModule(0x00000102);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->GetModuleId(), 0u);
    EXPECT_EQ(read->GetModuleStatus(), MODULE_STS_OK);
    EXPECT_EQ(chassis_.log.back(), "GetIdentity 0.0.1.2");  // not switched off again
}

// ---- virtual items and hot-plug ---------------------------------------------------

TEST_F(SystemTest, VirtualUnitAndModules) {
    EXPECT_EQ(raised([&] { system_.AddVirtualModule(0x1234, 3); }), E_HANDLE);
    EXPECT_EQ(system_.AddVirtualUnit(), 0xFFFFFFFFu);
    EXPECT_EQ(system_.AddVirtualUnit(), 0xFEFEFEFEu);
    EXPECT_EQ(system_.GetUnitHandle(255, 0, 255), 0xFFFFFFFFu);
    EXPECT_EQ(system_.AddVirtualModule(0x1234, 3), 0xFFFF0003u);
    EXPECT_EQ(system_.AddVirtualModule(0x1234, 3), 0xFEFEFEFEu);
    EXPECT_EQ(system_.AddVirtualModule(0x1234, 0x10005), 0xFFFF0005u);
    const CHaModule* made = system_.GetModule(0xFFFF0003);
    EXPECT_EQ(made->GetModuleType(), MODULE_TYPE_VIRTUAL);
    EXPECT_EQ(made->GetModuleId(), 0x1234u);
    EXPECT_EQ(system_.GetUnit(0xFFFFFFFF)->GetUnitType(), UNIT_TYPE_VIRTUAL);
    EXPECT_EQ(cards(), (std::vector<ULONG>{0xFFFFFFFF}));
    EXPECT_EQ(modules(), (std::vector<ULONG>{0xFFFF0003, 0xFFFF0005}));
    EXPECT_TRUE(chassis_.log.empty());
    EXPECT_TRUE(events_->events.empty());
}

TEST_F(SystemTest, RemovingAUnitReportsItsModulesThenItself) {
    rack();
    system_.BuildInfoList();
    pull(0, 0, 1, 15);
    EXPECT_EQ(events_->events, (Events{{2, 0x00000102}, {2, 0x00000103}, {4, 0x0000010F}}));
    EXPECT_EQ(units(), (std::vector<ULONG>{0x0000020F}));
    EXPECT_TRUE(modules().empty());
}

TEST_F(SystemTest, RemovingAModuleReportsIt) {
    rack();
    system_.BuildInfoList();
    pull(0, 0, 1, 3);
    EXPECT_EQ(events_->events, (Events{{2, 0x00000103}}));
    EXPECT_EQ(modules(), (std::vector<ULONG>{0x00000102}));
}

TEST_F(SystemTest, RemovingAChainedUnitTakesTheLaterUnitsOfItsLink) {
    card(0, 0x4001);
    unit(0, 0, 1, 0x4000);
    chassis_.at(0, 0, 2, 254);
    unit(0, 0, 3, 0x4000);
    unit(0, 0, 4, 0x4000);
    module(0, 0, 2, 1, 0x2001);
    module(0, 0, 3, 1, 0x2001);
    module(0, 0, 3, 2, 0x2001);
    system_.BuildInfoList();
    pull(0, 0, 2, 254);
    EXPECT_EQ(events_->events, (Events{{2, 0x00000201},
                                       {2, 0x00000301},
                                       {2, 0x00000302},
                                       {4, 0x0000030F},
                                       {4, 0x0000040F},
                                       {4, 0x000002FE}}));
    EXPECT_EQ(units(), (std::vector<ULONG>{0x0000010F}));
}

TEST_F(SystemTest, RemovingWhatIsNeitherModuleNorUnitFails) {
    rack();
    system_.BuildInfoList();
    for (const Dorvik::ScanAddress a : {Dorvik::ScanAddress{0, 0, 1, 9}, Dorvik::ScanAddress{0, 0, 7, 15},
                                        Dorvik::ScanAddress{0, 0, 1, 0}}) {
        EXPECT_EQ(raised([&] { system_.RemoveModule(&a); }), E_HANDLE);
    }
    EXPECT_EQ(modules().size(), 2u);
    EXPECT_EQ(units().size(), 2u);
    EXPECT_TRUE(events_->events.empty());
}

TEST_F(SystemTest, HotPlugOfModulesAndUnits) {
    rack();
    system_.BuildInfoList();
    bool unit_added = false, module_added = false;

    module(0, 0, 5, 1, 0x2005);
    plug(0, 0, 5, 1, &unit_added, &module_added);
    EXPECT_TRUE(module_added);
    EXPECT_FALSE(unit_added);  // the unit made for it is not reported
    EXPECT_EQ(system_.GetModule(0x00000501)->GetModuleId(), 0x2005u);
    EXPECT_TRUE(system_.UnitExist(0x0000050F));

    unit(0, 0, 5, 0x4000);
    plug(0, 0, 5, 15, &unit_added, &module_added);
    EXPECT_TRUE(unit_added);
    EXPECT_FALSE(module_added);
    EXPECT_EQ(system_.GetUnit(0x0000050F)->GetUnitType(), UNIT_TYPE_YVX_81L);

    chassis_.take();
    plug(0, 0, 2, 15, &unit_added, &module_added);  // an existing unit is read again
    EXPECT_TRUE(unit_added);
    EXPECT_NE(std::find(chassis_.log.begin(), chassis_.log.end(), "GetIdentity 0.0.2.15"), chassis_.log.end());

    plug(3, 0, 0, 15, &unit_added, &module_added);
    EXPECT_FALSE(unit_added || module_added);
    EXPECT_EQ(cards(), (std::vector<ULONG>{0x0000000F, 0x0300000F}));
    EXPECT_EQ(system_.GetCard(0x0300000F)->GetLinkCount(), 0u);
    EXPECT_TRUE(events_->events.empty());
}

TEST_F(SystemTest, APluggedModuleIsPoweredAndLitAsTheLightsAre) {
    rack();
    system_.BuildInfoList();
    module(0, 0, 1, 6, 0x2006);
    chassis_.take();
    bool unit_added = false, module_added = false;
    plug(0, 0, 1, 6, &unit_added, &module_added);
    const Log log = chassis_.take();
    EXPECT_EQ(log.front(), "GetObject 0.0.1.6");
    EXPECT_EQ(log[1], "SetPower 0.0.1.6 1");
    EXPECT_EQ(log.back(), "SetLights 0.0.1.6 0");
}

TEST_F(SystemTest, AModuleOfAMissingUnitZeroIsRefused) {
    rack();
    system_.BuildInfoList();
    module(0, 1, 0, 4, 0x2004);
    bool unit_added = false, module_added = false;
    EXPECT_EQ(raised([&] { plug(0, 1, 0, 4, &unit_added, &module_added); }), E_HANDLE);
    EXPECT_FALSE(unit_added || module_added);
    EXPECT_EQ(modules().size(), 2u);
    EXPECT_EQ(system_.GetCard(0x0000000F)->GetLinkCount(), 1u);
}

TEST_F(SystemTest, UnitsAreInitialisedInTreeOrderUntilOneFails) {
    rack();
    unit(0, 0, 3, 0x4000);
    system_.BuildInfoList();
    chassis_.take();
    system_.InitializeUnits();
    EXPECT_EQ(chassis_.take(), (Log{"GetObject 0.0.1.14", "RegisterSink 0.0.1.14", "ClearBits 0.0.1.14 5 08",
                                    "SetBits 0.0.1.14 6 08", "GetObject 0.0.1.15", "GetObject 0.0.2.15",
                                    "GetObject 0.0.3.15"}));
    chassis_.fail("GetObject 0.0.2.15", E_FAIL);
    EXPECT_EQ(raised([&] { system_.InitializeUnits(); }), E_FAIL);
    EXPECT_EQ(chassis_.log.back(), "GetObject 0.0.2.15");
}

}  // namespace
