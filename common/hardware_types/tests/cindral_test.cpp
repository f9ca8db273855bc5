/*
 * Drives a module that holds the CindralLib type library through its exported entry points and
 * checks what clients then find. Registration is read back in two ways: as raw keys under
 * HKEY_CLASSES_ROOT, and as a loaded TypeLibrary whose names, values and counts must agree with
 * the lists in hardware_types.h. The tests that call DllRegisterServer unregister at their end, so
 * their lookups have to sit between the two calls.
 */
#include <gtest/gtest.h>

#include "common/hardware_types/hardware_types.h"
#include "platform/com/registry_text.h"
#include "platform/com/typelib.h"
#include "platform/win/registry.h"
#include "platform/win/tests/temp_root.h"

extern "C" HRESULT DllRegisterServer();
extern "C" HRESULT DllUnregisterServer();
extern "C" HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** object);
extern "C" HRESULT DllCanUnloadNow();

namespace {

using Cindral = quor::win::testing::TempRootTest;

// The GUID repeats LIBID_CindralLib as text, so the two have to change together.
constexpr char kLibraryKey[] = "TypeLib\\{FB67CBD5-4092-4F5C-A04E-F8395D8BDFE9}";

}  // namespace

TEST_F(Cindral, RegistersTheTypeLibraryAndNoClass) {
    ASSERT_EQ(DllRegisterServer(), S_OK);
    EXPECT_EQ(quor::com::reg::read_text(HKEY_CLASSES_ROOT, std::string(kLibraryKey) + "\\1.0"),
              "QUOR Cindral 1.0 Type Library");
    EXPECT_EQ(quor::com::reg::subkeys(HKEY_CLASSES_ROOT, kLibraryKey), std::vector<std::string>{"1.0"});
    EXPECT_TRUE(quor::com::reg::subkeys(HKEY_CLASSES_ROOT, "CLSID").empty());

    ASSERT_EQ(DllUnregisterServer(), S_OK);
    EXPECT_FALSE(quor::com::reg::key_exists(HKEY_CLASSES_ROOT, kLibraryKey));
}

TEST_F(Cindral, HasNoClassObjects) {
    // Starts non-null, so the null check below shows that the failing call cleared it.
    void* object = reinterpret_cast<void*>(1);
    EXPECT_EQ(DllGetClassObject(CindralLib::LIBID_CindralLib, IID_IUnknown, &object), CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(DllCanUnloadNow(), S_OK);
}

TEST_F(Cindral, ImportersSeeTheAliasesAndValues) {
    ASSERT_EQ(DllRegisterServer(), S_OK);
    const quor::com::TypeLibrary* library = nullptr;
    ASSERT_EQ(quor::com::load_registered_type_library(CindralLib::LIBID_CindralLib, 1, 0, 0, &library), S_OK);
    ASSERT_NE(library, nullptr);

    const auto* alias = library->find_alias("ECardType");
    ASSERT_NE(alias, nullptr);
    EXPECT_EQ(alias->guid, "{8DCF3B4B-828C-11D5-A60F-00201855887F}"_guid);
    // The alias carries the GUID, but the values sit in the enumeration it refers to, so reaching
    // them takes two lookups.
    const auto* card_types = library->find_enumeration(alias->referenced);
    ASSERT_NE(card_types, nullptr);
    ASSERT_NE(card_types->find("CARD_TYPE_PCI_3_HIGHSPEED"), nullptr);
    EXPECT_EQ(card_types->find("CARD_TYPE_PCI_3_HIGHSPEED")->value, CindralLib::CARD_TYPE_PCI_3_HIGHSPEED);

    // QUOR_PLATFORM_TYPES starts at 1, so the value 0 has no member.
    EXPECT_EQ(library->find_enumeration("EPlatformType")->find(0L), nullptr);
    EXPECT_EQ(library->find_enumeration("EConfigState")->guid, "{FB163FC2-FC31-4FE3-8F2C-17E92B6869D3}"_guid);
    EXPECT_EQ(library->find_enumeration("_EUnitType")->values.size(), 13u);
    EXPECT_EQ(library->aliases.size(), 7u);
    // Seven underscore enumerations plus five plain ones; with the seven aliases they make the 19
    // entries listed below.
    EXPECT_EQ(library->enumerations.size(), 12u);
    // Each alias comes just before the enumeration it names.
    const std::vector<std::string> order = {
        "ECardType",     "_ECardType",     "EUnitType",          "_EUnitType",          "EModuleType",
        "_EModuleType",  "EModuleStatus",  "_EModuleStatus",     "EReservationStatus",  "_EReservationStatus",
        "ESyncMode",     "_ESyncMode",     "ETrigDestination",   "_ETrigDestination",   "EPlatformType",
        "ESyncSource",   "ETrigPolarity",  "ETrigLine",          "EConfigState"};
    EXPECT_EQ(library->type_entries(), order);
    ASSERT_EQ(DllUnregisterServer(), S_OK);
}
