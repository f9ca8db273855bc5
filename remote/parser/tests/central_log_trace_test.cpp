/*
 * Checks which trace calls reach the central event log and in what form. The fixture puts a log
 * object and a use count of 1 straight into the shared CentralLog() state; the tests then call
 * CentralLogMessageFmt and read back the records the log collected. Those records outlive a test,
 * so they are cleared during setup.
 */
#include "remote/parser/central_log_trace.h"

#include <gtest/gtest.h>

#include "ErrorHandling/Common/central_log.h"
#include "platform/win/tests/temp_root.h"

using namespace quor::remote;

namespace {

class CentralLogTrace : public quor::win::testing::TempRootTest {
protected:
    void SetUp() override {
        TempRootTest::SetUp();
        quor::outside::clear_event_log_records();
        ASSERT_EQ(quor::outside::create_event_log(&QuorError::CentralLog().log), S_OK);
        QuorError::CentralLog().use_count = 1;
    }
    void TearDown() override {
        // The count drops to zero before the log is released, so the shared state does not claim a
        // log in use that is gone.
        QuorError::CentralLog().use_count = 0;
        QuorError::CentralLog().log.Release();
        TempRootTest::TearDown();
    }
};

}  // namespace

TEST_F(CentralLogTrace, WritesLevelsOneAndTwoOnly) {
    // The level read here is 0, and the next call passes it on, so "silent 0" must leave no
    // record.
    EXPECT_EQ(TraceLevel().load(), 0);
    CentralLogMessageFmt(TraceLevel(), 1, "silent %d", 0);
    CentralLogMessageFmt(3, 1, "silent too");
    CentralLogMessageFmt(2, 2, "KvResProv - common cmd file = '%s'", "C:\\Tree\\Common.xml");
    CentralLogMessageFmt(1, 1, "plain");
    const auto records = quor::outside::event_log_records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].event_type, 2);
    EXPECT_EQ(records[0].category, 0);
    EXPECT_EQ(records[0].text, "KvResProv - common cmd file = 'C:\\Tree\\Common.xml'");
    EXPECT_EQ(records[1].text, "plain");
}

TEST_F(CentralLogTrace, LongLinesAreCut) {
    const std::string long_text(2000, 'w');
    CentralLogMessageFmt(1, 1, "%s", long_text.c_str());
    const auto records = quor::outside::event_log_records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].text.size(), 511u);
}

TEST_F(CentralLogTrace, NothingWhileTheLogIsNotInUse) {
    QuorError::CentralLog().use_count = 0;
    CentralLogMessageFmt(1, 1, "dropped");
    EXPECT_TRUE(quor::outside::event_log_records().empty());
}
