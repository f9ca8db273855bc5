#include "common/report_error/report_error.h"

#include "platform/com/activation.h"
#include "platform/com/bstr.h"
#include "platform/com/com_ptr.h"
#include "platform/com/format_message.h"
#include "platform/com/guid_text.h"
#include "platform/com/module.h"
#include "platform/com/task_memory.h"
#include "platform/win/winerror.h"

namespace QuorReportError {

namespace {

// A table text ends in a line end unless it stops at "%0".
void CutLineEnd(std::u16string& text) {
    if (text.size() < 2 || text.back() != u'\n') return;
    text.pop_back();
    if (text.back() == u'\r') text.pop_back();
}

std::optional<std::u16string> Format(DWORD source_flags, LPCVOID source, DWORD id, const DWORD_PTR* inserts) {
    const DWORD flags = source_flags | (inserts ? FORMAT_MESSAGE_ARGUMENT_ARRAY : FORMAT_MESSAGE_IGNORE_INSERTS);
    std::optional<std::u16string> text = quor::com::format_message(flags, source, id, inserts);
    if (text) CutLineEnd(*text);
    return text;
}

std::u16string FallbackText(HRESULT hr) {
    const DWORD_PTR code[] = {static_cast<DWORD>(hr)};
    return Format(FORMAT_MESSAGE_FROM_STRING, kFallbackFormat, 0, code).value_or(u"");
}

// The system's text for hr, else the fallback: what a method frame says
// of an error that came without a description.
std::u16string SystemOrFallbackText(HRESULT hr) {
    std::optional<std::u16string> text = Format(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, static_cast<DWORD>(hr), nullptr);
    return text ? *text : FallbackText(hr);
}

// The registered ProgID of the class; empty when it has none.
std::u16string ProgIdOf(REFCLSID clsid) {
    LPOLESTR prog_id = nullptr;
    if (FAILED(ProgIDFromCLSID(clsid, &prog_id)) || !prog_id) return {};
    std::u16string text(prog_id);
    CoTaskMemFree(prog_id);
    return text;
}

std::u16string ClsidText(REFCLSID clsid) {
    OLECHAR text[40] = {};
    StringFromGUID2(clsid, text, 40);
    return text;
}

// The class's ProgID, else its CLSID as text.
std::u16string SourceOf(REFCLSID clsid) {
    std::u16string source = ProgIdOf(clsid);
    return source.empty() ? ClsidText(clsid) : source;
}

bool IsEmpty(IErrorInfo* info, HRESULT (IErrorInfo::*get)(BSTR*)) {
    BSTR text = nullptr;
    const bool empty = FAILED((info->*get)(&text)) || SysStringLen(text) == 0;
    SysFreeString(text);
    return empty;
}

// Posts a new error object; a failure to make it posts nothing.
void PostNew(REFIID iid, const std::u16string& source, const std::u16string& description) {
    CComPtr<ICreateErrorInfo> create;
    if (FAILED(CreateErrorInfo(&create))) return;
    create->SetGUID(iid);
    if (!source.empty()) create->SetSource(source.c_str());
    create->SetDescription(description.c_str());
    CComQIPtr<IErrorInfo> info(create);
    if (info) SetErrorInfo(0, info);
}

}  // namespace

std::optional<std::u16string> LookupMessage(HRESULT hr, const DWORD_PTR* inserts) {
    const DWORD id = static_cast<DWORD>(hr);
    // The module's table first, then the system's, as one lookup of both
    // would; only a module without any table falls back to the fixed text.
    std::optional<std::u16string> text = Format(FORMAT_MESSAGE_FROM_HMODULE, quor::com::this_module(), id, inserts);
    if (text) return text;
    const bool module_has_no_table = GetLastError() == ERROR_RESOURCE_TYPE_NOT_FOUND;
    text = Format(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, id, inserts);
    if (text || !module_has_no_table) return text;
    return FallbackText(hr);
}

namespace detail {

void RaiseWith(const char* help_file, DWORD help_context, HRESULT hr, const DWORD_PTR* inserts) {
    const std::optional<std::u16string> text = LookupMessage(hr, inserts);
    if (!text) throw _com_error(hr);
    CComPtr<ICreateErrorInfo> create;
    const HRESULT made = CreateErrorInfo(&create);
    if (FAILED(made)) throw _com_error(made);
    if (!create) throw _com_error(E_POINTER);
    create->SetDescription(text->c_str());
    create->SetHelpContext(help_context);
    if (help_file) create->SetHelpFile(quor::com::to_utf16(help_file).c_str());
    IErrorInfo* info = nullptr;
    create->QueryInterface(IErrorInfo::iid, reinterpret_cast<void**>(&info));
    // The exception takes over the reference; without IErrorInfo it carries none.
    throw _com_error(hr, info);
}

HRESULT ReportWith(REFCLSID clsid, REFIID iid, HRESULT hr, const DWORD_PTR* inserts) noexcept {
    try {
        if (const std::optional<std::u16string> text = LookupMessage(hr, inserts))
            PostNew(iid, ProgIdOf(clsid), *text);
    } catch (...) {
        // Reporting happens inside catch clauses: it never throws.
    }
    return hr == S_OK ? DISP_E_EXCEPTION : hr;
}

HRESULT ServiceReportWith(REFCLSID clsid, REFIID iid, HRESULT hr, const DWORD_PTR* inserts) noexcept {
    try {
        const DWORD id = static_cast<DWORD>(hr);
        std::optional<std::u16string> text =
            Format(FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_FROM_SYSTEM, quor::com::this_module(), id, inserts);
        if (!text) {
            // Only a code that no table holds gets the other texts.
            if (GetLastError() != ERROR_MR_MID_NOT_FOUND) return hr;
            text = SystemOrFallbackText(hr);
        }
        PostNew(iid, SourceOf(clsid), *text);
    } catch (...) {
    }
    return hr;
}

}  // namespace detail

}  // namespace QuorReportError

HRESULT ComErrorToErrorInfo(REFCLSID clsid, REFIID iid, const _com_error& e) noexcept {
    using namespace QuorReportError;
    const HRESULT hr = e.Error();
    try {
        CComPtr<IErrorInfo> info;
        info.Attach(e.ErrorInfo());
        if (!info) {
            PostNew(iid, ProgIdOf(clsid), SystemOrFallbackText(hr));
            return hr;
        }
        if (CComQIPtr<ICreateErrorInfo> create(info); create) {
            if (IsEmpty(info, &IErrorInfo::GetSource)) {
                create->SetSource(SourceOf(clsid).c_str());
                create->SetGUID(iid);
            }
            if (IsEmpty(info, &IErrorInfo::GetDescription)) create->SetDescription(SystemOrFallbackText(hr).c_str());
        }
        SetErrorInfo(0, info);
    } catch (...) {
    }
    return hr;
}
