#pragma once
// What the utility's tests share: the offscreen application with the pinned
// font, a temporary machine root with the central event log registered, and
// readers of what the log wrote.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/win/tests/temp_root.h"

#include <QStringList>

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

// The focused widget by its object name, else a button's text.
QString Focused();
// The widgets that Tab (Shift+Tab when `back`) reaches from the focused one
// until it is back there, bounded.
QStringList TabChain(bool back);

}  // namespace quor::config_utility::testing
