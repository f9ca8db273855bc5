#pragma once
// The library's COM error support: handing a caught error back to a COM
// caller, the frame that every interface method of the executive runs in,
// and the error throwers that raise ECOMError with a formatted description.
#include <cstdarg>
#include <string>
#include <type_traits>

#include "ErrorHandling/Common/exceptions.h"
#include "ErrorHandling/Common/log_adaptors.h"

class _com_error;

namespace QuorError {

// Sets the error's error object (none clears it) as the thread's error
// information and returns its HRESULT.
HRESULT ReturnErrorToCOM(const ECOMError& error) noexcept;
HRESULT ReturnErrorToCOM(const _com_error& error) noexcept;

// What the frame of one interface method says and reports.
struct ComMethod {
    // Logged with a caught ECOMError: "Error in KvMonoServerEx::get_ActiveState()."
    const char* error_comment;
    // Written to the central event log for any other exception:
    // "UNEXPECTED in CKvMonoServerEx::get_ActiveState()."
    const char* unexpected_sentence;
    // The interface the method belongs to and the class's ProgID, for the
    // error information.
    const IID& iid;
    const OLECHAR* source;
    const char* file;
    LONG line;
};

// The catch clauses of the frame; they never throw.
HRESULT ReportMethodError(const ComMethod& method, const ECOMError& error) noexcept;
HRESULT ReportUnexpected(const ComMethod& method) noexcept;

// Runs `body` (returning void or an HRESULT) in the frame: an ECOMError is
// logged with the method's comment and code 0 and reported as error
// information (its description, the method's IID, the ProgID as source) and
// its HRESULT returned; any other exception writes the unexpected sentence
// to the central event log and gives E_UNEXPECTED. The caller holds the
// object's lock around the frame where the method has one.
template <class Body>
HRESULT RunComMethod(const ComMethod& method, Body&& body) noexcept {
    try {
        if constexpr (std::is_void_v<std::invoke_result_t<Body&>>) {
            body();
            return S_OK;
        } else {
            return body();
        }
    } catch (const ECOMError& error) {
        return ReportMethodError(method, error);
    } catch (...) {
        return ReportUnexpected(method);
    }
}

// Error throwers: raise ECOMError for a fixed HRESULT with a description
// made from the arguments of Throw, after logging it as a failed check does
// (comment: the thrower's comment).
class CComErrorThrower {
public:
    CComErrorThrower(std::string comment, HRESULT hr) : comment_(std::move(comment)), hr_(hr) {}
    virtual ~CComErrorThrower() = default;

    // Arguments as the description's format or message inserts expect.
    template <class... Args>
    [[noreturn]] void Throw(Args... args) const {
        static_assert(((std::is_arithmetic_v<Args> || std::is_pointer_v<Args>) && ...),
                      "the arguments pass through a C argument list");
        ThrowWith(this, args...);
    }

    const std::string& Comment() const noexcept { return comment_; }
    HRESULT GetHResult() const noexcept { return hr_; }

protected:
    virtual ECOMError Make(va_list* arguments) const = 0;

private:
    [[noreturn]] static void ThrowWith(const CComErrorThrower* thrower, ...);

    std::string comment_;
    HRESULT hr_;
};

// Description: `format` (printf rules) formatted into 1024 bytes.
class CComErrorFormatThrower : public CComErrorThrower {
public:
    CComErrorFormatThrower(std::string comment, HRESULT hr, std::string format)
        : CComErrorThrower(std::move(comment), hr), format_(std::move(format)) {}

protected:
    ECOMError Make(va_list* arguments) const override;

private:
    std::string format_;
};

// Description: the module's string resource `id` as the format, formatted
// into 1024 bytes; without such a string, the description of the HRESULT.
class CComErrorResourceThrower : public CComErrorThrower {
public:
    CComErrorResourceThrower(std::string comment, HRESULT hr, UINT id)
        : CComErrorThrower(std::move(comment), hr), id_(id) {}

protected:
    ECOMError Make(va_list* arguments) const override;

private:
    UINT id_;
};

// Description: the message of the HRESULT in `module`'s or the system's
// table, with the arguments as inserts.
class CComErrorMessageThrower : public CComErrorThrower {
public:
    CComErrorMessageThrower(std::string comment, HRESULT hr, HMODULE module)
        : CComErrorThrower(std::move(comment), hr), module_(module) {}

protected:
    ECOMError Make(va_list* arguments) const override;

private:
    HMODULE module_;
};

}  // namespace QuorError
