/*
 * Writes class registrations into the registry, removes them again and reads the keys back under
 * HKEY_CLASSES_ROOT. Most tests start from `full_class()`, which fills in the optional parts of a
 * registration, and change the one field they are about. Registration and unregistration take the
 * same array of descriptions, because removal works out from it which keys belong to a class. The
 * fixture's `classes_text` and `classes_key` do the reading, and `expect_all` runs them over a
 * table of expected entries.
 */
#include "platform/com/registrar.h"

#include <gtest/gtest.h>

#include "platform/com/guid_text.h"
#include "platform/com/tests/registry_root.h"

using namespace quor::com;
using quor::com::testing::RegistryRootTest;

namespace {

constexpr CLSID kClass = "{0F051D14-FEB9-437D-9F8B-3E08EA5A7CC0}"_guid;
constexpr CLSID kOtherClass = "{C58B6B52-FF43-4B69-9288-6642836439AE}"_guid;
constexpr GUID kLibrary = "{87542186-E515-4699-8A92-BF77640FF3A6}"_guid;
constexpr GUID kAppId = "{A7F48DBB-73D1-4737-B0E4-B4922576D019}"_guid;
// The text form of `kClass`, as `kAppKey` is that of `kAppId`. A GUID changed above must be
// changed here too, or the checks look at the wrong key.
const std::string kClassKey = "CLSID\\{0F051D14-FEB9-437D-9F8B-3E08EA5A7CC0}";
const std::string kAppKey = "AppID\\{A7F48DBB-73D1-4737-B0E4-B4922576D019}";

// `full_class` stores a pointer to this object, so it lives at namespace scope and outlasts every
// registration made from it.
const AppIdRegistration kService{
    .app_id = kAppId,
    .description = "QUOR Ostran",
    .program_name = "Ostran.EXE",
    .local_service = "Ostran",
    .service_parameters = "-Service",
    .dll_surrogate = "",
    .run_as = "Interactive User",
};

// Returns a new value on each call, so a test can change its copy without touching another's. The
// kind of server is left at its default, which the tests below find to be the in-process one.
ClassRegistration full_class() {
    return {
        .clsid = kClass,
        .description = "KvRecipientConfig Class",
        .prog_id = "Lindrel.KvRecipientConfig.1",
        .version_independent_prog_id = "Lindrel.KvRecipientConfig",
        .programmable = true,
        .threading_model = ThreadingModel::apartment,
        .type_library = kLibrary,
        .app_id = &kService,
    };
}

struct Expected {
    std::string key;
    std::string name;
    std::optional<std::string> value;  // no value: the key must exist
};

class Registrar : public RegistryRootTest {
protected:
    // The comparison is between optionals, so a value missing from the registry fails the check
    // just as a wrong text does.
    void expect_all(const std::vector<Expected>& expected) {
        for (const auto& e : expected) {
            SCOPED_TRACE(e.key + " / " + e.name);
            if (e.value)
                EXPECT_EQ(classes_text(e.key, e.name), e.value);
            else
                EXPECT_TRUE(classes_key(e.key));
        }
    }
};

TEST_F(Registrar, WritesEveryKeyOfTheTable) {
    // An array even for a single class, since registration takes a list.
    const ClassRegistration classes[] = {full_class()};
    ASSERT_EQ(register_classes(classes, "/opt/quor/Lindrel.so"), S_OK);
    const std::string clsid = "{0F051D14-FEB9-437D-9F8B-3E08EA5A7CC0}";
    // Both ProgIDs lead to the CLSID and the class key names both in return; `CurVer` ties the
    // version-independent name to the versioned one. `Programmable` is a mere marker, so only its
    // existence is checked. The key named after the program lets the AppID be found from the
    // executable.
    expect_all({
        {"Lindrel.KvRecipientConfig.1", "", "KvRecipientConfig Class"},
        {"Lindrel.KvRecipientConfig.1\\CLSID", "", clsid},
        {"Lindrel.KvRecipientConfig", "", "KvRecipientConfig Class"},
        {"Lindrel.KvRecipientConfig\\CLSID", "", clsid},
        {"Lindrel.KvRecipientConfig\\CurVer", "", "Lindrel.KvRecipientConfig.1"},
        {kClassKey, "", "KvRecipientConfig Class"},
        {kClassKey, "AppID", "{A7F48DBB-73D1-4737-B0E4-B4922576D019}"},
        {kClassKey + "\\ProgID", "", "Lindrel.KvRecipientConfig.1"},
        {kClassKey + "\\VersionIndependentProgID", "", "Lindrel.KvRecipientConfig"},
        {kClassKey + "\\Programmable", "", std::nullopt},
        {kClassKey + "\\InprocServer32", "", "/opt/quor/Lindrel.so"},
        {kClassKey + "\\InprocServer32", "ThreadingModel", "Apartment"},
        {kClassKey + "\\TypeLib", "", "{87542186-E515-4699-8A92-BF77640FF3A6}"},
        {kAppKey, "", "QUOR Ostran"},
        {kAppKey, "LocalService", "Ostran"},
        {kAppKey, "ServiceParameters", "-Service"},
        {kAppKey, "DllSurrogate", ""},
        {kAppKey, "RunAs", "Interactive User"},
        {"AppID\\Ostran.EXE", "AppID", "{A7F48DBB-73D1-4737-B0E4-B4922576D019}"},
    });
    // The kind of server selects one of the two server keys; the other must not appear beside it.
    EXPECT_FALSE(classes_key(kClassKey + "\\LocalServer32"));
}

TEST_F(Registrar, WritesOnlyWhatTheClassHas) {
    // Only the CLSID, the description and the server kind are set, so each key beyond those would
    // have been written without a reason.
    ClassRegistration local{.clsid = kClass, .description = "QUOR Keldrin Class", .server = ServerKind::local_server};
    const ClassRegistration classes[] = {local};
    ASSERT_EQ(register_classes(classes, "/opt/quor/Ostran"), S_OK);
    EXPECT_EQ(classes_text(kClassKey + "\\LocalServer32"), "/opt/quor/Ostran");
    // The threading model applies to in-process servers, so a local server's key has no such
    // value.
    EXPECT_EQ(classes_text(kClassKey + "\\LocalServer32", "ThreadingModel"), std::nullopt);
    for (const char* absent : {"\\InprocServer32", "\\ProgID", "\\Programmable", "\\TypeLib"})
        EXPECT_FALSE(classes_key(kClassKey + absent)) << absent;
    EXPECT_EQ(classes_text(kClassKey, "AppID"), std::nullopt);
}

TEST_F(Registrar, ReplacesTheClassKeyWholeOnRegistration) {
    // Planted before the class is registered. Had registration merely written over the existing
    // key, this subkey would survive.
    ASSERT_EQ(reg::write_text(HKEY_CLASSES_ROOT, kClassKey + "\\Stale", "", "left over"), S_OK);
    const ClassRegistration classes[] = {full_class()};
    ASSERT_EQ(register_classes(classes, "/opt/quor/Lindrel.so"), S_OK);
    EXPECT_FALSE(classes_key(kClassKey + "\\Stale"));
}

TEST_F(Registrar, UnregistrationRemovesAllButTheRootsAndTheKeptKeys) {
    // `keep` is a set of flags; `kept` and `removed` list the keys to look for after
    // unregistration.
    struct Case {
        const char* name;
        unsigned keep;
        std::vector<std::string> kept;
        std::vector<std::string> removed;
    };
    // The top-level keys that one registration creates, used both as the expected removals of the
    // first case and for clearing up after each case.
    const std::vector<std::string> every = {"Lindrel.KvRecipientConfig.1", "Lindrel.KvRecipientConfig", kClassKey,
                                            kAppKey, "AppID\\Ostran.EXE"};
    const Case cases[] = {
        {"nothing kept", keep_none, {}, every},
        {"AppID kept", keep_app_id, {kAppKey, "AppID\\Ostran.EXE"},
         {"Lindrel.KvRecipientConfig.1", "Lindrel.KvRecipientConfig", kClassKey}},
        {"ProgIDs kept", keep_prog_id | keep_version_independent_prog_id,
         {"Lindrel.KvRecipientConfig.1", "Lindrel.KvRecipientConfig"}, {kClassKey, kAppKey}},
        {"class key kept", keep_class_key, {kClassKey}, {"Lindrel.KvRecipientConfig.1", kAppKey}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ClassRegistration cls = full_class();
        cls.keep = c.keep;
        const ClassRegistration classes[] = {cls};
        ASSERT_EQ(register_classes(classes, "/opt/quor/Lindrel.so"), S_OK);
        ASSERT_EQ(unregister_classes(classes), S_OK);
        for (const auto& key : c.kept) EXPECT_TRUE(classes_key(key)) << key;
        for (const auto& key : c.removed) EXPECT_FALSE(classes_key(key)) << key;
        // `CLSID` and `AppID` are shared by all classes, so removing one class must never take
        // them along.
        EXPECT_TRUE(classes_key("CLSID"));
        EXPECT_TRUE(classes_key("AppID"));
        // Unregistering what is gone already is no error.
        EXPECT_EQ(unregister_classes(classes), S_OK);
        // Keys held back by `keep` would otherwise leak into the next case. Deleting a key that is
        // already gone also gives S_OK, so the full list can be used whatever the case removed.
        for (const auto& key : every) ASSERT_EQ(reg::delete_tree(HKEY_CLASSES_ROOT, key), S_OK);
    }
}

TEST_F(Registrar, AProgIdTakenOverByAnotherClassStays) {
    const ClassRegistration classes[] = {full_class()};
    ASSERT_EQ(register_classes(classes, "/opt/quor/Lindrel.so"), S_OK);
    // Shares the version-independent ProgID with the first class but has its own CLSID and
    // versioned ProgID, as a newer release of a component would.
    ClassRegistration newer{.clsid = kOtherClass, .description = "Newer",
                            .prog_id = "Lindrel.KvRecipientConfig.2",
                            .version_independent_prog_id = "Lindrel.KvRecipientConfig"};
    const ClassRegistration newer_classes[] = {newer};
    // Overwrites `CLSID` and `CurVer` below the shared name, which from now on leads to
    // `kOtherClass`.
    ASSERT_EQ(register_classes(newer_classes, "/opt/quor/Lindrel2.so"), S_OK);
    // A ProgID is removed only while it still points to the class being unregistered:
    // `Lindrel.KvRecipientConfig.1` does and goes, the shared name does not and stays. Without
    // that check, removing the old class would break activation of the new one by name.
    ASSERT_EQ(unregister_classes(classes), S_OK);
    EXPECT_FALSE(classes_key("Lindrel.KvRecipientConfig.1"));
    EXPECT_EQ(classes_text("Lindrel.KvRecipientConfig\\CLSID"), to_string(kOtherClass));
    EXPECT_EQ(classes_text("Lindrel.KvRecipientConfig\\CurVer"), "Lindrel.KvRecipientConfig.2");
}

TEST_F(Registrar, RefusesNamesThatWouldLeaveTheirKey) {
    // A backslash separates registry keys, so the first name would reach into the `CLSID` tree,
    // right to the key of the class itself. The second contains a control character.
    const char* bad[] = {"CLSID\\{0F051D14-FEB9-437D-9F8B-3E08EA5A7CC0}", "Bad\nName"};
    for (const char* name : bad) {
        ClassRegistration cls = full_class();
        cls.version_independent_prog_id = name;
        const ClassRegistration classes[] = {cls};
        EXPECT_EQ(register_classes(classes, "/opt/quor/Lindrel.so"), E_INVALIDARG);
        // Unregistration has to refuse the name as well, since it would delete the key that the
        // name leads to.
        EXPECT_EQ(unregister_classes(classes), E_INVALIDARG);
        // The bad name is only one field of an otherwise complete description, yet the class key
        // does not exist either: a refused registration leaves no partial class behind.
        EXPECT_FALSE(classes_key(kClassKey));
    }
    const ClassRegistration classes[] = {full_class()};
    EXPECT_EQ(register_classes(classes, ""), E_INVALIDARG);
}

TEST_F(Registrar, RegisterServerNamesTheCallingModule) {
    const ClassRegistration classes[] = {full_class()};
    // No path is passed; the registrar finds the calling module itself, which here is the test
    // program.
    ASSERT_EQ(register_server(classes), S_OK);
    const std::string own = module_path(this_module());
    // Guards the comparison below, which would say nothing about the module if its path could not
    // be found.
    ASSERT_FALSE(own.empty());
    EXPECT_EQ(classes_text(kClassKey + "\\InprocServer32"), own);
    ASSERT_EQ(unregister_server(classes), S_OK);
    EXPECT_FALSE(classes_key(kClassKey));
}

}  // namespace
