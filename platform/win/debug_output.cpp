/*
 * Wide or narrow, debugger text and message boxes end up in trace(), which cuts the text into
 * lines, offers each to standard error and appends it to one bounded queue. Readers copy that
 * queue, empty it, or sleep until a fragment turns up in it. One mutex guards the queue, and a
 * condition variable wakes sleepers after an append. A message box looks its answer up in a table
 * of button sets, so it returns at once.
 */
#include "platform/win/debug_output.h"

#include <unistd.h>

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>

#include "platform/win/text.h"
#include "platform/win/winerror.h"

namespace quor::win {
namespace {

struct Sink {
    // Guards `lines`. Waiters on `added` recheck the queue with this lock held, so an append
    // cannot slip in unseen.
    std::mutex lock;
    std::condition_variable added;
    std::deque<std::string> lines;
};

Sink& sink() {
    static Sink* instance = new Sink;  // lives past static destructors, for threads still tracing
    return *instance;
}

void to_standard_error(const std::string& line) {
    // Read again for each line, so a change of the variable counts from the next line on.
    if (std::getenv("QUOR_TRACE") == nullptr) return;
    std::string out = line + "\n";
    // One write per line keeps lines of several threads apart.
    [[maybe_unused]] ssize_t written = ::write(STDERR_FILENO, out.data(), out.size());
}

// The caller holds the sink's lock. An empty fragment matches as soon as there is one line.
bool any_contains(const std::deque<std::string>& lines, std::string_view fragment) {
    for (const auto& line : lines) {
        if (line.find(fragment) != std::string::npos) return true;
    }
    return false;
}

struct ButtonSet {
    std::array<int, 3> buttons;
    // Entries of `buttons` from this index on are zero padding and no button.
    int count;
};

// The buttons of each MB_ type, in their order on the box.
constexpr std::array<ButtonSet, 7> kButtonSets = {{
    {{IDOK}, 1},
    {{IDOK, IDCANCEL}, 2},
    {{IDABORT, IDRETRY, IDIGNORE}, 3},
    {{IDYES, IDNO, IDCANCEL}, 3},
    {{IDYES, IDNO}, 2},
    {{IDRETRY, IDCANCEL}, 2},
    {{IDCANCEL, IDTRYAGAIN, IDCONTINUE}, 3},
}};

std::string_view icon_word(UINT type) {
    // The icon field is compared whole: 0x30 is a warning, though it has the bits of both 0x10 and
    // 0x20.
    switch (type & MB_ICONMASK) {
    case MB_ICONHAND: return "error: ";
    case MB_ICONQUESTION: return "question: ";
    case MB_ICONEXCLAMATION: return "warning: ";
    case MB_ICONASTERISK: return "information: ";
    default: return "";
    }
}

}  // namespace

void trace(std::string_view text) {
    // One closing newline makes no extra entry: "a\n" adds "a", while "a\n\n" adds "a" and an
    // empty line.
    if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
    auto& s = sink();
    std::lock_guard guard(s.lock);
    std::size_t start = 0;
    for (;;) {
        std::size_t end = text.find('\n', start);
        std::string line(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (!line.empty() && line.back() == '\r') line.pop_back();
        to_standard_error(line);
        s.lines.push_back(std::move(line));
        // Lines go in one by one, so dropping one keeps the limit.
        if (s.lines.size() > kTraceLineLimit) s.lines.pop_front();
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    s.added.notify_all();
}

std::vector<std::string> trace_lines() {
    auto& s = sink();
    std::lock_guard guard(s.lock);
    return {s.lines.begin(), s.lines.end()};
}

void clear_trace() {
    auto& s = sink();
    std::lock_guard guard(s.lock);
    s.lines.clear();
}

bool wait_for_trace(std::string_view fragment, DWORD milliseconds) {
    auto& s = sink();
    std::unique_lock guard(s.lock);
    auto present = [&] { return any_contains(s.lines, fragment); };
    if (milliseconds == INFINITE) {
        // A line already in the sink ends the wait at once.
        s.added.wait(guard, present);
        return true;
    }
    return s.added.wait_for(guard, std::chrono::milliseconds(milliseconds), present);
}

}  // namespace quor::win

using namespace quor::win;

void OutputDebugStringA(LPCSTR text) {
    if (text != nullptr) trace(text);
}

void OutputDebugStringW(LPCWSTR text) {
    if (text != nullptr) trace(to_utf8(wide_view(text)));
}

int MessageBoxA(HWND, LPCSTR text, LPCSTR caption, UINT type) {
    const UINT set = type & MB_TYPEMASK;
    // The mask lets 7 to 15 through, which have no row in the table.
    if (set >= kButtonSets.size()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const ButtonSet& buttons = kButtonSets[set];
    // MB_YESNO with MB_DEFBUTTON2 gives 0x100 >> 8 = 1, so IDNO; a number past the set's count
    // falls back to the first button.
    const UINT chosen = (type & MB_DEFMASK) >> 8;
    const int answer = buttons.buttons[chosen < static_cast<UINT>(buttons.count) ? chosen : 0];
    std::string line = "MessageBox [" + std::string(caption != nullptr ? caption : "Error") + "] " +
                       std::string(icon_word(type)) + (text != nullptr ? text : "");
    // The box goes to standard error whether or not tracing is on: someone
    // would have seen it.
    if (std::getenv("QUOR_TRACE") == nullptr) {
        // With the variable set, trace() below writes the line, so writing here too would show it
        // twice.
        std::string out = line + "\n";
        [[maybe_unused]] ssize_t written = ::write(STDERR_FILENO, out.data(), out.size());
    }
    trace(line);
    return answer;
}

int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) {
    return MessageBoxA(owner, Utf8Arg(text).get(), Utf8Arg(caption).get(), type);
}
