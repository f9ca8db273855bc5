/*
 * Turns an exception into a block of text lines for the exception-log window. LogException finds
 * the exception's family, casts the pointer down and builds the matching record on the stack; the
 * record's constructor adds computer, process and thread, and its Log hands a heading and the
 * message to PrintRecord, which sends the block through LogWindowPrint. COM errors and exceptions
 * of no known family first become a temporary CForeignException. What is thrown on the way is
 * swallowed in LogException, so a record can be lost but the calling handler goes on.
 */
#include "ErrorHandling/Common/log_adaptors.h"

#include <optional>

#include "ErrorHandling/Common/log_window.h"
#include "ErrorHandling/Common/message_text.h"
#include "platform/com/com_error.h"
#include "platform/win/process.h"
#include "platform/win/thread.h"

namespace QuorError {

DWORD GetTheProcessId() noexcept {
    try {
        return GetCurrentProcessId();
    } catch (...) {
        return 0;
    }
}

DWORD GetTheThreadId() noexcept {
    try {
        return GetCurrentThreadId();
    } catch (...) {
        return 0;
    }
}

// Texts are copied, but the exception is kept by pointer only. The ids are read here, so a record
// names the thread that builds it, not one that prints it later.
template <class T>
CLogAdaptor<T>::CLogAdaptor(T* exception, const std::string& comment, const std::string& text1,
                            const std::string& text2, const std::string& file, LONG line, DWORD code)
    : exception_(exception),
      comment_(comment),
      text1_(text1),
      text2_(text2),
      file_(file),
      line_(line),
      computer_(GetTheComputerName()),
      process_(GetTheProcessId()),
      thread_(GetTheThreadId()),
      code_(code) {}

// The constructor's body is visible in this file alone, so each T an adaptor derives from is
// instantiated here; an adaptor over a new T needs its own line, or other files that build it fail
// to link.
template class CLogAdaptor<CBaseException>;
template class CLogAdaptor<CForeignException>;
template class CLogAdaptor<CDBCException>;
template class CLogAdaptor<CSignaturedException<-1>>;

namespace {

// One EXCEPTION LOG block, a piece per line. Texts are always arguments,
// never part of a format, so a per cent sign in them prints as it is.
template <class T>
void PrintRecord(const CLogAdaptor<T>& record, const char* heading, std::optional<DWORD> foreign_code,
                 const char* message) noexcept {
    // Each call is a separate send, so the blocks of two threads logging at once can interleave.
    LogWindowPrint("\n===================================================\n");
    LogWindowPrint("%s", heading);
    LogWindowPrint("===================================================\n");
    LogWindowPrint("\tError Code = 0x%X\n", static_cast<unsigned>(record.Code()));
    if (foreign_code) LogWindowPrint("\tExceptionClassCode = 0x%X\n", static_cast<unsigned>(*foreign_code));
    // Null leaves the line out, while an empty message still prints a pair of quotes.
    if (message) LogWindowPrint("\tError Message = '%s'\n", message);
    LogWindowPrint("\tDevelopper's comment = '%s'\n", record.Comment().c_str());
    LogWindowPrint("\tFile = '%s', Line = '%d'\n", record.File().c_str(), static_cast<int>(record.Line()));
    LogWindowPrint("\tComputer = '%s', Process = '0x%X', Thread = '0x%X'\n", record.Computer().c_str(),
                   static_cast<unsigned>(record.Process()), static_cast<unsigned>(record.Thread()));
    LogWindowPrint("===================================================\n\n");
}

const char* DescriptionOf(const std::exception* e) noexcept { return e ? e->what() : ""; }

}  // namespace

void CBaseExceptionLogAdaptor::Log() {
    PrintRecord(*this, " EXCEPTION LOG (CBaseException-derived):\n", std::nullopt, DescriptionOf(Exception()));
}

void CForeignExceptionLogAdaptor::Log() {
    const DWORD foreign = Exception() ? static_cast<DWORD>(Exception()->GetCode()) : 0;
    PrintRecord(*this, " EXCEPTION LOG (Foreign to framework):\n", foreign, DescriptionOf(Exception()));
}

void CDBCExceptionLogAdaptor::Log() {
    PrintRecord(*this, " EXCEPTION LOG (CDBCException-derived):\n", std::nullopt, DescriptionOf(Exception()));
}

void CUnknownExceptionLogAdaptor::Log() {
    PrintRecord(*this, " EXCEPTION LOG (...):\n", std::nullopt, nullptr);
}

namespace {

// The temporary that callers pass lives until this call returns, so the record's pointer stays
// valid through Log.
void LogForeign(const CForeignException& foreign, const std::string& comment, const std::string& file,
                LONG line) {
    CForeignExceptionLogAdaptor record(const_cast<CForeignException*>(&foreign), comment, "", "", file, line,
                                       static_cast<DWORD>(foreign.GetCode()));
    record.Log();
}

}  // namespace

void LogException(const std::exception* exception, const std::string& comment, const std::string& file,
                  LONG line, DWORD code) noexcept {
    try {
        // The static_cast in each branch is valid only because the test before it has confirmed
        // the family. A null pointer that no test claims falls through and logs nothing.
        if (IsBaseException(exception)) {
            auto* e = static_cast<CBaseException*>(const_cast<std::exception*>(exception));
            CBaseExceptionLogAdaptor(e, comment, "", "", file, line, code).Log();
        } else if (IsDBCException(exception)) {
            auto* e = static_cast<CDBCException*>(const_cast<std::exception*>(exception));
            CDBCExceptionLogAdaptor(e, comment, "", "", file, line, code).Log();
        } else if (IsUnknownException(exception)) {
            auto* e = static_cast<CSignaturedException<-1>*>(const_cast<std::exception*>(exception));
            CUnknownExceptionLogAdaptor(e, comment, "", "", file, line, code).Log();
        } else if (exception) {
            LogForeign(CForeignException(*exception), comment, file, line);
        }
    } catch (...) {
    }
}

void LogException(const _com_error& error, const std::string& comment, const std::string& file, LONG line,
                  DWORD) noexcept {
    try {
        LogForeign(CForeignException(error), comment, file, line);
    } catch (...) {
    }
}

}  // namespace QuorError
