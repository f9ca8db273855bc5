// Cindral: the module that carries the hardware type library CindralLib and
// registers it. It has no classes.
#include "common/hardware_types/hardware_types.h"
#include "platform/com/class_factory.h"
#include "platform/com/module.h"
#include "platform/com/registrar.h"
#include "platform/com/typelib.h"

namespace {

using quor::com::AliasDescription;
using quor::com::EnumDescription;
using quor::com::EnumValue;

#define QUOR_ENUM_VALUE(name, value) EnumValue{#name, value},

// An enumeration published under an alias: `_Name` without a GUID, and the
// alias `Name` with it.
AliasDescription AliasOf(const char* name, const GUID& guid, const char* help) {
    return {.name = name, .guid = guid, .type = VT_USERDEFINED, .referenced = std::string("_") + name,
            .help_string = help};
}

const quor::com::TypeLibrary kCindralLib{
    .libid = CindralLib::LIBID_CindralLib,
    .major = 1,
    .minor = 0,
    .name = "CindralLib",
    .help_string = "QUOR Cindral 1.0 Type Library",
    .enumerations =
        {
            {.name = "_ECardType", .values = {QUOR_CARD_TYPES(QUOR_ENUM_VALUE)}, .help_string = "QUOR Card Type"},
            {.name = "_EUnitType", .values = {QUOR_UNIT_TYPES(QUOR_ENUM_VALUE)}, .help_string = "QUOR Unit Type"},
            {.name = "_EModuleType",
             .values = {QUOR_MODULE_TYPES(QUOR_ENUM_VALUE)},
             .help_string = "QUOR Module Type"},
            {.name = "_EModuleStatus",
             .values = {QUOR_MODULE_STATUSES(QUOR_ENUM_VALUE)},
             .help_string = "QUOR Module Status"},
            {.name = "_EReservationStatus",
             .values = {QUOR_RESERVATION_STATUSES(QUOR_ENUM_VALUE)},
             .help_string = "QUOR Reservation Status"},
            {.name = "_ESyncMode",
             .values = {QUOR_SYNC_MODES(QUOR_ENUM_VALUE)},
             .help_string = "QUOR Synchronisation signal mode"},
            {.name = "_ETrigDestination",
             .values = {QUOR_TRIG_DESTINATIONS(QUOR_ENUM_VALUE)},
             .help_string = "QUOR Trigger Destination"},
            {.name = "EPlatformType",
             .values = {QUOR_PLATFORM_TYPES(QUOR_ENUM_VALUE)},
             .help_string = "Platform type values"},
            {.name = "ESyncSource",
             .guid = "{7F762B63-C9A8-4DA1-A6EF-4E2BD6DA8F88}"_guid,
             .values = {QUOR_SYNC_SOURCES(QUOR_ENUM_VALUE)},
             .help_string = "QUOR Synchronisation signal source"},
            {.name = "ETrigPolarity",
             .guid = "{3AD66DE2-762D-489C-9593-BA00E3F2CD12}"_guid,
             .values = {QUOR_TRIG_POLARITIES(QUOR_ENUM_VALUE)},
             .help_string = "QUOR Trigger polarity Values"},
            {.name = "ETrigLine",
             .guid = "{5D7EF201-5CA1-4C96-A49B-00B828C3B310}"_guid,
             .values = {QUOR_TRIG_LINES(QUOR_ENUM_VALUE)},
             .help_string = "QUOR Trigger Lines"},
            {.name = "EConfigState",
             .guid = "{FB163FC2-FC31-4FE3-8F2C-17E92B6869D3}"_guid,
             .values = {QUOR_CONFIG_STATES(QUOR_ENUM_VALUE)},
             .help_string = "QUOR Trig and Synchro Configuration State"},
        },
    .aliases =
        {
            AliasOf("ECardType", "{8DCF3B4B-828C-11D5-A60F-00201855887F}"_guid, "QUOR Card Type"),
            AliasOf("EUnitType", "{8DCF3B41-828C-11D5-A60F-00201855887F}"_guid, "QUOR Unit Type"),
            AliasOf("EModuleType", "{8DCF3B42-828C-11D5-A60F-00201855887F}"_guid, "QUOR Module Type"),
            AliasOf("EModuleStatus", "{8DCF3B43-828C-11D5-A60F-00201855887F}"_guid, "QUOR Module Status"),
            AliasOf("EReservationStatus", "{8DCF3B44-828C-11D5-A60F-00201855887F}"_guid,
                    "QUOR Reservation Status"),
            AliasOf("ESyncMode", "{8DCF3B45-828C-11D5-A60F-00201855887F}"_guid, "QUOR Synchronisation signal mode"),
            AliasOf("ETrigDestination", "{8DCF3B46-828C-11D5-A60F-00201855887F}"_guid, "QUOR Trigger Destination"),
        },
};

#undef QUOR_ENUM_VALUE

const quor::com::TypeLibraryAnnouncement kAnnounced{kCindralLib};

// The project name as string 100 and the file's version information.
const quor::com::ModuleResources kResources({{100, u"Cindral"}}, {},
                                            {.file_version = "1.1.0.4",
                                             .file_description = "Common Hardware related Types definitions"});

}  // namespace

// The module registers its type library and nothing else: it has no classes.
extern "C" HRESULT DllRegisterServer() { return quor::com::register_server({}, &kCindralLib); }
extern "C" HRESULT DllUnregisterServer() { return quor::com::unregister_server({}, &kCindralLib); }
extern "C" HRESULT DllGetClassObject(REFCLSID, REFIID, void** object) {
    if (object) *object = nullptr;
    return CLASS_E_CLASSNOTAVAILABLE;
}
extern "C" HRESULT DllCanUnloadNow() { return quor::com::ModuleCanUnloadNow(); }
