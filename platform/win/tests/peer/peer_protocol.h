#pragma once
// How the test peer reports to the test: WM_COPYDATA records sent to the
// test's report window, with dwData saying what the text is.
#include "platform/win/wintypes.h"

namespace quor::win::testing {

inline constexpr const char* kReportClass = "QuorTestReport";
inline constexpr const char* kEchoClass = "QuorPeerEcho";

enum Report : ULONG_PTR {
    kReady = 1,     // text: the peer window's HWND in decimal
    kMessage = 2,   // text: "<message> <wParam> <lParam>" of a message the peer window got
    kCopyData = 3,  // text: "<dwData> <bytes>" of a WM_COPYDATA record the peer window got
};

// The bytes of a test record of `size` bytes.
inline BYTE pattern_byte(std::size_t i) { return static_cast<BYTE>(i % 251); }

}  // namespace quor::win::testing
