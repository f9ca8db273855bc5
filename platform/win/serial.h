#pragma once
// Serial ports: "COMn" through CreateFile, and the Win32 communications calls
// that the executive's RS-232 channel makes on such a handle.
//
// register_serial_ports() makes "COM1".."COM255" devices (file.h): "COMn"
// opens the terminal that <root>/dev/COMn links to (set-up or a test points
// it at a tty or a pseudo-terminal); with no such link the port is absent
// (ERROR_FILE_NOT_FOUND). Only character devices that are terminals open. A port is opened exclusively (TIOCEXCL and
// a lock on the device), so a second open, from this process or another,
// fails with ERROR_ACCESS_DENIED while the first one holds it.
//
// The line is raw (binary mode, no echo, no character translation) from the
// open on; the receiver is always on and modem status is not waited for. The
// close puts back the terminal settings found at the open and ends the
// exclusive hold, so a line is left as it was found.
// Every baud rate is set as a plain number (termios2 with BOTHER), so 14400
// works as well as 9600. A DCB that the host's terminal settings cannot give
// (1.5 stop bits, DTR/DSR handshake, RTS toggle, error-character replacement,
// null stripping, abort on error, CTS flow without RTS handshake or the
// reverse) is refused by SetCommState with ERROR_NOT_SUPPORTED; values out of
// range (no baud rate, byte size outside 5..8, unknown parity or stop bits,
// non-binary mode) with ERROR_INVALID_PARAMETER.
//
// I/O is synchronous (ReadFile/WriteFile without OVERLAPPED): a read and a
// write may run at the same time on two threads, and reads and writes honour
// the COMMTIMEOUTS set (all zero, the default: wait until every byte moved).
// A read with ReadIntervalTimeout MAXDWORD returns as soon as it has bytes;
// with both totals zero as well it returns at once. A write whose time runs
// out succeeds with the bytes it moved.
//
// The event mask takes EV_RXCHAR only. WaitCommEvent (without OVERLAPPED)
// returns EV_RXCHAR while received bytes wait, and returns at once with 0 when
// another thread calls SetCommMask; with an empty mask it fails at once with
// ERROR_INVALID_PARAMETER. A line that hangs up (the far end of a
// pseudo-terminal closed, a device gone) delivers no more events: the wait
// then lasts until SetCommMask.
//
// ClearCommError reports the bytes waiting in each direction and, where the
// driver counts them, the line errors since the last call (CE_FRAME,
// CE_OVERRUN, CE_RXPARITY, CE_BREAK, CE_RXOVER).
#include <filesystem>
#include <memory>

#include "platform/win/file.h"

inline constexpr DWORD MAXDWORD = 0xFFFFFFFFu;

// Baud rates (bits per second).
inline constexpr DWORD CBR_1200 = 1200;
inline constexpr DWORD CBR_2400 = 2400;
inline constexpr DWORD CBR_4800 = 4800;
inline constexpr DWORD CBR_9600 = 9600;
inline constexpr DWORD CBR_14400 = 14400;
inline constexpr DWORD CBR_19200 = 19200;
inline constexpr DWORD CBR_38400 = 38400;
inline constexpr DWORD CBR_57600 = 57600;
inline constexpr DWORD CBR_115200 = 115200;

inline constexpr BYTE NOPARITY = 0;
inline constexpr BYTE ODDPARITY = 1;
inline constexpr BYTE EVENPARITY = 2;
inline constexpr BYTE MARKPARITY = 3;
inline constexpr BYTE SPACEPARITY = 4;

inline constexpr BYTE ONESTOPBIT = 0;
inline constexpr BYTE ONE5STOPBITS = 1;
inline constexpr BYTE TWOSTOPBITS = 2;

inline constexpr DWORD DTR_CONTROL_DISABLE = 0;
inline constexpr DWORD DTR_CONTROL_ENABLE = 1;
inline constexpr DWORD DTR_CONTROL_HANDSHAKE = 2;
inline constexpr DWORD RTS_CONTROL_DISABLE = 0;
inline constexpr DWORD RTS_CONTROL_ENABLE = 1;
inline constexpr DWORD RTS_CONTROL_HANDSHAKE = 2;
inline constexpr DWORD RTS_CONTROL_TOGGLE = 3;

inline constexpr DWORD EV_RXCHAR = 0x0001;

inline constexpr DWORD PURGE_TXABORT = 0x0001;
inline constexpr DWORD PURGE_RXABORT = 0x0002;
inline constexpr DWORD PURGE_TXCLEAR = 0x0004;
inline constexpr DWORD PURGE_RXCLEAR = 0x0008;

inline constexpr DWORD CE_RXOVER = 0x0001;
inline constexpr DWORD CE_OVERRUN = 0x0002;
inline constexpr DWORD CE_RXPARITY = 0x0004;
inline constexpr DWORD CE_FRAME = 0x0008;
inline constexpr DWORD CE_BREAK = 0x0010;

// EscapeCommFunction: the modem lines DTR and RTS.
inline constexpr DWORD SETRTS = 3;
inline constexpr DWORD CLRRTS = 4;
inline constexpr DWORD SETDTR = 5;
inline constexpr DWORD CLRDTR = 6;

struct DCB {
    DWORD DCBlength;
    DWORD BaudRate;
    DWORD fBinary : 1;
    DWORD fParity : 1;
    DWORD fOutxCtsFlow : 1;
    DWORD fOutxDsrFlow : 1;
    DWORD fDtrControl : 2;
    DWORD fDsrSensitivity : 1;
    DWORD fTXContinueOnXoff : 1;
    DWORD fOutX : 1;
    DWORD fInX : 1;
    DWORD fErrorChar : 1;
    DWORD fNull : 1;
    DWORD fRtsControl : 2;
    DWORD fAbortOnError : 1;
    DWORD fDummy2 : 17;
    WORD wReserved;
    WORD XonLim;
    WORD XoffLim;
    BYTE ByteSize;
    BYTE Parity;
    BYTE StopBits;
    CHAR XonChar;
    CHAR XoffChar;
    CHAR ErrorChar;
    CHAR EofChar;
    CHAR EvtChar;
    WORD wReserved1;
};
using LPDCB = DCB*;

struct COMMTIMEOUTS {
    DWORD ReadIntervalTimeout;
    DWORD ReadTotalTimeoutMultiplier;
    DWORD ReadTotalTimeoutConstant;
    DWORD WriteTotalTimeoutMultiplier;
    DWORD WriteTotalTimeoutConstant;
};
using LPCOMMTIMEOUTS = COMMTIMEOUTS*;

struct COMSTAT {
    DWORD fCtsHold : 1;
    DWORD fDsrHold : 1;
    DWORD fRlsdHold : 1;
    DWORD fXoffHold : 1;
    DWORD fXoffSent : 1;
    DWORD fEof : 1;
    DWORD fTxim : 1;
    DWORD fReserved : 25;
    DWORD cbInQue;
    DWORD cbOutQue;
};
using LPCOMSTAT = COMSTAT*;

// A handle that is no serial port gives ERROR_INVALID_FUNCTION (another
// device) or ERROR_INVALID_HANDLE.
BOOL GetCommState(HANDLE port, LPDCB dcb);
BOOL SetCommState(HANDLE port, LPDCB dcb);
BOOL SetCommTimeouts(HANDLE port, LPCOMMTIMEOUTS timeouts);
BOOL SetCommMask(HANDLE port, DWORD mask);
// `overlapped` must be null (ERROR_INVALID_PARAMETER).
BOOL WaitCommEvent(HANDLE port, LPDWORD event, LPOVERLAPPED overlapped);
// `errors` and `stat` may be null.
BOOL ClearCommError(HANDLE port, LPDWORD errors, LPCOMSTAT stat);
BOOL PurgeComm(HANDLE port, DWORD flags);
// The driver's queues are its own: the sizes are checked (not 0) and kept.
BOOL SetupComm(HANDLE port, DWORD in_queue, DWORD out_queue);
// SETDTR, CLRDTR, SETRTS, CLRRTS. A line without modem lines (a
// pseudo-terminal) fails with ERROR_NOT_SUPPORTED.
BOOL EscapeCommFunction(HANDLE port, DWORD function);

namespace quor::win {

// The communications calls reach the port's device through DeviceIoControl
// with these codes, as they do on the original platform; a stand-in for one
// port answers them too. ClearCommError's answer is a SerialErrorStatus.
constexpr DWORD kSerialDevice = 0x1B;
constexpr DWORD serial_code(DWORD function) {
    return CTL_CODE(kSerialDevice, function, METHOD_BUFFERED, FILE_ANY_ACCESS);
}
enum : DWORD {
    kGetState = serial_code(0x801),
    kSetState = serial_code(0x802),
    kSetTimeouts = serial_code(0x803),
    kSetMask = serial_code(0x804),
    kWaitEvent = serial_code(0x805),
    kClearError = serial_code(0x806),
    kPurge = serial_code(0x807),
    kSetup = serial_code(0x808),
    kEscape = serial_code(0x809),
};

struct SerialErrorStatus {
    DWORD errors;
    COMSTAT stat;
};

// Registers "COM1".."COM255" (see above), replacing what was registered
// under those names; calling it again changes nothing. A stand-in for one
// port registers its own device after this call.
void register_serial_ports();

// The serial device of the terminal at `path`, opened exclusively, for a
// device factory (file.h); null with `error` set when it cannot be opened
// (ERROR_FILE_NOT_FOUND, ERROR_ACCESS_DENIED while in use).
std::shared_ptr<Device> open_serial_port(const std::filesystem::path& path, DWORD access, DWORD& error);

// The process that holds the terminal at `path` open as a port (its lock,
// from the kernel's table of locks); 0 when none does.
DWORD serial_port_holder(const std::filesystem::path& path);

}  // namespace quor::win
