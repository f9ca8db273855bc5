// A program that stands for the application that drives remote control: it
// owns a top-level window and appends one line to the file named by its
// argument each time "QuorReturnToLocal" reaches it, with the message's
// parameters. WM_CLOSE ends it.
#include <cstdio>

#include "platform/win/window.h"

namespace {

UINT g_return_to_local = 0;
const char* g_log = nullptr;

LRESULT listener_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == g_return_to_local) {
        if (FILE* log = std::fopen(g_log, "a")) {
            std::fprintf(log, "%lu %ld\n", static_cast<unsigned long>(wparam), static_cast<long>(lparam));
            std::fclose(log);
        }
        return 0;
    }
    if (message == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProc(window, message, wparam, lparam);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    g_log = argv[1];
    g_return_to_local = RegisterWindowMessageA("QuorReturnToLocal");
    WNDCLASSA window_class{};
    window_class.lpfnWndProc = listener_procedure;
    window_class.lpszClassName = "QuorReturnToLocalListener";
    if (!RegisterClassA(&window_class)) return 1;
    if (!CreateWindowExA(0, "QuorReturnToLocalListener", "listener", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr,
                         nullptr)) {
        return 1;
    }
    MSG message;
    while (GetMessage(&message, nullptr, 0, 0) > 0) DispatchMessage(&message);
    return 0;
}
