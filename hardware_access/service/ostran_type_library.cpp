/*
 * Gathers the service's COM types into one in-memory type library. Helper templates turn an
 * interface into a description made of its IID, its name and the address of its dispatch table,
 * and the coclasses then refer to interfaces by IID alone. All of it is data at namespace scope,
 * built before main runs, so the order of definitions matters: the library comes first and the
 * object announcing it last.
 */
#include "hardware_access/service/ostran_type_library.h"

#include "hardware_access/service/ostran_energy.h"
#include "hardware_access/service/ostran_lib.h"

namespace {

using quor::com::CoclassDescription;
using quor::com::InterfaceDescription;

// Together these say that an interface can be called through its vtable or through IDispatch,
// using Automation types only.
constexpr WORD kDualFlags = TYPEFLAG_FDUAL | TYPEFLAG_FDISPATCHABLE | TYPEFLAG_FOLEAUTOMATION;
constexpr CLSID kModuleReserveEnergyClsid = "{73589C2B-2DDE-42CD-90DE-65FA8726F147}"_guid;

// An interface derived from IUnknown, reached only through its vtable.
template <class I>
InterfaceDescription Custom(std::string name) {
    // Kind and flags keep their defaults here. Only the table's address is stored, so the table
    // must outlive the library: a static inside its dispatch_table function, as in
    // ostran_power.cpp, is complete before kOstranLib is, and so is destroyed after it.
    return {.iid = I::iid,
            .name = name,
            .dispatch = &quor::com::dispatch_table<I>()};
}
// An interface that clients call either through its vtable or by DISPID. TKIND_DISPATCH describes
// the dispatch side, and TYPEFLAG_FDUAL adds that the vtable side exists too.
template <class I>
InterfaceDescription Dual(std::string name) {
    return {.iid = I::iid,
            .name = name,
            .kind = TKIND_DISPATCH,
            .flags = kDualFlags,
            .dispatch = &quor::com::dispatch_table<I>()};
}
// An event interface, implemented by the client and called by the event source. Without the dual
// flag it promises nothing beyond IDispatch, so a sink needs only Invoke to receive events.
template <class I>
InterfaceDescription Events(std::string name) {
    return {.iid = I::iid,
            .name = name,
            .kind = TKIND_DISPATCH,
            .dispatch = &quor::com::dispatch_table<I>()};
}

}  // namespace

// Keldrin has two defaults, one for each direction: IKeldrinDispatch is what a client gets to
// call, and _IKeldrinEvents, marked FSOURCE as well, is what it is expected to sink. A coclass may
// have one default of each kind, so a further interface takes 0 or plain FSOURCE.
const quor::com::TypeLibrary kOstranLib{
    .libid = LIBID_OstranLib,
    .major = 1,
    .minor = 0,
    .lcid = 0,
    .name = "OstranLib",
    .enumerations = {{.name = "ELoadConfigResult",
                      .values = {{"InvalidConfigurationNotLoaded", InvalidConfigurationNotLoaded},
                                 {"ApplicableConfigurationNotLoaded", ApplicableConfigurationNotLoaded},
                                 {"ValidConfigurationLoaded", ValidConfigurationLoaded}},
                      .help_string = "QUOR Trig and Synchro Load Configuration Result"}},
    .interfaces =
        {
            Dual<IKeldrinDispatch>("IKeldrinDispatch"),
            Custom<IKeldrin>("IKeldrin"),
            Custom<IKeldrin2>("IKeldrin2"),
            Custom<IKeldrin3>("IKeldrin3"),
            Custom<IKeldrin4>("IKeldrin4"),
            Custom<IConfigSync>("IConfigSync"),
            Custom<IConfigTrigger>("IConfigTrigger"),
            Custom<IHaTrigger>("IHaTrigger"),
            Custom<IHaWatch>("IHaWatch"),
            Dual<IModuleReservation>("IModuleReservation"),
            Custom<IReserveEnergy>("IReserveEnergy"),
            Custom<IReserveVPower>("IReserveVPower"),
            Custom<IModuleReserveEnergy>("IModuleReserveEnergy"),
            Custom<IModuleEnergy>("IModuleEnergy"),
            Custom<IPowerManagement>("IPowerManagement"),
            Custom<ILaserLed>("ILaserLed"),
            Custom<IPlatformLed>("IPlatformLed"),
            Events<_IKeldrinEvents>("_IKeldrinEvents"),
            Events<_IKeldrinSpyEvents>("_IKeldrinSpyEvents"),
        },
    .coclasses =
        {
            CoclassDescription{
                .clsid = CLSID_Keldrin,
                .name = "Keldrin",
                .interfaces = {{IKeldrinDispatch::iid, IMPLTYPEFLAG_FDEFAULT},
                               {IKeldrin::iid, 0},
                               {IKeldrin2::iid, 0},
                               {IKeldrin3::iid, 0},
                               {IKeldrin4::iid, 0},
                               {IHaTrigger::iid, 0},
                               {IHaWatch::iid, 0},
                               {IID_IReserveEnergy, 0},
                               {IID_IPowerManagement, 0},
                               {IID_ILaserLed, 0},
                               {IID_IPlatformLed, 0},
                               {IID_IReserveVPower, 0},
                               {IID_IModuleEnergy, 0},
                               {_IKeldrinEvents::iid, IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE},
                               {_IKeldrinSpyEvents::iid, IMPLTYPEFLAG_FSOURCE}}},
            CoclassDescription{.clsid = CLSID_ModuleReservation,
                               .name = "ModuleReservation",
                               .interfaces = {{IModuleReservation::iid, IMPLTYPEFLAG_FDEFAULT}}},
            CoclassDescription{.clsid = kModuleReserveEnergyClsid,
                               .name = "ModuleReserveEnergy",
                               .interfaces = {{IModuleReserveEnergy::iid, IMPLTYPEFLAG_FDEFAULT}}},
        },
};
// Must stay below kOstranLib: objects in one source file are constructed from top to bottom, so
// the library is complete when it is announced and is destroyed only after the announcement.
const quor::com::TypeLibraryAnnouncement kOstranLibAnnounced{kOstranLib};
