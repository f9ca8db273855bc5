// The system model over a chassis of the test's own: first scan, unit and
// module identities, lookups, validations, lists, virtual items, hot-plug.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "hardware_access/model/ha_system.h"
#include "hardware_access/model/tests/event_recorder.h"
#include "hardware_access/model/tests/fake_chassis.h"
#include "hardware_access/model/tests/stand_in.h"
#include "hardware_access/service/return_to_local_button_interrupt.h"
#include "platform/com/bstr.h"

using namespace CindralLib;
using fake::Log;
using fake::raised;

namespace {

// Takes over the array and destroys it, so each list may be passed once. Null gives an empty
// vector, which means that a caller who cares about null must check it beforehand. The LONG
// elements become ULONG so that handles such as 0xFFFFFFFF compare as written.
std::vector<ULONG> handles(SAFEARRAY* array) {
    std::vector<ULONG> result;
    if (!array) return result;
    LONG upper = -1;
    SafeArrayGetUBound(array, 1, &upper);
    LONG* data = nullptr;
    SafeArrayAccessData(array, reinterpret_cast<void**>(&data));
    // The walk assumes a lower bound of 0; an array without elements then has the upper bound -1
    // and the loop does not run.
    for (LONG i = 0; i <= upper; ++i) result.push_back(ULONG(data[i]));
    // The lock has to go first, because SafeArrayDestroy refuses an array that is still locked.
    SafeArrayUnaccessData(array);
    SafeArrayDestroy(array);
    return result;
}

// Frees the BSTR after copying it by its length, so embedded and trailing zeros stay in the result
// and expected values must spell them out.
std::u16string system_serial_of(BSTR text) {
    std::u16string result(quor::com::bstr_view(text));
    SysFreeString(text);
    return result;
}

// The rack of the usual example: card 0, two units, two modules and a controller.
const char kRack[] = R"(
  <entry address="0.0.0.15" id="0x4001"/>
  <entry address="0.0.1.15" id="0x4000" options="1=1 4=5"/>
  <entry address="0.0.2.15" id="0x4000" options="1=0"/>
  <entry address="0.0.1.2" id="0x2001" options="0=2"/>
  <entry address="0.0.1.3" id="0x2002" options="0=3"/>
  <entry address="0.0.1.14"/>)";

class SystemTest : public stand_in::StandInTest {
protected:
    void SetUp() override {
        StandInTest::SetUp();
        ASSERT_EQ(fake::EventRecorder::CreateInstance(&events_), S_OK);
        CHaUnit::SetButtonSinkMaker(&CReturnToLocalButtonInterrupt::Create);
    }
    // The model goes first, while COM and the component are still there for it to release its
    // objects; the base class then drops its own pointers and uninitialises COM.
    void TearDown() override {
        system_.reset();
        events_ = nullptr;
        StandInTest::TearDown();
    }
    // The stand-in over these entries, and the model over it.
    void Chassis(const std::string& entries) {
        // Load clears the call log, so what a test reads afterwards starts with the model's own
        // calls. No scan is made here, which leaves room to arm a failure before BuildInfoList.
        Load(entries);
        system_ = std::make_unique<CHaSystem>();
        system_->SetHardwareObject(platform_);
        system_->SetEventChannel(events_);
    }
    void Scan(const std::string& entries) {
        Chassis(entries);
        system_->BuildInfoList();
    }
    // The model hands out a new array through the pointer and handles() destroys it; units() and
    // modules() work the same way.
    std::vector<ULONG> cards() {
        SAFEARRAY* list = nullptr;
        system_->GetCardList(&list);
        return handles(list);
    }
    std::vector<ULONG> units() {
        SAFEARRAY* list = nullptr;
        system_->GetUnitList(&list);
        return handles(list);
    }
    std::vector<ULONG> modules() {
        SAFEARRAY* list = nullptr;
        system_->GetModuleList(&list);
        return handles(list);
    }
    void plug(BYTE c, BYTE l, BYTE u, BYTE s, bool* unit_added, bool* module_added) {
        *unit_added = *module_added = false;
        const Dorvik::ScanAddress address{c, l, u, s};
        system_->AddModule(&address, unit_added, module_added);
    }
    void pull(BYTE c, BYTE l, BYTE u, BYTE s) {
        simulation_->Pull(stand_in::Addr(c, l, u, s));
        const Dorvik::ScanAddress address{c, l, u, s};
        system_->RemoveModule(&address);
    }
    // Looks for a whole line, not a part: the address and all arguments must match.
    bool logged(const std::string& line) {
        const auto log = CallLog();
        return std::find(log.begin(), log.end(), line) != log.end();
    }

    CComPtr<fake::EventRecorder> events_;
    std::unique_ptr<CHaSystem> system_;
};

using Events = std::vector<std::pair<DISPID, ULONG>>;

TEST_F(SystemTest, TheFirstScanBuildsTheTree) {
    Scan(kRack);
    EXPECT_EQ(cards(), (std::vector<ULONG>{0x0000000F}));
    EXPECT_EQ(units(), (std::vector<ULONG>{0x0000010F, 0x0000020F}));
    // Slot 14 of unit 1 is in the rack too, but as a controller it is not listed as a module.
    EXPECT_EQ(modules(), (std::vector<ULONG>{0x00000102, 0x00000103}));
    // Unit 1 has option byte 1 set to 1 and byte 4 to 5, which gives the 85P; unit 2 gets the 81L
    // from its id and position.
    EXPECT_EQ(system_->GetUnit(0x0000010F)->GetUnitType(), UNIT_TYPE_YVX_85P);
    EXPECT_EQ(system_->GetUnit(0x0000020F)->GetUnitType(), UNIT_TYPE_YVX_81L);
    // The rack names one option byte for this unit, yet the full block of 113 is kept.
    EXPECT_EQ(system_->GetUnit(0x0000020F)->Options().size(), 113u);
    EXPECT_EQ(system_->GetCard(0x0000000F)->GetCardType(), CARD_TYPE_PCI_81L);
    EXPECT_TRUE(system_->GetCard(0x0000000F)->IsWatchReady());
    EXPECT_EQ(system_->GetModule(0x00000103)->GetModuleId(), 0x2002u);
    // The number is E_HANDLE written out. 0x100 has slot 0 where a unit handle needs slot 15;
    // likewise 0x10F is refused as a card because its unit byte is not 0.
    EXPECT_EQ(raised([&] { system_->ValidateUnitHandle(0x00000100); }), HRESULT(0x80070006));
    EXPECT_EQ(raised([&] { system_->ValidateUnitHandle(0x0000010F); }), S_OK);
    EXPECT_EQ(raised([&] { system_->ValidateCardHandle(0x0000000F); }), S_OK);
    EXPECT_EQ(raised([&] { system_->ValidateCardHandle(0x0000010F); }), E_HANDLE);
    EXPECT_EQ(raised([&] { system_->ValidateModuleHandle(0x00000102); }), S_OK);
    EXPECT_EQ(raised([&] { system_->ValidateModuleHandle(0x00000104); }), E_HANDLE);
    EXPECT_EQ(system_->GetUnitHandle(0, 0, 1), 0x0000010Fu);
    // A lookup that finds nothing returns this marker instead of raising an error, unlike the
    // Validate methods.
    EXPECT_EQ(system_->GetUnitHandle(0, 0, 3), 0xFEFEFEFEu);
    // A first scan is silent: the channel is set, but nothing is fired for what it finds.
    EXPECT_TRUE(events_->events.empty());
}

TEST_F(SystemTest, TheDemonstrationChassisIsAFirstRack) {
    // The component is created directly, without Load and its chassis file, so it shows its
    // built-in rack.
    ASSERT_EQ(CoCreateInstance(Dorvik::CLSID_Dorvik, nullptr, CLSCTX_INPROC_SERVER, Dorvik::IDorvikPlatform::iid,
                               reinterpret_cast<void**>(&platform_)),
              S_OK);
    system_ = std::make_unique<CHaSystem>();
    system_->SetHardwareObject(platform_);
    // No event channel has been set in this test; the scan does not need one.
    system_->BuildInfoList();
    EXPECT_EQ(units(), (std::vector<ULONG>{0x0000010F, 0x0000020F, 0x0000030F, 0x0000040F}));
    // These modules sit in slot 0, so a handle ending in 00 is a valid module handle.
    EXPECT_EQ(modules(), (std::vector<ULONG>{0x00000100, 0x00000200, 0x00000300, 0x00000400}));
    const CHaUnit* first = system_->GetUnit(0x0000010F);
    EXPECT_EQ(first->GetUnitType(), UNIT_TYPE_YVX_81P);
    // The serial field has ten characters: the nine of the text and one zero.
    EXPECT_EQ(system_serial_of(first->GetSerialNumber()), (std::u16string(u"DEMO-0001") + u'\0'));
}

TEST_F(SystemTest, AnEmptyScanLeavesEmptyLists) {
    Scan("");
    SAFEARRAY* list = nullptr;
    system_->GetUnitList(&list);
    // handles() turns null into an empty vector as well, so only this check tells an empty array
    // from a missing one.
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(handles(list).empty());
    EXPECT_TRUE(cards().empty());
    EXPECT_TRUE(modules().empty());
    // With a count of zero the scan ends there; Enumerate is not called.
    EXPECT_EQ(CallLog(), (Log{"GetCount"}));
    EXPECT_EQ(raised([&] { system_->GetCardList(nullptr); }), E_POINTER);
}

TEST_F(SystemTest, AModuleWithoutAUnitEntryMakesABareUnitAndIsRead) {
    // Unit 3 appears only through its module in slot 2. The model makes the unit without an
    // identity, so its type is OTHER and its id 0, but still reads the module fully.
    Scan(R"(<entry address="0.0.0.15" id="0x4001"/><entry address="0.0.3.2" id="0x2001" serial="AB12"/>)");
    EXPECT_EQ(units(), (std::vector<ULONG>{0x0000030F}));
    EXPECT_EQ(system_->GetUnit(0x0000030F)->GetUnitType(), UNIT_TYPE_OTHER);
    EXPECT_EQ(system_->GetUnit(0x0000030F)->GetUnitId(), 0u);
    CHaModule* read = system_->GetModule(0x00000302);
    EXPECT_EQ(read->GetModuleId(), 0x2001u);
    // Ten characters, the zero bytes included.
    EXPECT_EQ(system_serial_of(read->GetSerialNumber()), (std::u16string{u'A', u'B', u'1', u'2', 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(read->Options().size(), 113u);
}

TEST_F(SystemTest, ADeeperAddressMakesItsCardBare) {
    // Neither card 2 nor its link has an entry; both are made on the way to the unit. The card
    // therefore has no known type and no watch, while the unit itself is read as usual.
    Scan(R"(<entry address="2.0.1.15" id="0x4000"/>)");
    EXPECT_EQ(cards(), (std::vector<ULONG>{0x0200000F}));
    EXPECT_EQ(system_->GetCard(0x0200000F)->GetCardType(), CARD_TYPE_OTHER);
    EXPECT_FALSE(system_->GetCard(0x0200000F)->IsWatchReady());
    EXPECT_EQ(system_->GetUnit(0x0200010F)->GetUnitType(), UNIT_TYPE_YVX_81L);
}

TEST(System, TwoEntriesOfOneCardMakeOneCard) {
    // The chassis file cannot list an address twice; a component may.
    fake::Chassis chassis;
    // Only the scan record is filled, as the card's type, version and serial are expected from
    // there. Each call of at() with this address reaches the same item.
    chassis.at(0, 0, 0, 15).scan.id = 0x1335;
    chassis.at(0, 0, 0, 15).scan.version = 7;
    std::memcpy(chassis.at(0, 0, 0, 15).scan.serial, "CARD000001", 10);
    // Makes the component report the address a second time; the second entry must find the card
    // made by the first.
    chassis.repeated.push_back(Dorvik::address_value({0, 0, 0, 15}));
    CHaSystem system;
    system.SetHardwareObject(chassis.platform());
    system.BuildInfoList();
    EXPECT_EQ(system.GetCardCount(), 1u);
    const CHaCard* read = system.GetCard(0x0000000F);
    EXPECT_EQ(read->GetCardType(), CARD_TYPE_VKT_70);
    EXPECT_EQ(read->GetVersionNumber(), 7u);
    // The serial fills its field to the last byte, so a reader that relied on a closing zero would
    // run on into whatever follows.
    EXPECT_EQ(system_serial_of(read->GetSerialNumber()), u"CARD000001");  // ten, not terminated
}

TEST_F(SystemTest, AChainedUnitIsNotAskedForItsIdentity) {
    Scan(R"(<entry address="0.0.0.15" id="0x4001"/><entry address="0.0.2.254"/>)");
    // Slot 254 (0xFE) marks the chained unit, and it stays in the handle where other units have
    // 0x0F.
    const CHaUnit* chained = system_->GetUnit(0x000002FE);
    ASSERT_NE(chained, nullptr);
    EXPECT_EQ(chained->GetAddress(), 0x000002FEu);
    EXPECT_EQ(chained->GetUnitType(), UNIT_TYPE_YV_36);
    EXPECT_EQ(system_serial_of(chained->GetSerialNumber()), u"NotAvailable");
    EXPECT_EQ(chained->GetUnitId(), 0u);
    EXPECT_EQ(chained->GetVersionNumber(), 0u);
    // No logged call names the address at all, so type and serial text are set from the slot
    // alone.
    for (const auto& line : CallLog()) EXPECT_EQ(line.find("0.0.2.254"), std::string::npos) << line;
}

TEST_F(SystemTest, TheFirstRackUnitIsTypedByItsOptionBytes) {
    struct Case {
        const char* card_id;
        int unit;
        const char* id;
        const char* options;
        EUnitType type;
    };
    // With card 0x4001, unit 1 is an 81P, and an 85P only when byte 1 is 1 and byte 4 is 5: "1=1
    // 4=0" and "1=0 4=5" both stay 81P. Unit 2 ignores the same bytes and goes by its id, as do
    // units under card 0x1335. The id 0x6080 wins over the option bytes.
    const Case cases[] = {
        {"0x4001", 1, "0x4000", "1=1 4=5", UNIT_TYPE_YVX_85P}, {"0x4001", 1, "0x4000", "1=1 4=0", UNIT_TYPE_YVX_81P},
        {"0x4001", 1, "0x1234", "1=1 4=3", UNIT_TYPE_YVX_81P}, {"0x4001", 1, "0x4000", "1=0 4=5", UNIT_TYPE_YVX_81P},
        {"0x4001", 1, "0x6080", "1=1 4=5", UNIT_TYPE_VKT_70_8}, {"0x4001", 2, "0x4000", "1=1 4=5", UNIT_TYPE_YVX_81L},
        {"0x4001", 2, "0x1234", "1=1 4=5", UNIT_TYPE_OTHER},   {"0x1335", 1, "0x4000", "1=1 4=5", UNIT_TYPE_YVX_81L},
        {"0x1335", 1, "0x1337", "", UNIT_TYPE_VKT_70_7},        {"0x1335", 1, "0x1405", "", UNIT_TYPE_VKT_70_7},
        {"0x1335", 1, "0x1336", "", UNIT_TYPE_VKT_70_2},        {"0x1335", 1, "0x13F0", "", UNIT_TYPE_VKT_70_PROTOCOLE},
    };
    Chassis("");
    for (const Case& c : cases) {
        // Both possible units are pulled so that nothing from the previous case is scanned; for
        // the one that is not plugged the result is simply ignored.
        simulation_->Pull(stand_in::Addr(0, 0, 1, 15));
        simulation_->Pull(stand_in::Addr(0, 0, 2, 15));
        // The card stays plugged between cases, and this entry takes the place of the earlier one
        // at its address.
        Plug(std::string("<entry address='0.0.0.15' id='") + c.card_id + "'/>");
        Plug("<entry address='0.0." + std::to_string(c.unit) + ".15' id='" + c.id + "' options='" + c.options +
             "'/>");
        // Builds the tree anew, so one model serves every case.
        system_->BuildInfoList();
        EXPECT_EQ(system_->GetUnit(MakeHandle(0, 0, ULONG(c.unit), 15))->GetUnitType(), c.type)
            << c.card_id << " " << c.unit << " " << c.id;
    }
}

TEST_F(SystemTest, AChainingUnitOnCardOneReplacesUnitOneOfCardZero) {
    // Unit 1 of card 1 has the id 0x6080, which is what makes the difference for card 0.
    const std::string rest = R"(<entry address="0.0.2.15" id="0x4000"/>
        <entry address="1.0.0.15" id="0x4001"/><entry address="1.0.1.15" id="0x6080"/>)";
    Scan(R"(<entry address="0.0.0.15" id="0x4001"/><entry address="0.0.1.15" id="0x4000"/>)" + rest);
    // Unit 1 of card 0 was in the scan but is missing from the list, while unit 2 of the same card
    // stays.
    EXPECT_EQ(units(), (std::vector<ULONG>{0x0000020F, 0x0100010F}));
    // The same tree must result when the component does not report that unit in the first place.
    simulation_->Pull(stand_in::Addr(0, 0, 1, 15));
    system_->BuildInfoList();
    EXPECT_EQ(units(), (std::vector<ULONG>{0x0000020F, 0x0100010F}));
}

TEST_F(SystemTest, AFailedScanKeepsWhatWasBuilt) {
    Chassis(kRack);
    // Armed before the scan, at the second unit, so that there is something built by the time it
    // strikes.
    Fail(u"GetIdentity", stand_in::Addr(0, 0, 2, 15), E_ACCESSDENIED);
    EXPECT_EQ(raised([&] { system_->BuildInfoList(); }), E_ACCESSDENIED);
    EXPECT_EQ(cards(), (std::vector<ULONG>{0x0000000F}));
    EXPECT_TRUE(system_->UnitExist(0x0000010F));
    // Unit 1 is there but its modules are not: the scan takes the units before the modules and
    // stopped in between.
    EXPECT_TRUE(modules().empty());

    system_->SetHardwareObject(nullptr);
    EXPECT_EQ(raised([&] { system_->BuildInfoList(); }), E_POINTER);
    // The call fails, yet the old tree is gone: unlike a failure in mid-scan, nothing of the
    // earlier cards is left.
    EXPECT_EQ(system_->GetCardCount(), 0u);
}

TEST_F(SystemTest, AComponentFailureCarriesItsErrorInformation) {
    Chassis(kRack);
    ASSERT_EQ(simulation_->FailOperation(CComBSTR(u"GetCount"), 0, E_ACCESSDENIED, CComBSTR(u"no chassis"), 1), S_OK);
    // raised() yields only the code, so the exception is caught here to see its description and
    // interface as well.
    try {
        system_->BuildInfoList();
        FAIL() << "the scan did not fail";
    } catch (const _com_error& e) {
        EXPECT_EQ(e.Error(), E_ACCESSDENIED);
        EXPECT_EQ(std::u16string(static_cast<const OLECHAR*>(e.Description())), u"no chassis");
        // The source of the error is given as the interface on which the failing call was made.
        EXPECT_EQ(e.GUID(), Dorvik::IDorvikPlatform::iid);
    }
}

TEST_F(SystemTest, ACountBeyondTheArraysIsCutToThem) {
    Chassis(kRack);
    ASSERT_EQ(simulation_->OverstateCount(1000), S_OK);
    system_->BuildInfoList();
    EXPECT_EQ(modules(), (std::vector<ULONG>{0x00000102, 0x00000103}));
    // The second call, after GetCount, asks for six items, as many as kRack has entries. The
    // overstated 1000 must not lead the model to read beyond the arrays it made for those six.
    EXPECT_EQ(CallLog()[1], "Enumerate 6");
}

// ---- module identity ---------------------------------------------------------

class ModuleIdentity : public SystemTest {
protected:
    // A module of kind 5 on unit 0.0.1 with the boards given.
    void Boarded(const std::string& boards, const std::string& module = R"(id="0x2001" options="0=2")") {
        // The text in module goes straight into the entry's tag, so a test can replace id and
        // options or add attributes such as unreadable. The boards become child elements of the
        // entry.
        Scan(R"(<entry address="0.0.0.15" id="0x4001"/><entry address="0.0.1.15" id="0x4000"/>
                <entry address="0.0.1.2" kind="5" )" + module + ">" + boards + "</entry>");
    }
    // Option byte 0 is fixed at 0xB0 so that a board's block can be recognised in the module's
    // options; byte 1 is left to the caller because it decides whether the block is added.
    static std::string Board(int group, int position, const char* id, const char* option1 = "0") {
        return "<board group='" + std::to_string(group) + "' position='" + std::to_string(position) + "' id='" + id +
               "' options='0=0xB0 1=" + option1 + "'/>";
    }
    CHaModule* module() { return system_->GetModule(0x00000102); }
    const std::vector<BYTE>& options() { return module()->Options(); }
    // Keeps the mask and identity calls in their order, which shows where the walk over the boards
    // ended.
    std::vector<std::string> BoardCalls() {
        std::vector<std::string> boards;
        for (const auto& line : CallLog()) {
            if (line.rfind("GetBoard", 0) == 0) boards.push_back(line);
        }
        return boards;
    }
};

TEST_F(ModuleIdentity, MatchingBoardsAddTheirOptionBytes) {
    Boarded(Board(0, 1, "0x2001") + Board(0, 3, "0x2001"));
    // Three blocks of 113: the module's own, then those of positions 1 and 3. The empty position 2
    // takes up no room, so a block's place does not tell its position.
    ASSERT_EQ(options().size(), 339u);
    EXPECT_EQ(options()[0], 2);       // the module's own
    EXPECT_EQ(options()[113], 0xB0);  // position 1's
    EXPECT_EQ(module()->GetModuleId(), 0x2001u);
}

TEST_F(ModuleIdentity, BoardsWhoseSecondOptionByteBeginsWithOneZeroAddNone) {
    // The top two bits decide. 0x80 and 0xBF begin with binary 10 and add nothing, leaving 113
    // bytes; 0x40 begins with 01 and 0xC0 with 11, so the board's block is added and makes 226.
    const std::pair<const char*, size_t> cases[] = {{"0x80", 113}, {"0xBF", 113}, {"0x40", 226}, {"0xC0", 226}};
    for (const auto& [option1, size] : cases) {
        Boarded(Board(0, 1, "0x2001", option1));
        EXPECT_EQ(options().size(), size) << option1;
        // The next round loads a new component into these pointers, so they are emptied first, the
        // model before the component it uses.
        system_.reset();
        platform_ = nullptr;
        simulation_ = nullptr;
    }
}

TEST_F(ModuleIdentity, AForeignBoardClearsTheIdentityAndEndsTheWalk) {
    // Board 2 of group 0 has another id than the module. Board 3 behind it and the board of group
    // 1 would match, but must no longer be asked.
    Boarded(Board(0, 1, "0x2001") + Board(0, 2, "0x3333") + Board(0, 3, "0x2001") + Board(1, 1, "0x2001"));
    EXPECT_EQ(module()->GetModuleId(), 0u);
    // The walk ends at the foreign board, yet the mask of group 1 is still read; only its boards
    // are left out.
    EXPECT_EQ(BoardCalls(), (Log{"GetBoardMask 0.0.1.2 0", "GetBoardIdentity 0.0.1.2 0 1",
                                 "GetBoardIdentity 0.0.1.2 0 2", "GetBoardMask 0.0.1.2 1"}));
    // The module's block and that of board 1, taken before the foreign board was met, stay
    // although the id is cleared.
    EXPECT_EQ(options().size(), 226u);
}

TEST_F(ModuleIdentity, AnUnreadableBoardEndsTheWalkAndKeepsNothingOfIt) {
    Boarded(Board(0, 1, "0x2001") + "<board group='0' position='2' unreadable='true'/>" + Board(0, 3, "0x2001"));
    EXPECT_EQ(options().size(), 226u);
    // Unlike a foreign board, an unreadable one leaves the module's id alone; the walk ends at the
    // same place in both cases.
    EXPECT_EQ(module()->GetModuleId(), 0x2001u);
    EXPECT_EQ(BoardCalls(), (Log{"GetBoardMask 0.0.1.2 0", "GetBoardIdentity 0.0.1.2 0 1",
                                 "GetBoardIdentity 0.0.1.2 0 2", "GetBoardMask 0.0.1.2 1"}));
}

TEST_F(ModuleIdentity, AnUnreadableModuleIsDefectiveAndStays) {
    // The entry does have an id, a serial and a board, so the empty values below show that none of
    // it is taken over.
    Boarded(Board(0, 1, "0x2001"), R"(id="0x2001" serial="M1" unreadable="true")");
    CHaModule* read = module();
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->GetModuleStatus(), MODULE_STS_DEFECTIVE);
    EXPECT_EQ(read->GetModuleId(), 0u);
    EXPECT_EQ(system_serial_of(read->GetSerialNumber()), u"");
    EXPECT_TRUE(read->Options().empty());
    // Both masks are read, but the board at position 1 is not asked, as there is no module
    // identity to compare it with.
    EXPECT_EQ(BoardCalls(), (Log{"GetBoardMask 0.0.1.2 0", "GetBoardMask 0.0.1.2 1"}));
}

TEST_F(ModuleIdentity, TheModuleIsPoweredForTheReadingOnly) {
    Boarded("");
    std::vector<std::string> module_calls;
    for (const auto& line : CallLog()) {
        if (line.find(" 0.0.1.2") != std::string::npos) module_calls.push_back(line);
    }
    // Kind is read before the power comes on; identity and boards need to lie between the two
    // SetPower calls.
    EXPECT_EQ(module_calls, (Log{"GetObject 0.0.1.2", "GetKind 0.0.1.2", "SetPower 0.0.1.2 1", "GetIdentity 0.0.1.2",
                                 "GetBoardMask 0.0.1.2 0", "GetBoardMask 0.0.1.2 1", "SetPower 0.0.1.2 0"}));
}

TEST_F(ModuleIdentity, AFailingReadEndsItAndTheModuleStays) {
    Chassis(kRack);
    Fail(u"GetIdentity", stand_in::Addr(0, 0, 1, 2), E_FAIL);
    // Returns normally: a module that fails does not stop the scan, whereas a failing unit does.
    system_->BuildInfoList();
    CHaModule* read = module();
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->GetModuleId(), 0u);
    // A failed call is not the same as an unreadable module: the status stays OK here and is
    // DEFECTIVE there.
    EXPECT_EQ(read->GetModuleStatus(), MODULE_STS_OK);
    EXPECT_TRUE(logged("SetPower 0.0.1.2 1"));
    EXPECT_FALSE(logged("SetPower 0.0.1.2 0"));  // left on, as the reading stopped
    // The next module of the unit is still read after the failure.
    EXPECT_EQ(system_->GetModule(0x00000103)->GetModuleId(), 0x2002u);
}

// ---- virtual items and hot-plug ---------------------------------------------------

TEST_F(SystemTest, VirtualUnitAndModules) {
    Chassis("");
    // There is no virtual unit yet to take the module.
    EXPECT_EQ(raised([&] { system_->AddVirtualModule(0x1234, 3); }), E_HANDLE);
    EXPECT_EQ(system_->AddVirtualUnit(), 0xFFFFFFFFu);
    // Only one virtual unit can exist; the second request gets the marker for a missing handle,
    // not an error. A slot that is already taken is answered the same way below.
    EXPECT_EQ(system_->AddVirtualUnit(), 0xFEFEFEFEu);
    EXPECT_EQ(system_->GetUnitHandle(255, 0, 255), 0xFFFFFFFFu);
    EXPECT_EQ(system_->AddVirtualModule(0x1234, 3), 0xFFFF0003u);
    EXPECT_EQ(system_->AddVirtualModule(0x1234, 3), 0xFEFEFEFEu);
    // Only the low part of the slot number enters the handle: 0x10005 becomes slot 5.
    EXPECT_EQ(system_->AddVirtualModule(0x1234, 0x10005), 0xFFFF0005u);
    const CHaModule* made = system_->GetModule(0xFFFF0003);
    EXPECT_EQ(made->GetModuleType(), MODULE_TYPE_VIRTUAL);
    EXPECT_EQ(made->GetModuleId(), 0x1234u);
    EXPECT_EQ(system_->GetUnit(0xFFFFFFFF)->GetUnitType(), UNIT_TYPE_VIRTUAL);
    // The virtual card shares the handle 0xFFFFFFFF with its unit, since every byte of both is
    // 255.
    EXPECT_EQ(cards(), (std::vector<ULONG>{0xFFFFFFFF}));
    EXPECT_EQ(modules(), (std::vector<ULONG>{0xFFFF0003, 0xFFFF0005}));
    // Virtual items live in the model alone, so the component is not called for them.
    EXPECT_TRUE(CallLog().empty());
    EXPECT_TRUE(events_->events.empty());
}

TEST_F(SystemTest, RemovingAUnitReportsItsModulesThenItself) {
    Scan(kRack);
    pull(0, 0, 1, 15);
    // Event 2 carries a module's handle and event 4 a unit's. The modules come first, so a
    // listener hears of them before their unit is gone; the controller in slot 14 gets no event.
    EXPECT_EQ(events_->events, (Events{{2, 0x00000102}, {2, 0x00000103}, {4, 0x0000010F}}));
    EXPECT_EQ(units(), (std::vector<ULONG>{0x0000020F}));
    EXPECT_TRUE(modules().empty());
}

TEST_F(SystemTest, RemovingAModuleReportsIt) {
    Scan(kRack);
    pull(0, 0, 1, 3);
    EXPECT_EQ(events_->events, (Events{{2, 0x00000103}}));
    EXPECT_EQ(modules(), (std::vector<ULONG>{0x00000102}));
}

TEST_F(SystemTest, RemovingAChainedUnitTakesTheLaterUnitsOfItsLink) {
    Scan(R"(<entry address="0.0.0.15" id="0x4001"/><entry address="0.0.1.15" id="0x4000"/>
            <entry address="0.0.2.254"/><entry address="0.0.3.15" id="0x4000"/><entry address="0.0.4.15" id="0x4000"/>
            <entry address="0.0.2.1" id="0x2001"/><entry address="0.0.3.1" id="0x2001"/>
            <entry address="0.0.3.2" id="0x2001"/>)");
    pull(0, 0, 2, 254);
    // First every module from the chained unit on, in ascending order, then the later units, and
    // the chained unit itself last. Unit 1 lies before it in the chain and stays.
    EXPECT_EQ(events_->events, (Events{{2, 0x00000201},
                                       {2, 0x00000301},
                                       {2, 0x00000302},
                                       {4, 0x0000030F},
                                       {4, 0x0000040F},
                                       {4, 0x000002FE}}));
    EXPECT_EQ(units(), (std::vector<ULONG>{0x0000010F}));
}

TEST_F(SystemTest, RemovingWhatIsNeitherModuleNorUnitFails) {
    Scan(kRack);
    // An empty slot of an existing unit, a unit that does not exist, and slot 0 without a module.
    // Each must fail before anything is removed or reported.
    for (const Dorvik::ScanAddress a : {Dorvik::ScanAddress{0, 0, 1, 9}, Dorvik::ScanAddress{0, 0, 7, 15},
                                        Dorvik::ScanAddress{0, 0, 1, 0}}) {
        EXPECT_EQ(raised([&] { system_->RemoveModule(&a); }), E_HANDLE);
    }
    EXPECT_EQ(modules().size(), 2u);
    EXPECT_EQ(units().size(), 2u);
    EXPECT_TRUE(events_->events.empty());
}

TEST_F(SystemTest, HotPlugOfModulesAndUnits) {
    Scan(kRack);
    bool unit_added = false, module_added = false;

    Plug(R"(<entry address="0.0.5.1" id="0x2005"/>)");
    plug(0, 0, 5, 1, &unit_added, &module_added);
    EXPECT_TRUE(module_added);
    EXPECT_FALSE(unit_added);  // the unit made for it is not reported
    EXPECT_EQ(system_->GetModule(0x00000501)->GetModuleId(), 0x2005u);
    EXPECT_TRUE(system_->UnitExist(0x0000050F));

    // The unit already exists, made bare for the module above. Its own entry now gives it an
    // identity and a type, and it counts as added.
    Plug(R"(<entry address="0.0.5.15" id="0x4000"/>)");
    plug(0, 0, 5, 15, &unit_added, &module_added);
    EXPECT_TRUE(unit_added);
    EXPECT_FALSE(module_added);
    EXPECT_EQ(system_->GetUnit(0x0000050F)->GetUnitType(), UNIT_TYPE_YVX_81L);

    // The log still holds the first scan's reading of this unit, so it is cleared to make sure
    // that the line found below is new.
    simulation_->ClearLog();
    plug(0, 0, 2, 15, &unit_added, &module_added);  // an existing unit is read again
    EXPECT_TRUE(unit_added);
    EXPECT_TRUE(logged("GetIdentity 0.0.2.15"));

    Plug(R"(<entry address="3.0.0.15" id="0x4001"/>)");
    plug(3, 0, 0, 15, &unit_added, &module_added);
    // A card on its own sets neither flag, though it does join the tree, with no link yet.
    EXPECT_FALSE(unit_added || module_added);
    EXPECT_EQ(cards(), (std::vector<ULONG>{0x0000000F, 0x0300000F}));
    EXPECT_EQ(system_->GetCard(0x0300000F)->GetLinkCount(), 0u);
    // AddModule reports only through its two flags; firing events is left to its caller.
    EXPECT_TRUE(events_->events.empty());
}

TEST_F(SystemTest, APluggedModuleIsPoweredAndLitAsTheLightsAre) {
    Scan(kRack);
    Plug(R"(<entry address="0.0.1.6" id="0x2006"/>)");
    simulation_->ClearLog();
    bool unit_added = false, module_added = false;
    plug(0, 0, 1, 6, &unit_added, &module_added);
    const auto log = CallLog();
    ASSERT_GE(log.size(), 3u);
    // Object and power come first and the lights last. The calls between them are not pinned down
    // here.
    EXPECT_EQ(log[0], "GetObject 0.0.1.6");
    EXPECT_EQ(log[1], "SetPower 0.0.1.6 1");
    EXPECT_EQ(log.back(), "SetLights 0.0.1.6 0");
}

TEST_F(SystemTest, AModuleOfAMissingUnitZeroIsRefused) {
    Scan(kRack);
    // Card 0, link 1, unit 0. A missing unit 5 was made for its module, but unit 0 is not: the
    // address is refused.
    Plug(R"(<entry address="0.1.0.4" id="0x2004"/>)");
    bool unit_added = false, module_added = false;
    EXPECT_EQ(raised([&] { plug(0, 1, 0, 4, &unit_added, &module_added); }), E_HANDLE);
    EXPECT_FALSE(unit_added || module_added);
    EXPECT_EQ(modules().size(), 2u);
    // The refusal comes before link 1 is made, so the card keeps its single link.
    EXPECT_EQ(system_->GetCard(0x0000000F)->GetLinkCount(), 1u);
}

TEST_F(SystemTest, UnitsAreInitialisedInTreeOrderUntilOneFails) {
    Scan(std::string(kRack) + R"(<entry address="0.0.3.15" id="0x4000"/>)");
    simulation_->ClearLog();
    system_->InitializeUnits();
    // Only unit 1 has both a controller and a type with a button, so it alone gets a sink and the
    // two register writes, ahead of its own object. Units 2 and 3 are just fetched.
    EXPECT_EQ(TakeLog(), (Log{"GetObject 0.0.1.14", "RegisterSink 0.0.1.14", "ClearBits 0.0.1.14 5 08",
                              "SetBits 0.0.1.14 6 08", "GetObject 0.0.1.15", "GetObject 0.0.2.15",
                              "GetObject 0.0.3.15"}));
    Fail(u"GetObject", stand_in::Addr(0, 0, 2, 15), E_FAIL);
    EXPECT_EQ(raised([&] { system_->InitializeUnits(); }), E_FAIL);
    // Unit 3 is never reached, as the error of unit 2 ends the loop.
    EXPECT_EQ(CallLog().back(), "GetObject 0.0.2.15");
}

TEST_F(SystemTest, TheButtonOfEitherArmedUnitRaisesTheirOwnSink) {
    Scan(std::string(kRack) + R"(<entry address="0.0.2.14"/>)");
    // The scan made unit 2 an 81L, which gets no sink; the type is changed before InitializeUnits
    // so that two units are armed.
    system_->GetUnit(0x0000020F)->SetUnitType(UNIT_TYPE_YVX_81P);
    system_->InitializeUnits();
    simulation_->ClearLog();
    ASSERT_EQ(simulation_->SetRegister(stand_in::Addr(0, 0, 2, 14), 5, 0x08), S_OK);
    ASSERT_EQ(simulation_->RaiseInterrupt(stand_in::Addr(0, 0, 2, 14)), S_OK);
    // The callback has to be finished before the log is read, otherwise its lines could be
    // missing.
    ASSERT_EQ(simulation_->WaitForCallbacks(10000), S_OK);
    // Only the sink of unit 2 is called, and it reads register 5 of its own controller; unit 1
    // stays silent.
    EXPECT_EQ(CallLog(), (Log{"OnInterrupt 0.0.2.14", "ReadRegister 0.0.2.14 5 1"}));
    // Destroying the units withdraws both sinks.
    simulation_->ClearLog();
    system_->ClearCards();
    const auto log = CallLog();
    EXPECT_NE(std::find(log.begin(), log.end(), "UnregisterSink 0.0.1.14"), log.end());
    EXPECT_NE(std::find(log.begin(), log.end(), "UnregisterSink 0.0.2.14"), log.end());
}

}  // namespace
