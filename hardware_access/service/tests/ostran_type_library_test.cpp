// The service's type library read as a browser reads it: the help strings
// of the energy interfaces, the parameter names of the network model's
// methods and the description of the configuration result.
#include <gtest/gtest.h>

#include "hardware_access/service/ostran_type_library.h"
#include "platform/com/tests/type_library_reading.h"

using namespace quor::com::testing;

namespace {

// The expected texts are compared as written, double spaces after full stops included, so a
// reworded help string must be changed here too. A key is either an interface and its member
// joined by a dot, or the bare name of a type, as ELoadConfigResult shows.
TEST(OstranTypeLibrary, TheEnergyInterfacesSayWhatTheyReserve) {
    const BrowsedLibrary library = BrowseTypeLibrary(kOstranLib);
    // These three interfaces are checked as a whole; the table below then fixes the wording of
    // single members.
    ExpectMembersDocumented(library, {"IReserveEnergy", "IReserveVPower", "IModuleEnergy"});
    ExpectHelpStrings(
        library,
        {{"IReserveEnergy.ReservePower",
          "Reserve the specified power.  Power must be released with ReleasePower. All power values are in amperes (A)"},
         {"IReserveEnergy.ReleasePower",
          "Release the power reserved by the function ReservePower.  All power values are in amperes (A)"},
         {"IReserveVPower.ReserveVPower", "Reserve the specified VPower.  Power must be released with Release"},
         {"IReserveVPower.ReleaseVPower", "Release the power reserved by the function Reserve"},
         {"IModuleEnergy.CreateModuleReserveEnergy",
          "Return a CModuleReserveEnergy class use to reserve and release power"},
         {"ELoadConfigResult", "QUOR Trig and Synchro Load Configuration Result"}});
}

// An interface derived from IUnknown names its result too; the dual
// interface leaves it out.
TEST(OstranTypeLibrary, ParametersAreNamed) {
    // Each test browses the library anew, so neither depends on what the other has read.
    const BrowsedLibrary library = BrowseTypeLibrary(kOstranLib);
    // A row holds the interface, the method and the names expected for it. The list starts with
    // the method's own name, as ITypeInfo::GetNames returns it, and the parameters follow in
    // declaration order. GetUnitAddress shows the difference between the two kinds: five
    // parameters down to pSlot in IKeldrin, four down to pUnit in IKeldrinDispatch.
    ExpectParameterNames(library, {
        {"IKeldrin", "GetUnitAddress", {"GetUnitAddress", "unitHandle", "pCard", "pLink", "pUnit", "pSlot"}},
        {"IKeldrinDispatch", "GetUnitAddress", {"GetUnitAddress", "unitHandle", "pCard", "pLink", "pUnit"}},
        {"IKeldrin3", "TSLoadConfiguration", {"TSLoadConfiguration", "bstrConfigurationName", "bForceConfig", "pVal"}},
        {"IKeldrin4", "SetBackplane8PowerState", {"SetBackplane8PowerState", "bOn"}},
        {"IConfigSync", "SelectSyncSource", {"SelectSyncSource", "cardHandle", "newSyncSource"}},
        {"IConfigTrigger", "GetBncTrigIn", {"GetBncTrigIn", "unitHandle", "pVal"}},
        {"IReserveEnergy", "ReservePower", {"ReservePower", "moduleId", "vcc3", "vcc5", "vcc12P", "vcc12N"}},
        {"IModuleEnergy",
         "CreateModuleReserveEnergy",
         {"CreateModuleReserveEnergy", "card", "link", "unit", "slot", "slotQty", "pVal"}},
        {"IModuleReservation", "ReserveModule", {"ReserveModule", "card", "link", "unit", "slot"}},
        {"_IKeldrinSpyEvents", "SpyFanSpeed", {"SpyFanSpeed", "fanNbr", "fanSpeed"}},
                                  });
}

}  // namespace
