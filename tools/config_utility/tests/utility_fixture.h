#pragma once
// What the utility's tests share: the offscreen application with the pinned
// font, a temporary machine root with the central event log registered, and
// readers of what the log wrote.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/win/tests/temp_root.h"

class QApplication;

namespace quor::config_utility::testing {

// The process's application, made on first use, offscreen.
QApplication& Application();

class UtilityTest : public quor::win::testing::TempRootTest {
protected:
    void SetUp() override;
    void TearDown() override;
};

// The event log's texts and the debug lines written since the test began.
std::vector<std::string> RecordTexts();
std::vector<std::string> DebugLines();
// How many debug lines contain `fragment`.
int DebugCount(const std::string& fragment);

}  // namespace quor::config_utility::testing
