// Felmark, the exception-log viewer stand-in: a window of class "FELMARK"
// titled "Felmark" on the window bus that writes every line it receives to
// <root>/logs/Felmark.log.
//
// WM_COPYDATA records: dwData 0 is one line (its bytes, a terminating zero
// included), 1 a client's greeting, 2 its goodbye; greetings and goodbyes
// are written as marker lines. The program ends at once when a viewer
// window already exists, and otherwise on WM_CLOSE or SIGTERM. Only windows
// of the same user can reach it (the bus drops other users' messages).
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/win/machine_root.h"
#include "platform/win/program_help.h"
#include "platform/win/sync.h"
#include "platform/win/window.h"

namespace {

constexpr char kClass[] = "FELMARK";
constexpr char kTitle[] = "Felmark";

std::ofstream& Log() {
    static std::ofstream log = [] {
        std::error_code error;
        const std::filesystem::path folder = quor::win::machine_root() / "logs";
        std::filesystem::create_directories(folder, error);
        return std::ofstream(folder / "Felmark.log", std::ios::app | std::ios::binary);
    }();
    return log;
}

void WriteLine(std::string_view line) {
    Log() << line << '\n';
    Log().flush();
}

void Receive(const COPYDATASTRUCT& record) {
    switch (record.dwData) {
    case 0: {
        std::string line(static_cast<const char*>(record.lpData ? record.lpData : ""),
                         record.lpData ? record.cbData : 0);
        while (!line.empty() && line.back() == '\0') line.pop_back();
        WriteLine(line);
        break;
    }
    case 1:
        WriteLine("Felmark: client connected");
        break;
    case 2:
        WriteLine("Felmark: client disconnected");
        break;
    default:
        break;
    }
}

LRESULT WindowProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
    case WM_COPYDATA:
        if (lparam) Receive(*reinterpret_cast<const COPYDATASTRUCT*>(lparam));
        return TRUE;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    default:
        return DefWindowProc(window, message, wparam, lparam);
    }
}

// The check for a running viewer and the creation of ours are one step, so
// that two viewers started together leave one window.
HWND CreateViewerWindow() {
    HANDLE startup = CreateMutexA(nullptr, FALSE, "FelmarkStartup");
    if (startup) WaitForSingleObject(startup, 10000);
    HWND window = nullptr;
    if (!FindWindowA(kClass, kTitle)) {
        WNDCLASSA window_class{};
        window_class.lpfnWndProc = &WindowProcedure;
        window_class.lpszClassName = kClass;
        if (RegisterClassA(&window_class))
            window = CreateWindowExA(0, kClass, kTitle, 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    }
    if (startup) {
        ReleaseMutex(startup);
        CloseHandle(startup);
    }
    return window;
}

// The viewer outlives the program that started it: it lets go of that
// program's terminal and pipes, so that nobody waits for their end on it.
void ReleaseStandardStreams() {
    const int null = ::open("/dev/null", O_RDWR);
    if (null < 0) return;
    for (int stream = 0; stream <= 2; ++stream) ::dup2(null, stream);
    if (null > 2) ::close(null);
}

constexpr quor::win::ProgramHelp kHelp{
    "usage: Felmark",
    "The exception-log viewer of the machine root (QUOR_ROOT): a window that the\n"
    "system's modules start and write their exception records to; it appends each\n"
    "record to logs/Felmark.log and runs until it is closed. It takes no option.\n"
    "\n"
    "Example: Felmark &"};

}  // namespace

int main(int argc, char** argv) {
    quor::win::answer_help(argc, argv, kHelp);
    if (argc > 1) return quor::win::usage_error(kHelp);
    ReleaseStandardStreams();
    if (!CreateViewerWindow()) return 0;
    MSG message;
    while (GetMessage(&message, nullptr, 0, 0) > 0) DispatchMessage(&message);
    return 0;
}
