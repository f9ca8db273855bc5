#pragma once
// How the server's COM methods turn a failure into an HRESULT with error
// information (GUID = the method's interface, source = the object, a
// one-line description), and the frame that every method runs its body in.
//
// Inside the server failures travel as exceptions: the ExceptionBase family,
// other standard exceptions and _com_error. The frame catches them all, so
// none crosses the COM boundary. File and line of an ExceptionBase are never
// reported.
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "instruments/transport/object_model/message_inserts.h"
#include "platform/com/com_error.h"

namespace quor::transport {

// The text of `code`: the server module's message table with the system's,
// then the system's alone, then "Application error.  Code: %1!08x!". The
// server carries no table, so its own codes end in that last text. No value
// when the module has a table and neither table knows the code. The final
// line end is cut.
std::optional<std::u16string> LookupMessage(HRESULT code, const MessageInserts& inserts);

// The thread's error information becomes (iid, source, description), the
// texts being narrow; a failure to build it is ignored.
void PublishErrorInfo(REFIID iid, const char* source, const char* description) noexcept;
void PublishErrorInfo(REFIID iid, std::u16string_view source, std::u16string_view description) noexcept;

// A COM error for `code` whose error information holds `source` (when not
// null), GUID `iid` and the looked-up description; without error
// information when there is no text.
template <class... Inserts>
_com_error MakeComError(const char* source, REFIID iid, HRESULT code, const Inserts&... inserts);
_com_error MakeComErrorWith(const char* source, REFIID iid, HRESULT code, const MessageInserts& inserts);

// Completes the error information of `error` (an empty source becomes the
// ProgID registered for `clsid`, else the braced CLSID, with GUID `iid`; an
// empty description the system's text of the code or the application-error
// text) and returns it, or sets it on the thread and returns the code.
_com_error CompleteComError(REFCLSID clsid, REFIID iid, const _com_error& error) noexcept;
HRESULT ReportComError(REFCLSID clsid, REFIID iid, const _com_error& error) noexcept;

// The catch clauses of the frame; `progId` may be null (then the class's
// registered ProgID or CLSID names the object).
HRESULT HandleStdException(REFCLSID clsid, const char* progId, REFIID iid,
                           const std::exception& exception) noexcept;
HRESULT HandleComError(REFCLSID clsid, const char* progId, REFIID iid, const _com_error& error) noexcept;

// The frame of a COM method: runs `body` (void or HRESULT) and turns what it
// throws into the method's result with error information.
template <class Body>
HRESULT RunComMethod(REFCLSID clsid, const char* progId, REFIID iid, Body&& body) noexcept {
    try {
        if constexpr (std::is_void_v<std::invoke_result_t<Body&>>) {
            body();
            return S_OK;
        } else {
            return body();
        }
    } catch (const std::exception& exception) {
        return HandleStdException(clsid, progId, iid, exception);
    } catch (const _com_error& error) {
        return HandleComError(clsid, progId, iid, error);
    } catch (...) {
        return HandleComError(clsid, progId, iid, _com_error(E_UNEXPECTED));
    }
}

template <class... Inserts>
_com_error MakeComError(const char* source, REFIID iid, HRESULT code, const Inserts&... inserts) {
    return MakeComErrorWith(source, iid, code, MessageInserts(inserts...));
}

}  // namespace quor::transport
