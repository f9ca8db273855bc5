#pragma once
// The Qt tests' application: offscreen, with the pinned font (DejaVu Sans
// 8 pt), made on first use and kept for the process.
class QApplication;

namespace quor::controls::testing {

QApplication& OffscreenApplication();

}  // namespace quor::controls::testing
