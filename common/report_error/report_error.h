#pragma once
// COM error reporting of the system's servers: failures are raised as
// _com_error (an HRESULT and, optionally, an error object) and described to
// COM clients with the text of the server module's message table, the
// system's table, or "Application error.  Code: %1!08x!".
//
//     class CThing : public ComObject<CThing, IThing, ISupportErrorInfo>,
//                    public QuorReportError::CReportErrorImpl<CThing> {
//         HRESULT Do() override try {
//             QuorReportError::RaiseError(hr(0xC0049001));
//         } catch (const _com_error& e) {
//             return ComErrorToErrorInfo(clsid, __uuidof(IThing), e);
//         } catch (...) {
//             return ReportError(__uuidof(IThing), E_UNEXPECTED);
//         }
//     };
//
// "The server module" is the module that links this library: each module
// keeps its own copy (the library is built with hidden visibility), so the
// message table searched is the one of the module whose code raises.
//
// Inserts are the values of the message's "%1".."%99": integers, or UTF-16
// strings (const OLECHAR*). Messages are looked up without inserts when none
// are given, so a text that has some keeps them as written.
#include <concepts>
#include <cstddef>
#include <optional>
#include <string>

#include "platform/com/com_error.h"
#include "platform/com/guid.h"

namespace QuorReportError {

// The text formatted with the HRESULT where no table has one.
inline constexpr char16_t kFallbackFormat[] = u"Application error.  Code: %1!08x!";

namespace detail {

template <class T>
DWORD_PTR Insert(T value)
    requires std::integral<T> || std::is_enum_v<T>
{
    // Sign-extended, so that "%1!d!" reads the low 32 bits as written.
    return static_cast<DWORD_PTR>(static_cast<LONG_PTR>(value));
}
inline DWORD_PTR Insert(const OLECHAR* text) { return reinterpret_cast<DWORD_PTR>(text); }

// An argument list of inserts; empty when there are none.
template <std::size_t N>
struct Inserts {
    DWORD_PTR values[N == 0 ? 1 : N];
    static constexpr std::size_t count = N;
    const DWORD_PTR* data() const { return N == 0 ? nullptr : values; }
};
template <class... Args>
Inserts<sizeof...(Args)> MakeInserts(Args... args) {
    return {{Insert(args)...}};
}

[[noreturn]] void RaiseWith(const char* help_file, DWORD help_context, HRESULT hr, const DWORD_PTR* inserts);
HRESULT ReportWith(REFCLSID clsid, REFIID iid, HRESULT hr, const DWORD_PTR* inserts) noexcept;
HRESULT ServiceReportWith(REFCLSID clsid, REFIID iid, HRESULT hr, const DWORD_PTR* inserts) noexcept;

}  // namespace detail

// The text of hr in the module's message table and the system's; when the
// module has no message table at all, the system's text or else the
// fallback text. No value when hr is in neither table of a module that has
// one. A final line feed (with a carriage return before it) is cut.
std::optional<std::u16string> LookupMessage(HRESULT hr, const DWORD_PTR* inserts = nullptr);

// Raises _com_error for hr. With a text for hr, the error carries an error
// object with that description (and the help file and context); its source
// and GUID stay empty for the method frame to fill. Without a text, it
// carries none. When the error object cannot be made, E_POINTER (or the
// failing call's HRESULT) is raised instead.
template <class... Args>
[[noreturn]] void RaiseErrorEx(const char* help_file, DWORD help_context, HRESULT hr, Args... inserts) {
    const auto list = detail::MakeInserts(inserts...);
    detail::RaiseWith(help_file, help_context, hr, list.data());
}
template <class... Args>
[[noreturn]] void RaiseError(HRESULT hr, Args... inserts) {
    RaiseErrorEx(nullptr, 0, hr, inserts...);
}

// How ReportError describes a code.
enum class ReportForm {
    // The instrument servers: as above; a code in neither table of a module
    // that has one posts nothing. Returns hr (DISP_E_EXCEPTION for 0).
    Tables,
    // The hardware access service: every code gets a text, the module's or
    // the system's, else the fallback text; the source is the class's
    // CLSID as text when it has no ProgID. Only a text that cannot be
    // formatted (bad inserts) posts nothing. Returns hr.
    Service,
};

// Gives a COM class its ReportError: posts an error object with GUID iid,
// the ProgID registered for T::clsid as source (none when it has none) and
// the text of hr as description, as `form` says.
template <class T, ReportForm form = ReportForm::Tables>
class CReportErrorImpl {
public:
    template <class... Args>
    static HRESULT ReportError(REFIID iid, HRESULT hr, Args... inserts) noexcept {
        const auto list = detail::MakeInserts(inserts...);
        if constexpr (form == ReportForm::Service) return detail::ServiceReportWith(T::clsid, iid, hr, list.data());
        return detail::ReportWith(T::clsid, iid, hr, list.data());
    }

protected:
    ~CReportErrorImpl() = default;
};

}  // namespace QuorReportError

// At the boundary of a COM method, for a caught _com_error: completes the
// error object it carries (source: the ProgID of clsid, or clsid as text;
// GUID: iid; description: the system's text for its HRESULT, or the fallback
// text) where those are empty and posts it; without one, posts a new one
// made that way. Returns the exception's HRESULT. Never throws.
HRESULT ComErrorToErrorInfo(REFCLSID clsid, REFIID iid, const _com_error& e) noexcept;
