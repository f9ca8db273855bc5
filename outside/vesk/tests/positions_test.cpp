// The executive calls the outside interfaces by position: each named member
// must sit where the platform layer has it.
#include <gtest/gtest.h>

#include "outside/event_log/event_log.h"
#include "outside/unit_converter/unit_converter.h"
#include "outside/vesk/vesk.h"
#include "platform/com/tests/slot_positions.h"

using namespace quor::com::testing;

// A caller bound to a vtable position reaches whatever method sits there, so adding, removing or
// reordering a virtual member ahead of a listed one would redirect the call without any compile
// error. This test turns such a shift into a failure.
TEST(OutsidePositions, NamedMembersSitWhereTheyAreCalled) {
    // Positions count from 0 and include the inherited methods. IUnknown takes 0 to 2, so
    // get_Enabled at 3 is the first member of IPlatformOption itself; IDispatch adds 3 to 6, so an
    // interface built on it starts at 7, as get_Modules does. Equal names need not share a
    // position: get__NewEnum is at 10 for modules but at 9 for units. The numbers are the fixed
    // side of the comparison; when one differs, it is the interface declaration that has moved.
    const Position positions[] = {
        {"IBasicPlatform::get_Modules", SlotOf(&IBasicPlatform::get_Modules), 7},
        {"IBasicPlatform::get_Units", SlotOf(&IBasicPlatform::get_Units), 8},
        {"IBasicPlatform2::SetRemoteMode", SlotOf(&IBasicPlatform2::SetRemoteMode), 49},
        {"IPlatformOption::get_Enabled", SlotOf(&IPlatformOption::get_Enabled), 3},
        {"IPlatformOption::put_Enabled", SlotOf(&IPlatformOption::put_Enabled), 4},
        {"IModuleCollection::get_Count", SlotOf(&IModuleCollection::get_Count), 7},
        {"IModuleCollection::get__NewEnum", SlotOf(&IModuleCollection::get__NewEnum), 10},
        {"IModuleEx2::get_LogicalNumber", SlotOf(&IModuleEx2::get_LogicalNumber), 25},
        {"IModuleEx2::get_UserGivenName", SlotOf(&IModuleEx2::get_UserGivenName), 30},
        {"IModuleEx2::get_InstrumentEx", SlotOf(&IModuleEx2::get_InstrumentEx), 41},
        {"IInstrumentEx::get_Name", SlotOf(&IInstrumentEx::get_Name), 7},
        {"IInstrumentEx::get_Identifier", SlotOf(&IInstrumentEx::get_Identifier), 8},
        {"IInstrumentEx::get_IsMonoInstrument", SlotOf(&IInstrumentEx::get_IsMonoInstrument), 10},
        {"IInstrumentEx::get_IsExecAdapter", SlotOf(&IInstrumentEx::get_IsExecAdapter), 12},
        {"IInstrumentEx::get_ClassId", SlotOf(&IInstrumentEx::get_ClassId), 15},
        {"IInstrumentEx::get_Enable", SlotOf(&IInstrumentEx::get_Enable), 17},
        {"IUnitCollection::get__NewEnum", SlotOf(&IUnitCollection::get__NewEnum), 9},
        {"IUnitEx::get_SerialNumber", SlotOf(&IUnitEx::get_SerialNumber), 9},
        {"IUnitEx::get_UnitType", SlotOf(&IUnitEx::get_UnitType), 15},
        {"IModuleBroker::SelectModule", SlotOf(&IModuleBroker::SelectModule), 10},
        {"IModuleBroker::get_PhysicalAddress", SlotOf(&IModuleBroker::get_PhysicalAddress), 18},
        {"IEventManager::GetEventChannel", SlotOf(&IEventManager::GetEventChannel), 7},
        {"IEventManager::Subscribe", SlotOf(&IEventManager::Subscribe), 10},
        {"IEventLog::LogInformation", SlotOf(&QUORLOGLib::IEventLog::LogInformation), 7},
        {"IEventLog::LogError", SlotOf(&QUORLOGLib::IEventLog::LogError), 9},
        {"IEventLog::LogMessage", SlotOf(&QUORLOGLib::IEventLog::LogMessage), 10},
        {"ICentralizedEventLog::put_UseCentralizedLog",
         SlotOf(&QUORLOGLib::ICentralizedEventLog::put_UseCentralizedLog), 8},
        {"IUnitConverter::Convert", SlotOf(&IUnitConverter::Convert), 7},
        {"IUnitConverter::GetUnitId", SlotOf(&IUnitConverter::GetUnitId), 8},
        {"IUnitConverter::GetUnitName", SlotOf(&IUnitConverter::GetUnitName), 9},
    };
    ExpectPositions(positions);
}
