/*
 * Builds and clears the surroundings of a test and reads back what the tested code did. SetUp
 * makes the temporary root, the application and COM, then registers the event log server in that
 * root and empties both logs. TearDown closes the log viewer, leaves COM and drops the root last.
 * The readers look at process-wide records, trace lines and keyboard focus, so they show whatever
 * has gathered since the last clearing.
 */
#include "tools/config_utility/tests/utility_fixture.h"

#include <dlfcn.h>

#include <QAbstractButton>
#include <QApplication>
#include <QTest>

#include "ErrorHandling/Common/log_window.h"
#include "outside/event_log/event_log.h"
#include "platform/com/activation.h"
#include "platform/controls/tests/offscreen.h"
#include "platform/win/debug_output.h"
#include "platform/win/window.h"

namespace quor::config_utility::testing {

QApplication& Application() { return quor::controls::testing::OffscreenApplication(); }

void UtilityTest::SetUp() {
    TempRootTest::SetUp();
    Application();
    // SUCCEEDED also accepts S_FALSE, which COM returns when this thread is already initialised;
    // both results need the CoUninitialize in TearDown.
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
    void* library = ::dlopen(QUOR_EVENT_LOG_SERVER, RTLD_NOW);
    ASSERT_NE(library, nullptr);
    auto entry = reinterpret_cast<HRESULT (*)()>(::dlsym(library, "DllRegisterServer"));
    ASSERT_EQ(entry(), S_OK);
    ::dlclose(library);
    // Cleared last, so that nothing the registration wrote counts as the test's own output.
    quor::outside::clear_event_log_records();
    quor::win::clear_trace();
}

void UtilityTest::TearDown() {
    // An executive that logged an exception started the exception-log
    // viewer in this root: it is closed with the test, not left running.
    using QuorError::kLogWindowClass;
    using QuorError::kLogWindowTitle;
    if (HWND viewer = FindWindowA(kLogWindowClass, kLogWindowTitle)) PostMessage(viewer, WM_CLOSE, 0, 0);
    // PostMessage only queues the close, so this waits until the window is gone before the root is
    // removed.
    EXPECT_TRUE(quor::win::testing::wait_until([] { return !FindWindowA(kLogWindowClass, kLogWindowTitle); }));
    CoFreeUnusedLibraries();
    CoUninitialize();
    TempRootTest::TearDown();
}

std::vector<std::string> RecordTexts() {
    std::vector<std::string> texts;
    for (const auto& record : quor::outside::event_log_records()) texts.push_back(record.text);
    return texts;
}

std::vector<std::string> DebugLines() { return quor::win::trace_lines(); }

int DebugCount(const std::string& fragment) {
    int count = 0;
    // Counts lines, not occurrences: a line holding the fragment twice adds 1.
    for (const std::string& line : DebugLines()) count += line.find(fragment) != std::string::npos;
    return count;
}

QString Focused() {
    QWidget* focus = QApplication::focusWidget();
    if (!focus) return "(none)";
    if (!focus->objectName().isEmpty()) return focus->objectName();
    auto* button = qobject_cast<QAbstractButton*>(focus);
    return button ? button->text() : focus->metaObject()->className();
}

QStringList TabChain(bool back) {
    const QString start = Focused();
    QStringList chain{start};
    // The limit ends a walk that does not meet the start again; the chain then has 42 entries: the
    // start, 40 stops and the closing mark.
    for (int i = 0; i < 40; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, back ? Qt::ShiftModifier : Qt::NoModifier);
        if (Focused() == start) return chain;
        chain << Focused();
    }
    return chain << "(no way back)";
}

}  // namespace quor::config_utility::testing

