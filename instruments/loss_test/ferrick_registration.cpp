/*
 * Holds the registration data as constants: the class entry for the registry and the description
 * of the type library. The server's register and unregister functions take both, and the class
 * entry points to the library through LIBID_Ferrick.
 */
#include "instruments/loss_test/ferrick_registration.h"

#include "instruments/loss_test/ferrick_interfaces.h"
#include "outside/tavrick/instrument.h"
#include "platform/com/stream.h"

namespace Ferrick {

namespace {

// The versioned program id is also the source name that Ferrick.cpp puts into error information,
// so the two strings have to change together.
const quor::com::ClassRegistration kClasses[] = {{
    .clsid = CLSID_Ferrick,
    .description = "QUOR Instrument RUDO Wq31 Class",
    .prog_id = "QUOR.Ferrick.Ferrick.1",
    .version_independent_prog_id = "QUOR.Ferrick.Ferrick",
    .programmable = true,
    .threading_model = quor::com::ThreadingModel::free,
    .type_library = LIBID_Ferrick,
}};

}  // namespace

// The span refers to the static array, so it stays valid while the module is loaded.
std::span<const quor::com::ClassRegistration> Classes() { return kClasses; }

// The dispatch tables are referred to by address, which works because they are statics inside
// their functions. The coclass also lists the Tavrick interfaces by IID alone, without a
// description above. IMPLTYPEFLAG_FSOURCE marks the events as an interface the object calls rather
// than implements.
const quor::com::TypeLibrary kFerrickLib{
    .libid = LIBID_Ferrick,
    .major = 1,
    .minor = 0,
    .name = "Ferrick",
    .help_string = "QUOR Ferrick 1.0 Type Library",
    .interfaces =
        {
            {.iid = IFerrick::iid,
             .name = "IFerrick",
             .dispatch = &quor::com::dispatch_table<IFerrick>(),
             .help_string = "IFerrick Interface"},
            {.iid = IFerrickDispatch::iid,
             .name = "IFerrickDispatch",
             .kind = TKIND_DISPATCH,
             .flags = TYPEFLAG_FDUAL | TYPEFLAG_FDISPATCHABLE | TYPEFLAG_FOLEAUTOMATION,
             .dispatch = &quor::com::dispatch_table<IFerrickDispatch>(),
             .help_string = "IFerrick Interface"},
            {.iid = _IFerrickEvents::iid,
             .name = "_IFerrickEvents",
             .kind = TKIND_DISPATCH,
             .dispatch = &quor::com::dispatch_table<_IFerrickEvents>(),
             .help_string = "_IFerrickEvents Interface"},
            // A system interface the coclass lists: described here so that a
            // client reading the library can name it.
            {.iid = IPersistStreamInit::iid, .name = "IPersistStreamInit"},
        },
    .coclasses = {quor::com::CoclassDescription{
        .clsid = CLSID_Ferrick,
        .name = "Ferrick",
        .interfaces = {{IFerrickDispatch::iid, IMPLTYPEFLAG_FDEFAULT},
                       {_IFerrickEvents::iid, IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE},
                       {IFerrick::iid, 0},
                       {Tavrick::IInitializeInstrumentLocation::iid, 0},
                       {Tavrick::IInstrument::iid, 0},
                       {IPersistStreamInit::iid, 0}},
        .help_string = "Ferrick Class"}},
};

}  // namespace Ferrick
