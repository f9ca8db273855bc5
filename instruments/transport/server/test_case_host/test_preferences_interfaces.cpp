// The dispatch tables of test_preferences_interfaces.h, and the types they
// add to the server's type library.
#include "instruments/transport/server/test_case_host/test_preferences_interfaces.h"

#include "instruments/transport/object_model/pirrow_type_library.h"

using namespace quor::com;

namespace {
// Shared by the getter and the putter of 0x38, so that both show the same help text.
constexpr char kSts1StuffColumns[] = "The Sts1 stuff columns overwrite configuration";
}  // namespace

// A getter and a putter of one property share a DISPID, such as 0x35, and the caller's invoke
// flags pick between them. VARIANT_BOOL is a plain short in C++, so 0x38 names VT_BOOL outright;
// the type alone could not tell it from VT_I2.
template <>
const DispatchTable& quor::com::dispatch_table<ITestPreferences>() {
    using I = ITestPreferences;
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const DispatchTable table{
        method(0x32, "GetAvailableSdhHopBackground", &I::GetAvailableSdhHopBackground),
        method(0x33, "GetAvailableSdhLopBackground", &I::GetAvailableSdhLopBackground),
        method(0x34, "GetAvailablePdhBackground", &I::GetAvailablePdhBackground),
        prop_get(0x35, "SdhHopBackground", &I::get_SdhHopBackground),
        prop_put(0x35, "SdhHopBackground", &I::put_SdhHopBackground),
        prop_get(0x36, "SdhLopBackground", &I::get_SdhLopBackground),
        prop_put(0x36, "SdhLopBackground", &I::put_SdhLopBackground),
        prop_get(0x37, "PdhBackground", &I::get_PdhBackground),
        prop_put(0x37, "PdhBackground", &I::put_PdhBackground),
        prop_get(0x38, "Sts1StuffColumnStatus", &I::get_Sts1StuffColumnStatus, {VT_BOOL}).help(kSts1StuffColumns),
        prop_put(0x38, "Sts1StuffColumnStatus", &I::put_Sts1StuffColumnStatus, {VT_BOOL}).help(kSts1StuffColumns),
    };
    return table;
}

template <>
const DispatchTable& quor::com::dispatch_table<ITestPreferencesEvents>() {
    // The interface declares no events, hence no entries. The specialisation still needs a body,
    // because the header declares it and a use would otherwise fail to link.
    static const DispatchTable table{};
    return table;
}

namespace {

void AddTestPreferencesTypes(TypeLibrary& library) {
    // The C++ enum has no enumerators of its own, so the numbers 0 to 2 get their names here.
    library.enumerations.push_back({.name = "ESdhBackgrounds",
                                    .guid = "{AFECA2D9-D6BA-421C-9093-8C51717BF34D}"_guid,
                                    .values = {{"SdhBackgroundAis", 0},
                                               {"SdhBackgroundUnequipped", 1},
                                               {"SdhBackgroundEquipped", 2}}});
    library.enumerations.push_back({.name = "EPdhBackgrounds",
                                    .guid = "{E6F112DB-6AA5-4D63-8B06-7DB42DC97C22}"_guid,
                                    .values = {{"PdhBackgroundUnframedOnes", 0},
                                               {"PdhBackgroundUnframedZeros", 1},
                                               {"PdhBackgroundPrbs", 2}}});
    using quor::transport::DescribeInterface;
    library.interfaces.push_back(DescribeInterface<ITestPreferences>());
    library.interfaces.push_back(DescribeInterface<ITestPreferencesEvents>(true));
    // COM allows one default interface for each direction, so two entries carry FDEFAULT:
    // ITestPreferences for calls and IBaseObjectEvents for events. A client asking for the default
    // events gets the latter and must connect to ITestPreferencesEvents by its IID.
    library.coclasses.push_back({.clsid = CLSID_ComTestPreferences,
                                 .name = "ComTestPreferences",
                                 .interfaces = {{ITestPreferences::iid, IMPLTYPEFLAG_FDEFAULT},
                                                {IBaseObjectEvents::iid, IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE},
                                                {ITestPreferencesEvents::iid, IMPLTYPEFLAG_FSOURCE}}});
}

// Nothing else here calls AddTestPreferencesTypes, so this object has to stay although no code
// refers to it by name.
const quor::transport::PirrowTypeLibraryPart kTestPreferencesTypes{AddTestPreferencesTypes};

}  // namespace
