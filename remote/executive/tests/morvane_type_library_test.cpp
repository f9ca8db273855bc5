// The executive's type library and that of its error definitions, read as
// a browser reads them from the registered modules.
#include <gtest/gtest.h>

#include "platform/com/activation.h"
#include "platform/com/guid_text.h"
#include "platform/com/registry_text.h"
#include "platform/com/tests/type_library_reading.h"
#include "platform/win/tests/temp_root.h"
#include "remote/error_definitions/kv_scpi_err_def.h"
#include "remote/executive/executive_interfaces.h"
#include "remote/executive/telemand_interfaces.h"
#include "remote/executive/tests/executive_installation.h"
#include "remote/monitor/wendril_interfaces.h"

using namespace quor::com::testing;

namespace {

// Every test registers the module it reads before it browses the library, so the tests do not
// depend on each other's order.
class ExecutiveTypeLibraries : public quor::win::testing::TempRootTest {};

// The server collection, the server entries and their type, and the events
// of the SCPI access interface are in the library beside the main object.
TEST_F(ExecutiveTypeLibraries, MorvaneLibDescribesEveryObjectOfTheExecutive) {
    ASSERT_EQ(quor::remote::testing::RegisterModule(QUOR_MORVANE_SERVER), S_OK);
    const BrowsedLibrary library = BrowseRegisteredTypeLibrary(MorvaneLib::LIBID_MorvaneLib, 1, 0);
    EXPECT_EQ(library.help, "QUOR Morvane 1.0 Type Library");
    // The types expected in the library. An empty member list means that the members are not
    // compared, not that the type has none.
    const struct {
        const char* name;
        TYPEKIND kind;
        GUID guid;
        std::vector<std::string> members;
    } expected[] = {
        {"ERemoteServerType", TKIND_ENUM, "{55985B46-81F1-415C-89D0-2A771398C8ED}"_guid,
         {"RST_UNDEFINED", "RST_MODULE_INSTRUMENT", "RST_MULTI_MODULE_INSTRUMENT", "RST_INTEGRATED_INSTRUMENT",
          "RST_EXEC_ADAPTER", "RST_FAKE_INSTRUMENT"}},
        {"_IGorsattEvents", TKIND_DISPATCH, MorvaneLib::DIID__IGorsattEvents, {"RequestService", "ReturnToLocal"}},
        {"IKvServers", TKIND_DISPATCH, MorvaneLib::IKvServers::iid,
         {"Count", "Add", "Clear", "RemoveItem", "RemoveObject", "FindByName", "FindByLogicalIndex", "Item",
          "_NewEnum"}},
        {"IKvServerEx", TKIND_DISPATCH, MorvaneLib::IKvServerEx::iid, {}},
        {"KvServers", TKIND_COCLASS, MorvaneLib::CLSID_KvServers, {}},
        {"KvMonoServerEx", TKIND_COCLASS, MorvaneLib::CLSID_KvMonoServerEx, {}},
    };
    for (const auto& e : expected) {
        SCOPED_TRACE(e.name);
        const BrowsedType* type = library.type(e.name);
        // An ASSERT, because the lines below use the pointer; a missing type would otherwise crash
        // the run and not be reported by name.
        ASSERT_NE(type, nullptr);
        EXPECT_EQ(type->kind, e.kind);
        EXPECT_EQ(type->guid, e.guid);
        std::vector<std::string> members;
        for (const BrowsedMember& m : type->members) members.push_back(m.name);
        if (!e.members.empty()) {
            // The lists are compared as a whole, so an added, dropped or reordered member fails as
            // well as a renamed one.
            EXPECT_EQ(members, e.members);
        }
    }
    // The flag would tell a browser that clients may create the class. KvMonoServerEx is the one a
    // client does create, by its ProgID, in the next test.
    EXPECT_FALSE(library.type("KvServers")->flags & TYPEFLAG_FCANCREATE) << "made by the executive only";
    // The names of a member begin with its own name and go on with its parameters. A property that
    // is read without arguments has just the one name, as its value is the result and no
    // parameter.
    EXPECT_EQ(library.type("IKvServerEx")->member("ServerType")->names, std::vector<std::string>{"ServerType"});
    EXPECT_EQ(library.type("IKvServers")->member("FindByLogicalIndex")->names,
              (std::vector<std::string>{"FindByLogicalIndex", "nIndex"}));
    EXPECT_EQ(library.type("IKvTelemand")->member("InitializeSubsystem")->names,
              (std::vector<std::string>{"InitializeSubsystem", "pVESK"}));
    ExpectHelpStrings(library, {{"IKvTelemand", ""},
                                {"IGorsatt", ""},
                                {"KvMain", "QUOR KvMain Class"},
                                {"Gorsatt", "QUOR Gorsatt Class"}});
}

// A server entry is a registered class: a client makes one by its ProgID.
TEST_F(ExecutiveTypeLibraries, TheServerEntryIsRegisteredWithItsProgIdAndHelp) {
    ASSERT_EQ(quor::remote::testing::RegisterModule(QUOR_MORVANE_SERVER), S_OK);
    // The class key is named by the class id in text form; its default value is the description a
    // class browser shows, the same words the type library gives as help below.
    const std::string key = "CLSID\\" + quor::com::to_string(MorvaneLib::CLSID_KvMonoServerEx);
    EXPECT_EQ(quor::com::reg::read_text(HKEY_CLASSES_ROOT, key), "QUOR KvMonoServerEx Class");
    // With "Both" an in-process object is made directly in the apartment of its creator, whether
    // single-threaded or multithreaded, so the creation below needs no proxy.
    EXPECT_EQ(quor::com::reg::read_text(HKEY_CLASSES_ROOT, key + "\\InprocServer32", "ThreadingModel"), "Both");
    // CurVer under the version-independent ProgID names the current versioned one. The client
    // below uses the short form.
    EXPECT_EQ(quor::com::reg::read_text(HKEY_CLASSES_ROOT, "QUOR.Morvane.KvMonoServerEx\\CurVer"),
              "QUOR.Morvane.KvMonoServerEx.1");
    const BrowsedLibrary library = BrowseRegisteredTypeLibrary(MorvaneLib::LIBID_MorvaneLib, 1, 0);
    EXPECT_EQ(library.help_of("KvMonoServerEx"), "QUOR KvMonoServerEx Class");

    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    {
        // The inner block ends the life of the entry pointer. It has to be released before the
        // library is freed and COM is shut down, or the release would call into code no longer
        // loaded.
        CLSID clsid{};
        ASSERT_EQ(CLSIDFromProgID(u"QUOR.Morvane.KvMonoServerEx", &clsid), S_OK);
        CComPtr<MorvaneLib::IKvServerEx> entry;
        ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, MorvaneLib::IKvServerEx::iid,
                                   reinterpret_cast<void**>(&entry)),
                  S_OK);
        LONG index = 0;
        EXPECT_EQ(entry->get_LogicalIndex(&index), S_OK);
        // A new entry that was not given a place has the logical index -1, which no module number
        // of a chassis can be confused with.
        EXPECT_EQ(index, -1);
    }
    // Gives COM the chance to unload the server module now that its last object is gone.
    CoFreeUnusedLibraries();
    CoUninitialize();
}

TEST_F(ExecutiveTypeLibraries, NamorelLibNamesItsMethodAndItsParameters) {
    ASSERT_EQ(quor::remote::testing::RegisterModule(QUOR_NAMOREL_SERVER), S_OK);
    // The definitions library is looked up with an explicit language argument, where the other two
    // libraries in these tests are read without one.
    const BrowsedLibrary library = BrowseRegisteredTypeLibrary(LIBID_NAMORELLib, 1, 0, 1033);
    ExpectDocumented(library, {"IKvScpiErrDef"});
    ExpectHelpStrings(library, {{"IKvScpiErrDef", "IKvScpiErrDef Interface"},
                                {"IKvScpiErrDef.GetScpiErrInfo", "method GetScpiErrInfo"},
                                {"KvScpiErrDef", "QUOR KvScpiErrDef Class"}});
    // All six parameters appear after the method name. Marking the last output as the return value
    // would take it out of this list and change how scripts call the method.
    EXPECT_EQ(library.type("IKvScpiErrDef")->member("GetScpiErrInfo")->names,
              (std::vector<std::string>{"GetScpiErrInfo", "hRes", "sProgId", "lScpiErrCode", "sScpiErrMsg",
                                        "lProgIdFound", "sComponentShortName"}))
        << "a plain [out] is a parameter, the last one too";
}

TEST_F(ExecutiveTypeLibraries, WendrilLibNamesTheMonitorsParameters) {
    ASSERT_EQ(quor::remote::testing::RegisterModule(QUOR_WENDRIL_SERVER), S_OK);
    const BrowsedLibrary library = BrowseRegisteredTypeLibrary(LIBID_WENDRILLib, 1, 0);
    // Each row holds a type, one of its members and the full name list, which again starts with
    // the member itself. The events and the interface are checked alike, since event sinks rely on
    // these names too.
    ExpectParameterNames(library, {
                                      {"_IKvMonitoringEvents", "RemoteState", {"RemoteState", "bState"}},
                                      {"_IKvMonitoringEvents", "Command", {"Command", "abyCmd"}},
                                      {"_IKvMonitoringEvents", "StatusBytes", {"StatusBytes", "IEEE488_Stb", "IEEE488_Sre"}},
                                      {"IKvMonitoring", "GetEventStatus", {"GetEventStatus", "IEEE488_Esr", "IEEE488_Ese"}},
                                  });
}

}  // namespace
