/*
 * Packs a status into one signed 32-bit number and takes it apart again: bit 31 is the severity,
 * the facility starts at bit 16 and the low 16 bits are the code. Because bit 31 is also the sign,
 * success and failure are told apart by a comparison with zero. Constants are mostly spelled as
 * whole hexadecimal words passed through one cast, while the last few are computed from Win32
 * error numbers, so the helpers have to stand above them. Everything is constexpr, which lets the
 * values serve as case labels.
 */
#pragma once
// HRESULT values and helpers of COM and OLE Automation, with their numeric
// values: the system's texts, files and peers carry them.
#include "platform/win/winerror.h"

// A literal such as 0x80004005 is a positive unsigned number; the cast makes it -2147467259, which
// FAILED recognises. This relies on HRESULT being a signed 32-bit type.
constexpr HRESULT hr(std::uint32_t value) { return static_cast<HRESULT>(value); }

// True for positive values too, so S_FALSE (1) passes; code that needs S_OK itself must compare
// with it.
constexpr bool SUCCEEDED(HRESULT h) { return h >= 0; }
constexpr bool FAILED(HRESULT h) { return h < 0; }

inline constexpr int SEVERITY_SUCCESS = 0;
inline constexpr int SEVERITY_ERROR = 1;
// Facilities can be read off the constants below: 0x80020003 has facility 2 (FACILITY_DISPATCH),
// 0x80030002 has 3 (FACILITY_STORAGE).
inline constexpr int FACILITY_NULL = 0;
inline constexpr int FACILITY_RPC = 1;
inline constexpr int FACILITY_DISPATCH = 2;
inline constexpr int FACILITY_STORAGE = 3;
inline constexpr int FACILITY_ITF = 4;
inline constexpr int FACILITY_WIN32 = 7;
inline constexpr int FACILITY_WINDOWS = 8;
inline constexpr int FACILITY_CONTROL = 10;

// MAKE_HRESULT(1, 7, 5) gives 0x80000000 | 0x00070000 | 5 = 0x80070005, the value of
// E_ACCESSDENIED. Only the code is masked: a facility above 0x7FFF would spill into the severity
// bit.
constexpr HRESULT MAKE_HRESULT(unsigned severity, unsigned facility, unsigned code) {
    return static_cast<HRESULT>((static_cast<std::uint32_t>(severity) << 31) |
                                (static_cast<std::uint32_t>(facility) << 16) | (code & 0xFFFFu));
}
// Drops the facility, so E_INVALIDARG and STG_E_INVALIDPARAMETER both give 0x57 (87); check the
// facility before reading the result as a Win32 error.
constexpr int HRESULT_CODE(HRESULT h) { return static_cast<int>(static_cast<std::uint32_t>(h) & 0xFFFFu); }
// Shifts as unsigned so that the sign bit is not smeared downwards; the mask then removes severity
// and the two bits below it: 0x80070005 gives 0x8007, then 7.
constexpr int HRESULT_FACILITY(HRESULT h) { return static_cast<int>((static_cast<std::uint32_t>(h) >> 16) & 0x1FFFu); }
constexpr int HRESULT_SEVERITY(HRESULT h) { return static_cast<int>((static_cast<std::uint32_t>(h) >> 31) & 1u); }
// Zero stays S_OK, and a value with the top bit set is taken for a finished HRESULT and returned
// as it is, so converting twice does no harm. A positive value is wrapped: 5 becomes 0x80070005.
// Do not pass success HRESULTs, as S_FALSE would become the failure 0x80070001.
constexpr HRESULT HRESULT_FROM_WIN32(DWORD error) {
    return static_cast<HRESULT>(error) <= 0 ? static_cast<HRESULT>(error)
                                            : MAKE_HRESULT(SEVERITY_ERROR, FACILITY_WIN32, error);
}

inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;
// Equal to S_OK, so a switch cannot have a case for both.
inline constexpr HRESULT NOERROR = 0;

inline constexpr HRESULT E_NOTIMPL = hr(0x80004001);
inline constexpr HRESULT E_NOINTERFACE = hr(0x80004002);
inline constexpr HRESULT E_POINTER = hr(0x80004003);
inline constexpr HRESULT E_ABORT = hr(0x80004004);
inline constexpr HRESULT E_FAIL = hr(0x80004005);
inline constexpr HRESULT E_PENDING = hr(0x8000000A);
inline constexpr HRESULT E_UNEXPECTED = hr(0x8000FFFF);
// From here to E_INVALIDARG the facility is FACILITY_WIN32, so these equal HRESULT_FROM_WIN32 of
// 5, 6, 14 and 87, and converted system errors compare equal to them.
inline constexpr HRESULT E_ACCESSDENIED = hr(0x80070005);
inline constexpr HRESULT E_HANDLE = hr(0x80070006);
inline constexpr HRESULT E_OUTOFMEMORY = hr(0x8007000E);
inline constexpr HRESULT E_INVALIDARG = hr(0x80070057);

inline constexpr HRESULT OLE_E_ADVISENOTSUPPORTED = hr(0x80040003);
inline constexpr HRESULT OLE_E_NOCONNECTION = hr(0x80040004);
inline constexpr HRESULT OLE_E_NOTRUNNING = hr(0x80040005);
inline constexpr HRESULT CLASS_E_NOAGGREGATION = hr(0x80040110);
inline constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = hr(0x80040111);
inline constexpr HRESULT CLASS_E_NOTLICENSED = hr(0x80040112);
inline constexpr HRESULT REGDB_E_READREGDB = hr(0x80040150);
inline constexpr HRESULT REGDB_E_WRITEREGDB = hr(0x80040151);
inline constexpr HRESULT REGDB_E_KEYMISSING = hr(0x80040152);
inline constexpr HRESULT REGDB_E_INVALIDVALUE = hr(0x80040153);
// Activation returns this both when the class has no InprocServer32 value and when it names
// neither a local service nor a LocalServer32 program.
inline constexpr HRESULT REGDB_E_CLASSNOTREG = hr(0x80040154);
inline constexpr HRESULT REGDB_E_IIDNOTREG = hr(0x80040155);
inline constexpr HRESULT CONNECT_E_NOCONNECTION = hr(0x80040200);
inline constexpr HRESULT CONNECT_E_ADVISELIMIT = hr(0x80040201);
inline constexpr HRESULT CONNECT_E_CANNOTCONNECT = hr(0x80040202);
inline constexpr HRESULT CONNECT_E_OVERRIDDEN = hr(0x80040203);
// Same numbers as CONNECT_E_NOCONNECTION and CONNECT_E_ADVISELIMIT: FACILITY_ITF codes take their
// meaning from the interface that returned them, so these cannot be told apart by value.
inline constexpr HRESULT SELFREG_E_TYPELIB = hr(0x80040200);
inline constexpr HRESULT SELFREG_E_CLASS = hr(0x80040201);

inline constexpr HRESULT MK_E_CONNECTMANUALLY = hr(0x800401E0);
inline constexpr HRESULT MK_E_EXCEEDEDDEADLINE = hr(0x800401E1);
inline constexpr HRESULT MK_E_NEEDGENERIC = hr(0x800401E2);
inline constexpr HRESULT MK_E_UNAVAILABLE = hr(0x800401E3);
inline constexpr HRESULT MK_E_SYNTAX = hr(0x800401E4);
inline constexpr HRESULT MK_E_NOOBJECT = hr(0x800401E5);
inline constexpr HRESULT MK_E_INVALIDEXTENSION = hr(0x800401E6);
inline constexpr HRESULT MK_E_INTERMEDIATEINTERFACENOTSUPPORTED = hr(0x800401E7);
inline constexpr HRESULT MK_E_NOTBINDABLE = hr(0x800401E8);
inline constexpr HRESULT MK_E_NOTBOUND = hr(0x800401E9);
inline constexpr HRESULT MK_E_CANTOPENFILE = hr(0x800401EA);
inline constexpr HRESULT MK_E_MUSTBOTHERUSER = hr(0x800401EB);
inline constexpr HRESULT MK_E_NOINVERSE = hr(0x800401EC);
inline constexpr HRESULT MK_E_NOSTORAGE = hr(0x800401ED);
inline constexpr HRESULT MK_E_NOPREFIX = hr(0x800401EE);
inline constexpr HRESULT MK_E_ENUMERATION_FAILED = hr(0x800401EF);
// The MK_S values lack the top bit and count as success. 0x000401E2 differs from MK_E_NEEDGENERIC
// only there, so HRESULT_CODE gives 0x1E2 for both.
inline constexpr HRESULT MK_S_REDUCED_TO_SELF = hr(0x000401E2);
inline constexpr HRESULT MK_S_ME = hr(0x000401E4);
inline constexpr HRESULT MK_S_HIM = hr(0x000401E5);
inline constexpr HRESULT MK_S_US = hr(0x000401E6);
inline constexpr HRESULT MK_S_MONIKERALREADYREGISTERED = hr(0x000401E7);

inline constexpr HRESULT CO_E_NOTINITIALIZED = hr(0x800401F0);
inline constexpr HRESULT CO_E_ALREADYINITIALIZED = hr(0x800401F1);
inline constexpr HRESULT CO_E_CLASSSTRING = hr(0x800401F3);
inline constexpr HRESULT CO_E_IIDSTRING = hr(0x800401F4);
inline constexpr HRESULT CO_E_APPNOTFOUND = hr(0x800401F5);
inline constexpr HRESULT CO_E_DLLNOTFOUND = hr(0x800401F8);
inline constexpr HRESULT CO_E_ERRORINDLL = hr(0x800401F9);
inline constexpr HRESULT CO_E_OBJNOTREG = hr(0x800401FB);
inline constexpr HRESULT CO_E_OBJISREG = hr(0x800401FC);
inline constexpr HRESULT CO_E_OBJNOTCONNECTED = hr(0x800401FD);
inline constexpr HRESULT CO_E_CLASS_CREATE_FAILED = hr(0x80080001);
// Facility 8 (FACILITY_WINDOWS). Local activation returns it when a started server ends, or the
// time bound passes, before its class is published.
inline constexpr HRESULT CO_E_SERVER_EXEC_FAILURE = hr(0x80080005);
inline constexpr HRESULT CO_E_SERVER_STOPPING = hr(0x80080008);
inline constexpr HRESULT CO_S_NOTALLINTERFACES = hr(0x00080012);

inline constexpr HRESULT RPC_E_CALL_REJECTED = hr(0x80010001);
inline constexpr HRESULT RPC_E_CALL_CANCELED = hr(0x80010002);
inline constexpr HRESULT RPC_E_SERVERFAULT = hr(0x80010105);
inline constexpr HRESULT RPC_E_CHANGED_MODE = hr(0x80010106);
inline constexpr HRESULT RPC_E_DISCONNECTED = hr(0x80010108);
inline constexpr HRESULT RPC_E_SERVERCALL_RETRYLATER = hr(0x8001010A);
inline constexpr HRESULT RPC_E_WRONG_THREAD = hr(0x8001010E);
inline constexpr HRESULT RPC_E_TOO_LATE = hr(0x80010119);
inline constexpr HRESULT RPC_E_TIMEOUT = hr(0x8001011F);
inline constexpr HRESULT RPC_E_UNEXPECTED = hr(0x8001FFFF);

inline constexpr HRESULT DISP_E_UNKNOWNINTERFACE = hr(0x80020001);
inline constexpr HRESULT DISP_E_MEMBERNOTFOUND = hr(0x80020003);
inline constexpr HRESULT DISP_E_PARAMNOTFOUND = hr(0x80020004);
inline constexpr HRESULT DISP_E_TYPEMISMATCH = hr(0x80020005);
inline constexpr HRESULT DISP_E_UNKNOWNNAME = hr(0x80020006);
inline constexpr HRESULT DISP_E_NONAMEDARGS = hr(0x80020007);
inline constexpr HRESULT DISP_E_BADVARTYPE = hr(0x80020008);
inline constexpr HRESULT DISP_E_EXCEPTION = hr(0x80020009);
inline constexpr HRESULT DISP_E_OVERFLOW = hr(0x8002000A);
inline constexpr HRESULT DISP_E_BADINDEX = hr(0x8002000B);
inline constexpr HRESULT DISP_E_UNKNOWNLCID = hr(0x8002000C);
inline constexpr HRESULT DISP_E_ARRAYISLOCKED = hr(0x8002000D);
inline constexpr HRESULT DISP_E_BADPARAMCOUNT = hr(0x8002000E);
inline constexpr HRESULT DISP_E_PARAMNOTOPTIONAL = hr(0x8002000F);
inline constexpr HRESULT DISP_E_BADCALLEE = hr(0x80020010);
inline constexpr HRESULT DISP_E_NOTACOLLECTION = hr(0x80020011);
inline constexpr HRESULT DISP_E_DIVBYZERO = hr(0x80020012);

// Shares facility 2 with the DISP_E values; what separates them is the code, here 0x8000 and
// above.
inline constexpr HRESULT TYPE_E_LIBNOTREGISTERED = hr(0x8002801D);
inline constexpr HRESULT TYPE_E_ELEMENTNOTFOUND = hr(0x8002802B);
inline constexpr HRESULT TYPE_E_CANTLOADLIBRARY = hr(0x80029C4A);

// Several codes repeat Win32 numbers under facility 3: STG_E_ACCESSDENIED is 0x80030005,
// E_ACCESSDENIED 0x80070005. They do not compare equal, so a caller interested in both must test
// both.
inline constexpr HRESULT STG_E_INVALIDFUNCTION = hr(0x80030001);
inline constexpr HRESULT STG_E_FILENOTFOUND = hr(0x80030002);
inline constexpr HRESULT STG_E_PATHNOTFOUND = hr(0x80030003);
inline constexpr HRESULT STG_E_ACCESSDENIED = hr(0x80030005);
inline constexpr HRESULT STG_E_INVALIDHANDLE = hr(0x80030006);
inline constexpr HRESULT STG_E_INSUFFICIENTMEMORY = hr(0x80030008);
inline constexpr HRESULT STG_E_INVALIDPOINTER = hr(0x80030009);
inline constexpr HRESULT STG_E_SEEKERROR = hr(0x80030019);
inline constexpr HRESULT STG_E_WRITEFAULT = hr(0x8003001D);
inline constexpr HRESULT STG_E_READFAULT = hr(0x8003001E);
inline constexpr HRESULT STG_E_INVALIDPARAMETER = hr(0x80030057);
inline constexpr HRESULT STG_E_MEDIUMFULL = hr(0x80030070);
inline constexpr HRESULT STG_E_INVALIDHEADER = hr(0x800300FB);

// Win32 error 1722 becomes 0x800706BA. These four carry FACILITY_WIN32 despite their RPC_E prefix,
// so a test for FACILITY_RPC does not match them.
inline constexpr HRESULT RPC_E_SERVER_UNAVAILABLE_HR = HRESULT_FROM_WIN32(RPC_S_SERVER_UNAVAILABLE);
inline constexpr HRESULT RPC_E_CALL_FAILED_HR = HRESULT_FROM_WIN32(RPC_S_CALL_FAILED);
inline constexpr HRESULT RPC_E_SERVER_TOO_BUSY_HR = HRESULT_FROM_WIN32(RPC_S_SERVER_TOO_BUSY);
inline constexpr HRESULT RPC_E_PROTOCOL_ERROR_HR = HRESULT_FROM_WIN32(RPC_S_PROTOCOL_ERROR);
