#include "remote/client/scpi_session.h"

#include <cstdio>
#include <istream>
#include <ostream>
#include <string>

#include "platform/com/bstr.h"
#include "platform/com/errorinfo.h"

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

// One program message; false when it failed.
bool Serve(GorsattLib::IKvSCPIAccess& access, const std::string& line, std::ostream& output, const char* program) {
    const std::u16string text = quor::com::to_utf16(line);
    BSTR message = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    HRESULT hr = access.Write(message);
    SysFreeString(message);
    if (FAILED(hr)) {
        ReportFailure(program, "Write", hr);
        return false;
    }
    if (line.find('?') == std::string::npos) return true;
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
