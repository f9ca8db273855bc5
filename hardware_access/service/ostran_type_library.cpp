#include "hardware_access/service/ostran_type_library.h"

#include "hardware_access/service/ostran_lib.h"

namespace {

using quor::com::CoclassDescription;
using quor::com::InterfaceDescription;

constexpr WORD kDualFlags = TYPEFLAG_FDUAL | TYPEFLAG_FDISPATCHABLE | TYPEFLAG_FOLEAUTOMATION;
constexpr CLSID kModuleReserveEnergyClsid = "{73589C2B-2DDE-42CD-90DE-65FA8726F147}"_guid;
constexpr IID kModuleReserveEnergyIid = "{564F98BE-8E20-48E8-8B1B-13693B80FE2B}"_guid;

// An interface derived from IUnknown, reached only through its vtable.
InterfaceDescription Custom(REFIID iid, std::string name) {
    return {.iid = iid, .name = name, .help_string = name + " Interface"};
}
template <class I>
InterfaceDescription Dual(std::string name) {
    return {.iid = I::iid,
            .name = name,
            .kind = TKIND_DISPATCH,
            .flags = kDualFlags,
            .dispatch = &quor::com::dispatch_table<I>(),
            .help_string = name + " Interface"};
}
template <class I>
InterfaceDescription Events(std::string name) {
    return {.iid = I::iid,
            .name = name,
            .kind = TKIND_DISPATCH,
            .dispatch = &quor::com::dispatch_table<I>(),
            .help_string = name + " Interface"};
}

}  // namespace

const quor::com::TypeLibrary kOstranLib{
    .libid = LIBID_OstranLib,
    .major = 1,
    .minor = 0,
    .lcid = 0,
    .name = "OstranLib",
    .help_string = "QUOR Ostran 1.0 Type Library",
    .enumerations = {{.name = "ELoadConfigResult",
                      .values = {{"InvalidConfigurationNotLoaded", InvalidConfigurationNotLoaded},
                                 {"ApplicableConfigurationNotLoaded", ApplicableConfigurationNotLoaded},
                                 {"ValidConfigurationLoaded", ValidConfigurationLoaded}}}},
    .interfaces =
        {
            Dual<IKeldrinDispatch>("IKeldrinDispatch"),
            Custom(IKeldrin::iid, "IKeldrin"),
            Custom(IKeldrin2::iid, "IKeldrin2"),
            Custom(IKeldrin3::iid, "IKeldrin3"),
            Custom(IKeldrin4::iid, "IKeldrin4"),
            Custom(IID_IConfigSync, "IConfigSync"),
            Custom(IID_IConfigTrigger, "IConfigTrigger"),
            Custom(IHaTrigger::iid, "IHaTrigger"),
            Custom(IHaWatch::iid, "IHaWatch"),
            Dual<IModuleReservation>("IModuleReservation"),
            Custom(IID_IReserveEnergy, "IReserveEnergy"),
            Custom(IID_IReserveVPower, "IReserveVPower"),
            Custom(kModuleReserveEnergyIid, "IModuleReserveEnergy"),
            Custom(IID_IModuleEnergy, "IModuleEnergy"),
            Custom(IID_IPowerManagement, "IPowerManagement"),
            Custom(IID_ILaserLed, "ILaserLed"),
            Custom(IID_IPlatformLed, "IPlatformLed"),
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
                               {_IKeldrinSpyEvents::iid, IMPLTYPEFLAG_FSOURCE}},
                .help_string = "QUOR Keldrin Class"},
            CoclassDescription{.clsid = CLSID_ModuleReservation,
                               .name = "ModuleReservation",
                               .interfaces = {{IModuleReservation::iid, IMPLTYPEFLAG_FDEFAULT}},
                               .help_string = "QUOR ModuleReservation Class"},
            CoclassDescription{.clsid = kModuleReserveEnergyClsid,
                               .name = "ModuleReserveEnergy",
                               .interfaces = {{kModuleReserveEnergyIid, IMPLTYPEFLAG_FDEFAULT}},
                               .help_string = "QUOR ModuleReserveEnergy Class"},
        },
};
const quor::com::TypeLibraryAnnouncement kOstranLibAnnounced{kOstranLib};
