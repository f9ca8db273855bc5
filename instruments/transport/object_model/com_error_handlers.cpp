/*
 * Turns exceptions and _com_error values into an HRESULT plus the COM error object that describes
 * it. LookupMessage finds the text for a code, and ErrorFields carries GUID, source and
 * description from reading an old error object, through filling its gaps, to building a new one.
 * The Make and Complete functions return the outcome inside a _com_error, while the Publish,
 * Report and Handle functions set it on the calling thread. The noexcept functions swallow
 * failures met while building texts, so a caller still gets its HRESULT.
 */
#include "instruments/transport/object_model/com_error_handlers.h"

#include <new>
#include <stdexcept>

#include "instruments/transport/runtime/ansi_text.h"
#include "instruments/transport/runtime/exceptions.h"
#include "platform/com/activation.h"
#include "platform/com/bstr.h"
#include "platform/com/com_ptr.h"
#include "platform/com/format_message.h"
#include "platform/com/guid_text.h"
#include "platform/com/module.h"
#include "platform/com/task_memory.h"

namespace quor::transport {
namespace {

// The insert prints eight hex digits with leading zeros, so E_FAIL ends in "Code: 80004005".
constexpr char16_t kApplicationError[] = u"Application error.  Code: %1!08x!";

// The fields of an error object as this file reads and completes them.
struct ErrorFields {
    GUID guid = GUID_NULL;
    std::u16string source;
    std::u16string description;
};

// Takes ownership of `text`: the BSTR is freed once copied, so the caller must not use it again.
std::u16string take_bstr(BSTR text) {
    std::u16string copy(quor::com::bstr_view(text));
    SysFreeString(text);
    return copy;
}

ErrorFields read_fields(IErrorInfo* info) {
    ErrorFields fields;
    BSTR text = nullptr;
    info->GetGUID(&fields.guid);
    if (SUCCEEDED(info->GetSource(&text))) fields.source = take_bstr(text);
    // take_bstr may have freed the string this still points to.
    text = nullptr;
    if (SUCCEEDED(info->GetDescription(&text))) fields.description = take_bstr(text);
    return fields;
}

// A new error object holding `fields`, or null when none can be made.
IErrorInfo* make_error_object(const ErrorFields& fields) {
    CComPtr<ICreateErrorInfo> create;
    if (FAILED(CreateErrorInfo(&create)) || !create) return nullptr;
    create->SetGUID(fields.guid);
    // An empty text is left unset in the new object rather than stored as an empty string.
    if (!fields.source.empty()) create->SetSource(fields.source.c_str());
    if (!fields.description.empty()) create->SetDescription(fields.description.c_str());
    IErrorInfo* info = nullptr;
    // The reference added here belongs to the caller; `create` drops its own on return.
    create->QueryInterface(IErrorInfo::iid, reinterpret_cast<void**>(&info));
    return info;
}

void publish(const ErrorFields& fields) {
    IErrorInfo* info = make_error_object(fields);
    // Without a new object the thread keeps whatever error information it had.
    if (!info) return;
    SetErrorInfo(0, info);
    // SetErrorInfo holds a reference of its own, so the one from make_error_object is given up.
    info->Release();
}

void cut_line_end(std::u16string& text) {
    // Cuts one line end at most: "Done.\r\n" becomes "Done.", while a text that is just "\n" stays
    // because of the size test.
    if (text.size() > 1 && text.back() == u'\n') {
        text.pop_back();
        if (!text.empty() && text.back() == u'\r') text.pop_back();
    }
}

std::u16string application_error_text(HRESULT code) {
    // Goes through DWORD because a failure code is negative and would be sign-extended when
    // widened to 64 bits.
    const DWORD_PTR argument = static_cast<DWORD>(code);
    return quor::com::format_message(FORMAT_MESSAGE_FROM_STRING, kApplicationError, 0, &argument)
        .value_or(std::u16string());
}

// The system's text of the code, else the application-error text.
std::u16string system_or_application_text(HRESULT code) {
    if (auto text = quor::com::system_message_text(code)) return *text;
    return application_error_text(code);
}

// The registered ProgID of the class, else its braced CLSID.
std::u16string registered_source(REFCLSID clsid) {
    LPOLESTR prog_id = nullptr;
    if (SUCCEEDED(ProgIDFromCLSID(clsid, &prog_id)) && prog_id) {
        std::u16string text(prog_id);
        CoTaskMemFree(prog_id);
        return text;
    }
    // A braced CLSID takes 38 characters, 39 with its terminator.
    OLECHAR braced[40] = {};
    StringFromGUID2(clsid, braced, 40);
    return braced;
}

ErrorFields completed_fields(REFCLSID clsid, REFIID iid, const _com_error& error) {
    ErrorFields fields;
    fields.guid = iid;
    if (IErrorInfo* info = error.ErrorInfo()) {
        fields = read_fields(info);
        info->Release();
    }
    // A missing source replaces the GUID too, so that both name this object and interface. An
    // error object that has a source keeps its own GUID, even when its description is filled in
    // below.
    if (fields.source.empty()) {
        fields.source = registered_source(clsid);
        fields.guid = iid;
    }
    if (fields.description.empty()) fields.description = system_or_application_text(error.Error());
    return fields;
}

}  // namespace

std::optional<std::u16string> LookupMessage(HRESULT code, const MessageInserts& inserts) {
    const DWORD_PTR* arguments = inserts.arguments();
    // With no arguments, markers such as %1 stay in the text instead of reading inserts that do
    // not exist.
    const DWORD insert_flags = arguments ? FORMAT_MESSAGE_ARGUMENT_ARRAY : FORMAT_MESSAGE_IGNORE_INSERTS;
    const DWORD id = static_cast<DWORD>(code);
    // The module's table first; a module without one leaves the lookup to
    // the system's table and then to the application-error text.
    auto text = quor::com::format_message(FORMAT_MESSAGE_FROM_HMODULE | insert_flags, quor::com::this_module(),
                                          id, arguments);
    if (!text) {
        // Saved before the second lookup, which can overwrite the thread's last error; the test
        // after it still needs the module's failure.
        const DWORD error = GetLastError();
        if (error == ERROR_RESOURCE_TYPE_NOT_FOUND || error == ERROR_MR_MID_NOT_FOUND)
            text = quor::com::format_message(FORMAT_MESSAGE_FROM_SYSTEM | insert_flags, nullptr, id, arguments);
        if (!text && error == ERROR_RESOURCE_TYPE_NOT_FOUND) text = application_error_text(code);
    }
    if (text) cut_line_end(*text);
    return text;
}

void PublishErrorInfo(REFIID iid, const char* source, const char* description) noexcept {
    try {
        publish({iid, AnsiToWide(source), AnsiToWide(description)});
    } catch (...) {
    }
}

void PublishErrorInfo(REFIID iid, std::u16string_view source, std::u16string_view description) noexcept {
    try {
        publish({iid, std::u16string(source), std::u16string(description)});
    } catch (...) {
    }
}

_com_error MakeComErrorWith(const char* source, REFIID iid, HRESULT code, const MessageInserts& inserts) {
    const auto text = LookupMessage(code, inserts);
    // No text means no error object: the code travels alone.
    if (!text) return _com_error(code);
    return _com_error(code, make_error_object({iid, AnsiToWide(source), *text}));
}

_com_error CompleteComError(REFCLSID clsid, REFIID iid, const _com_error& error) noexcept {
    try {
        return _com_error(error.Error(), make_error_object(completed_fields(clsid, iid, error)));
    } catch (...) {
        return _com_error(error.Error());
    }
}

HRESULT ReportComError(REFCLSID clsid, REFIID iid, const _com_error& error) noexcept {
    try {
        publish(completed_fields(clsid, iid, error));
    } catch (...) {
    }
    // The code is returned whether or not the error information could be set.
    return error.Error();
}

HRESULT HandleStdException(REFCLSID clsid, const char* progId, REFIID iid,
                           const std::exception& exception) noexcept {
    try {
        const auto* coded = dynamic_cast<const ExceptionBase*>(&exception);
        // These types carry a text meant for the client, so what() becomes the description. An
        // ExceptionBase brings its own HRESULT; the two standard types become E_INVALIDARG.
        if (coded || dynamic_cast<const std::invalid_argument*>(&exception) ||
            dynamic_cast<const std::out_of_range*>(&exception)) {
            const std::u16string source = progId ? AnsiToWide(progId) : registered_source(clsid);
            publish({iid, source, AnsiToWide(exception.what())});
            return coded ? coded->GetHResult() : E_INVALIDARG;
        }
        // Other exceptions report the system's text of E_FAIL; their own
        // text means nothing to a client.
        return ReportComError(clsid, iid, MakeComError(progId, iid, E_FAIL));
    } catch (...) {
        return E_FAIL;
    }
}

HRESULT HandleComError(REFCLSID clsid, const char* progId, REFIID iid, const _com_error& error) noexcept {
    try {
        ErrorFields fields;
        if (IErrorInfo* info = error.ErrorInfo()) {
            fields = read_fields(info);
            info->Release();
        }
        // An error that already names its source is reported with it. Without a `progId`,
        // ReportComError finds the name from the class's registration.
        if (!fields.source.empty() || !progId) return ReportComError(clsid, iid, error);
        // Only the description survives from the old error object; source and GUID are replaced by
        // `progId` and `iid`.
        if (fields.description.empty()) fields.description = error.ErrorMessage();
        publish({iid, AnsiToWide(progId), fields.description});
    } catch (...) {
    }
    return error.Error();
}

}  // namespace quor::transport
