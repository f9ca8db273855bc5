#pragma once
// The exception family of the transport server. Every object carries a
// message, the source file and line of the throw, and the HRESULT that the
// failure becomes at the COM boundary. The classes differ only in that code:
// each is a named class over `CodedException`, so a catch by class and a
// dynamic test against `ExceptionBase` both work.
#include <exception>
#include <string>

#include "platform/com/hresult.h"

class ExceptionBase : public std::exception {
public:
    ExceptionBase(const char* message, const char* file, int line);
    explicit ExceptionBase(const char* message);
    ExceptionBase(const std::string& message, const char* file, int line)
        : ExceptionBase(message.c_str(), file, line) {}
    ExceptionBase(const ExceptionBase&) = default;
    ExceptionBase& operator=(const ExceptionBase&) = default;
    ~ExceptionBase() override = default;

    const char* what() const noexcept override { return message_.c_str(); }
    virtual const char* GetFile() const { return file_.c_str(); }
    virtual int GetLine() const { return line_; }
    virtual HRESULT GetHResult() const { return E_FAIL; }

private:
    std::string message_;
    std::string file_;
    int line_ = 0;
};

// A class of the family whose code differs from its base's.
template <class Base, HRESULT Code>
class CodedException : public Base {
public:
    using Base::Base;
    HRESULT GetHResult() const override { return Code; }
};

// Error codes of the family: high word 0xC004, code from 0x400 in the low 12 bits.
constexpr HRESULT MakeFamilyHResult(unsigned code) { return hr(0xC0040000u | (code & 0xFFFu)); }

class ExceptionLogicError : public ExceptionBase {
public:
    using ExceptionBase::ExceptionBase;
};
class ExceptionRuntimeError : public ExceptionBase {
public:
    using ExceptionBase::ExceptionBase;
};

#define QUOR_FAMILY_EXCEPTION(name, base, code)                         \
    class name : public CodedException<base, MakeFamilyHResult(code)> { \
    public:                                                             \
        using CodedException::CodedException;                           \
    }

QUOR_FAMILY_EXCEPTION(ExceptionInvalidIdentifierError, ExceptionLogicError, 0x400);
QUOR_FAMILY_EXCEPTION(ExceptionNotSupportedError, ExceptionLogicError, 0x401);
QUOR_FAMILY_EXCEPTION(ExceptionNotAvailableError, ExceptionLogicError, 0x402);
QUOR_FAMILY_EXCEPTION(ExceptionReadOnlyError, ExceptionLogicError, 0x403);
QUOR_FAMILY_EXCEPTION(ExceptionOutOfRangeError, ExceptionLogicError, 0x404);
QUOR_FAMILY_EXCEPTION(ExceptionInvalidArgumentError, ExceptionLogicError, 0x405);
QUOR_FAMILY_EXCEPTION(ExceptionConnectionFailure, ExceptionRuntimeError, 0x409);
QUOR_FAMILY_EXCEPTION(ExceptionFirmwareUpgradeFailure, ExceptionRuntimeError, 0x40B);
QUOR_FAMILY_EXCEPTION(ExceptionUnexpectedFailure, ExceptionRuntimeError, 0x40C);

#undef QUOR_FAMILY_EXCEPTION
