/*
 * Drives CCommonLog and compares its two outputs: records in the event log, read through
 * RecordTexts, and debug lines, read through DebugLines. The type number picks the form of both,
 * and the flag of LogAndDebug can hold the records back. The last test works without a registered
 * event log to show which output comes first.
 */
#include "tools/config_utility/common_log.h"

#include <gmock/gmock.h>

#include "outside/event_log/event_log.h"
#include "tools/config_utility/failure.h"
#include "tools/config_utility/tests/utility_fixture.h"

namespace {

using quor::config_utility::CCommonLog;
using quor::config_utility::testing::DebugLines;
using quor::config_utility::testing::RecordTexts;
using ::testing::ElementsAre;

class CommonLogTest : public quor::config_utility::testing::UtilityTest {};

TEST_F(CommonLogTest, AnErrorWritesItsBannerRecordsAndOnePrefixedLine) {
    CCommonLog log("Bayorin");
    log.LogAndDebug(2, 91, "M", true, "frmMain:ApplyChanges()");
    EXPECT_THAT(RecordTexts(), ElementsAre("==[ ERROR ! ]==============================",
                                           "  {Bayorin:frmMain:ApplyChanges()} ", "  M", std::string(43, '=')));
    EXPECT_THAT(DebugLines(), ElementsAre("(ERROR) {Bayorin:frmMain:ApplyChanges()} M (91)"));
    for (const auto& record : quor::outside::event_log_records()) EXPECT_EQ(record.category, 91);
}

TEST_F(CommonLogTest, AWarningAndAnInformationRecord) {
    CCommonLog log("Bayorin");
    log.LogAndDebug(1, 0, "W", true, "");
    log.LogAndDebug(0, 0, "Starting up Telemand Configuration Utility", true, "");
    // An empty procedure leaves just the program's name in the braces. A warning takes four
    // records, an information message one.
    EXPECT_THAT(RecordTexts(), ElementsAre("--[ Warning! ]-----------------------------", "  {Bayorin} ", "  W",
                                           std::string(43, '-'), "{Bayorin} Starting up Telemand Configuration Utility"));
    EXPECT_THAT(DebugLines(),
                ElementsAre("(!) {Bayorin} W (0)", "(i) {Bayorin} Starting up Telemand Configuration Utility (0)"));
}

TEST_F(CommonLogTest, OtherTypesAndTheDebugOnlyForms) {
    CCommonLog log("Bayorin");
    // Type 5 writes no record even with the flag set, and its line has no type mark.
    log.LogAndDebug(5, 3, "odd", true, "frmMain:UpdateAfterFormLoad");
    log.LogAndDebug(2, 4, "quiet", false, "");
    log.DebugMsg("Initialization of Lindrel");
    log.LogOnly(7, 1, "nothing", "");
    EXPECT_TRUE(RecordTexts().empty());
    EXPECT_THAT(DebugLines(), ElementsAre("{Bayorin:frmMain:UpdateAfterFormLoad} odd (3)", "(ERROR) {Bayorin} quiet (4)",
                                          "{Bayorin} Initialization of Lindrel"));
}

TEST_F(CommonLogTest, WithoutAnEventLogARecordFailsToItsCallerAndNoLineIsWritten) {
    // Calling the base class's pair by name skips the registration in UtilityTest::SetUp, so the
    // new root has no event log. COM stays initialised for the fixture's own TearDown.
    quor::win::testing::TempRootTest::TearDown();  // a machine root where nothing is registered
    quor::win::testing::TempRootTest::SetUp();
    CCommonLog log("Bayorin");
    // The record is tried before the debug line, so its failure leaves no line either.
    EXPECT_THROW(log.LogAndDebug(0, 0, "lost", true, ""), quor::config_utility::Failure);
    EXPECT_TRUE(DebugLines().empty());
    log.LogAndDebug(2, 1, "still seen", false, "");
    EXPECT_THAT(DebugLines(), ElementsAre("(ERROR) {Bayorin} still seen (1)"));
}

}  // namespace
