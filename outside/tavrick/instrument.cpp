// The tables of the instrument contract, compiled into each module that
// carries its interfaces (quor_tables).
#include "outside/tavrick/instrument.h"

#include "platform/com/marshal_table.h"

using namespace Tavrick;

// The table is a function-local static: it is built on the first call, and the reference handed
// out stays valid while the module is loaded. The entries stand in the order in which the
// interface declares its methods, so a method added there needs its entry at the same place here.
template <>
const quor::com::DispatchTable& quor::com::dispatch_table<IInstrument>() {
    static const DispatchTable table{
        prop_get(1, "State", &IInstrument::get_State),
        prop_get(2, "StateText", &IInstrument::get_StateText),
        method(3, "RestoreDefaultConfig", &IInstrument::RestoreDefaultConfig),
    };
    return table;
}

template <>
const quor::com::DispatchTable& quor::com::dispatch_table<IMonoModuleInstrument>() {
    // The getter and the putter of ModuleFlag share id 6, so ids and vtable positions drift apart:
    // GetLocation is id 1 at position 3, DSPVersions id 7 at position 10. VT_BOOL is spelled out
    // because VARIANT_BOOL is only another name for a 16-bit integer type, which the signature
    // cannot tell apart.
    static const DispatchTable table{
        method_with_outs(1, "GetLocation", &IMonoModuleInstrument::GetLocation),
        method(2, "RestoreDefaultConfig", &IMonoModuleInstrument::RestoreDefaultConfig),
        prop_get(3, "SerialNumber", &IMonoModuleInstrument::get_SerialNumber),
        prop_get(4, "Identifier", &IMonoModuleInstrument::get_Identifier),
        method(5, "PrepareForRemoval", &IMonoModuleInstrument::PrepareForRemoval),
        prop_get(6, "ModuleFlag", &IMonoModuleInstrument::get_ModuleFlag, {VT_BOOL}),
        prop_put(6, "ModuleFlag", &IMonoModuleInstrument::put_ModuleFlag, {VT_BOOL}),
        prop_get(7, "DSPVersions", &IMonoModuleInstrument::get_DSPVersions),
    };
    return table;
}

template <>
const quor::com::DispatchTable& quor::com::dispatch_table<IInitializeInstrumentLocation>() {
    // Ids count within one interface, so both Initialize methods can be 1.
    static const DispatchTable table{method(1, "Initialize", &IInitializeInstrumentLocation::Initialize)};
    return table;
}

template <>
const quor::com::DispatchTable& quor::com::dispatch_table<IInitializeInstrument>() {
    static const DispatchTable table{method(1, "Initialize", &IInitializeInstrument::Initialize)};
    return table;
}

template <>
const quor::com::DispatchTable& quor::com::dispatch_table<INamedInstrument>() {
    static const DispatchTable table{prop_get(1, "Name", &INamedInstrument::get_Name)};
    return table;
}

template <>
const quor::com::DispatchTable& quor::com::dispatch_table<IInstrumentEvents>() {
    static const DispatchTable table{
        method(1, "InstrumentStateChanged", &IInstrumentEvents::InstrumentStateChanged),
        method(2, "InstrumentStateTextChanged", &IInstrumentEvents::InstrumentStateTextChanged),
    };
    return table;
}

namespace {
// Nothing here uses this object by name. An interface left out of its list has a table but is not
// announced with the others.
const quor::com::MarshalledInterfaces<IInstrument, IMonoModuleInstrument, IInitializeInstrumentLocation,
                                      IInitializeInstrument, INamedInstrument, IInstrumentEvents>
    kMarshalledTavrick;
}
