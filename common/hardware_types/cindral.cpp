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

// Handed to the QUOR_..._TYPES style list macros, which apply it to their entries. A pair (A, 3)
// becomes EnumValue{"A", 3}, and the trailing comma lets the results stand side by side in a
// braced list.
#define QUOR_ENUM_VALUE(name, value) EnumValue{#name, value},

// One type entry of the library. An aliased enumeration is published as
// `_Name` without a GUID, followed by the alias `Name` that carries it; the
// library lists the alias first.
struct Entry {
    const char* name;
    std::vector<EnumValue> values;
    const char* help;
    // Stays all zero when a row gives none, as for EPlatformType.
    GUID guid{};
    // Rows that leave this out are published directly under their own name.
    bool aliased = false;
};

// Turns the table into the library description. Enumerations and aliases go into separate lists,
// so type_order records by name how the two interleave. The seven aliased rows add two names each
// and the five plain ones add one, which gives 19 names.
quor::com::TypeLibrary Describe(const std::vector<Entry>& entries) {
    quor::com::TypeLibrary library{.libid = CindralLib::LIBID_CindralLib,
                                   .major = 1,
                                   .minor = 0,
                                   .name = "CindralLib",
                                   .help_string = "QUOR Cindral 1.0 Type Library"};
    for (const Entry& entry : entries) {
        if (!entry.aliased) {
            library.enumerations.push_back(
                EnumDescription{.name = entry.name, .guid = entry.guid, .values = entry.values, .help_string = entry.help});
            library.type_order.push_back(entry.name);
            continue;
        }
        // ECardType, for example, yields the enumeration _ECardType and the alias ECardType.
        const std::string hidden = std::string("_") + entry.name;
        // The alias finds its enumeration by name through referenced, so this string must equal
        // the name given to the enumeration below.
        library.aliases.push_back(AliasDescription{
            .name = entry.name, .guid = entry.guid, .type = VT_USERDEFINED, .referenced = hidden, .help_string = entry.help});
        // No GUID is set here, because the row's GUID already belongs to the alias and must not
        // identify two types.
        library.enumerations.push_back(EnumDescription{.name = hidden, .values = entry.values, .help_string = entry.help});
        // The order of these two calls puts the alias ahead of its enumeration, although the alias
        // refers to it.
        library.type_order.push_back(entry.name);
        library.type_order.push_back(hidden);
    }
    return library;
}

const quor::com::TypeLibrary kCindralLib = Describe({
    {"ECardType", {QUOR_CARD_TYPES(QUOR_ENUM_VALUE)}, "QUOR Card Type", "{8DCF3B4B-828C-11D5-A60F-00201855887F}"_guid,
     true},
    {"EUnitType", {QUOR_UNIT_TYPES(QUOR_ENUM_VALUE)}, "QUOR Unit Type", "{8DCF3B41-828C-11D5-A60F-00201855887F}"_guid,
     true},
    {"EModuleType", {QUOR_MODULE_TYPES(QUOR_ENUM_VALUE)}, "QUOR Module Type",
     "{8DCF3B42-828C-11D5-A60F-00201855887F}"_guid, true},
    {"EModuleStatus", {QUOR_MODULE_STATUSES(QUOR_ENUM_VALUE)}, "QUOR Module Status",
     "{8DCF3B43-828C-11D5-A60F-00201855887F}"_guid, true},
    {"EReservationStatus", {QUOR_RESERVATION_STATUSES(QUOR_ENUM_VALUE)}, "QUOR Reservation Status",
     "{8DCF3B44-828C-11D5-A60F-00201855887F}"_guid, true},
    {"ESyncMode", {QUOR_SYNC_MODES(QUOR_ENUM_VALUE)}, "QUOR Synchronisation signal mode",
     "{8DCF3B45-828C-11D5-A60F-00201855887F}"_guid, true},
    {"ETrigDestination", {QUOR_TRIG_DESTINATIONS(QUOR_ENUM_VALUE)}, "QUOR Trigger Destination",
     "{8DCF3B46-828C-11D5-A60F-00201855887F}"_guid, true},
    {"EPlatformType", {QUOR_PLATFORM_TYPES(QUOR_ENUM_VALUE)}, "Platform type values"},
    {"ESyncSource", {QUOR_SYNC_SOURCES(QUOR_ENUM_VALUE)}, "QUOR Synchronisation signal source",
     "{7F762B63-C9A8-4DA1-A6EF-4E2BD6DA8F88}"_guid},
    {"ETrigPolarity", {QUOR_TRIG_POLARITIES(QUOR_ENUM_VALUE)}, "QUOR Trigger polarity Values",
     "{3AD66DE2-762D-489C-9593-BA00E3F2CD12}"_guid},
    {"ETrigLine", {QUOR_TRIG_LINES(QUOR_ENUM_VALUE)}, "QUOR Trigger Lines", "{5D7EF201-5CA1-4C96-A49B-00B828C3B310}"_guid},
    {"EConfigState", {QUOR_CONFIG_STATES(QUOR_ENUM_VALUE)}, "QUOR Trig and Synchro Configuration State",
     "{FB163FC2-FC31-4FE3-8F2C-17E92B6869D3}"_guid},
});

#undef QUOR_ENUM_VALUE

// Must stay below kCindralLib: objects at namespace scope in one source file are initialised in
// the order of their definitions, so the description is complete when it is passed here.
const quor::com::TypeLibraryAnnouncement kAnnounced{kCindralLib};

// The project name as string 100 and the file's version information.
const quor::com::ModuleResources kResources({{100, u"Cindral"}}, {},
                                            {.file_version = "1.1.0.4",
                                             .file_description = "Common Hardware related Types definitions"});

}  // namespace

// The module registers its type library and nothing else: it has no classes.
extern "C" HRESULT DllRegisterServer() { return quor::com::register_server({}, &kCindralLib); }
// Mirrors DllRegisterServer with the same empty class list and the same library, so that what was
// registered is what gets removed.
extern "C" HRESULT DllUnregisterServer() { return quor::com::unregister_server({}, &kCindralLib); }
// Every class identifier gets the same refusal. The out pointer is cleared first, so a caller that
// ignores the result does not use a stale value, and a null out pointer is tolerated.
extern "C" HRESULT DllGetClassObject(REFCLSID, REFIID, void** object) {
    if (object) *object = nullptr;
    return CLASS_E_CLASSNOTAVAILABLE;
}
// COM asks this before it unloads the module; the answer comes from the shared module code, as
// nothing in this file keeps a count of its own.
extern "C" HRESULT DllCanUnloadNow() { return quor::com::ModuleCanUnloadNow(); }
