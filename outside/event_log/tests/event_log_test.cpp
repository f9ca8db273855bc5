/*
 * Runs the event log server in the test's own process and checks both places where a sentence ends
 * up: the records in memory and the line in the log file. One test goes the whole way from
 * registration through activation to unregistration; the other creates the object directly and
 * puts a directory where the log file belongs. The records belong to the process and not to a log
 * object, so the fixture empties them before each test.
 */
#include "outside/event_log/event_log.h"

#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <string_view>

#include "platform/com/activation.h"
#include "platform/com/ccombstr.h"
#include "platform/win/tests/temp_root.h"

extern "C" HRESULT DllRegisterServer();
extern "C" HRESULT DllUnregisterServer();

namespace {

class EventLogStandIn : public quor::win::testing::TempRootTest {
protected:
    void SetUp() override {
        TempRootTest::SetUp();
        // Records outlive the log object that took them, so without this the exact counts below
        // would include sentences of an earlier test.
        quor::outside::clear_event_log_records();
        ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    }
    void TearDown() override {
        CoUninitialize();
        TempRootTest::TearDown();
    }
};

}  // namespace

TEST_F(EventLogStandIn, CreatedByActivationKeepsWhatItIsGiven) {
    // Registration comes first, because activation finds the server by its registered CLSID.
    ASSERT_EQ(DllRegisterServer(), S_OK);
    CComPtr<QUORLOGLib::IEventLog> log;
    ASSERT_EQ(CoCreateInstance(QUORLOGLib::EventLog::clsid, nullptr, CLSCTX_ALL, QUORLOGLib::IEventLog::iid,
                               reinterpret_cast<void**>(&log)),
              S_OK);
    CComPtr<QUORLOGLib::ICentralizedEventLog> centralized;
    ASSERT_EQ(log->QueryInterface(&centralized), S_OK);
    EXPECT_EQ(centralized->put_UseCentralizedLog(VARIANT_TRUE), S_OK);
    VARIANT_BOOL use = VARIANT_FALSE;
    EXPECT_EQ(centralized->get_UseCentralizedLog(&use), S_OK);
    EXPECT_EQ(use, VARIANT_TRUE);

    EXPECT_EQ(log->LogMessage(1, 0, CComBSTR(u"UNEXPECTED in CKvMain::UpdateConfig().\nsecond line")), S_OK);
    const auto records = quor::outside::event_log_records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].event_type, 1);
    EXPECT_EQ(records[0].text, "UNEXPECTED in CKvMain::UpdateConfig().\nsecond line");

    // One line per sentence in the machine root's log.
    std::ifstream file(root_ / "logs" / "EventLog.log");
    std::string line;
    ASSERT_TRUE(std::getline(file, line));
    // "YYYY/MM/DD hh:mm:ss.mmm " and then the record.
    constexpr std::size_t kStamp = 24;
    // 10 characters of date, a space, 12 of time and a space make 24; substr below needs at least
    // that many.
    ASSERT_GT(line.size(), kStamp) << line;
    const std::string stamp = line.substr(0, kStamp);
    for (std::size_t i = 0; i < kStamp; ++i) {
        // A '0' in the pattern stands for any digit; every other character must match exactly.
        const char expected = std::string_view("0000/00/00 00:00:00.000 ")[i];
        EXPECT_TRUE(expected == '0' ? std::isdigit(static_cast<unsigned char>(stamp[i])) != 0 : stamp[i] == expected)
            << line;
    }
    // The file holds a backslash and an n where the record in memory keeps the real line break.
    EXPECT_EQ(line.substr(kStamp), "1 0 UNEXPECTED in CKvMain::UpdateConfig().\\nsecond line");
    EXPECT_FALSE(std::getline(file, line));

    log.Release();
    centralized.Release();
    EXPECT_EQ(DllUnregisterServer(), S_OK);
}

// A log file that cannot be written fails the call and is named once on
// standard error with its cause; the sentence is still kept in memory.
TEST_F(EventLogStandIn, ALogFileThatIsADirectoryIsNamed) {
    const std::filesystem::path file = root_ / "logs" / "EventLog.log";
    // Creates a directory at the log file's own path, so opening it for writing fails.
    std::filesystem::create_directories(file);
    CComPtr<QUORLOGLib::IEventLog> log;
    ASSERT_EQ(quor::outside::create_event_log(&log), S_OK);
    ::testing::internal::CaptureStderr();
    const HRESULT first = log->LogMessage(1, 0, CComBSTR(u"one"));
    const HRESULT second = log->LogMessage(1, 0, CComBSTR(u"two"));
    const std::string error = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(first, HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED));
    EXPECT_EQ(second, first);
    const std::string line = "event log: cannot write " + file.string() + ": it is a directory, not a file";
    // Equal positions mean at most one occurrence, but also hold when there is none, which the
    // next check rules out.
    EXPECT_EQ(error.find(line), error.rfind(line)) << "said once\n" << error;
    EXPECT_NE(error.find(line), std::string::npos) << error;
    EXPECT_EQ(quor::outside::event_log_records().size(), 2u);
}
