// The dispatch tables of the interfaces ostran_energy.h declares: made once here, not
// in every file that includes it.
#include "hardware_access/service/ostran_energy.h"

// The caller's moduleId leads both parameter lists, so the same identifier has to be given on
// reserving and releasing.
template <>
const quor::com::DispatchTable& quor::com::dispatch_table<IReserveEnergy>() {
    // Built on the first call, which C++ guards against concurrent threads, and handed out by
    // reference from then on.
    static const DispatchTable table{
        method(1, "ReservePower", &IReserveEnergy::ReservePower)
            .help("Reserve the specified power.  Power must be released with ReleasePower. All power values are in "
                  "amperes (A)",
                  "moduleId, vcc3, vcc5, vcc12P, vcc12N"),
        method(2, "ReleasePower", &IReserveEnergy::ReleasePower)
            .help("Release the power reserved by the function ReservePower.  All power values are in amperes (A)",
                  "moduleId, vcc3, vcc5, vcc12P, vcc12N"),
    };
    return table;
}

// DISPIDs start at 1 again: they need to be unique within one interface, not across the energy
// interfaces.
template <>
const quor::com::DispatchTable& quor::com::dispatch_table<IReserveVPower>() {
    static const DispatchTable table{
        method(1, "ReserveVPower", &IReserveVPower::ReserveVPower)
            .help("Reserve the specified VPower.  Power must be released with Release", "moduleId, lVPower"),
        method(2, "ReleaseVPower", &IReserveVPower::ReleaseVPower)
            .help("Release the power reserved by the function Reserve", "moduleId, lVPower"),
    };
    return table;
}

// No moduleId here, unlike IReserveEnergy: the object itself stands for one account and adds its
// number when it forwards the call. PowerThreshold has a put row and no get row, so late-bound
// clients can set it but not read it.
template <>
const quor::com::DispatchTable& quor::com::dispatch_table<IModuleReserveEnergy>() {
    static const DispatchTable table{
        method(1, "ReservePower", &IModuleReserveEnergy::ReservePower).help({}, "vcc3, vcc5, vcc12P, vcc12N"),
        method(2, "ReleasePower", &IModuleReserveEnergy::ReleasePower).help({}, "vcc3, vcc5, vcc12P, vcc12N"),
        prop_put(3, "PowerThreshold", &IModuleReserveEnergy::put_PowerThreshold),
    };
    return table;
}

// The help text names the parameters in the order of the C++ signature, pVal included, so a change
// to the signature has to be repeated here by hand.
template <>
const quor::com::DispatchTable& quor::com::dispatch_table<IModuleEnergy>() {
    static const DispatchTable table{
        method(1, "CreateModuleReserveEnergy", &IModuleEnergy::CreateModuleReserveEnergy)
            .help("Return a CModuleReserveEnergy class use to reserve and release power",
                  "card, link, unit, slot, slotQty, pVal"),
    };
    return table;
}
