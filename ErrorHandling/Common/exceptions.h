#pragma once
// The exception classes of the error library and the signature registries.
//
// Every library exception records its own address in the registry of its
// family for as long as it lives, so that code holding only a raw pointer
// (a std::exception*, or the address of an object caught by `catch (...)`)
// can tell the family without reading through the pointer. All bases are
// single and public and sit at the start of the object: the object, its
// std::exception part and its signature base share one address.
//
// Each module that links this library keeps its own registries (the library
// is compiled with hidden visibility), so an exception of another module is
// never taken for one of ours.
#include <cstdarg>
#include <exception>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "platform/com/errorinfo.h"
#include "platform/win/wintypes.h"

class _com_error;

namespace QuorError {

// A list of live object addresses of one family, guarded by its own lock.
class CSignatureRegistry {
public:
    // An allocation failure is swallowed: the object is then simply not found.
    void Register(const void* p) noexcept;
    // Removes every entry equal to p.
    void Unregister(const void* p) noexcept;
    bool Contains(const void* p) const noexcept;

private:
    mutable std::mutex lock_;
    std::vector<const void*> entries_;
};

// The registry of family N: 0 base, 1 contract, -1 placeholder.
CSignatureRegistry& SignatureRegistry(int family) noexcept;

template <int N>
class CSignaturedException : public std::exception {
public:
    CSignaturedException() noexcept { SignatureRegistry(N).Register(this); }
    CSignaturedException(const CSignaturedException&) noexcept : std::exception() {
        SignatureRegistry(N).Register(this);
    }
    CSignaturedException& operator=(const CSignaturedException&) noexcept { return *this; }
    ~CSignaturedException() override { SignatureRegistry(N).Unregister(this); }
};

// The two kinds of CBaseException.
inline constexpr LONG kKindUser = 2;    // raised by the library's users or made from a std::exception
inline constexpr LONG kKindSystem = 1;  // translated from a system fault or made from a COM error

class CBaseException : public CSignaturedException<0> {
public:
    CBaseException() noexcept;
    explicit CBaseException(const char* text) noexcept;
    CBaseException(const CBaseException& other) noexcept;
    CBaseException& operator=(const CBaseException&) = delete;
    ~CBaseException() override = default;

    const char* what() const noexcept override { return description_.c_str(); }
    // Copies description, kind, internal failure and code; keeps the own
    // creation time.
    virtual void Assign(const CBaseException& other) noexcept;

    std::string GetDescription() const;
    void SetDescription(const std::string& text) noexcept;

    LONG GetKind() const noexcept { return kind_; }
    bool HasInternalFailure() const noexcept { return internal_failure_; }
    const SYSTEMTIME& GetCreationTime() const noexcept { return created_; }
    DWORD GetCode() const noexcept { return code_; }

protected:
    void SetKind(LONG kind) noexcept { kind_ = kind; }
    void SetCode(DWORD code) noexcept { code_ = code; }
    void SetInternalFailure() noexcept { internal_failure_ = true; }
    // Appends to the description; a failure sets internal failure and keeps
    // what was built so far.
    void AppendDescription(const char* text) noexcept;

private:
    std::string description_;
    LONG kind_ = kKindUser;
    bool internal_failure_ = false;
    SYSTEMTIME created_{};
    DWORD code_ = 0;
};

// A failed COM call or check: the HRESULT and, when the description came
// from the thread's error information, that error object.
class ECOMError : public CBaseException {
public:
    explicit ECOMError(HRESULT hr) noexcept;
    // A null text builds the description from hr, as the first form does.
    ECOMError(HRESULT hr, const char* text) noexcept;
    // The message of hr in the system's and `module`'s tables, formatted
    // with the printf-style inserts that `inserts` points at.
    ECOMError(HRESULT hr, HMODULE module, va_list* inserts) noexcept;
    ECOMError(const ECOMError& other) noexcept;
    ~ECOMError() override;

    HRESULT GetHResult() const noexcept { return hresult_; }
    // The error object with a reference added for the caller, or null.
    IErrorInfo* GetErrorInfo() const noexcept;

private:
    void BuildDescription() noexcept;

    HRESULT hresult_;
    IErrorInfo* error_info_ = nullptr;
};

// An exception from outside the library, wrapped: a std::exception or a COM
// error of the compiler's support classes.
class CForeignException : public CBaseException {
public:
    explicit CForeignException(const std::exception& e) noexcept;
    explicit CForeignException(const _com_error& e) noexcept;
    CForeignException(const CForeignException& other) noexcept;

    // The COM error's HRESULT; 0 when made from a std::exception.
    LONG GetCode() const noexcept { return static_cast<LONG>(foreign_code_); }
    std::string GetTypeName() const;

private:
    std::string type_name_;
    DWORD foreign_code_ = 0;
};

// A structured exception of the original platform, by its code. Nothing on
// this platform raises one from a hardware fault; the class keeps the codes
// and their texts for the code that names them.
class CSEH_Exception : public CBaseException {
public:
    explicit CSEH_Exception(DWORD code) noexcept;
    CSEH_Exception(const CSEH_Exception& other) noexcept;

    DWORD GetSECode() const noexcept { return se_code_; }

private:
    DWORD se_code_;
};

// The text the structured-exception table gives for `code`, starting with
// "\t " ("\t Unknown Win32 Exception Code" for a code outside the table).
const char* StructuredExceptionText(DWORD code) noexcept;

// Raised when the heap is exhausted. It is a std::bad_alloc too, so that
// the allocation-failure catches of code outside the library (the platform's)
// still work while the library's new handler is installed. The second base
// comes after the library's, which keeps its place at the object's start;
// std::exception is then an ambiguous base, so a `catch (std::exception&)`
// does not take it (catch it as CBaseException or std::bad_alloc).
class CNewAllocException : public CBaseException, public std::bad_alloc {
public:
    CNewAllocException() noexcept = default;
    CNewAllocException(const CNewAllocException& other) noexcept = default;

    const char* what() const noexcept override { return CBaseException::what(); }
};

// A failed design-by-contract condition.
class CDBCException : public CSignaturedException<1> {
public:
    explicit CDBCException(const std::string& text) noexcept;
    CDBCException(const CDBCException& other) noexcept;
    CDBCException& operator=(const CDBCException&) = delete;

    const char* what() const noexcept override { return description_.c_str(); }
    std::string GetDescription() const;
    const SYSTEMTIME& GetCreationTime() const noexcept { return created_; }

private:
    std::string description_;
    SYSTEMTIME created_{};
};

// A precondition of an operation that does not hold; the text is the
// caller's own sentence.
class CPreConditionFailure : public CDBCException {
public:
    explicit CPreConditionFailure(const std::string& text) noexcept : CDBCException(text) {}
};

// Stands for an exception whose type nobody knows (what `catch (...)` has).
class CFakeUnknownException : public CSignaturedException<-1> {};

// The module's one placeholder object, registered for the module's life.
const CFakeUnknownException& UnknownException() noexcept;

// Family tests on a raw address; they compare addresses only.
bool IsBaseException(const void* p) noexcept;
bool IsDBCException(const void* p) noexcept;
bool IsUnknownException(const void* p) noexcept;

}  // namespace QuorError
