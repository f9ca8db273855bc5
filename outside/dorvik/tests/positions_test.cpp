// The hardware model calls the transport component by position: each member
// must sit where the component has it, and the records keep their layout.
#include <gtest/gtest.h>

#include <cstddef>

#include "outside/dorvik/dorvik.h"
#include "outside/dorvik/dorvik_control.h"
#include "outside/ec_driver/ec_driver_control.h"
#include "platform/com/marshal_table.h"
#include "platform/com/tests/slot_positions.h"

using namespace Dorvik;
using namespace quor::com::testing;

// The three members of IUnknown take positions 0 to 2, so 3 is the first member an interface adds
// itself. GetKind is expected at 5, straight after SetPower and SetLights at 3 and 4, so
// IDorvikModuleEx must extend IDorvikModule without disturbing it.
TEST(DorvikPositions, MembersSitWhereTheyAreCalled) {
    // A member added in the middle of an interface moves those after it: one put before Start
    // would push Start from 7 to 8 and Shutdown from 16 to 17, and each moved row would fail.
    // Where the numbers leave a gap, as at 3 and 5 of IDorvikBoard, the position is not checked
    // here, so a change there goes unnoticed by this table.
    const Position positions[] = {
        {"IDorvikPlatform::Initialize", SlotOf(&IDorvikPlatform::Initialize), 3},
        {"IDorvikPlatform::EnumerateAddresses", SlotOf(&IDorvikPlatform::EnumerateAddresses), 4},
        {"IDorvikPlatform::Enumerate", SlotOf(&IDorvikPlatform::Enumerate), 5},
        {"IDorvikPlatform::GetObject", SlotOf(&IDorvikPlatform::GetObject), 6},
        {"IDorvikPlatform::Start", SlotOf(&IDorvikPlatform::Start), 7},
        {"IDorvikPlatform::LightsOn", SlotOf(&IDorvikPlatform::LightsOn), 8},
        {"IDorvikPlatform::LightsOff", SlotOf(&IDorvikPlatform::LightsOff), 9},
        {"IDorvikPlatform::GetCount", SlotOf(&IDorvikPlatform::GetCount), 10},
        {"IDorvikPlatform::RegisterButtonPressNotify", SlotOf(&IDorvikPlatform::RegisterButtonPressNotify), 11},
        {"IDorvikPlatform::UnregisterButtonPressNotify", SlotOf(&IDorvikPlatform::UnregisterButtonPressNotify), 12},
        {"IDorvikPlatform::RegisterHotPlugNotify", SlotOf(&IDorvikPlatform::RegisterHotPlugNotify), 13},
        {"IDorvikPlatform::UnregisterHotPlugNotify", SlotOf(&IDorvikPlatform::UnregisterHotPlugNotify), 14},
        {"IDorvikPlatform::Stop", SlotOf(&IDorvikPlatform::Stop), 15},
        {"IDorvikPlatform::Shutdown", SlotOf(&IDorvikPlatform::Shutdown), 16},
        {"IDorvikIdentity::GetIdentity", SlotOf(&IDorvikIdentity::GetIdentity), 3},
        {"IDorvikModule::SetPower", SlotOf(&IDorvikModule::SetPower), 3},
        {"IDorvikModule::SetLights", SlotOf(&IDorvikModule::SetLights), 4},
        {"IDorvikModuleEx::GetKind", SlotOf(&IDorvikModuleEx::GetKind), 5},
        {"IDorvikBoard::GetBoardIdentity", SlotOf(&IDorvikBoard::GetBoardIdentity), 4},
        {"IDorvikBoard::GetBoardMask", SlotOf(&IDorvikBoard::GetBoardMask), 6},
        {"IDorvikRegisters::ReadRegister", SlotOf(&IDorvikRegisters::ReadRegister), 3},
        {"IDorvikRegisters::WriteRegister", SlotOf(&IDorvikRegisters::WriteRegister), 4},
        {"IDorvikRegisters::SetBits", SlotOf(&IDorvikRegisters::SetBits), 5},
        {"IDorvikRegisters::ClearBits", SlotOf(&IDorvikRegisters::ClearBits), 6},
        {"IDorvikInterruptSource::RegisterSink", SlotOf(&IDorvikInterruptSource::RegisterSink), 3},
        {"IDorvikInterruptSource::UnregisterSink", SlotOf(&IDorvikInterruptSource::UnregisterSink), 4},
        {"IModuleInterruptNotify::OnInterrupt", SlotOf(&IModuleInterruptNotify::raw_OnInterrupt), 3},
        {"IModuleInterruptNotify::OnError", SlotOf(&IModuleInterruptNotify::raw_OnError), 4},
        {"IButtonPressNotify::OnPress", SlotOf(&IButtonPressNotify::OnPress), 3},
        {"IHotPlugNotify::OnAdd", SlotOf(&IHotPlugNotify::OnAdd), 3},
        {"IHotPlugNotify::OnRemove", SlotOf(&IHotPlugNotify::OnRemove), 4},
    };
    ExpectPositions(positions);
}

// Offsets are checked instead of sizes, because a field that grows or gains padding shows up as a
// shift of the next one. Version at 2 and serial at 4 leave two bytes for each of the first two
// places.
TEST(DorvikPositions, RecordsArePackedAtTheirOffsets) {
    EXPECT_EQ(offsetof(ScanRecord, version), 2u);
    EXPECT_EQ(offsetof(ScanRecord, serial), 4u);
    EXPECT_EQ(offsetof(IdentityRecord, version), 2u);
    EXPECT_EQ(offsetof(IdentityRecord, serial), 4u);
    // Options at 14 leaves bytes 4 to 13, ten in all, between the start of serial and this field.
    EXPECT_EQ(offsetof(IdentityRecord, options), 14u);
    // The 32-bit value of an address is its bytes read little-endian.
    EXPECT_EQ(address_value({1, 0, 1, 14}), 0x0E010001u);
    // The way back: the lowest byte, 0x01, becomes the first part and the highest, 0x0F, the last.
    // The four parts differ, so exchanging two of them would fail the check.
    EXPECT_EQ(scan_address(0x0F030201u), (ScanAddress{1, 2, 3, 15}));
}

// IDorvikModule is looked up although the list in the test names just IDorvikModuleEx, so a layout
// must be found for the base as well.
TEST(DorvikPositions, TablesDescribeTheInterfacesWhoseArgumentsTravel) {
    const quor::com::MarshalledInterfaces<IDorvikModuleEx, IModuleInterruptNotify, IDorvikInterruptSource> known;
    for (const IID& iid : {IDorvikModule::iid, IDorvikModuleEx::iid, IModuleInterruptNotify::iid,
                           IDorvikInterruptSource::iid})
        EXPECT_NE(quor::com::proxy_layout(iid), nullptr);
}

TEST(DorvikPositions, TheControlsTravel) {
    // Nothing reads this object, but it needs a name: an unnamed temporary would be destroyed at
    // the end of its own statement, before the lookups below.
    const quor::com::MarshalledInterfaces<IDorvikSimulation, IEcDriverSimulation> known;
    EXPECT_NE(quor::com::proxy_layout(IDorvikSimulation::iid), nullptr);
    EXPECT_NE(quor::com::proxy_layout(IEcDriverSimulation::iid), nullptr);
}
