// The settings server's type library read as a browser reads it: each
// member's help string, parameter names and the library's own texts.
#include <gtest/gtest.h>

#include "platform/com/tests/type_library_reading.h"
#include "remote/settings/tests/lindrel_root.h"

using namespace quor::com::testing;

namespace {

class LindrelTypeLibrary : public quor::lindrel::testing::LindrelRoot {
protected:
    // The base must run first: it makes the fresh root and registers the settings server there,
    // and only then is there a registered library to browse. Each test therefore reads its own
    // registration.
    void SetUp() override {
        LindrelRoot::SetUp();
        library = BrowseRegisteredTypeLibrary(LINDRELLib::LIBID_LINDRELLib, 1, 0, 0x409);
    }
    BrowsedLibrary library;
};

TEST_F(LindrelTypeLibrary, EveryMemberThatHasAHelpStringSaysIt) {
    ExpectDocumented(library, {"IKvRecipientConfig", "IKvPersistObject", "IKvMacro"});
    ExpectMembersDocumented(library, {"IKvSubsystemConfig", "_ILindrelObjectEvents"});
    // The second list singles out Count and _NewEnum of both collections; the other members of the
    // two interfaces are covered by naming the interface alone.
    ExpectDocumented(library, {"IKvRecipientConfigCollection", "IKvMacroCollection"},
                     {"IKvRecipientConfigCollection.Count", "IKvRecipientConfigCollection._NewEnum",
                      "IKvMacroCollection.Count", "IKvMacroCollection._NewEnum"});
}

TEST_F(LindrelTypeLibrary, TheTextsAreTheLibrarysOwn) {
    EXPECT_EQ(library.help, "QUOR Lindrel 1.0 Type Library");
    // The texts are compared word for word and do not all follow the member's name: RemoveAll of
    // the recipient collection says "method Remove", that of the macro collection "method
    // RemoveAll". A change of wording in the library has to be made here too.
    ExpectHelpStrings(library, {
                                   {"IKvSubsystemConfig.RestoreAllDefaults", "method Restore all config defaults (no save)"},
                                   {"IKvSubsystemConfig.Load", "method Load config from file"},
                                   {"IKvSubsystemConfig.HelpFileName", "property HelpFileName"},
                                   {"_ILindrelObjectEvents.ConfigChanged", "method ConfigChanged"},
                                   {"IKvRecipientConfig", "IKvRecipientConfig Interface"},
                                   {"IKvRecipientConfig.SubSuffixList", "property SubSuffixList"},
                                   {"IKvPersistObject.Save", "method Save"},
                                   {"IKvRecipientConfigCollection.RemoveAll", "method Remove"},
                                   {"IKvMacroCollection.RemoveAll", "method RemoveAll"},
                                   {"IKvMacroCollection.Item", "property Item (1-based)"},
                                   {"LindrelObject", "QUOR LindrelObject Class"},
                               });
}

TEST_F(LindrelTypeLibrary, ParametersAreNamed) {
    // Each expected list starts with the member's own name and continues with its parameters in
    // order, the way ITypeInfo::GetNames reports them. Save with two parameters thus gives three
    // names, and Item with one named parameter gives two.
    ExpectParameterNames(library, {
        {"IKvPersistObject", "Save", {"Save", "pUnkDoc", "pUnkParent"}},
        {"IKvRecipientConfigCollection", "FindBySuffix", {"FindBySuffix", "nSuffix"}},  // the result has no name
        {"IKvMacroCollection", "Item", {"Item", "nItem"}},
        {"IKvMacroCollection", "Add", {"Add", "pMacro"}},
                                  });
}

}  // namespace
