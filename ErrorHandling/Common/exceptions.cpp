/*
 * Builds the library's exceptions and keeps lists of the live ones by address. The signature base
 * enters an object in its family's list on construction and takes it out on destruction, which
 * lets the address tests work from a bare pointer. Constructors must not throw while an error is
 * being raised, so text that cannot be stored is dropped; CBaseException and the classes derived
 * from it then set the internal failure flag. Static objects near the top bring up the lists, the
 * placeholder and the handlers in that order.
 */
#include "ErrorHandling/Common/exceptions.h"

#include <algorithm>

#include "ErrorHandling/Common/handlers.h"
#include "ErrorHandling/Common/message_text.h"
#include "platform/com/com_error.h"
#include "platform/win/clock.h"

namespace QuorError {

// ---- registries ------------------------------------------------------------

void CSignatureRegistry::Register(const void* p) noexcept {
    std::lock_guard hold(lock_);
    try {
        entries_.push_back(p);
    } catch (...) {
    }
}

void CSignatureRegistry::Unregister(const void* p) noexcept {
    std::lock_guard hold(lock_);
    std::erase(entries_, p);
}

bool CSignatureRegistry::Contains(const void* p) const noexcept {
    std::lock_guard hold(lock_);
    return std::find(entries_.begin(), entries_.end(), p) != entries_.end();
}

namespace {

// Built on first use, so that a registry exists before any exception of any
// translation unit; destroyed after every static object made later.
CSignatureRegistry& BaseRegistry() noexcept {
    static CSignatureRegistry registry;
    return registry;
}
CSignatureRegistry& ContractRegistry() noexcept {
    static CSignatureRegistry registry;
    return registry;
}
CSignatureRegistry& PlaceholderRegistry() noexcept {
    static CSignatureRegistry registry;
    return registry;
}

// The load order: the three registries, the placeholder object, then the
// process-wide handlers.
struct LoadOrder {
    // The calls only force each list into being. Static objects are destroyed in reverse order of
    // construction, so the placeholder, made after this, can still unregister itself at unload.
    // Moving it above registries_first would lose the fixed order.
    LoadOrder() noexcept {
        BaseRegistry();
        ContractRegistry();
        PlaceholderRegistry();
    }
};
const LoadOrder registries_first;
const CFakeUnknownException placeholder;
// The initialiser is here for its effect: Instance() creates the manager and installs the handlers
// at load.
const bool handlers_installed = QuorErrorManager::Instance() != nullptr;

SYSTEMTIME LocalTimeNow() noexcept {
    SYSTEMTIME now{};
    GetLocalTime(&now);
    return now;
}

}  // namespace

// Any value other than 0 and 1 falls through to the placeholder list. A new family therefore needs
// its own case, or its objects would pass IsUnknownException.
CSignatureRegistry& SignatureRegistry(int family) noexcept {
    if (family == 0) return BaseRegistry();
    if (family == 1) return ContractRegistry();
    return PlaceholderRegistry();
}

const CFakeUnknownException& UnknownException() noexcept { return placeholder; }

bool IsBaseException(const void* p) noexcept { return BaseRegistry().Contains(p); }
bool IsDBCException(const void* p) noexcept { return ContractRegistry().Contains(p); }
bool IsUnknownException(const void* p) noexcept { return PlaceholderRegistry().Contains(p); }

// ---- CBaseException ----------------------------------------------------------

CBaseException::CBaseException() noexcept : created_(LocalTimeNow()) {}

CBaseException::CBaseException(const char* text) noexcept : created_(LocalTimeNow()) {
    if (text) AppendDescription(text);
}

// Throwing a named exception object can copy it, and the copy has an address of its own, which the
// signature base registers. The description is copied in the body, not in the initialiser list, so
// that a failed allocation sets the flag instead of escaping a noexcept constructor. The creation
// time stays that of the source.
CBaseException::CBaseException(const CBaseException& other) noexcept
    : CSignaturedException<0>(other),
      kind_(other.kind_),
      internal_failure_(other.internal_failure_),
      created_(other.created_),
      code_(other.code_) {
    AppendDescription(other.description_.c_str());
}

void CBaseException::Assign(const CBaseException& other) noexcept {
    try {
        // The string goes first because it is the one step that can fail; on failure kind and code
        // keep their old values. On success the flag is overwritten too, so a source without a
        // failure clears it here.
        description_ = other.description_;
    } catch (...) {
        internal_failure_ = true;
        return;
    }
    kind_ = other.kind_;
    internal_failure_ = other.internal_failure_;
    code_ = other.code_;
}

std::string CBaseException::GetDescription() const { return description_; }

void CBaseException::SetDescription(const std::string& text) noexcept {
    try {
        description_ = text;
    } catch (...) {
        internal_failure_ = true;
    }
}

// Needs a non-null text: the catch cannot handle a null pointer, so callers with a doubtful
// pointer test it first.
void CBaseException::AppendDescription(const char* text) noexcept {
    try {
        description_ += text;
    } catch (...) {
        internal_failure_ = true;
    }
}

// ---- ECOMError ---------------------------------------------------------------

ECOMError::ECOMError(HRESULT hr) noexcept : hresult_(hr) {
    SetCode(static_cast<DWORD>(hr));
    BuildDescription();
}

ECOMError::ECOMError(HRESULT hr, const char* text) noexcept : hresult_(hr) {
    SetCode(static_cast<DWORD>(hr));
    // An empty text counts as a text and leaves the description empty; only null leads to the
    // lookup.
    if (text)
        AppendDescription(text);
    else
        BuildDescription();
}

ECOMError::ECOMError(HRESULT hr, HMODULE module, va_list* inserts) noexcept : hresult_(hr) {
    SetCode(static_cast<DWORD>(hr));
    try {
        // This form does not ask the thread for error information, so GetErrorInfo gives null for
        // such an error.
        SetDescription(MessageWithInserts(hr, module, inserts));
    } catch (...) {
        SetInternalFailure();
    }
}

ECOMError::ECOMError(const ECOMError& other) noexcept
    : CBaseException(other), hresult_(other.hresult_), error_info_(other.error_info_) {
    SetCode(static_cast<DWORD>(other.hresult_));
    // Both objects release in their destructors, so the copy needs its own reference: one held
    // reference becomes two, and destroying the source leaves one for the copy.
    if (error_info_) error_info_->AddRef();
}

ECOMError::~ECOMError() {
    if (error_info_) error_info_->Release();
}

IErrorInfo* ECOMError::GetErrorInfo() const noexcept {
    if (error_info_) error_info_->AddRef();
    return error_info_;
}

// System table, then the module's own table, then the error information the
// failed call left on the thread (which the exception then keeps, so that
// ReturnErrorToCOM can set it again).
void ECOMError::BuildDescription() noexcept {
    try {
        std::string text = SystemMessage(hresult_);
        if (text.empty()) text = OwnModuleMessage(hresult_);
        // When a table has the message, the thread's error information is not read and stays in
        // place.
        if (text.empty()) {
            IErrorInfo* info = nullptr;
            // The global function also takes the object off the thread and hands its reference
            // over. The `::` is needed because the member of the same name hides it.
            if (::GetErrorInfo(0, &info) == S_OK && info) {
                if (error_info_) error_info_->Release();
                // Stored before the text is read, so that the destructor releases the object even
                // if the next call throws.
                error_info_ = info;
                text = ErrorInfoDescription(info);
            }
        }
        SetDescription(text);
    } catch (...) {
        SetInternalFailure();
    }
}

// ---- CForeignException -------------------------------------------------------

CForeignException::CForeignException(const std::exception& e) noexcept {
    // Just the text is taken over: the kind stays kKindUser and the type name stays empty.
    const char* text = e.what();
    if (text) AppendDescription(text);
}

CForeignException::CForeignException(const _com_error& e) noexcept {
    SetKind(kKindSystem);
    // The code is stored twice because GetCode of this class hides the base's, which is not
    // virtual. A caller holding a CBaseException reads the value given to SetCode. Both are set
    // before the try, so they hold even if the text fails.
    foreign_code_ = static_cast<DWORD>(e.Error());
    SetCode(foreign_code_);
    try {
        type_name_ = "_com_error";
        std::string line;
        // E_FAIL gives "Code = 0x80004005"; the cast supplies the unsigned value that %x expects.
        FormatString(line, "\tCode = 0x%08x\n", static_cast<unsigned>(e.Error()));
        AppendDescription(line.c_str());
        FormatString(line, "\tCode meaning = %s\n", ToAnsi(e.ErrorMessage()).c_str());
        AppendDescription(line.c_str());
        // This reference belongs to the constructor and is released once the source and
        // description have been read. With a null object both lines are still written.
        IErrorInfo* info = e.ErrorInfo();
        FormatString(line, "\tSource = %s\n", ErrorInfoSource(info).c_str());
        AppendDescription(line.c_str());
        FormatString(line, "\tDescription = %s\n", ErrorInfoDescription(info).c_str());
        if (info) info->Release();
        AppendDescription(line.c_str());
    } catch (...) {
        // Lines appended before the failure stay in the description.
        SetInternalFailure();
    }
}

CForeignException::CForeignException(const CForeignException& other) noexcept
    : CBaseException(other), foreign_code_(other.foreign_code_) {
    try {
        type_name_ = other.type_name_;
    } catch (...) {
        SetInternalFailure();
    }
}

std::string CForeignException::GetTypeName() const { return type_name_; }

// ---- CSEH_Exception ----------------------------------------------------------

CSEH_Exception::CSEH_Exception(DWORD code) noexcept : se_code_(code) {
    SetKind(kKindSystem);
    SetCode(code);
    AppendDescription("Win32 SEH exception.");
    // The table's text brings its own separator, so an unlisted code reads "Win32 SEH exception.\t
    // Unknown Win32 Exception Code".
    AppendDescription(StructuredExceptionText(code));
}

CSEH_Exception::CSEH_Exception(const CSEH_Exception& other) noexcept
    : CBaseException(other), se_code_(other.se_code_) {}

// ---- CDBCException -----------------------------------------------------------

CDBCException::CDBCException(const std::string& text) noexcept : created_(LocalTimeNow()) {
    // This family has no failure flag: if the copy fails, the text stays empty and the exception
    // can still be thrown.
    try {
        description_ = text;
    } catch (...) {
    }
}

CDBCException::CDBCException(const CDBCException& other) noexcept
    : CSignaturedException<1>(other), created_(other.created_) {
    try {
        description_ = other.description_;
    } catch (...) {
    }
}

std::string CDBCException::GetDescription() const { return description_; }

}  // namespace QuorError
