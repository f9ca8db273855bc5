// The hardware model calls the power manager by position: each member must
// sit where the power manager has it.
#include <gtest/gtest.h>

#include "outside/power_manager/power_manager.h"
#include "platform/com/marshal_table.h"
#include "platform/com/tests/slot_positions.h"

using namespace PowerMng;
using namespace quor::com::testing;

// The releases of power, beside IUnknown's.
constexpr auto EnergyRelease =
    static_cast<HRESULT (IPowerMngEnergy::*)(USHORT, SHORT, SHORT, SHORT, SHORT)>(&IPowerMngEnergy::Release);
// The cast picks the overload by its parameters. The Release without parameters is IUnknown's and
// sits in slot 2, not where the power manager's own release is.
constexpr auto AccountRelease =
    static_cast<HRESULT (IPowerMngModuleEnergy::*)(LONG, SHORT, SHORT, SHORT, SHORT)>(&IPowerMngModuleEnergy::Release);
constexpr auto VPowerRelease = static_cast<HRESULT (IPowerMngVPower::*)(USHORT, LONG)>(&IPowerMngVPower::Release);

// Slots 0 to 2 belong to QueryInterface, AddRef and Release, so each interface's own members start
// at 3. The twelve members of IPowerMngInfo therefore end at 14. A member inserted or moved in an
// interface shifts those after it, and callers that go by position would then reach the wrong
// method.
TEST(PowerManagerPositions, MembersSitWhereTheyAreCalled) {
    // Each row holds the name, the slot found in the declared interface and the slot expected. The
    // expected numbers are written out by hand, so they do not follow a change in the header.
    const Position positions[] = {
        {"IPowerMngInfo::DeviceQuantity", SlotOf(&IPowerMngInfo::DeviceQuantity), 3},
        {"IPowerMngInfo::AcLineStatus", SlotOf(&IPowerMngInfo::AcLineStatus), 4},
        {"IPowerMngInfo::CurrentCapacity", SlotOf(&IPowerMngInfo::CurrentCapacity), 5},
        {"IPowerMngInfo::EstimatedTimeLeft", SlotOf(&IPowerMngInfo::EstimatedTimeLeft), 6},
        {"IPowerMngInfo::BatteryPresent", SlotOf(&IPowerMngInfo::BatteryPresent), 7},
        {"IPowerMngInfo::BatteryName", SlotOf(&IPowerMngInfo::BatteryName), 8},
        {"IPowerMngInfo::BatteryManufacturer", SlotOf(&IPowerMngInfo::BatteryManufacturer), 9},
        {"IPowerMngInfo::BatteryChemistry", SlotOf(&IPowerMngInfo::BatteryChemistry), 10},
        {"IPowerMngInfo::BatteryDesignedCapacity", SlotOf(&IPowerMngInfo::BatteryDesignedCapacity), 11},
        {"IPowerMngInfo::BatteryFullChargedCapacity", SlotOf(&IPowerMngInfo::BatteryFullChargedCapacity), 12},
        {"IPowerMngInfo::BatteryCurrentCapacity", SlotOf(&IPowerMngInfo::BatteryCurrentCapacity), 13},
        {"IPowerMngInfo::BatteryPowerState", SlotOf(&IPowerMngInfo::BatteryPowerState), 14},
        {"IPowerMngEnergy::Reserve", SlotOf(&IPowerMngEnergy::Reserve), 3},
        {"IPowerMngEnergy::Release", SlotOf(EnergyRelease), 4},
        {"IPowerMngModuleEnergy::OpenAccount", SlotOf(&IPowerMngModuleEnergy::OpenAccount), 3},
        {"IPowerMngModuleEnergy::SetThreshold", SlotOf(&IPowerMngModuleEnergy::SetThreshold), 4},
        {"IPowerMngModuleEnergy::Reserve", SlotOf(&IPowerMngModuleEnergy::Reserve), 5},
        {"IPowerMngModuleEnergy::Release", SlotOf(AccountRelease), 6},
        {"IPowerMngModuleEnergy::CloseAccount", SlotOf(&IPowerMngModuleEnergy::CloseAccount), 7},
        {"IPowerMngVPower::Reserve", SlotOf(&IPowerMngVPower::Reserve), 3},
        {"IPowerMngVPower::Release", SlotOf(VPowerRelease), 4},
        {"IPowerMngThermal::GetFanTemperature", SlotOf(&IPowerMngThermal::GetFanTemperature), 3},
    };
    ExpectPositions(positions);
}

TEST(PowerManagerPositions, TablesDescribeEverySlot) {
    // Named, so that it lives until the loop is over. The interfaces are listed here and again in
    // the loop, and a new one belongs in both places.
    const quor::com::MarshalledInterfaces<IPowerMngInfo, IPowerMngEnergy, IPowerMngModuleEnergy, IPowerMngVPower,
                                          IPowerMngThermal>
        known;
    // Checks only that a layout exists for each interface, not what it contains; the order of
    // members is checked by the test above.
    for (const IID& iid : {IPowerMngInfo::iid, IPowerMngEnergy::iid, IPowerMngModuleEnergy::iid, IPowerMngVPower::iid,
                           IPowerMngThermal::iid})
        EXPECT_NE(quor::com::proxy_layout(iid), nullptr);
}
