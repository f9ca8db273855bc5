// The analyser's type library read as a browser reads it.
#include <gtest/gtest.h>

#include "instruments/pmd/quellis_registration.h"
#include "platform/com/guid_text.h"
#include "platform/com/tests/type_library_reading.h"

using namespace quor::com::testing;

namespace {

TEST(QuellisTypeLibrary, TheTextsAndTheEventsParameters) {
    const BrowsedLibrary library = BrowseTypeLibrary(Quellis::QuellisTypeLibrary());
    EXPECT_EQ(library.help, "QUOR Quellis 1.0 Type Library");
    ExpectHelpStrings(library, {{"_IPMDKx47InstrumentEvents", "_IPMDKx47InstrumentEvents Interface"},
                                {"IEngineeringParam", "IEngineering Interface"},
                                {"IEngineeringResult", "IEngineering Interface"},
                                {"IEngineeringProcess", "IEngineering Interface"},
                                {"eScanProcess", "Scan Process"},
                                {"Quellis", "Instrument Class"}});
    EXPECT_EQ(library.type("eScanProcess")->guid, "{970D7FE8-3EA4-4A99-967B-613775CC581F}"_guid);
    const BrowsedType* events = library.type("_IPMDKx47InstrumentEvents");
    ASSERT_NE(events, nullptr);
    std::vector<std::vector<std::string>> names;
    for (const BrowsedMember& event : events->members) names.push_back(event.names);
    EXPECT_EQ(names, (std::vector<std::vector<std::string>>{{"InitCompleted", "resultVal"},
                                                            {"AcquisitionCompleted", "resultVal"},
                                                            {"AnalysisCompleted", "resultVal"},
                                                            {"AbortCompleted"},
                                                            {"SettingCompleted", "resultVal"}}));
}

}  // namespace
