// The dispatch tables of the interfaces ostran_energy.h declares: made once here, not
// in every file that includes it.
#include "hardware_access/service/ostran_energy.h"

template <>
const quor::com::DispatchTable& quor::com::dispatch_table<IReserveEnergy>() {
    static const DispatchTable table{
        method(1, "ReservePower", &IReserveEnergy::ReservePower),
        method(2, "ReleasePower", &IReserveEnergy::ReleasePower),
    };
    return table;
}

template <>
const quor::com::DispatchTable& quor::com::dispatch_table<IReserveVPower>() {
    static const DispatchTable table{
        method(1, "ReserveVPower", &IReserveVPower::ReserveVPower),
        method(2, "ReleaseVPower", &IReserveVPower::ReleaseVPower),
    };
    return table;
}

template <>
const quor::com::DispatchTable& quor::com::dispatch_table<IModuleReserveEnergy>() {
    static const DispatchTable table{
        method(1, "ReservePower", &IModuleReserveEnergy::ReservePower),
        method(2, "ReleasePower", &IModuleReserveEnergy::ReleasePower),
        prop_put(3, "PowerThreshold", &IModuleReserveEnergy::put_PowerThreshold),
    };
    return table;
}

template <>
const quor::com::DispatchTable& quor::com::dispatch_table<IModuleEnergy>() {
    static const DispatchTable table{
        method(1, "CreateModuleReserveEnergy", &IModuleEnergy::CreateModuleReserveEnergy),
    };
    return table;
}
