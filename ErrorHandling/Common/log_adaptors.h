#pragma once
// Exception records (log adaptors) and the log step that picks one by the
// family of the exception.
//
// A record lives for one log step: built on the stack, Log called once,
// destroyed. Where its text goes depends on the module: in a module that
// holds a CLogWindowClient (log_window.h) each record is written to the
// exception-log window; in any other module records are built and dropped.
#include <exception>
#include <string>

#include "ErrorHandling/Common/exceptions.h"

class _com_error;

namespace QuorError {

// The fields of one record. T is the exception class the record describes;
// the record does not own the exception, which outlives it.
template <class T>
class CLogAdaptor {
public:
    // `text1` and `text2` are kept with the record; every call site passes
    // empty strings and no record prints them.
    CLogAdaptor(T* exception, const std::string& comment, const std::string& text1, const std::string& text2,
                const std::string& file, LONG line, DWORD code);
    CLogAdaptor(const CLogAdaptor&) = delete;
    CLogAdaptor& operator=(const CLogAdaptor&) = delete;

    virtual void Log() = 0;

    T* Exception() const noexcept { return exception_; }
    const std::string& Comment() const noexcept { return comment_; }
    const std::string& File() const noexcept { return file_; }
    LONG Line() const noexcept { return line_; }
    const std::string& Computer() const noexcept { return computer_; }
    DWORD Process() const noexcept { return process_; }
    DWORD Thread() const noexcept { return thread_; }
    DWORD Code() const noexcept { return code_; }

protected:
    // Records are always destroyed through their own type.
    ~CLogAdaptor() = default;

private:
    T* exception_;
    std::string comment_;
    std::string text1_;
    std::string text2_;
    std::string file_;
    LONG line_;
    std::string computer_;
    DWORD process_;
    DWORD thread_;
    DWORD code_;
};

class CBaseExceptionLogAdaptor final : public CLogAdaptor<CBaseException> {
public:
    using CLogAdaptor::CLogAdaptor;
    void Log() override;
};

class CForeignExceptionLogAdaptor final : public CLogAdaptor<CForeignException> {
public:
    using CLogAdaptor::CLogAdaptor;
    void Log() override;
};

class CDBCExceptionLogAdaptor final : public CLogAdaptor<CDBCException> {
public:
    using CLogAdaptor::CLogAdaptor;
    void Log() override;
};

class CUnknownExceptionLogAdaptor final : public CLogAdaptor<CSignaturedException<-1>> {
public:
    using CLogAdaptor::CLogAdaptor;
    void Log() override;
};

// The log step. A live library exception of this module gets the record of
// its family; any other std::exception is wrapped in a CForeignException and
// logged as foreign, with the foreign exception's code instead of `code`.
// Never throws.
void LogException(const std::exception* exception, const std::string& comment, const std::string& file,
                  LONG line, DWORD code) noexcept;
// A COM error is logged as a foreign exception made from it.
void LogException(const _com_error& error, const std::string& comment, const std::string& file, LONG line,
                  DWORD code) noexcept;

// The current process and thread ids; 0 when they cannot be had.
DWORD GetTheProcessId() noexcept;
DWORD GetTheThreadId() noexcept;

}  // namespace QuorError

// Logs the exception at `p` (a std::exception*, or &UnknownException() in a
// `catch (...)`) with the site's file and line.
#define DBC_LOG_EXCEPTION(p, comment, code) ::QuorError::LogException((p), (comment), __FILE__, __LINE__, (code))
