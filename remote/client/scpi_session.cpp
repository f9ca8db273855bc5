#include "remote/client/scpi_session.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <istream>
#include <optional>
#include <ostream>
#include <streambuf>
#include <string>

#include "platform/com/bstr.h"
#include "platform/com/codepage.h"
#include "platform/com/connection_point.h"
#include "platform/com/errorinfo.h"
#include "platform/com/moniker.h"
#include "platform/com/object.h"
#include "platform/com/safearray.h"
#include "platform/text/ascii.h"
#include "platform/win/count_word.h"
#include "platform/win/system_info.h"
#include "remote/monitor/wendril_interfaces.h"
#include "remote/parser/executive_messages.h"

namespace quor::remote::client {

namespace {

// The description the failing object left, if any.
std::string ErrorDescription() {
    CComPtr<IErrorInfo> info;
    if (GetErrorInfo(0, &info) != S_OK || !info) return std::string();
    BSTR text = nullptr;
    info->GetDescription(&text);
    std::string description = quor::com::to_utf8(text);
    SysFreeString(text);
    return description;
}

// Status-byte bits of the executive.
constexpr BYTE kErrorQueueBit = 0x04;
constexpr BYTE kMessageAvailableBit = 0x10;

// How long the executive may take over a query (its own command time-out),
// and how long a response may still follow the error of one of its units.
constexpr ULONGLONG kResponseBoundMs = 10000;
constexpr ULONGLONG kAfterErrorMs = 50;

// The end of the arbitrary block that begins at `at` ("#0" runs to the end
// of the line, "#<n><length>" holds `length` bytes), or npos when no block
// begins there.
[[gnu::noinline]] std::size_t BlockEnd(const std::string& line, std::size_t at) {
    if (at + 1 >= line.size() || line[at] != '#' || line[at + 1] < '0' || line[at + 1] > '9') return std::string::npos;
    if (line[at + 1] == '0') return line.size();
    const std::size_t digits = static_cast<std::size_t>(line[at + 1] - '0');
    const std::string length = line.substr(at + 2, digits);
    if (length.size() != digits || length.find_first_not_of("0123456789") != std::string::npos)
        return std::string::npos;
    return std::min(line.size(), at + 2 + digits + std::stoul(length));
}

// Whether a unit of the message has a query header: a header that ends with
// "?" (strings, blocks and what follows the header are not looked at).
// `question_in_block` tells of a "?" inside block data, which is data.
bool HoldsQuery(const std::string& line, bool* question_in_block) {
    bool in_header = true;
    char quote = 0;
    *question_in_block = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quote != 0) {
            if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (const std::size_t end = in_header ? std::string::npos : BlockEnd(line, i); end != std::string::npos) {
            if (line.find('?', i) < end) *question_in_block = true;
            i = end - 1;
        } else if (c == ';') {
            in_header = true;
        } else if (in_header && c == '?') {
            return true;
        } else if (in_header && (c == ' ' || c == '\t') && i > 0 && line[i - 1] != ';' && line[i - 1] != ' ') {
            in_header = false;
        }
    }
    return false;
}

constexpr char16_t kMonitorName[] = u"Quor.Zoltrane:QUOR.Morvane.KvMain:Monitor";

// The executive's own word that a program message ended, response or none:
// its traffic monitor tells each viewer of every end (NewLine), in order.
// A session that can view the monitor of its executive (in this process, or
// another of the machine root) waits for that instead of polling.
class MessageEnds : public quor::com::ComObject<MessageEnds, _IKvMonitoringEvents> {
public:
    HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
        if (id == kEventNewLine) ends_.add();
        return S_OK;
    }
    // Whether `count` ends have come within the bound; the ends that came in
    // `came`.
    bool WaitFor(std::uint64_t count, ULONGLONG bound_ms, std::uint64_t* came) {
        return ends_.wait_for(count, std::chrono::milliseconds(bound_ms), came);
    }
    std::uint64_t Seen() const { return ends_.count(); }

private:
    quor::win::CountWord ends_;
};

// The session's view of the monitor, for as long as the session lasts: the
// ends it counts in this process (told on the executive's own thread, so
// the session is woken once per message), else its events. Ends count from
// the view's start; the session counts its own from its first message.
class MonitorView {
public:
    [[gnu::noinline]] MonitorView() {
        CComPtr<IUnknown> monitor;
        if (FAILED(CoGetObject(kMonitorName, nullptr, IUnknown::iid, reinterpret_cast<void**>(&monitor)))) return;
        if (CComQIPtr<IWendrilMessageEnds> direct(monitor); direct && SUCCEEDED(direct->WatchEnds(&start_))) {
            direct_ = direct;
            return;
        }
        CComQIPtr<IConnectionPointContainer> container(monitor);
        if (!container || FAILED(container->FindConnectionPoint(_IKvMonitoringEvents::iid, &point_))) return;
        if (FAILED(MessageEnds::CreateInstance(&ends_)) || FAILED(point_->Advise(ends_->GetUnknown(), &cookie_)))
            ends_.Release();
    }
    [[gnu::noinline]] ~MonitorView() {
        if (direct_) direct_->UnwatchEnds();
        if (ends_) point_->Unadvise(cookie_);
    }
    MonitorView(const MonitorView&) = delete;
    MonitorView& operator=(const MonitorView&) = delete;

    bool Viewing() const { return direct_ || ends_; }
    // Whether `count` ends have come within the bound; the ends that came in
    // `came`.
    bool WaitFor(std::uint64_t count, ULONGLONG bound_ms, std::uint64_t* came) {
        if (!direct_) return ends_->WaitFor(count, bound_ms, came);
        ULONGLONG told = 0;
        const HRESULT hr = direct_->WaitForEnds(start_ + count, static_cast<DWORD>(bound_ms), &told);
        *came = told - start_;
        return hr == S_OK;
    }
    // The ends that came so far.
    std::uint64_t Seen() {
        if (!direct_) return ends_->Seen();
        ULONGLONG told = start_;
        direct_->WaitForEnds(0, 0, &told);
        return told - start_;
    }

private:
    CComPtr<IWendrilMessageEnds> direct_;
    ULONGLONG start_ = 0;
    CComPtr<IConnectionPoint> point_;
    CComPtr<MessageEnds> ends_;
    DWORD cookie_ = 0;
};

// Without a view of the monitor (the executive of another machine): waits,
// polling the status byte, until the executive has a response to read
// (true), or the message left an error and no response followed it, or the
// bound passed (false). Reading without a response would queue an
// "unterminated query" error of its own. But with errors queued before the
// query, the error bit cannot show one more: past a short poll the read is
// left to wait for the message's end itself (true), and tells when it ended
// without a response.
[[gnu::noinline]] HRESULT PolledResponse(GorsattLib::IKvSCPIAccess& access, BYTE before, bool* available) {
    const ULONGLONG start = GetTickCount64();
    const bool errors_before = (before & kErrorQueueBit) != 0;
    ULONGLONG error_seen = 0;
    for (DWORD pause = 1;; pause = pause < 16 ? pause * 2 : pause) {
        BYTE status = 0;
        if (const HRESULT hr = access.get_StatusByte(&status); FAILED(hr)) return hr;
        const ULONGLONG now = GetTickCount64();
        *available = (status & kMessageAvailableBit) != 0 || (errors_before && now - start >= kAfterErrorMs);
        if (*available) return S_OK;
        if ((status & kErrorQueueBit) != 0 && !errors_before && error_seen == 0) error_seen = now;
        if (error_seen != 0 && now - error_seen >= kAfterErrorMs) return S_OK;
        if (now - start >= kResponseBoundMs) return S_OK;
        Sleep(pause);
    }
}

// One byte array for all the lines of a session, each lent to it in turn:
// WriteBinary only reads its array ([in]), so a line needs no array and no
// copy of its own. The array's storage is marked as not its own while it
// points at a line, so that nothing frees it.
class LineArray {
public:
    LineArray() {
        if (SUCCEEDED(SafeArrayAllocDescriptorEx(VT_UI1, 1, &array_))) array_->fFeatures |= FADF_AUTO | FADF_FIXEDSIZE;
    }
    ~LineArray() {
        if (!array_) return;
        array_->fFeatures &= static_cast<USHORT>(~(FADF_AUTO | FADF_FIXEDSIZE));
        array_->pvData = nullptr;
        SafeArrayDestroy(array_);
    }
    LineArray(const LineArray&) = delete;
    LineArray& operator=(const LineArray&) = delete;

    // The array over `line`, until the next one; null when none was made or
    // a caller still holds it locked.
    SAFEARRAY* Over(const std::string& line) {
        if (!array_ || array_->cLocks != 0) return nullptr;
        array_->pvData = const_cast<char*>(line.data());  // a string's data is never null
        array_->rgsabound[0] = SAFEARRAYBOUND{static_cast<ULONG>(line.size()), 0};
        return array_;
    }

private:
    SAFEARRAY* array_ = nullptr;
};

// The session: the access, and the ends of the program messages written.
struct Session {
    GorsattLib::IKvSCPIAccess& access;
    MonitorView* view = nullptr;
    std::uint64_t written = 0;
    LineArray lines;
    // Each response is read into the storage of the one before.
    std::string response;
    // The last message written was a command, whose end nobody waited for.
    bool command_running = false;
    // Another controller is in charge: the session ends.
    bool refused = false;
    // The first message is written: ends before it were another
    // controller's, which the view may have seen while this one waited for
    // its input.
    bool began = false;
};

// Whether the query just written has a response to read (`*timed_out`: the
// bound passed first). With the monitor's word: once its program message
// has ended, the status byte says; the bound passes only when the executive
// says nothing at all. A monitor that dropped the word (its queue full for
// a slow viewer) costs that wait once: the count starts again from what
// came.
HRESULT ResponseAvailable(Session& session, BYTE before, bool* available, bool* timed_out) {
    const ULONGLONG start = GetTickCount64();
    *available = false;
    if (!session.view) {
        const HRESULT hr = PolledResponse(session.access, before, available);
        *timed_out = SUCCEEDED(hr) && !*available && GetTickCount64() - start >= kResponseBoundMs;
        return hr;
    }
    std::uint64_t came = 0;
    *timed_out = !session.view->WaitFor(session.written, kResponseBoundMs, &came);
    if (*timed_out) session.written = came;
    BYTE status = 0;
    if (const HRESULT hr = session.access.get_StatusByte(&status); FAILED(hr)) return hr;
    *available = (status & kMessageAvailableBit) != 0;
    return S_OK;
}

// Another controller's charge ends the session: the executive serves one at
// a time, and its text names the one in charge.
bool Refused(Session& session, HRESULT hr, const char* program) {
    if (hr != quor::remote::kOtherControllerInCharge) return false;
    const std::string description = ErrorDescription();
    std::fprintf(stderr, "%s: %s\n", program,
                 description.empty() ? "the executive is controlled by another process; one controller at a time"
                                     : description.c_str());
    session.refused = true;
    return true;
}

// A session that gives up on a message clears the device, as a controller
// does: the executive abandons the message between its units and empties
// its queues, so that what follows, or the next controller, is served at
// once rather than after the rest of it.
void GiveUp(Session& session) {
    session.access.DeviceClear();
    session.command_running = false;
}

// Waits for the end of the command written last: an empty message holds no
// unit and is only let through once the executive's command in progress
// has ended (or its own bound passed, when the session gives up on it).
HRESULT AwaitCommand(Session& session) {
    if (!session.command_running) return S_OK;
    session.command_running = false;
    static const std::string kNoUnit;
    SAFEARRAY* bytes = session.lines.Over(kNoUnit);
    if (!bytes) return E_OUTOFMEMORY;
    const HRESULT hr = session.access.WriteBinary(&bytes);
    if (hr == quor::remote::KV_E_COMMAND_TIMEOUT) GiveUp(session);
    return hr;
}

// Whether `text` is ASCII alone: the same bytes in UTF-8 and in the
// executive's code page, as program messages and responses mostly are.
bool Ascii(std::string_view text) { return quor::text::ascii_length(text) == text.size(); }

// A line beyond ASCII, written as text, which the access converts to the
// executive's code page. Rare, so kept out of the line loop's code, as is
// the conversion of such a response.
[[gnu::cold]] HRESULT WriteText(GorsattLib::IKvSCPIAccess& access, const std::string& line) {
    const std::u16string text = quor::com::to_utf16(line);
    BSTR message = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    const HRESULT hr = access.Write(message);
    SysFreeString(message);
    return hr;
}

[[gnu::cold]] std::string FromCodePage(std::string_view raw) {
    const int size = static_cast<int>(raw.size());
    std::u16string text(static_cast<std::size_t>(MultiByteToWideChar(CP_ACP, 0, raw.data(), size, nullptr, 0)),
                        u'\0');
    MultiByteToWideChar(CP_ACP, 0, raw.data(), size, text.data(), static_cast<int>(text.size()));
    return quor::com::to_utf8(text);
}

// Writes the program message: a line of ASCII as its bytes, any other as
// text.
HRESULT WriteLine(Session& session, const std::string& line) {
    if (!Ascii(std::string_view(line))) return WriteText(session.access, line);
    SAFEARRAY* bytes = session.lines.Over(line);
    if (!bytes) return E_OUTOFMEMORY;
    return session.access.WriteBinary(&bytes);
}

// The response read, in UTF-8: its bytes are in the executive's code page.
HRESULT ReadResponse(GorsattLib::IKvSCPIAccess& access, std::string* response) {
    SAFEARRAY* bytes = nullptr;
    if (const HRESULT hr = access.get_ReadBinary(&bytes); FAILED(hr)) return hr;
    void* data = nullptr;
    if (!bytes || SafeArrayGetDim(bytes) != 1 || SafeArrayGetElemsize(bytes) != 1 ||
        FAILED(SafeArrayAccessData(bytes, &data))) {
        SafeArrayDestroy(bytes);
        return E_UNEXPECTED;
    }
    const std::string_view raw(static_cast<const char*>(data), bytes->rgsabound[0].cElements);
    if (Ascii(raw))
        response->assign(raw);
    else
        *response = FromCodePage(raw);
    SafeArrayUnaccessData(bytes);
    SafeArrayDestroy(bytes);
    return S_OK;
}

// The session's own line reading and writing go straight to the streams'
// buffers, as std::getline and a write with a flush would, but without
// their sentries: a line then runs no code of the stream library beyond the
// buffers' own, which after each pause is cold. The input's tied stream
// needs no flush, since each response is flushed as it is written.

// The next line of `input` without its end, as std::getline reads it.
bool ReadLine(std::istream& input, std::string& line) {
    line.clear();
    std::streambuf* buffer = input.good() ? input.rdbuf() : nullptr;
    if (!buffer) {
        input.setstate(std::ios::failbit);
        return false;
    }
    for (;;) {
        const int c = buffer->sbumpc();
        if (c == '\n') return true;
        if (c == std::char_traits<char>::eof()) {
            input.setstate(line.empty() ? std::ios::eofbit | std::ios::failbit : std::ios::eofbit);
            return !line.empty();
        }
        line.push_back(static_cast<char>(c));
    }
}

// Writes `text` to `output` and flushes it; a failure marks the stream bad.
void WriteFlushed(std::ostream& output, const std::string& text) {
    std::streambuf* buffer = output.good() ? output.rdbuf() : nullptr;
    const auto size = static_cast<std::streamsize>(text.size());
    if (!buffer || buffer->sputn(text.data(), size) != size || buffer->pubsync() == -1)
        output.setstate(std::ios::badbit);
}

// One program message; false when it failed.
bool Serve(Session& session, const std::string& line, std::ostream& output, const char* program) {
    GorsattLib::IKvSCPIAccess& access = session.access;
    bool question_in_block = false;
    const bool query = HoldsQuery(line, &question_in_block);
    // A line is one program message: the executive reads the block's bytes
    // as data, and so does the decision whether to wait for a response.
    if (question_in_block) [[unlikely]]
        std::fprintf(stderr, "%s: warning: the \"?\" inside block data of \"%s\" is data, not a query\n", program,
                     line.c_str());
    BYTE before = 0;
    if (query && !session.view) {
        if (const HRESULT hr = access.get_StatusByte(&before); FAILED(hr)) {
            if (!Refused(session, hr, program)) ReportFailure(program, "StatusByte", hr);
            return false;
        }
    }
    if (!session.began && session.view) session.written = session.view->Seen();
    session.began = true;
    HRESULT hr = WriteLine(session, line);
    if (FAILED(hr)) [[unlikely]] {
        if (Refused(session, hr, program)) return false;
        ReportFailure(program, "Write", hr);
        // The message before it still ran past the executive's bound.
        if (hr == quor::remote::KV_E_COMMAND_TIMEOUT) GiveUp(session);
        return false;
    }
    ++session.written;
    session.command_running = !query;
    if (!query) return true;
    bool available = false;
    bool timed_out = false;
    if (hr = ResponseAvailable(session, before, &available, &timed_out); FAILED(hr)) {
        ReportFailure(program, "StatusByte", hr);
        return false;
    }
    if (timed_out && !available) [[unlikely]] {
        std::fprintf(stderr,
                     "%s: no response to \"%s\" within %llu s: the device is cleared and the message abandoned\n",
                     program, line.c_str(), static_cast<unsigned long long>(kResponseBoundMs / 1000));
        GiveUp(session);
        return false;
    }
    if (available) hr = ReadResponse(access, &session.response);
    // A read left to wait for the message's end tells when it ended without
    // a response. A message that ended so left an error for it, which stays
    // queued for the user to read.
    if (!available || hr == quor::remote::KV_E_UNTERMINATED_QUERY) [[unlikely]] {
        std::fprintf(stderr, "%s: no response to \"%s\": the executive queued its error (SYST:ERR? reads it)\n",
                     program, line.c_str());
        return false;
    }
    if (FAILED(hr)) {
        ReportFailure(program, "Read", hr);
        return false;
    }
    // The response and its line end in one write.
    session.response.push_back('\n');
    WriteFlushed(output, session.response);
    return true;
}

}  // namespace

int ReportFailure(const char* program, const char* what, HRESULT hr) {
    const std::string description = ErrorDescription();
    std::fprintf(stderr, "%s: %s failed (0x%08X)%s%s\n", program, what, static_cast<unsigned>(hr),
                 description.empty() ? "" : ": ", description.c_str());
    return 1;
}

int ServeProgramMessages(GorsattLib::IKvSCPIAccess& access, std::istream& input, std::ostream& output,
                         const char* program, ExecutiveAt at) {
    // The monitor of this machine root is not that of another machine's
    // executive.
    std::optional<MonitorView> view;
    if (at == ExecutiveAt::kThisMachine) view.emplace();
    Session session{.access = access, .view = view && view->Viewing() ? &*view : nullptr, .written = 0, .lines = {}, .response = {}};
    int failed = 0;
    for (std::string line; !session.refused && ReadLine(input, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty() && !Serve(session, line, output, program)) ++failed;
    }
    // The session ends with its last message, not before: a command left
    // running would be abandoned when the session's end clears the device.
    if (const HRESULT hr = AwaitCommand(session); FAILED(hr)) {
        ReportFailure(program, "the end of the last message", hr);
        ++failed;
    }
    return failed;
}

}  // namespace quor::remote::client
