// The connection without a full scan: the tree compared with the chassis,
// reservations kept, and what changed announced in order once the lock is
// released.
#include "hardware_access/service/tests/keldrin_fixture.h"

namespace {

using namespace keldrin_test;
using Pairs = std::vector<std::pair<DISPID, ULONG>>;

constexpr ULONG kCard1Unit = 0x0100010F;
constexpr ULONG kCard1Module = 0x01000102;

TEST_F(KeldrinTest, AReconnectionWithoutAFullScanAnnouncesWhatChangedInOrder) {
    Start();
    ASSERT_EQ(started_, S_OK);
    auto k = As<IKeldrin>();
    ASSERT_EQ(k->ReserveModule(LONG(kModule11), RES_STS_IN_USE), S_OK);
    ASSERT_EQ(k->ReserveModule(LONG(kModule12), RES_STS_IN_USE), S_OK);
    ASSERT_TRUE(channel_->WaitForCount(2));
    ASSERT_EQ(keldrin_->DisconnectFromHardware(false), S_OK);
    channel_->Clear();

    // While disconnected: unit 2 and card 1's unit pulled, module 1.2 and
    // unit 1 replaced, unit 3 with a module plugged.
    for (const char* address : {"0.0.2.1", "0.0.2.2", "0.0.2.14", "0.0.2.15", "1.0.1.2", "1.0.1.14", "1.0.1.15"}) {
        BYTE b[4] = {};
        ASSERT_EQ(std::sscanf(address, "%hhu.%hhu.%hhu.%hhu", &b[0], &b[1], &b[2], &b[3]), 4);
        ASSERT_EQ(simulation_->Pull(Dorvik::address_value({b[0], b[1], b[2], b[3]})), S_OK);
    }
    Plug(R"(<entry address="0.0.1.2" id="0x2002" serial="NEW-12"/>)");
    Plug(R"(<entry address="0.0.1.15" id="0x4000" serial="NEW-1" options="1=1 4=10"/>)");
    Plug(R"(<entry address="0.0.3.15" id="0x4000" serial="UNIT-4"/>)");
    Plug(R"(<entry address="0.0.3.14"/>)");
    Plug(R"(<entry address="0.0.3.1" id="0x2001" serial="MOD-31"/>)");
    ASSERT_EQ(simulation_->WaitForCallbacks(5000), S_OK);
    EXPECT_TRUE(channel_->Pairs().empty());

    ASSERT_EQ(keldrin_->ConnectToHardware(false), S_OK);
    EXPECT_EQ(channel_->Pairs(), (Pairs{
                                     {kModuleRemovedEvent, kModule12},  // changed
                                     {kModuleRemovedEvent, kModule21},  // removed
                                     {kModuleRemovedEvent, 0x202},
                                     {kModuleRemovedEvent, kCard1Module},
                                     {kUnitRemovedEvent, kCard1Unit},  // removed, the last first
                                     {kUnitRemovedEvent, kUnit2},
                                     {kUnitRemovedEvent, kUnit1},  // changed
                                     {kUnitAddedEvent, kUnit1},
                                     {kUnitAddedEvent, 0x30F},  // new
                                     {kModuleAddedEvent, kModule12},
                                     {kModuleAddedEvent, 0x301},
                                 }));
    for (const Event& e : channel_->Events()) EXPECT_EQ(e.thread, GetCurrentThreadId());
    // The objects that stayed kept their reservations, the replaced module too.
    for (const ULONG h : {kModule11, kModule12}) {
        EReservationStatus status = RES_STS_AVAILABLE;
        ASSERT_EQ(k->GetModuleReservationStatus(LONG(h), &status), S_OK);
        EXPECT_EQ(status, RES_STS_IN_USE);
    }
    EXPECT_TRUE(keldrin_->HasWatchTask());
    // A full scan afterwards makes every module available again.
    ASSERT_EQ(keldrin_->DisconnectFromHardware(false), S_OK);
    ASSERT_EQ(keldrin_->ConnectToHardware(), S_OK);
    EReservationStatus status = RES_STS_IN_USE;
    ASSERT_EQ(k->GetModuleReservationStatus(LONG(kModule11), &status), S_OK);
    EXPECT_EQ(status, RES_STS_AVAILABLE);
}

}  // namespace
