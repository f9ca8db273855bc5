// The dispatch tables of epms_interfaces.h, and the types they add to the
// server's type library.
#include "instruments/transport/test_case/epms/epms_interfaces.h"

#include "instruments/transport/framework/com/pirrow_type_library.h"

using namespace quor::com;

// Built on the first call and shared from then on. The thirteen ids run from 0x19 to 0x25 in the
// order of the interface's methods; late-bound clients may hold on to them, so an existing
// property keeps its id.
template <>
const DispatchTable& quor::com::dispatch_table<IEpmsStatisticRx>() {
    using I = IEpmsStatisticRx;
    static const DispatchTable table{
        prop_get(0x19, "Ec", &I::get_Ec),     prop_get(0x1A, "Es", &I::get_Es),
        prop_get(0x1B, "Ses", &I::get_Ses),   prop_get(0x1C, "Efs", &I::get_Efs),
        prop_get(0x1D, "As", &I::get_As),     prop_get(0x1E, "Uas", &I::get_Uas),
        prop_get(0x1F, "Esr", &I::get_Esr),   prop_get(0x20, "Sesr", &I::get_Sesr),
        prop_get(0x21, "Bbe", &I::get_Bbe),   prop_get(0x22, "Bber", &I::get_Bber),
        prop_get(0x23, "Sep", &I::get_Sep),   prop_get(0x24, "Sepi", &I::get_Sepi),
        prop_get(0x25, "Dm", &I::get_Dm),
    };
    return table;
}

template <>
const DispatchTable& quor::com::dispatch_table<IEpmsStatisticRxEvents>() {
    // An interface without members still needs the specialisation its header declares.
    static const DispatchTable table{};
    return table;
}

namespace {

void AddEpmsTypes(TypeLibrary& library) {
    using quor::transport::DescribeInterface;
    // A local copy, so that the help text can be set before the description is moved into the
    // library.
    InterfaceDescription counters = DescribeInterface<IEpmsStatisticRx>();
    counters.help_string = "Provides the statistics for the EPMS for the RX direction.";
    library.interfaces.push_back(std::move(counters));
    library.interfaces.push_back(DescribeInterface<IEpmsStatisticRxEvents>(true));
    // One default in each direction: IEpmsStatisticRx for calls and IBaseObjectEvents for events.
    // A client that connects to the default source gets the base object's events; the record's own
    // event interface has to be asked for by its id.
    library.coclasses.push_back(
        {.clsid = CLSID_ComEpmsStatisticRx,
         .name = "ComEpmsStatisticRx",
         .interfaces = {{IEpmsStatisticRx::iid, IMPLTYPEFLAG_FDEFAULT},
                        {IBaseObjectEvents::iid, IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE},
                        {IEpmsStatisticRxEvents::iid, IMPLTYPEFLAG_FSOURCE}},
         .help_string = "Implements the functionality of the IEpmsStatisticRx interface."});
}

// Hands AddEpmsTypes over during static initialisation.
const quor::transport::PirrowTypeLibraryPart kEpmsTypes{AddEpmsTypes};

}  // namespace
