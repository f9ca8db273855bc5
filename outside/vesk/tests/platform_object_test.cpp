/*
 * Drives the platform object through its COM interfaces: units are enumerated in chassis order, by
 * one holder, by several at once and from several threads, and the remote mode and option calls
 * are read back. The fixture serves a chassis of two units before it creates the platform, because
 * the object is made over the chassis current at that moment. Enumerated walks a whole collection
 * and turns it into plain pairs, which the tests compare with the units served.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <thread>
#include <vector>

#include "outside/vesk/platform_stand_in.h"
#include "outside/vesk/vesk.h"
#include "platform/com/ccombstr.h"
#include "platform/com/ccomvariant.h"
#include "platform/com/com_ptr.h"
#include "platform/com/enumerator.h"
#include "platform/win/tests/temp_root.h"

using namespace quor::outside::vesk;

namespace {

class PlatformObject : public quor::win::testing::TempRootTest {
protected:
    void SetUp() override {
        TempRootTest::SetUp();
        SetChassis({.modules = {}, .units = {{6, u"VK-7"}, {0, u"R-1"}}, .option_enabled = true, .hardware = {}});
        CComPtr<IUnknown> made;
        ASSERT_EQ(CreatePlatform(&made), S_OK);
        platform_ = made;
        ASSERT_TRUE(platform_);
    }
    CComQIPtr<IBasicPlatform2> platform_;
};

using Units = std::vector<std::pair<LONG, std::u16string>>;

// The type and serial of each unit an enumeration of `units` gives.
Units Enumerated(IUnitCollection& units) {
    CComPtr<IUnknown> unknown;
    EXPECT_EQ(units.get__NewEnum(&unknown), S_OK);
    CComQIPtr<IEnumVARIANT> items(unknown);
    EXPECT_TRUE(items);
    Units seen;
    CComVariant item;
    // Asked for a single item, Next answers S_FALSE once none is left, which ends the loop.
    while (items && items->Next(1, &item, nullptr) == S_OK) {
        CComQIPtr<IUnitEx> unit(item.pdispVal);
        EXPECT_TRUE(unit);
        if (!unit) break;
        CindralLib::EUnitType type{};
        CComBSTR serial;
        EXPECT_EQ(unit->get_UnitType(&type), S_OK);
        EXPECT_EQ(unit->get_SerialNumber(&serial), S_OK);
        seen.emplace_back(static_cast<LONG>(type), std::u16string(serial.m_str, serial.Length()));
        // Next writes over the variant without releasing what it held, so the unit's reference
        // must be dropped before the next round.
        item.Clear();
    }
    return seen;
}

TEST_F(PlatformObject, UnitsEnumerateInChassisOrder) {
    CComPtr<IUnitCollection> units;
    ASSERT_EQ(platform_->get_Units(&units), S_OK);
    EXPECT_EQ(Enumerated(*units), (Units{{6, u"VK-7"}, {0, u"R-1"}}));
    EXPECT_EQ(Enumerated(*units), (Units{{6, u"VK-7"}, {0, u"R-1"}}));  // each enumeration from the start
}

// An enumeration let go of is handed out again, from the start; one still
// held keeps its place while others run, and so does its clone.
TEST_F(PlatformObject, UnitEnumerationsHeldAtOnceKeepTheirOwnPlaces) {
    CComPtr<IUnitCollection> units;
    ASSERT_EQ(platform_->get_Units(&units), S_OK);
    CComPtr<IUnknown> unknown;
    ASSERT_EQ(units->get__NewEnum(&unknown), S_OK);
    CComQIPtr<IEnumVARIANT> held(unknown);
    ASSERT_TRUE(held);
    CComVariant first;
    ASSERT_EQ(held->Next(1, &first, nullptr), S_OK);
    EXPECT_EQ(first.vt, VT_DISPATCH);
    EXPECT_EQ(Enumerated(*units), (Units{{6, u"VK-7"}, {0, u"R-1"}}));
    EXPECT_EQ(Enumerated(*units), (Units{{6, u"VK-7"}, {0, u"R-1"}}));

    CComPtr<IEnumVARIANT> clone;
    ASSERT_EQ(held->Clone(&clone), S_OK);
    VARIANT rest[3] = {};
    // Starts at a value no call here can give, so the check below shows that Next wrote the count.
    ULONG fetched = 9;
    EXPECT_EQ(held->Next(3, rest, &fetched), S_FALSE);  // one of the two was taken
    ASSERT_EQ(fetched, 1u);
    // The smart pointer takes its own reference first; clearing the variant then releases only the
    // one Next handed out.
    CComQIPtr<IUnitEx> second(rest[0].pdispVal);
    VariantClear(&rest[0]);
    ASSERT_TRUE(second);
    CComBSTR serial;
    EXPECT_EQ(second->get_SerialNumber(&serial), S_OK);
    EXPECT_EQ(std::u16string(serial.m_str, serial.Length()), u"R-1");
    EXPECT_EQ(held->Next(1, rest, &fetched), S_FALSE);
    EXPECT_EQ(fetched, 0u);

    // The clone was taken after the first of two units, so one skip uses up the second and the
    // next has nothing left. That `held` has since run to its end does not move it. After Reset
    // both units can be skipped again.
    EXPECT_EQ(clone->Skip(1), S_OK);
    EXPECT_EQ(clone->Skip(1), S_FALSE);  // past the end
    EXPECT_EQ(clone->Reset(), S_OK);
    EXPECT_EQ(clone->Skip(2), S_OK);
}

// Enumerations from several threads at once each see every unit, once, in
// order: none is handed an enumerator another still walks.
TEST_F(PlatformObject, UnitEnumerationsOfManyThreadsEachSeeEveryUnit) {
    CComPtr<IUnitCollection> units;
    ASSERT_EQ(platform_->get_Units(&units), S_OK);
    // Atomic because all four threads may count a mismatch; each makes 500 enumerations of the one
    // shared collection.
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 500; ++i)
                if (Enumerated(*units) != Units{{6, u"VK-7"}, {0, u"R-1"}}) ++wrong;
        });
    // The threads use `units` and `wrong` by reference, so they must end before the count is read
    // and the locals go.
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(wrong.load(), 0);
}

// The units are kept between identifications, but never past a new chassis.
TEST_F(PlatformObject, UnitsFollowANewChassis) {
    CComPtr<IUnitCollection> before;
    ASSERT_EQ(platform_->get_Units(&before), S_OK);
    ASSERT_EQ(Enumerated(*before).size(), 2u);
    // The platform object stays the same; only the served chassis changes, and the next get_Units
    // has to notice it.
    SetChassis({.modules = {}, .units = {{3, u"Q-9"}}, .option_enabled = false, .hardware = {}});
    CComPtr<IUnitCollection> after;
    ASSERT_EQ(platform_->get_Units(&after), S_OK);
    EXPECT_EQ(Enumerated(*after), (Units{{3, u"Q-9"}}));
    EXPECT_EQ(Enumerated(*before), (Units{{6, u"VK-7"}, {0, u"R-1"}}));  // a collection held keeps its own
}

TEST_F(PlatformObject, RemoteModesAndTheOptionAreRecorded) {
    EXPECT_EQ(platform_->SetRemoteMode(kRemoteModeRemoteWithLockout), S_OK);
    EXPECT_EQ(platform_->SetRemoteMode(7), E_INVALIDARG);
    // The refused mode 7 must leave no trace: the record has the accepted mode alone.
    EXPECT_EQ(RemoteModesSet(), std::vector<LONG>{kRemoteModeRemoteWithLockout});

    CComQIPtr<IPlatformOption> option(platform_);
    ASSERT_TRUE(option);
    LONG enabled = 0;
    ASSERT_EQ(option->get_Enabled(&enabled), S_OK);
    EXPECT_EQ(enabled, 1) << "as the chassis says";
    ASSERT_EQ(option->put_Enabled(0), S_OK);
    ASSERT_EQ(option->get_Enabled(&enabled), S_OK);
    EXPECT_EQ(enabled, 0);
    // The value written through the interface must also show in the free function, outside the
    // platform object.
    EXPECT_FALSE(OptionEnabled());

    CComQIPtr<IBasicPlatform> first(option);
    EXPECT_TRUE(first) << "the first platform interface stays reachable";
}

}  // namespace
