/*
 * Checks type-library descriptions from three sides: lookups in a description in memory, the
 * registry keys that registering and unregistering it write and remove, and the way back from
 * those keys to a description. Most tests share the constant kHardware and differ in what they
 * register and whether they announce it. Loading goes from the registry to a version and then to a
 * description, which is either announced in this process already or brought in by the module whose
 * path is registered. Registration therefore has to come before a load, and a path that does not
 * exist is good enough when the library is announced.
 */
#include "platform/com/typelib.h"

#include <gtest/gtest.h>

#include "platform/com/guid_text.h"
#include "platform/com/proxy_modules.h"
#include "platform/com/tests/registry_root.h"
#include "platform/com/tests/sample_server/sample_interfaces.h"
#include "platform/win/process.h"

using namespace quor::com;
using quor::com::testing::RegistryRootTest;

namespace {

constexpr GUID kLibId = "{4C0D8E5F-1A2B-4C3D-9E8F-7A6B5C4D3E2F}"_guid;
constexpr IID kDual = "{4C0D8E5F-1A2B-4C3D-9E8F-7A6B5C4D3E30}"_guid;
constexpr IID kEvents = "{4C0D8E5F-1A2B-4C3D-9E8F-7A6B5C4D3E31}"_guid;
// One test also uses this GUID as the class id of the proxy module.
constexpr IID kCustom = "{4C0D8E5F-1A2B-4C3D-9E8F-7A6B5C4D3E32}"_guid;
// Also serves as an interface id that nothing describes, in the lookups that must fail.
constexpr CLSID kCoclass = "{4C0D8E5F-1A2B-4C3D-9E8F-7A6B5C4D3E33}"_guid;

// A library in the shape of the hardware types: shared enumerations, with
// an interface or two beside them.
const TypeLibrary kHardware{
    .libid = kLibId,
    .major = 1,
    .minor = 10,
    .name = "HardwareTypesLib",
    .help_string = "QUOR Hardware Types 1.10 Type Library",
    .enumerations = {{.name = "ECardType", .guid = "{4C0D8E5F-1A2B-4C3D-9E8F-7A6B5C4D3E40}"_guid,
                      .values = {{"ctUnknown", 0}, {"ctOptical", 1}, {"ctElectrical", 2}, {"ctAlias", 1}}},
                     {.name = "EModuleStatus", .guid = "{4C0D8E5F-1A2B-4C3D-9E8F-7A6B5C4D3E41}"_guid,
                      .values = {{"msFree", 0}, {"msReserved", 0x10}}}},
    .aliases = {{.name = "HANDLE32", .type = VT_UI4},
                {.name = "CardKind", .type = VT_USERDEFINED, .referenced = "ECardType"}},
    .interfaces = {{.iid = kDual, .name = "IHardware", .flags = TYPEFLAG_FDUAL | TYPEFLAG_FOLEAUTOMATION},
                   {.iid = kEvents, .name = "_IHardwareEvents", .kind = TKIND_DISPATCH},
                   {.iid = kCustom, .name = "IHardwareRaw"}},
    .coclasses = {{.clsid = kCoclass,
                   .name = "Hardware",
                   .interfaces = {{kCustom, 0},
                                  {kDual, IMPLTYPEFLAG_FDEFAULT},
                                  {kEvents, IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE}}}},
};

// Each kind of entry is looked up by name in a different case and, where it has one, by GUID. Both
// ways must give the same object, so pointers are compared, not contents.
TEST(TypeLibraryDescription, LookupsByNameIgnoreCase) {
    const EnumDescription* cards = kHardware.find_enumeration("ecardtype");
    ASSERT_NE(cards, nullptr);
    EXPECT_EQ(kHardware.find_enumeration(cards->guid), cards);
    ASSERT_NE(cards->find("CTOPTICAL"), nullptr);
    EXPECT_EQ(cards->find("CTOPTICAL")->value, 1);
    // ctOptical and ctAlias both have the value 1, so the order in the description decides which
    // name a value gets.
    EXPECT_EQ(cards->find(1)->name, "ctOptical") << "the first name of a value";
    EXPECT_EQ(cards->find("ctNone"), nullptr);
    EXPECT_EQ(cards->find(7), nullptr);
    EXPECT_EQ(kHardware.find_enumeration("EOther"), nullptr);

    EXPECT_EQ(kHardware.find_alias("cardkind")->referenced, "ECardType");
    EXPECT_EQ(kHardware.find_interface("ihardware")->iid, kDual);
    EXPECT_EQ(kHardware.find_interface(kEvents)->name, "_IHardwareEvents");
    EXPECT_EQ(kHardware.find_interface(kCoclass), nullptr);

    const CoclassDescription* hardware = kHardware.find_coclass("HARDWARE");
    ASSERT_NE(hardware, nullptr);
    EXPECT_EQ(kHardware.find_coclass(kCoclass), hardware);
    // The default is chosen by flag, not by position: kCustom comes first in the class but has no
    // flag. With `true` the default among the source interfaces is asked for, which is kEvents.
    EXPECT_EQ(hardware->default_interface()->iid, kDual);
    EXPECT_EQ(hardware->default_interface(true)->iid, kEvents);
    // Two separate grounds make an interface an automation one: kDual has the flags for it, while
    // kEvents has no flags but is of the dispatch kind. kCustom has neither, and registration
    // skips it for that reason.
    EXPECT_TRUE(kHardware.find_interface(kDual)->automation());
    EXPECT_TRUE(kHardware.find_interface(kEvents)->automation());
    EXPECT_FALSE(kHardware.find_interface(kCustom)->automation());
}

class TypeLibraryRegistration : public RegistryRootTest {
protected:
    // The key above the versions; each registered version is a subkey of it.
    const std::string lib_key = "TypeLib\\" + to_string(kLibId);
};

TEST_F(TypeLibraryRegistration, WritesTheLibraryAndItsAutomationInterfaces) {
    ASSERT_EQ(register_type_library(kHardware, "/opt/quor/Cindral.so"), S_OK);
    // Minor version 10 is written as "a", so the key is 1.a. A decimal 1.10 would be read back as
    // minor 16.
    const std::string version = lib_key + "\\1.a";  // versions are hexadecimal
    EXPECT_EQ(classes_text(version), "QUOR Hardware Types 1.10 Type Library");
    EXPECT_EQ(classes_text(version + "\\FLAGS"), "0");
    EXPECT_EQ(classes_text(version + "\\HELPDIR"), "/opt/quor");
    // Under the version comes the locale, 0 for neutral, and under that the platform, whose value
    // is the module's path. HELPDIR above is that path's directory.
    EXPECT_EQ(classes_text(version + "\\0\\linux"), "/opt/quor/Cindral.so");
    for (const IID& iid : {kDual, kEvents}) {
        const std::string key = "Interface\\" + to_string(iid);
        EXPECT_EQ(classes_text(key + "\\ProxyStubClsid32"), "{00020424-0000-0000-C000-000000000046}");
        EXPECT_EQ(classes_text(key + "\\TypeLib"), to_string(kLibId));
        EXPECT_EQ(classes_text(key + "\\TypeLib", "Version"), "1.a");
    }
    EXPECT_EQ(classes_text("Interface\\" + to_string(kDual)), "IHardware");
    // An interface outside automation gets no key from the library's registration; a proxy module
    // has to register it.
    EXPECT_FALSE(classes_key("Interface\\" + to_string(kCustom)));
}

TEST_F(TypeLibraryRegistration, ALibraryWithoutHelpIsListedByItsName) {
    // A copy, since the other tests share kHardware.
    TypeLibrary unhelped = kHardware;
    unhelped.help_string.clear();
    ASSERT_EQ(register_type_library(unhelped, "/opt/quor/Cindral.so"), S_OK);
    EXPECT_EQ(classes_text(lib_key + "\\1.a"), "HardwareTypesLib");
}

TEST_F(TypeLibraryRegistration, UnregistrationLeavesOtherVersionsAndOtherLibraries) {
    // The same library id at version 1.0, with no interfaces, so that the Interface keys checked
    // below come from version 1.10 alone.
    TypeLibrary older = kHardware;
    older.minor = 0;
    older.interfaces.clear();
    ASSERT_EQ(register_type_library(older, "/opt/quor/Cindral-old.so"), S_OK);
    ASSERT_EQ(register_type_library(kHardware, "/opt/quor/Cindral.so"), S_OK);
    // Another library has since taken one interface over.
    ASSERT_EQ(reg::write_text(HKEY_CLASSES_ROOT, "Interface\\" + to_string(kEvents) + "\\TypeLib", "",
                              to_string(quor::sample::kLibrary)),
              S_OK);

    // Removal looks at who owns a key now. kDual still names this library and goes; kEvents names
    // the sample library by now and stays. Version 1.0 is a sibling key and is left as it was.
    ASSERT_EQ(unregister_type_library(kHardware), S_OK);
    EXPECT_FALSE(classes_key(lib_key + "\\1.a"));
    EXPECT_TRUE(classes_key(lib_key + "\\1.0"));
    EXPECT_FALSE(classes_key("Interface\\" + to_string(kDual)));
    EXPECT_TRUE(classes_key("Interface\\" + to_string(kEvents)));

    // With its last version gone, the library's own key goes too, but the TypeLib key that holds
    // the libraries must remain.
    ASSERT_EQ(unregister_type_library(older), S_OK);
    EXPECT_FALSE(classes_key(lib_key));
    EXPECT_TRUE(classes_key("TypeLib"));
}

// The interfaces outside automation name the module that carries them;
// unregistration leaves an interface that another module took over.
TEST_F(TypeLibraryRegistration, AProxyModuleCarriesTheInterfacesOutsideAutomation) {
    // A class and an interface may share a GUID, because their keys are in different places, under
    // CLSID and under Interface.
    constexpr CLSID kProxyClass = kCustom;
    constexpr CLSID kOtherProxyClass = "{4C0D8E5F-1A2B-4C3D-9E8F-7A6B5C4D3E50}"_guid;
    // The library is registered first, so that kDual already has its key when the proxy module is
    // registered, and the check below can show that the key was not overwritten.
    ASSERT_EQ(register_type_library(kHardware, "/nonexistent/CindralPS.so"), S_OK);
    ASSERT_EQ(register_proxy_module(kProxyClass, "/nonexistent/CindralPS.so", kHardware), S_OK);
    const std::string custom = "Interface\\" + to_string(kCustom);
    EXPECT_EQ(classes_text(custom), "IHardwareRaw");
    EXPECT_EQ(classes_text(custom + "\\ProxyStubClsid32"), to_string(kProxyClass));
    EXPECT_EQ(classes_text("CLSID\\" + to_string(kProxyClass) + "\\InprocServer32"), "/nonexistent/CindralPS.so");
    EXPECT_EQ(classes_text("Interface\\" + to_string(kDual) + "\\ProxyStubClsid32"),
              "{00020424-0000-0000-C000-000000000046}")
        << "automation interfaces keep their type library";
    // Each of the three stops at a different point, and each must answer false: kCustom leads to a
    // proxy class whose file is missing, kDual to a type library whose file is missing, and
    // kCoclass has no Interface key.
    EXPECT_FALSE(load_interface_module(kCustom)) << "no such module";
    EXPECT_FALSE(load_interface_module(kDual)) << "nor library module";
    EXPECT_FALSE(load_interface_module(kCoclass)) << "nothing registered";

    // Plays the part of another module that registers itself for the interface. The unregistration
    // below then removes its own class key but must leave the interface, which names a different
    // class now.
    ASSERT_EQ(reg::write_text(HKEY_CLASSES_ROOT, custom + "\\ProxyStubClsid32", "", to_string(kOtherProxyClass)),
              S_OK);
    ASSERT_EQ(unregister_proxy_module(kProxyClass, kHardware), S_OK);
    EXPECT_FALSE(classes_key("CLSID\\" + to_string(kProxyClass)));
    EXPECT_TRUE(classes_key(custom));
}

TEST_F(TypeLibraryRegistration, LookupFollowsTheVersionRules) {
    // With the description announced, the lookup does not need the registered file, which does not
    // exist; the cases then depend on the version alone.
    const TypeLibraryAnnouncement announced{kHardware};
    ASSERT_EQ(register_type_library(kHardware, "/nonexistent/Cindral.so"), S_OK);
    struct Case {
        WORD major, minor;
        HRESULT expected;
    };
    // Version 1.10 is registered. The major must be equal and the minor at least the one asked
    // for: 10 serves 0 and 10 but not 11, and neither 2.0 nor 0.10 has the right major.
    const Case cases[] = {
        {1, 0, S_OK},    // a higher minor serves a lower request
        {1, 10, S_OK},
        {1, 11, TYPE_E_LIBNOTREGISTERED},
        {2, 0, TYPE_E_LIBNOTREGISTERED},
        {0, 10, TYPE_E_LIBNOTREGISTERED},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.major) + "." + std::to_string(c.minor));
        // Starts out non-null, so that a failed lookup must clear it and not merely leave it
        // alone.
        const TypeLibrary* found = &kHardware;
        // The locale asked for is 0x409, US English, while the library is registered under 0; the
        // neutral entry has to serve it.
        EXPECT_EQ(load_registered_type_library(kLibId, c.major, c.minor, 0x409, &found), c.expected);
        EXPECT_EQ(found, c.expected == S_OK ? &kHardware : nullptr);
    }
    const TypeLibrary* found = nullptr;
    EXPECT_EQ(load_registered_type_library(quor::sample::kLibrary, 1, 0, 0, &found), TYPE_E_LIBNOTREGISTERED);
    EXPECT_EQ(load_registered_type_library(kLibId, 1, 0, 0, nullptr), E_INVALIDARG);
}

TEST_F(TypeLibraryRegistration, ARegisteredModuleThatDoesNotCarryTheLibraryIsRefused) {
    // Nothing is announced in this test, so the lookup has to open the registered module.
    ASSERT_EQ(register_type_library(kHardware, "/nonexistent/Cindral.so"), S_OK);
    const TypeLibrary* found = nullptr;
    EXPECT_EQ(load_registered_type_library(kLibId, 1, 0, 0, &found), TYPE_E_CANTLOADLIBRARY) << "no such file";
    // Registering the same version again replaces the module's path, so the next lookup gets as
    // far as a file that does load. It has to fail with the same error, since the description is
    // still not found.
    ASSERT_EQ(register_type_library(kHardware, QUOR_LIBRARY_WITHOUT_ENTRY_POINTS), S_OK);
    EXPECT_EQ(load_registered_type_library(kLibId, 1, 0, 0, &found), TYPE_E_CANTLOADLIBRARY)
        << "a module that announces nothing";
    EXPECT_EQ(found, nullptr);
}

// The sample server's module carries its library: registered by the tool in
// another process, the lookup here loads the module and finds it.
TEST_F(TypeLibraryRegistration, FoundInTheModuleThatTheRegistryNames) {
    HANDLE tool = quor::win::start_process(QUOR_REGSVR, {QUOR_SAMPLE_SERVER});
    ASSERT_NE(tool, nullptr);
    ASSERT_EQ(WaitForSingleObject(tool, 60'000), WAIT_OBJECT_0);
    // Starts at 1, so that a failed GetExitCodeProcess cannot look like a tool that succeeded.
    DWORD code = 1;
    GetExitCodeProcess(tool, &code);
    CloseHandle(tool);
    ASSERT_EQ(code, 0u);

    const TypeLibrary* sample = nullptr;
    // The description is the one in the loaded module: the test gets a plain pointer to it and
    // releases nothing.
    ASSERT_EQ(load_registered_type_library(quor::sample::kLibrary, 1, 0, 0x409, &sample), S_OK);
    ASSERT_NE(sample, nullptr);
    EXPECT_EQ(sample->name, "QuorSampleLib");
    const EnumDescription* modes = sample->find_enumeration(quor::sample::kModeEnum);
    ASSERT_NE(modes, nullptr);
    EXPECT_EQ(modes->find("smStopped")->value, 2);
    const InterfaceDescription* counter = sample->find_interface(ISampleCounter::iid);
    ASSERT_NE(counter, nullptr);
    ASSERT_NE(counter->dispatch, nullptr);
    // The member is called Add; the lookup of its id ignores case, like the lookups by name.
    EXPECT_EQ(counter->dispatch->id_of(u"add"), quor::sample::kAdd);
    EXPECT_EQ(sample->find_coclass("SampleCounter")->default_interface(true)->iid, _ISampleCounterEvents::iid);

    const TypeLibrary* again = nullptr;
    // Asks for locale 0 this time, not 0x409. Both must reach the same object, so a second load
    // makes no second description.
    ASSERT_EQ(load_registered_type_library(quor::sample::kLibrary, 1, 0, 0, &again), S_OK);
    EXPECT_EQ(again, sample) << "one description per process";
}

}  // namespace
