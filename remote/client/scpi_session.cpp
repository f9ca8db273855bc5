#include "remote/client/scpi_session.h"

#include <algorithm>
#include <cstdio>
#include <istream>
#include <ostream>
#include <string>

#include "platform/com/bstr.h"
#include "platform/com/errorinfo.h"
#include "platform/win/system_info.h"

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
std::size_t BlockEnd(const std::string& line, std::size_t at) {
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

// Waits, polling the status byte, until the executive has a response to
// read (true), or the message left an error and no response followed it, or
// the bound passed (false). Reading without a response would queue an
// "unterminated query" error of its own.
HRESULT ResponseAvailable(GorsattLib::IKvSCPIAccess& access, BYTE before, bool* available) {
    const ULONGLONG start = GetTickCount64();
    ULONGLONG error_seen = 0;
    for (DWORD pause = 1;; pause = pause < 16 ? pause * 2 : pause) {
        BYTE status = 0;
        if (const HRESULT hr = access.get_StatusByte(&status); FAILED(hr)) return hr;
        const ULONGLONG now = GetTickCount64();
        *available = (status & kMessageAvailableBit) != 0;
        if (*available) return S_OK;
        if ((status & kErrorQueueBit) != 0 && (before & kErrorQueueBit) == 0 && error_seen == 0) error_seen = now;
        if (error_seen != 0 && now - error_seen >= kAfterErrorMs) return S_OK;
        if (now - start >= kResponseBoundMs) return S_OK;
        Sleep(pause);
    }
}

// One program message; false when it failed.
bool Serve(GorsattLib::IKvSCPIAccess& access, const std::string& line, std::ostream& output, const char* program) {
    bool question_in_block = false;
    const bool query = HoldsQuery(line, &question_in_block);
    // A line is one program message: the executive reads the block's bytes
    // as data, and so does the decision whether to wait for a response.
    if (question_in_block)
        std::fprintf(stderr, "%s: warning: the \"?\" inside block data of \"%s\" is data, not a query\n", program,
                     line.c_str());
    BYTE before = 0;
    if (query) {
        if (const HRESULT hr = access.get_StatusByte(&before); FAILED(hr)) {
            ReportFailure(program, "StatusByte", hr);
            return false;
        }
    }
    const std::u16string text = quor::com::to_utf16(line);
    BSTR message = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    HRESULT hr = access.Write(message);
    SysFreeString(message);
    if (FAILED(hr)) {
        ReportFailure(program, "Write", hr);
        return false;
    }
    if (!query) return true;
    bool available = false;
    if (hr = ResponseAvailable(access, before, &available); FAILED(hr)) {
        ReportFailure(program, "StatusByte", hr);
        return false;
    }
    if (!available) {
        std::fprintf(stderr, "%s: no response to \"%s\"\n", program, line.c_str());
        return false;
    }
    BSTR response = nullptr;
    if (hr = access.get_Read(&response); FAILED(hr)) {
        ReportFailure(program, "Read", hr);
        return false;
    }
    output << quor::com::to_utf8(std::u16string_view(response, SysStringLen(response))) << '\n' << std::flush;
    SysFreeString(response);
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
                         const char* program) {
    int failed = 0;
    for (std::string line; std::getline(input, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty() && !Serve(access, line, output, program)) ++failed;
    }
    return failed;
}

}  // namespace quor::remote::client
