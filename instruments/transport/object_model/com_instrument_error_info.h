#pragma once
// The error-report member that every COM object of the server embeds: it
// turns a code into the method's HRESULT, leaves error information on the
// calling thread and remembers the last result for the dispatch walk.
//
// `Throw` raises a method's own precondition failures (a null out-pointer,
// no database object, ...) as a _com_error that the method frame reports.
#include <atomic>
#include <string>

#include "instruments/transport/object_model/com_error_handlers.h"
#include "instruments/transport/object_model/message_inserts.h"
#include "platform/com/guid.h"

namespace quor::transport {

// A module's result code (32-bit) and status code (8-bit), as their own
// types so that a plain code never picks the mapping rows by accident.
enum class ModuleResult : DWORD {};
enum class ModuleStatus : BYTE {};

// The error codes of module results and statuses for MakeHResult; anything
// unmapped is E_FAIL.
HRESULT StatusToErrorCode(BYTE status);
HRESULT ResultToErrorCode(DWORD result);

class ComInstrumentErrorInfo {
public:
    ComInstrumentErrorInfo() = default;
    ComInstrumentErrorInfo(const ComInstrumentErrorInfo&) = delete;
    ComInstrumentErrorInfo& operator=(const ComInstrumentErrorInfo&) = delete;
    virtual ~ComInstrumentErrorInfo() = default;

    // Each computes MakeHResult(isError, code), keeps it as the last result,
    // leaves error information (GUID iid, source, description) and returns
    // it. The description is string resource `resource` of the server
    // module, the given text, or empty. A HRESULT code is taken as it is; a
    // ModuleResult or ModuleStatus is mapped first.
    virtual HRESULT ReportError(const char* source, REFIID iid, bool isError, HRESULT code, UINT resource);
    virtual HRESULT ReportError(const char* source, REFIID iid, bool isError, HRESULT code,
                                const char* description);
    virtual HRESULT ReportError(const char* source, REFIID iid, bool isError, HRESULT code);
    virtual HRESULT ReportError(const char* source, REFIID iid, bool isError, ModuleResult result, UINT resource);
    virtual HRESULT ReportError(const char* source, REFIID iid, bool isError, ModuleResult result,
                                const char* description);
    virtual HRESULT ReportError(const char* source, REFIID iid, bool isError, ModuleResult result);
    virtual HRESULT ReportError(const char* source, REFIID iid, bool isError, ModuleStatus status, UINT resource);
    virtual HRESULT ReportError(const char* source, REFIID iid, bool isError, ModuleStatus status,
                                const char* description);
    virtual HRESULT ReportError(const char* source, REFIID iid, bool isError, ModuleStatus status);

    // The last result, which is reset to 0.
    virtual HRESULT GetLastHResult();

    // Codes whose low 12 bits are 0x300..0xFFF become facility-4 codes
    // (errors with isError, successes with information without); others
    // stay as they are, except that an error is never a success: isError
    // with a success code gives E_FAIL.
    virtual HRESULT MakeHResult(bool isError, HRESULT code);

    // Raises _com_error(code) with error information holding only the
    // looked-up description (the inserts fill %1, %2, ...); without error
    // information when there is no text.
    template <class... Inserts>
    [[noreturn]] static void Throw(HRESULT code, const Inserts&... inserts) {
        ThrowWith(code, MessageInserts(inserts...));
    }
    [[noreturn]] static void ThrowWith(HRESULT code, const MessageInserts& inserts);

private:
    HRESULT report(const char* source, REFIID iid, bool isError, HRESULT code, const std::u16string& description);

    // Read in the same call that set it; atomic only so that calls on other
    // threads do not race on it.
    std::atomic<HRESULT> lastResult_{S_OK};
};

}  // namespace quor::transport
