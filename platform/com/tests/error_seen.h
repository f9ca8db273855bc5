#pragma once
// The error information a call left on the thread (taken, so that the next
// look sees only what comes after), as tests compare it.
#include <string>

#include "platform/com/ccombstr.h"
#include "platform/com/com_ptr.h"
#include "platform/com/errorinfo.h"
#include "platform/win/text.h"

namespace quor::com::testing {

struct ErrorSeen {
    bool present = false;
    IID iid{};
    std::string source;
    std::string description;
};

inline ErrorSeen take_error() {
    ErrorSeen seen;
    CComPtr<IErrorInfo> info;
    if (GetErrorInfo(0, &info) != S_OK || !info) return seen;
    seen.present = true;
    CComBSTR source;
    CComBSTR description;
    info->GetGUID(&seen.iid);
    info->GetSource(&source);
    info->GetDescription(&description);
    seen.source = source.m_str ? quor::win::to_utf8(quor::win::wide_view(source.m_str)) : "";
    seen.description = description.m_str ? quor::win::to_utf8(quor::win::wide_view(description.m_str)) : "";
    return seen;
}

}  // namespace quor::com::testing
