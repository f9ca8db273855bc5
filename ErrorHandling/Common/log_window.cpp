#include "ErrorHandling/Common/log_window.h"

#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "platform/com/module.h"
#include "platform/com/registrar.h"
#include "platform/win/debug_output.h"
#include "platform/win/handle.h"
#include "platform/win/process.h"
#include "platform/win/window.h"

namespace QuorError {

namespace {

// The module's client; records are written only while one lives. A sender
// counts itself in under the registry lock, so the client it reached stays
// until it is done.
struct Registry {
    std::mutex lock;
    std::condition_variable idle;
    CLogWindowClient* client = nullptr;
    int senders = 0;
};
// Made by the first client's constructor, so it outlives every static client.
Registry& registry() {
    static Registry the_registry;
    return the_registry;
}

// The viewer's window, when it exists and belongs to our user.
HWND FindViewer() { return FindWindowA(kLogWindowClass, kLogWindowTitle); }

// A greeting or goodbye carries no bytes.
void Post(HWND window, ULONG_PTR kind) {
    COPYDATASTRUCT data{kind, 0, nullptr};
    SendMessage(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data));
}

// A line goes with its terminating zero, as the viewer reads C strings.
void PostLine(HWND window, std::string_view line) {
    std::string terminated(line);
    COPYDATASTRUCT data{kLogWindowLine, static_cast<DWORD>(terminated.size() + 1), terminated.data()};
    SendMessage(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data));
}

}  // namespace

CLogWindowClient::CLogWindowClient() : CLogWindowClient(Options{}) {}

// The viewer is started on first use, not here: a module's client is built
// while the loader holds its lock, and starting a program (with its reaper
// thread) there would deadlock the load and hold it for the window search.
CLogWindowClient::CLogWindowClient(const Options& options) : options_(options) {
    Registry& r = registry();
    std::lock_guard hold(r.lock);
    if (r.client) {
        OutputDebugStringA("QuorError: a second exception-log window client; the module's records stay with the first");
        return;
    }
    r.client = this;
}

CLogWindowClient::~CLogWindowClient() {
    {
        Registry& r = registry();
        std::unique_lock hold(r.lock);
        if (r.client == this) {
            r.client = nullptr;
            r.idle.wait(hold, [&] { return r.senders == 0; });
        }
    }
    Disconnect();
}

std::string CLogWindowClient::InstalledProgram() {
    const std::string module = quor::com::module_path(quor::com::this_module());
    if (module.empty()) return {};
    const std::filesystem::path installation = std::filesystem::path(module).parent_path().parent_path();
    return (installation / "bin" / kLogWindowProgram).string();
}

bool CLogWindowClient::Greeted() noexcept {
    EnsureConnected();
    std::unique_lock hold(lock_);
    connected_.wait(hold, [&] { return connection_ == Connection::kDone; });
    return greeted_;
}

// One thread connects; the others go on without waiting for it.
void CLogWindowClient::EnsureConnected() noexcept {
    {
        std::lock_guard hold(lock_);
        if (connection_ != Connection::kNotTried) return;
        connection_ = Connection::kConnecting;
    }
    Connect();
    std::lock_guard hold(lock_);
    connection_ = Connection::kDone;
    connected_.notify_all();
}

void CLogWindowClient::Connect() noexcept {
    try {
        const std::string program = options_.program.empty() ? InstalledProgram() : options_.program;
        if (program.empty()) return;
        HANDLE process = quor::win::start_process(program, {});
        if (!process) return;
        CloseHandle(process);
        const auto deadline = std::chrono::steady_clock::now() + options_.wait;
        HWND window = FindViewer();
        while (!window && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(options_.poll);
            window = FindViewer();
        }
        if (!window) return;
        std::lock_guard hold(lock_);
        Post(window, kLogWindowHello);
        greeted_ = true;
    } catch (...) {
    }
}

void CLogWindowClient::Disconnect() noexcept {
    try {
        std::lock_guard hold(lock_);
        if (!greeted_) return;
        if (HWND window = FindViewer()) Post(window, kLogWindowGoodbye);
    } catch (...) {
    }
}

void CLogWindowClient::Send(std::string_view text) noexcept {
    try {
        EnsureConnected();
        std::lock_guard hold(lock_);
        HWND window = FindViewer();
        if (!window) return;
        std::size_t start = 0;
        for (std::size_t end = text.find('\n'); end != std::string_view::npos; end = text.find('\n', start)) {
            PostLine(window, text.substr(start, end - start));
            start = end + 1;
        }
        if (start < text.size()) PostLine(window, text.substr(start));
    } catch (...) {
    }
}

void LogWindowSend(std::string_view text) noexcept {
    try {
        Registry& r = registry();
        CLogWindowClient* client = nullptr;
        {
            std::lock_guard hold(r.lock);
            client = r.client;
            if (!client) return;
            ++r.senders;
        }
        client->Send(text);
        std::lock_guard hold(r.lock);
        if (--r.senders == 0) r.idle.notify_all();
    } catch (...) {
    }
}

void LogWindowPrint(const char* format, ...) noexcept {
    if (!format) return;
    char piece[kLogWindowPieceBytes];
    va_list arguments;
    va_start(arguments, format);
    const int written = std::vsnprintf(piece, sizeof piece, format, arguments);
    va_end(arguments);
    if (written < 0) return;
    LogWindowSend(piece);
}

}  // namespace QuorError
