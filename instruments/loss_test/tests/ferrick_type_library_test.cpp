// The loss test set's type library read as a browser reads it, in a fresh
// machine root: the libraries it refers to are looked up in the registry.
#include <gtest/gtest.h>

#include "instruments/loss_test/ferrick_registration.h"
#include "platform/com/tests/type_library_reading.h"
#include "platform/win/tests/temp_root.h"

using namespace quor::com::testing;

namespace {

class FerrickTypeLibrary : public quor::win::testing::TempRootTest {};

TEST_F(FerrickTypeLibrary, TheControllerAndTheEventSayWhatTheyAre) {
    const BrowsedLibrary library = BrowseTypeLibrary(Ferrick::kFerrickLib);
    ExpectDocumented(library, {"IFerrick", "IFerrickDispatch", "_IFerrickEvents"});
    ExpectHelpStrings(library, {{"IFerrick.Controller", "Gets the actual controller"},
                                {"IFerrickDispatch.Controller", "Gets the actual controller"},
                                {"IFerrickDispatch", "IFerrick Interface"},
                                {"_IFerrickEvents.InitializationCompleted", "The Initialisation is completed"},
                                {"Ferrick", "Ferrick Class"}});
    EXPECT_EQ(library.type("IFerrick")->member("Controller")->names,
              (std::vector<std::string>{"Controller", "pController"}))
        << "an interface derived from IUnknown names its result";
    EXPECT_EQ(library.type("_IFerrickEvents")->member("InitializationCompleted")->names,
              (std::vector<std::string>{"InitializationCompleted", "", "m_strStateDesc"}))
        << "the state has no name";
}

}  // namespace
