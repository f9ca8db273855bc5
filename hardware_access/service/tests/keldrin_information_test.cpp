// The information methods of the network model: logical indexes, platform
// type, extended unit and module information with option bytes, the cards;
// and card information read while resumes rebuild the tree.
#include "hardware_access/service/tests/keldrin_fixture.h"

#include <atomic>
#include <thread>

namespace {

using namespace keldrin_test;

constexpr ULONG kCard3 = 0x0300000F;

class InformationTest : public KeldrinTest {
protected:
    void StartRack() {
        Start(std::string(kRack) + R"(<entry address="3.0.0.15" id="0x4001" serial="CARD-3" version="7"/>)");
        ASSERT_EQ(started_, S_OK);
    }
};

// Takes over the array: it is destroyed here once its bytes are copied, so the caller must not use
// it afterwards. Both bounds start at -1, so a lower bound that could not be read fails the check
// for 0.
std::vector<BYTE> Bytes(SAFEARRAY* array) {
    std::vector<BYTE> bytes;
    VARTYPE type = VT_EMPTY;
    EXPECT_EQ(SafeArrayGetVartype(array, &type), S_OK);
    EXPECT_EQ(type, VT_UI1);
    EXPECT_EQ(SafeArrayGetDim(array), 1u);
    LONG lower = -1;
    LONG upper = -1;
    SafeArrayGetLBound(array, 1, &lower);
    SafeArrayGetUBound(array, 1, &upper);
    EXPECT_EQ(lower, 0);
    BYTE* data = nullptr;
    SafeArrayAccessData(array, reinterpret_cast<void**>(&data));
    // The upper bound is inclusive, hence the 1: bounds 0 and 4 give five bytes, and an empty
    // array with bounds 0 and -1 gives none.
    bytes.assign(data, data + (upper - lower + 1));
    SafeArrayUnaccessData(array);
    SafeArrayDestroy(array);
    return bytes;
}

TEST_F(InformationTest, ThePlatformDecidesWhetherModulesAreTurnedOffAndNeverTheLogicalRange) {
    StartRack();
    auto second = As<IKeldrin2>();
    auto first = As<IKeldrin>();
    struct Case {
        EPlatformType type;
        VARIANT_BOOL off;
    };
    const Case cases[] = {{Yvs81p, VARIANT_FALSE}, {PcPlatform, VARIANT_FALSE}, {Vkt20, VARIANT_TRUE},
                          {Vkt50, VARIANT_TRUE},   {Vkt70, VARIANT_TRUE},       {Yv30, VARIANT_FALSE},
                          {Yvs85p, VARIANT_FALSE}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.type));
        // The platform is set on the running model, so the cases share one start and the answers
        // must follow the current type.
        keldrin_->System().SetPlatformType(c.type);
        // 7 is neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0), so an output left unwritten fails
        // the comparison.
        VARIANT_BOOL off = 7;
        ASSERT_EQ(second->TurnOffModuleOnExit(&off), S_OK);
        EXPECT_EQ(off, c.off);
        EPlatformType type = PcPlatform;
        ASSERT_EQ(second->PlatformType(&type), S_OK);
        EXPECT_EQ(type, c.type);
        LONG real = 0;
        LONG virtual_range = 0;
        // Asked in each round because the range must not depend on the platform. Virtual modules
        // are numbered from 5000: slot 4 of the virtual unit gets 5004 in a later test.
        ASSERT_EQ(first->GetLogicalIndexRange(&real, &virtual_range), S_OK);
        EXPECT_EQ(real, 5000);
        EXPECT_EQ(virtual_range, 7000);
    }
    EXPECT_EQ(second->TurnOffModuleOnExit(nullptr), E_POINTER);
    EXPECT_EQ(TakeError().guid, IKeldrin2::iid);
    EXPECT_EQ(second->PlatformType(nullptr), E_POINTER);
}

TEST_F(InformationTest, CardInformationNamesTheCardNumberAndWritesNothingForANullPointer) {
    StartRack();
    auto third = As<IKeldrin3>();
    ECardType type = CARD_TYPE_OTHER;
    BSTR serial = nullptr;
    LONG version = -1;
    LONG number = -1;
    ASSERT_EQ(third->GetCardInfo(LONG(kCard3), &type, &serial, &version, &number), S_OK);
    EXPECT_EQ(number, 3);
    EXPECT_EQ(std::u16string(serial), u"CARD-3");
    EXPECT_EQ(version, 7);
    SysFreeString(serial);

    // Each round passes null for one of the four outputs and valid pointers for the rest. The
    // presets must survive the failed call, so no output may be written before the four pointers
    // are checked: in round 1, for example, type, version and number must still be 99, -1 and -1.
    for (int missing = 0; missing < 4; ++missing) {
        SCOPED_TRACE(missing);
        type = ECardType(99);
        serial = nullptr;
        version = -1;
        number = -1;
        EXPECT_EQ(third->GetCardInfo(LONG(kCard3), missing == 0 ? nullptr : &type, missing == 1 ? nullptr : &serial,
                                     missing == 2 ? nullptr : &version, missing == 3 ? nullptr : &number),
                  E_POINTER);
        EXPECT_EQ(TakeError().guid, IKeldrin3::iid);
        EXPECT_EQ(type, ECardType(99));
        EXPECT_EQ(serial, nullptr);
        EXPECT_EQ(version, -1);
        EXPECT_EQ(number, -1);
    }
    // A unit's handle names no card.
    EXPECT_EQ(third->GetCardInfo(LONG(kUnit1), &type, &serial, &version, &number), E_HANDLE);
    SAFEARRAY* list = nullptr;
    EXPECT_EQ(third->GetCardList(nullptr), E_POINTER);
    ASSERT_EQ(third->GetCardList(&list), S_OK);
    // The two cards of the fixture's rack come first and the added one last; units and modules are
    // not listed.
    EXPECT_EQ(Handles(list), (std::vector<ULONG>{0x0000000F, 0x0100000F, kCard3}));
}

TEST_F(InformationTest, WithoutCardsTheCardListIsAnEmptyArray) {
    Start("");
    ASSERT_EQ(started_, S_OK);
    SAFEARRAY* list = nullptr;
    ASSERT_EQ(As<IKeldrin3>()->GetCardList(&list), S_OK);
    // Checked before the handles are read: no cards means an array without elements, not a null
    // array.
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(Handles(list).empty());
}

TEST_F(InformationTest, ExtendedInformationAddsTheOptionBytesOrANullArray) {
    StartRack();
    auto second = As<IKeldrin2>();
    // Every pointer null: the handle is still checked.
    EXPECT_EQ(second->GetUnitInfo2(LONG(kUnit1), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
              S_OK);
    // The kind of the handle counts as well as its existence: the unit method refuses a module's
    // handle, and the module method refuses a unit's.
    EXPECT_EQ(second->GetUnitInfo2(LONG(kModule11), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                   nullptr),
              E_HANDLE);
    EXPECT_EQ(TakeError().guid, IKeldrin2::iid);
    EXPECT_EQ(second->GetModuleInfo2(LONG(kUnit1), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
              E_HANDLE);

    EUnitType unit_type = UNIT_TYPE_OTHER;
    BSTR serial = nullptr;
    LONG id = 0;
    LONG display = 0;
    SAFEARRAY* options = nullptr;
    ASSERT_EQ(second->GetUnitInfo2(LONG(kUnit1), &unit_type, &serial, nullptr, &id, &display, nullptr, nullptr,
                                   &options),
              S_OK);
    EXPECT_EQ(unit_type, UNIT_TYPE_YVX_81P);
    EXPECT_EQ(std::u16string(serial), u"UNIT-1");
    EXPECT_EQ(id, 0x4000);
    SysFreeString(serial);
    const auto bytes = Bytes(options);
    // An ASSERT because byte 4 is read next, which a shorter vector does not have.
    ASSERT_GE(bytes.size(), 5u);
    EXPECT_EQ(bytes[1], 1);
    EXPECT_EQ(bytes[4], 10);

    LONG index = 0;
    ASSERT_EQ(As<IKeldrin>()->GetModuleLogicalIndex(LONG(kModule12), &index), S_OK);
    // A real module's index is ten times its unit's display number plus its slot: with display
    // number 1, slot 2 gives 12.
    EXPECT_EQ(index, display * 10 + 2);
    EXPECT_EQ(As<IKeldrin>()->GetModuleLogicalIndex(0x00000109, &index), E_HANDLE);

    // A virtual module keeps no option bytes.
    auto first = As<IKeldrin>();
    ASSERT_EQ(first->AddVirtualUnit(), S_OK);
    ASSERT_EQ(first->AddVirtualModule(0x55, 4), S_OK);
    LONG module_id = 0;
    EModuleType module_type = MODULE_TYPE_REAL;
    // Any non-null value will do here: the method must overwrite it with null, and the pointer is
    // not followed.
    options = reinterpret_cast<SAFEARRAY*>(&options);
    // This is slot 4 of the virtual unit. The cast keeps the bits, though the handle is negative
    // as a LONG.
    ASSERT_EQ(second->GetModuleInfo2(LONG(0xFFFF0004), &module_type, nullptr, nullptr, &module_id, nullptr, nullptr,
                                     &options),
              S_OK);
    EXPECT_EQ(module_type, MODULE_TYPE_VIRTUAL);
    EXPECT_EQ(module_id, 0x55);
    EXPECT_EQ(options, nullptr);
    ASSERT_EQ(first->GetModuleLogicalIndex(LONG(0xFFFF0004), &index), S_OK);
    EXPECT_EQ(index, 5004);

    EXPECT_EQ(first->FlashUnit(LONG(kUnit2)), S_OK);
    EXPECT_EQ(first->FlashUnit(LONG(kModule11)), E_HANDLE);
}

// Client threads read the cards while resumes rebuild the tree, the watch
// thread runs and the component plugs and pulls a module: every answer is
// whole (run under the thread sanitizer as well).
TEST_F(InformationTest, CardInformationStaysWholeWhileResumesRebuildTheTree) {
    StartRack();
    std::atomic<bool> done{false};
    std::atomic<int> bad{0};
    auto reader = [&] {
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        {
            // The inner scope releases both interface pointers before CoUninitialize ends COM on
            // this thread.
            auto third = As<IKeldrin3>();
            auto second = As<IKeldrin2>();
            while (!done) {
                ECardType type = CARD_TYPE_OTHER;
                BSTR serial = nullptr;
                LONG version = 0;
                LONG number = 0;
                const HRESULT hr = third->GetCardInfo(LONG(kCard3), &type, &serial, &version, &number);
                if (hr == S_OK && (number != 3 || std::u16string(serial) != u"CARD-3")) ++bad;
                // E_HANDLE is a fair answer while a suspend has taken the tree away; any other
                // failure counts as bad.
                if (hr != S_OK && hr != E_HANDLE) ++bad;
                SysFreeString(serial);
                EPlatformType platform = PcPlatform;
                if (second->PlatformType(&platform) != S_OK) ++bad;
            }
        }
        CoUninitialize();
    };
    std::thread readers[] = {std::thread(reader), std::thread(reader)};
    const auto entry = R"(<entry address="0.0.2.3" id="0x2005" serial="MOD-23"/>)";
    for (int cycle = 0; cycle < 5; ++cycle) {
        // In one cycle the module is plugged while connected, pulled after the suspend (4) and
        // gone when the resume (18) builds the new tree. The pull also frees the slot for the next
        // cycle's plug.
        Plug(entry);
        keldrin_->PowerBroadcastMessage(4, 0);
        ASSERT_EQ(simulation_->Pull(Dorvik::address_value({0, 0, 2, 3})), S_OK);
        keldrin_->PowerBroadcastMessage(18, 0);
    }
    ASSERT_EQ(simulation_->WaitForCallbacks(5000), S_OK);
    done = true;
    for (auto& t : readers) t.join();
    EXPECT_EQ(bad, 0);
    EXPECT_TRUE(keldrin_->IsConnected());
}

}  // namespace
