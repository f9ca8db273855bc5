#pragma once
// For tests whose module starts the exception-log viewer in the test's
// machine root: closes that viewer and waits, within a bound, until its
// window is gone, so that no viewer outlives the test.
#include <chrono>
#include <thread>

#include "ErrorHandling/Common/log_window.h"
#include "platform/win/window.h"

namespace QuorError::testing {

inline bool CloseLogViewer(std::chrono::milliseconds bound = std::chrono::seconds(10)) {
    auto viewer = [] { return FindWindowA(kLogWindowClass, kLogWindowTitle); };
    if (HWND window = viewer()) PostMessage(window, WM_CLOSE, 0, 0);
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (viewer() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return !viewer();
}

}  // namespace QuorError::testing
