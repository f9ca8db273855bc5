// The executive calls the settings object by vtable and by name: the members
// it reads sit at their slots and answer their dispatch identifiers.
#include "remote/settings/settings_interfaces.h"

#include <gtest/gtest.h>

using namespace LINDRELLib;
using quor::com::dispatch_table;
using quor::com::detail::vtable_slot;

// A virtual function added, removed or moved ahead of one of these members shifts its slot. A
// caller built against the old layout would still compile and then call the wrong function, so the
// numbers are written out here.
TEST(SettingsInterfaces, SlotsOfTheMembersTheExecutiveReads) {
    struct Slot {
        const char* member;
        int slot;
        int expected;
    };
    const Slot slots[] = {
        {"IKvSubsystemConfig::Load", vtable_slot(&IKvSubsystemConfig::Load), 8},
        {"IKvSubsystemConfig::get_CommandTreeDirectory", vtable_slot(&IKvSubsystemConfig::get_CommandTreeDirectory), 11},
        {"IKvSubsystemConfig::get_PlatformCommandFile", vtable_slot(&IKvSubsystemConfig::get_PlatformCommandFile), 13},
        {"IKvMonitoringConfig::get_MonitorClassId", vtable_slot(&IKvMonitoringConfig::get_MonitorClassId), 14},
        {"IKvCommConfig::get_ActiveType", vtable_slot(&IKvCommConfig::get_ActiveType), 8},
        {"IKvCommConfig::get_CommDescription", vtable_slot(&IKvCommConfig::get_CommDescription), 12},
        {"IKvCommConfig::get_AutoStart", vtable_slot(&IKvCommConfig::get_AutoStart), 13},
        {"IKvRs232Config::get_EosSequence", vtable_slot(&IKvRs232Config::get_EosSequence), 20},
        {"IKvGpibConfig::get_PrimaryAddress", vtable_slot(&IKvGpibConfig::get_PrimaryAddress), 16},
        {"IKvGpibConfig::get_BusTiming", vtable_slot(&IKvGpibConfig::get_BusTiming), 24},
        {"IKvMsgExchangeConfig::put_AuxiliaryFormAllowed",
         vtable_slot(&IKvMsgExchangeConfig::put_AuxiliaryFormAllowed), 26},
    };
    // Expectations that do not stop the test let one run report each shifted member; a whole group
    // off by the same amount points at one insertion above it.
    for (const auto& s : slots) EXPECT_EQ(s.slot, s.expected) << s.member;
}

// Identifiers belong to one interface: 3 is ActiveType in IKvCommConfig but Save in
// IKvSubsystemConfig, so each row carries its table. The row spelled in lower case must resolve
// like the others, and a name without a member must give DISPID_UNKNOWN.
TEST(SettingsInterfaces, DispatchIdentifiers) {
    struct Name {
        const quor::com::DispatchTable& table;
        const char16_t* name;
        DISPID expected;
    };
    const Name names[] = {
        {dispatch_table<IKvCommConfig>(), u"ActiveType", 3},
        {dispatch_table<IKvCommConfig>(), u"AutoStart", 6},
        {dispatch_table<IKvSubsystemConfig>(), u"Save", 3},
        {dispatch_table<IKvRs232Config>(), u"flowcontroltype", 6},
        {dispatch_table<IKvGpibConfig>(), u"BusTiming", 10},
        {dispatch_table<IKvMsgExchangeConfig>(), u"IndefiniteBlockAllowed", 10},
        {dispatch_table<IKvMonitoringConfig>(), u"MonitorClassId", 5},
        {dispatch_table<_ILindrelObjectEvents>(), u"ConfigChanged", 1},
        {dispatch_table<IKvCommConfig>(), u"Unused", DISPID_UNKNOWN},
    };
    // This lookup goes by name alone. The one after the loop goes by identifier and kind of
    // access: 10 exists, as a row above shows, yet asking for its put form must find nothing.
    for (const auto& n : names) EXPECT_EQ(n.table.id_of(n.name), n.expected);
    // IndefiniteBlockAllowed is read-only.
    EXPECT_EQ(dispatch_table<IKvMsgExchangeConfig>().find(10, DISPATCH_PROPERTYPUT), nullptr);
}
