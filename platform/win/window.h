#pragma once
// Windows as message endpoints, and message queues.
//
// A window has a class name, a title and a window procedure, and belongs to
// the thread that created it; there is nothing to draw. Its HWND is a number
// that names it on the local bus of the machine root (window_bus.h): the
// owning process's id in the high 32 bits and a serial number in the low,
// so any process can address it. FindWindow, SendMessage, PostMessage and
// broadcasts reach windows of every process of the same user; messages from
// another user are dropped. Between processes only the message, wParam,
// lParam and, for WM_COPYDATA, the copied record travel; other pointers in a
// message mean nothing to the receiver, as on the original platform.
//
// Each thread gets a message queue when it first uses one of these
// functions. Sent messages run on the receiving window's thread while it
// calls GetMessage or PeekMessage or waits in SendMessage itself. A send
// waits at most kSendMessageBound (SendMessage) or its own time-out
// (SendMessageTimeout), and fails at once when the receiver is gone.
//
// Text convention: functions that take text come in "A" (UTF-8) and "W"
// (UTF-16) forms; the others have one, unsuffixed, name.
#include <optional>
#include <string_view>

#include "platform/win/wintypes.h"

struct HMENU__;
using HMENU = HMENU__*;

using WNDPROC = LRESULT (*)(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
using TIMERPROC = void (*)(HWND window, UINT message, UINT_PTR id, DWORD time);

struct MSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
};
using LPMSG = MSG*;

template <class Char>
struct WindowClassOf {
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HANDLE hIcon;
    HANDLE hCursor;
    HANDLE hbrBackground;
    const Char* lpszMenuName;
    const Char* lpszClassName;
};
using WNDCLASSA = WindowClassOf<char>;
using WNDCLASSW = WindowClassOf<char16_t>;

// What WM_CREATE's lParam points to.
template <class Char>
struct CreateStructOf {
    LPVOID lpCreateParams;
    HINSTANCE hInstance;
    HMENU hMenu;
    HWND hwndParent;
    int cy;
    int cx;
    int y;
    int x;
    LONG style;
    const Char* lpszName;
    const Char* lpszClass;
    DWORD dwExStyle;
};
using CREATESTRUCTA = CreateStructOf<char>;
using CREATESTRUCTW = CreateStructOf<char16_t>;

// WM_COPYDATA's record: lpData's cbData bytes are copied to the receiver.
struct COPYDATASTRUCT {
    ULONG_PTR dwData;
    DWORD cbData;
    PVOID lpData;
};
using PCOPYDATASTRUCT = COPYDATASTRUCT*;

// Window styles and the default position, kept for the callers' sake.
inline constexpr DWORD WS_OVERLAPPED = 0x00000000;
inline constexpr DWORD WS_POPUP = 0x80000000;
inline constexpr int CW_USEDEFAULT = static_cast<int>(0x80000000);

inline constexpr UINT WM_NULL = 0x0000;
inline constexpr UINT WM_CREATE = 0x0001;
inline constexpr UINT WM_DESTROY = 0x0002;
inline constexpr UINT WM_CLOSE = 0x0010;
inline constexpr UINT WM_QUIT = 0x0012;
inline constexpr UINT WM_COPYDATA = 0x004A;
inline constexpr UINT WM_TIMER = 0x0113;
inline constexpr UINT WM_POWERBROADCAST = 0x0218;
inline constexpr UINT WM_USER = 0x0400;
inline constexpr UINT WM_APP = 0x8000;

// WM_POWERBROADCAST's wParam.
inline constexpr WPARAM PBT_APMQUERYSUSPEND = 0x0000;
inline constexpr WPARAM PBT_APMQUERYSTANDBY = 0x0001;
inline constexpr WPARAM PBT_APMQUERYSUSPENDFAILED = 0x0002;
inline constexpr WPARAM PBT_APMQUERYSTANDBYFAILED = 0x0003;
inline constexpr WPARAM PBT_APMSUSPEND = 0x0004;
inline constexpr WPARAM PBT_APMSTANDBY = 0x0005;
inline constexpr WPARAM PBT_APMRESUMECRITICAL = 0x0006;
inline constexpr WPARAM PBT_APMRESUMESUSPEND = 0x0007;
inline constexpr WPARAM PBT_APMRESUMESTANDBY = 0x0008;
inline constexpr WPARAM PBT_APMBATTERYLOW = 0x0009;
inline constexpr WPARAM PBT_APMPOWERSTATUSCHANGE = 0x000A;
inline constexpr WPARAM PBT_APMOEMEVENT = 0x000B;
inline constexpr WPARAM PBT_APMRESUMEAUTOMATIC = 0x0012;
inline constexpr WPARAM PBT_POWERSETTINGCHANGE = 0x8013;

inline constexpr LRESULT BROADCAST_QUERY_DENY = 0x424D5144;

inline const HWND HWND_BROADCAST = reinterpret_cast<HWND>(std::uintptr_t{0xFFFF});
// The parent of a message-only window: not found by FindWindow, not reached by broadcasts.
inline const HWND HWND_MESSAGE = reinterpret_cast<HWND>(static_cast<std::intptr_t>(-3));

inline constexpr UINT PM_NOREMOVE = 0x0000;
inline constexpr UINT PM_REMOVE = 0x0001;
inline constexpr UINT PM_NOYIELD = 0x0002;

inline constexpr UINT SMTO_NORMAL = 0x0000;
inline constexpr UINT SMTO_BLOCK = 0x0001;
inline constexpr UINT SMTO_ABORTIFHUNG = 0x0002;
inline constexpr UINT SMTO_NOTIMEOUTIFNOTHUNG = 0x0008;
inline constexpr UINT SMTO_ERRORONEXIT = 0x0020;

inline constexpr DWORD BSF_QUERY = 0x00000001;
inline constexpr DWORD BSF_IGNORECURRENTTASK = 0x00000002;
inline constexpr DWORD BSF_FLUSHDISK = 0x00000004;
inline constexpr DWORD BSF_NOHANG = 0x00000008;
inline constexpr DWORD BSF_POSTMESSAGE = 0x00000010;
inline constexpr DWORD BSF_FORCEIFHUNG = 0x00000020;
inline constexpr DWORD BSF_NOTIMEOUTIFNOTHUNG = 0x00000040;
inline constexpr DWORD BSM_ALLCOMPONENTS = 0x00000000;
inline constexpr DWORD BSM_APPLICATIONS = 0x00000008;

inline constexpr UINT USER_TIMER_MINIMUM = 0x0000000A;
inline constexpr UINT USER_TIMER_MAXIMUM = 0x7FFFFFFF;

// ---- Registered messages: one number per name (compared without regard to
// case) in every process of the machine root, from 0xC000 ------------------

UINT RegisterWindowMessageA(LPCSTR name);
UINT RegisterWindowMessageW(LPCWSTR name);

// ---- Classes and windows -------------------------------------------------

ATOM RegisterClassA(const WNDCLASSA* window_class);
ATOM RegisterClassW(const WNDCLASSW* window_class);
BOOL UnregisterClassA(LPCSTR class_name, HINSTANCE instance);
BOOL UnregisterClassW(LPCWSTR class_name, HINSTANCE instance);

// Creates a window of a registered class owned by the calling thread and
// sends it WM_CREATE (returning -1 refuses the window). A null parent makes
// a top-level window, HWND_MESSAGE a message-only one; position, size, style
// and menu are kept for the callers' sake only.
HWND CreateWindowExA(DWORD ex_style, LPCSTR class_name, LPCSTR window_name, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID parameter);
HWND CreateWindowExW(DWORD ex_style, LPCWSTR class_name, LPCWSTR window_name, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID parameter);

// Sends WM_DESTROY and removes the window; only its own thread may.
BOOL DestroyWindow(HWND window);

// A top-level window of any process whose class and title match (null
// matches any; compared without regard to case), or null.
HWND FindWindowA(LPCSTR class_name, LPCSTR window_name);
HWND FindWindowW(LPCWSTR class_name, LPCWSTR window_name);

// WM_CLOSE destroys the window; other messages give 0 (WM_POWERBROADCAST TRUE).
LRESULT DefWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

// ---- Sending and posting --------------------------------------------------

LRESULT SendMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
// Nonzero when the window procedure ran, its result in `result`; 0 with
// ERROR_TIMEOUT or ERROR_INVALID_WINDOW_HANDLE otherwise.
LRESULT SendMessageTimeout(HWND window, UINT message, WPARAM wparam, LPARAM lparam, UINT flags, UINT timeout,
                           DWORD_PTR* result);
BOOL PostMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
// Within the process: the thread must have a message queue.
BOOL PostThreadMessage(DWORD thread_id, UINT message, WPARAM wparam, LPARAM lparam);
void PostQuitMessage(int exit_code);

// To every top-level window of every process (BSM_APPLICATIONS); posted with
// BSF_POSTMESSAGE, else sent with a bound of kSendMessageBound. Positive on
// success, 0 when a window refused a BSF_QUERY, -1 on error.
LONG BroadcastSystemMessage(DWORD flags, LPDWORD recipients, UINT message, WPARAM wparam, LPARAM lparam);

// ---- Message loops --------------------------------------------------------

// Positive for a message, 0 for WM_QUIT, -1 on error (a window filter that
// is not a window of this thread).
BOOL GetMessage(LPMSG message, HWND window, UINT filter_min, UINT filter_max);
BOOL PeekMessage(LPMSG message, HWND window, UINT filter_min, UINT filter_max, UINT remove);
BOOL TranslateMessage(const MSG* message);
LRESULT DispatchMessage(const MSG* message);

// WM_TIMER every `elapse` milliseconds on the window's thread (the calling
// thread's when `window` is null, with a new id).
UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT elapse, TIMERPROC timer_function);
BOOL KillTimer(HWND window, UINT_PTR id);

namespace quor::win {

inline constexpr DWORD kCopyDataLimit = 1u << 20;
inline constexpr DWORD kSendMessageBound = 10000;

// The power-event source: sends WM_POWERBROADCAST with `event` (a PBT_ code)
// to every top-level window of every process, waiting for them at most
// kSendMessageBound. False for an unknown code (ERROR_INVALID_PARAMETER) or
// when a window refused PBT_APMQUERYSUSPEND / PBT_APMQUERYSTANDBY.
bool raise_power_event(WPARAM event);

// A PBT_ code from its name ("PBT_APMSUSPEND") or number ("4", "0x12").
std::optional<WPARAM> power_event_code(std::string_view text);
// The PBT_ name of a known code; empty for another.
std::string_view power_event_name(WPARAM event);

}  // namespace quor::win
