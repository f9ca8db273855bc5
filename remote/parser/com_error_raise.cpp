#include "remote/parser/com_error_raise.h"

#include <string>

#include "platform/com/bstr.h"
#include "platform/com/com_error.h"
#include "platform/com/com_ptr.h"
#include "platform/com/errorinfo.h"
#include "platform/com/format_message.h"
#include "platform/com/module.h"

namespace quor::remote::detail {

namespace {

// FormatMessageA into an allocated buffer; false when it gives no text.
bool FormatInto(std::string& text, DWORD flags, LPCVOID source, DWORD id, const DWORD_PTR* inserts) {
    LPSTR buffer = nullptr;
    if (inserts != nullptr) flags |= FORMAT_MESSAGE_ARGUMENT_ARRAY;
    va_list* arguments = reinterpret_cast<va_list*>(const_cast<DWORD_PTR*>(inserts));
    DWORD length = FormatMessageA(flags | FORMAT_MESSAGE_ALLOCATE_BUFFER, source, id, 0,
                                  reinterpret_cast<LPSTR>(&buffer), 0, arguments);
    if (length == 0 && GetLastError() == ERROR_INVALID_PARAMETER && inserts == nullptr) {
        // A text that wants inserts the caller did not give: it is shown as written.
        length = FormatMessageA(flags | FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS, source, id,
                                0, reinterpret_cast<LPSTR>(&buffer), 0, nullptr);
    }
    if (length == 0 || buffer == nullptr) return false;
    text.assign(buffer, length);
    LocalFree(buffer);
    // A system text ends with a line end, which an error entry must not carry.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return true;
}

}  // namespace

// The module's table first, the system's second; the fallback sentence only
// when the module has no table at all.
bool MessageText(std::string& text, HRESULT hr, const DWORD_PTR* inserts) {
    const DWORD id = static_cast<DWORD>(hr);
    if (FormatInto(text, FORMAT_MESSAGE_FROM_HMODULE, quor::com::this_module(), id, inserts)) return true;
    const bool no_table = GetLastError() == ERROR_RESOURCE_TYPE_NOT_FOUND;
    if (FormatInto(text, FORMAT_MESSAGE_FROM_SYSTEM, nullptr, id, inserts)) return true;
    if (!no_table) return false;
    const DWORD_PTR code[] = {id};
    return FormatInto(text, FORMAT_MESSAGE_FROM_STRING, "Unable to retrieve a message for error code: %1!08x!", 0,
                      code);
}

_com_error ComErrorArgs(const char* help_file, DWORD help_context, HRESULT hr, const DWORD_PTR* inserts,
                       std::size_t count) {
    std::string text;
    if (!MessageText(text, hr, count > 0 ? inserts : nullptr)) return _com_error(hr);
    CComPtr<ICreateErrorInfo> create;
    if (FAILED(CreateErrorInfo(&create))) return _com_error(hr);
    create->SetDescription(quor::com::to_utf16(text).c_str());
    create->SetHelpContext(help_context);
    if (help_file != nullptr) create->SetHelpFile(quor::com::to_utf16(help_file).c_str());
    IErrorInfo* info = nullptr;
    if (FAILED(create->QueryInterface(IErrorInfo::iid, reinterpret_cast<void**>(&info)))) return _com_error(hr);
    return _com_error(hr, info);
}

void RaiseComErrorArgs(const char* help_file, DWORD help_context, HRESULT hr, const DWORD_PTR* inserts,
                       std::size_t count) {
    throw ComErrorArgs(help_file, help_context, hr, inserts, count);
}

}  // namespace quor::remote::detail

namespace quor::remote {

_com_error BuildComError(HRESULT hr) { return detail::ComErrorArgs(nullptr, 0, hr, nullptr, 0); }

}  // namespace quor::remote
