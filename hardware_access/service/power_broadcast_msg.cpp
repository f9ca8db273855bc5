#include "hardware_access/service/power_broadcast_msg.h"

#include "platform/win/sync.h"

namespace {

constexpr const char* kWindowClass = "OstranPowerBroadcastMsg";

// The listener whose thread is running: each listener's window lives on
// its own thread, and its window procedure runs there.
thread_local CPowerBroadcastMsg* t_listener = nullptr;

// The window class, registered once per process.
bool register_window_class(WNDPROC procedure) {
    static const bool registered = [procedure] {
        WNDCLASSA window_class{};
        window_class.lpfnWndProc = procedure;
        window_class.lpszClassName = kWindowClass;
        return RegisterClassA(&window_class) != 0;
    }();
    return registered;
}

}  // namespace

std::unique_ptr<PowerBroadcastListener> CPowerBroadcastMsg::Make(CKeldrin* owner) {
    return std::make_unique<CPowerBroadcastMsg>(owner);
}

CPowerBroadcastMsg::CPowerBroadcastMsg(CKeldrin* owner)
    : owner_(owner), ready_(CreateEventA(nullptr, TRUE, FALSE, nullptr)) {
    thread_ = CreateThread(nullptr, 0, &CPowerBroadcastMsg::ThreadProc, this, 0, &thread_id_);
    // The quit message needs the thread's queue: StopThread may come at once.
    if (thread_ && ready_) WaitForSingleObject(ready_, INFINITE);
}

CPowerBroadcastMsg::~CPowerBroadcastMsg() {
    StopThread();
    if (ready_) CloseHandle(ready_);
}

void CPowerBroadcastMsg::StopThread() {
    if (!thread_) return;
    PostThreadMessage(thread_id_, WM_QUIT, 0, 0);
    WaitForSingleObject(thread_, INFINITE);
    CloseHandle(thread_);
    thread_ = nullptr;
}

DWORD CPowerBroadcastMsg::ThreadProc(LPVOID listener) {
    static_cast<CPowerBroadcastMsg*>(listener)->Run();
    return 0;
}

void CPowerBroadcastMsg::Run() {
    t_listener = this;
    MSG message{};
    PeekMessage(&message, nullptr, 0, 0, PM_NOREMOVE);  // the queue, for the quit message
    // Without a window the loop still runs; no broadcast then reaches the service.
    if (register_window_class(&CPowerBroadcastMsg::WindowProc))
        window_ = CreateWindowExA(0, kWindowClass, kWindowTitle, WS_POPUP, CW_USEDEFAULT, CW_USEDEFAULT,
                                  CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, nullptr, nullptr);
    SetEvent(ready_);
    while (GetMessage(&message, nullptr, 0, 0) > 0) DispatchMessage(&message);
    if (window_) DestroyWindow(window_);
    window_ = nullptr;
    t_listener = nullptr;
}

LRESULT CPowerBroadcastMsg::WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_POWERBROADCAST && t_listener && t_listener->owner_) {
        t_listener->owner_->PowerBroadcastMessage(static_cast<UINT>(wparam), static_cast<ULONG_PTR>(lparam));
        return TRUE;
    }
    return DefWindowProc(window, message, wparam, lparam);
}
