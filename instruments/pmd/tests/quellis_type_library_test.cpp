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
    // The three engineering interfaces share one help text, so it cannot be used to tell them
    // apart.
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
    // A member's names start with its own name, followed by those of its parameters.
    for (const BrowsedMember& event : events->members) names.push_back(event.names);
    // Comparing the whole nested list fixes the number and order of the events as well as their
    // names. AbortCompleted stands alone in its entry because it carries no result value.
    EXPECT_EQ(names, (std::vector<std::vector<std::string>>{{"InitCompleted", "resultVal"},
                                                            {"AcquisitionCompleted", "resultVal"},
                                                            {"AnalysisCompleted", "resultVal"},
                                                            {"AbortCompleted"},
                                                            {"SettingCompleted", "resultVal"}}));
}

// The interfaces derived from IUnknown list their members with the ids the
// library gives them and their parameters' names (a put's value has none,
// and a put answers the names of the get that shares its id).
TEST(QuellisTypeLibrary, TheMembersOfTheInterfacesDerivedFromIUnknown) {
    const BrowsedLibrary library = BrowseTypeLibrary(Quellis::QuellisTypeLibrary());
    const struct {
        // Each row picks one member: the interface, how many members it must list in all, the
        // zero-based position to look at, and the id and names expected there.
        const char* type;
        std::size_t count, at;
        // An id is usually 0x60010000 plus the position: position 14 of IEngineeringParam has
        // 0x6001000E. A shared id lags behind, so position 20 has 0x60010013, yet position 21 has
        // 0x60010015 again; sharing does not shift the ids that follow.
        MEMBERID id;
        std::vector<std::string> names;
    } cases[] = {
        {"IControl", 8, 0, 0x60010000, {"Start", "dutIdentification", "sameDUT"}},
        {"IControl", 8, 2, 0x60010002, {"AcquisitionProgressGet", "pProgress"}},
        {"IControl", 8, 6, 0x60010006, {"PowerMeterValue", "pVal"}},
        {"IControl", 8, 7, 0x60010007, {"SaveRawData"}},
        {"IInformation", 5, 1, 0x60010000, {"Inspection", "pVal"}},
        {"IInformation", 5, 4, 0x60010004, {"AnalysisMode"}},
        {"IEngineeringProcess", 4, 1, 0x60010001, {"BuildCalibrationResultAndSaveToFile", "sFileName"}},
        {"IEngineeringResult", 7, 0, 0x60010000,
         {"GetOpticalCourseAndPeakResults", "pdMinPos", "pdMaxPos", "plPeakList", "plROptCourse", "plRPeak"}},
        {"IEngineeringResult", 7, 6, 0x60010006, {"GetAutoScaleInfo", "retVal"}},
        {"IEngineeringParam", 22, 14, 0x6001000E,
         {"SetReferenceSpectrumForCalibration", "afSpectrum", "dMinWavelength", "dWavelengthStep"}},
        {"IEngineeringParam", 22, 20, 0x60010013, {"ReferenceLaserWavelength"}},
        {"IEngineeringParam", 22, 21, 0x60010015, {"CalibrationSourceWavelength"}},
    };
    for (const auto& c : cases) {
        // The trace adds the interface and position to a failure message, since the checks below
        // are the same lines for every row.
        SCOPED_TRACE(std::string(c.type) + " " + std::to_string(c.at));
        const BrowsedType* type = library.type(c.type);
        // A missing interface ends the whole test here, before the pointer is used, so later rows
        // go unchecked.
        ASSERT_NE(type, nullptr);
        // The count must hold before the member is indexed, as a shorter list could put the
        // position out of range. Adding or removing a member of an interface therefore means
        // changing the count in each of its rows.
        ASSERT_EQ(type->members.size(), c.count);
        EXPECT_EQ(type->members[c.at].id, c.id);
        EXPECT_EQ(type->members[c.at].names, c.names);
    }
}

}  // namespace
