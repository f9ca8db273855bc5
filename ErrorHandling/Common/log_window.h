#pragma once
// The exception-log window client: the module's link to the exception-log
// viewer program (window class "FELMARK", title "Felmark").
//
// A module whose exception records go to the viewer holds one client as a
// static object in its own source:
//
//     static QuorError::CLogWindowClient exception_log_window;
//
// The first use starts the viewer and greets its window; the destructor,
// at unload, says goodbye. While the client lives, every record of the
// module is sent to the viewer line by line through WM_COPYDATA. A module
// without a client writes no records.
//
// Starting the viewer and looking for its window (up to Options::wait) run
// without the client's lock: other threads' records go on meanwhile (to the
// window once it exists). The module has one client: a second one built
// while the first lives serves only its own direct calls, and the module's
// records stay with the first. A client that goes waits for the records
// being sent through it.
//
// The viewer is started by its absolute path: "Felmark" in the `bin` folder
// of the installation, the installation being the parent of the folder that
// holds the module (lib/Morvane.so and bin/Felmark share one parent). It is
// never looked up through the search path. Lines go only to a window that
// belongs to the same user.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/win/wintypes.h"

namespace QuorError {

// The viewer protocol.
inline constexpr char kLogWindowClass[] = "FELMARK";
inline constexpr char kLogWindowTitle[] = "Felmark";
inline constexpr char kLogWindowProgram[] = "Felmark";
inline constexpr ULONG_PTR kLogWindowLine = 0;
inline constexpr ULONG_PTR kLogWindowHello = 1;
inline constexpr ULONG_PTR kLogWindowGoodbye = 2;
inline constexpr std::size_t kLogWindowPieceBytes = 1024;  // one formatted piece, terminator included

class CLogWindowClient {
public:
    struct Options {
        // Where the viewer program lives; empty: the installed one.
        std::string program;
        // How long Connect looks for the viewer's window after starting it.
        std::chrono::milliseconds wait{5000};
        std::chrono::milliseconds poll{50};
    };

    CLogWindowClient();
    explicit CLogWindowClient(const Options& options);
    ~CLogWindowClient();
    CLogWindowClient(const CLogWindowClient&) = delete;
    CLogWindowClient& operator=(const CLogWindowClient&) = delete;

    // Sends `text` to the viewer, one message per line (see LogWindowSend).
    void Send(std::string_view text) noexcept;
    // Whether the client greeted the viewer (connecting first if it has not
    // tried yet).
    bool Greeted() noexcept;

    // The installed viewer program of the module that holds this library.
    static std::string InstalledProgram();

private:
    enum class Connection { kNotTried, kConnecting, kDone };

    void EnsureConnected() noexcept;
    void Connect() noexcept;
    void Disconnect() noexcept;

    Options options_;
    Connection connection_ = Connection::kNotTried;  // guarded by lock_
    bool greeted_ = false;                           // guarded by lock_
    std::recursive_mutex lock_;
    std::condition_variable_any connected_;
};

// Formats one piece (printf rules, at most 1023 bytes are kept) and sends it
// through the module's client; nothing happens without one. Never throws.
void LogWindowPrint(const char* format, ...) noexcept __attribute__((format(printf, 1, 2)));
// Cuts `text` at each line feed and sends every line (without its line
// feed) to the viewer's window, a last piece only when it is not empty. The
// text is dropped when the window does not exist.
void LogWindowSend(std::string_view text) noexcept;

}  // namespace QuorError
