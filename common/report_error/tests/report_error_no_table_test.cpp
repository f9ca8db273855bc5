// The reporting facility in a module without a message table: the system's
// texts, and the fallback text where the system has none.
#include <gtest/gtest.h>

#include "common/report_error/report_error.h"
#include "common/report_error/tests/machine_root.h"

namespace {

class ReportErrorWithoutTableTest : public QuorReportError::testing::MachineRootTest {};

TEST_F(ReportErrorWithoutTableTest, LookupFallsBackToTheSystemThenTheFixedText) {
    EXPECT_EQ(QuorReportError::LookupMessage(E_POINTER), u"Invalid pointer");
    EXPECT_EQ(QuorReportError::LookupMessage(hr(0xC0049001)), u"Application error.  Code: c0049001");
}

TEST_F(ReportErrorWithoutTableTest, RaiseAlwaysCarriesAnErrorObject) {
    try {
        QuorReportError::RaiseError(hr(0xC0049004));
    } catch (const _com_error& e) {
        EXPECT_EQ(e.Error(), hr(0xC0049004));
        EXPECT_EQ(QuorReportError::testing::Text(e.Description()), u"Application error.  Code: c0049004");
        return;
    }
    FAIL();
}

}  // namespace
