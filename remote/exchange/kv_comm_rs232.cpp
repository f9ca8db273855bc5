/*
 * Moves bytes between a Windows serial port and the input and output queues of the base channel.
 * Opening has a fixed order: settings into line_, stall bound, port, line parameters and last the
 * reader thread, which uses the port as soon as it runs. Received bytes pass from ReadBytes to
 * ReceiveBytes on that thread; a response leaves through FlushOutput and WriteBytes on the thread
 * that calls SendResponse. Closing goes the other way round, the reader before the handle it reads
 * from. Failures while opening are thrown and become an HRESULT in Open, while read and write
 * failures are only traced.
 */
#include "remote/exchange/kv_comm_rs232.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <string>

#include "ErrorHandling/Common/contract.h"
#include "ErrorHandling/Common/log_adaptors.h"
#include "platform/com/com_error.h"
#include "platform/win/debug_output.h"
#include "platform/win/handle.h"
#include "platform/win/serial.h"
#include "platform/win/system_info.h"
#include "platform/win/thread.h"
#include "remote/parser/executive_messages.h"

namespace quor::remote {
namespace {

using namespace LINDRELLib;

constexpr CHAR kXon = 0x11;
constexpr CHAR kXoff = 0x13;
// Serves as both limits: with the 1024-byte input queue, the driver holds the sender off when
// fewer than 100 bytes are free (about 924 waiting) and lets it go on when fewer than 100 are
// waiting.
constexpr WORD kXonXoffLimit = 100;
constexpr DWORD kInQueue = 1024;
constexpr DWORD kOutQueue = 2048;
constexpr DWORD kTimeoutMs = 1000;

// BAUD_RATE_1200 .. BAUD_RATE_115200 in enumeration order.
constexpr DWORD kBaudRates[] = {CBR_1200,  CBR_2400,  CBR_4800,  CBR_9600,  CBR_14400,
                                CBR_19200, CBR_38400, CBR_57600, CBR_115200};

// A settings getter that fails is no library exception: it ends the open
// with E_UNEXPECTED.
void Get(HRESULT hr) {
    if (FAILED(hr)) _com_issue_error(hr);
}

void Trace(const std::string& text) { OutputDebugStringA(("KvCommRs232: " + text).c_str()); }

std::string Hex(DWORD value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", value);
    return text;
}

}  // namespace

CKvCommRs232::~CKvCommRs232() {
    // Normally closed already by the base when communication ended.
    StopThread();
    ClosePort();
}

void CKvCommRs232::ReturnToLocal() { SetRemoteState(false); }

void CKvCommRs232::SendResponse(ULONG count, const BYTE* bytes, bool end) {
    // Queue first, flush second: parts sent with end false only collect in the output queue until
    // the last one arrives.
    CKv4882CommExch::SendResponse(count, bytes, end);
    if (end) FlushOutput();
}

void CKvCommRs232::ReceiveBytes(ULONG count, const BYTE* bytes, bool end) {
    SetRemoteState(true);
    CKv4882CommExch::ReceiveBytes(count, bytes, end);
}

// Fills a local copy, so a getter that throws halfway leaves line_ as it was.
CKvCommRs232::LineSettings CKvCommRs232::ReadSettings(IKvRs232Config* config) {
    LineSettings line;
    EEosSequence eos = EOS_LF;
    Get(config->get_ComPort(&line.port));
    Get(config->get_DataBits(&line.data_bits));
    Get(config->get_FlowControlType(&line.flow));
    Get(config->get_BaudRate(&line.baud));
    Get(config->get_StopBits(&line.stop_bits));
    Get(config->get_Parity(&line.parity));
    Get(config->get_EosSequence(&eos));
    line.cr_lf = eos == EOS_CR_LF;
    return line;
}

HRESULT CKvCommRs232::Open() {
    try {
        DBC_CHECK_TEXT(Settings() != NULL, E_POINTER, "m_pConfig != NULL");
        CComQIPtr<IKvRs232Config> config(Settings());
        DBC_CHECK_TEXT(config != NULL, E_POINTER, "pCfg != NULL");
        line_ = ReadSettings(config);
        // Set before the reader starts, so the bound already holds for the first byte received.
        SetInputStallBound(stalled_unit_ms_);
        OpenPort();
        StartThread();
        return S_OK;
    } catch (const QuorError::ECOMError& error) {
        // StartThread is the last step that can throw, and it throws only when no thread was made,
        // so there is just the port to close here.
        ClosePort();
        QuorError::LogException(&error, "Error in Rs232 comm initialization.", __FILE__, __LINE__, 0);
        return error.GetHResult();
    } catch (...) {
        ClosePort();
        return E_UNEXPECTED;
    }
}

void CKvCommRs232::OpenPort() {
    quor::win::register_serial_ports();
    // The device form of the name: "COM0" or a number past the ports is
    // never taken for a file.
    const std::string name = "\\\\.\\COM" + std::to_string(line_.port);
    HANDLE port = CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (port == INVALID_HANDLE_VALUE) Trace("cannot open COM" + std::to_string(line_.port) + ", error " +
                                            std::to_string(GetLastError()));
    DBC_CHECK_TEXT(port != INVALID_HANDLE_VALUE, KV_E_CANNOT_OPEN_PORT, "m_hCommDev != INVALID_HANDLE_VALUE");
    // Stored only after the check, so port_ is either null or an open handle; ClosePort tests for
    // null alone and would not recognise INVALID_HANDLE_VALUE.
    port_ = port;

    SetCommMask(port_, EV_RXCHAR);
    SetupComm(port_, kInQueue, kOutQueue);
    PurgeComm(port_, PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR);
    // The per-byte multipliers are 0, so the 1000 ms total does not grow with the byte count. A
    // write that runs out of time still succeeds, with a smaller count, which WriteBytes looks
    // for.
    COMMTIMEOUTS timeouts{MAXDWORD, 0, kTimeoutMs, 0, kTimeoutMs};
    SetCommTimeouts(port_, &timeouts);
    SetLine();
    EscapeCommFunction(port_, SETDTR);
}

void CKvCommRs232::SetLine() {
    // The enumeration value is the index into kBaudRates, so it must be checked before the lookup:
    // 0 to 8 pass, and 3 gives 9600 baud.
    DBC_CHECK_TEXT(line_.baud >= 0 && static_cast<std::size_t>(line_.baud) < std::size(kBaudRates), E_INVALIDARG,
                   "m_eBaudRate <= BAUD_RATE_115200");
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    // Loads the port's present state first, so the DCB fields not assigned below keep the driver's
    // values.
    GetCommState(port_, &dcb);
    const bool rts_cts = line_.flow == FLOW_CONTROL_RTS_CTS;
    const bool dtr_dsr = line_.flow == FLOW_CONTROL_DTR_DSR;
    const bool xon_xoff = line_.flow == FLOW_CONTROL_XON_XOFF;
    dcb.BaudRate = kBaudRates[line_.baud];
    dcb.ByteSize = line_.data_bits;
    // Parity and, below, stop bits are cast without a mapping, so the settings enumerations must
    // keep the numbering Windows uses in the DCB.
    dcb.Parity = static_cast<BYTE>(line_.parity);
    dcb.fParity = 0;
    dcb.StopBits = static_cast<BYTE>(line_.stop_bits);
    dcb.fBinary = 1;
    dcb.fOutxCtsFlow = rts_cts;
    dcb.fRtsControl = rts_cts ? RTS_CONTROL_HANDSHAKE : RTS_CONTROL_ENABLE;
    dcb.fOutxDsrFlow = dtr_dsr;
    // With this set, the driver ignores bytes that arrive while DSR is low.
    dcb.fDsrSensitivity = dtr_dsr;
    dcb.fDtrControl = dtr_dsr ? DTR_CONTROL_HANDSHAKE : DTR_CONTROL_ENABLE;
    dcb.fInX = dcb.fOutX = xon_xoff;
    // Lets the PC go on sending after it has itself sent XOFF because its input queue filled up.
    dcb.fTXContinueOnXoff = 1;
    dcb.XonLim = dcb.XoffLim = kXonXoffLimit;
    dcb.XonChar = kXon;
    dcb.XoffChar = kXoff;
    dcb.fErrorChar = 0;
    dcb.fNull = 0;
    dcb.fAbortOnError = 0;
    // A line the host cannot give must not pass as opened.
    const BOOL set = SetCommState(port_, &dcb);
    DBC_CHECK_TEXT(set, HRESULT_FROM_WIN32(GetLastError()), "SetCommState(m_hCommDev, &dcb)");
}

void CKvCommRs232::ClosePort() {
    // Makes a second call harmless: a failed open, Close and the destructor may follow one
    // another.
    if (port_ == nullptr) return;
    CloseHandle(port_);
    port_ = nullptr;
}

void CKvCommRs232::Close() {
    StopThread();
    ClosePort();
}

HRESULT CKvCommRs232::Configure() {
    try {
        DBC_CHECK_TEXT(Settings() != NULL, E_POINTER, "m_pConfig != NULL");
        CComQIPtr<IKvRs232Config> config(Settings());
        CComQIPtr<IKvCommConfig> comm(Settings());
        DBC_CHECK_TEXT(config != NULL, E_NOINTERFACE, "pCfg != NULL");
        DBC_CHECK_TEXT(comm != NULL, E_NOINTERFACE, "pCommCfg != NULL");
        const LineSettings wanted = ReadSettings(config);
        // The comparison takes in every member, so a change of the end-of-string sequence alone
        // also reopens the port, while equal settings leave the port and its reader undisturbed.
        if (wanted == line_) return S_OK;
        line_ = wanted;
        Close();
        return DBC_CHECK_HRESULT_TEXT(Open(), "InitiateCommunication()");
    } catch (const QuorError::ECOMError& error) {
        QuorError::LogException(&error, "Error in Rs232 update config.", __FILE__, __LINE__, 0);
        return error.GetHResult();
    } catch (...) {
        return E_UNEXPECTED;
    }
}

void CKvCommRs232::FlushOutput() {
    // Without this return, a program message that has no response would still send the
    // end-of-string sequence.
    if (OutputLength() == 0) return;
    BYTE chunk[kWriteChunk];
    bool more = true;
    while (more) {
        ULONG count = sizeof chunk;
        // count goes in as the room in chunk and comes back as the bytes taken. A 5000-byte
        // response leaves as 2048, 2048 and 904 bytes, then the end-of-string sequence. The result
        // of WriteBytes is not used, so a failed write does not stop the loop from emptying the
        // queue.
        more = ReadOutput(count, chunk);
        if (count != 0) WriteBytes(count, chunk);
    }
    static constexpr BYTE kCrLf[] = {'\r', '\n'};
    if (line_.cr_lf) WriteBytes(2, kCrLf);
    else WriteBytes(1, kCrLf + 1);
}

DWORD CKvCommRs232::Rs232CommThreadProc(LPVOID parameter) {
    auto* self = static_cast<CKvCommRs232*>(parameter);
    quor::win::set_thread_name("KvCommRs232");
    SetCommMask(self->port_, EV_RXCHAR);
    BYTE buffer[kReadChunk];
    while (self->reader_running_) {
        try {
            DWORD event = 0;
            // A wait that fails at once must not spin while the reader runs.
            if (!WaitCommEvent(self->port_, &event, nullptr) && self->reader_running_) Sleep(10);
            // One event can stand for many bytes, so the queue is read until ReadBytes returns 0:
            // 2500 waiting bytes come as 1024, 1024 and 452. The event value itself is not needed,
            // since ReadBytes asks the driver what is there.
            for (DWORD count; (count = self->ReadBytes(sizeof buffer, buffer)) != 0;)
                self->ReceiveBytes(count, buffer, false);
        } catch (...) {
            // One pass lost; the line goes on.
        }
    }
    return 0;
}

void CKvCommRs232::StartThread() {
    // Set before the thread exists; otherwise the new thread could find it false and leave its
    // loop at once.
    reader_running_ = true;
    reader_ = CreateThread(nullptr, 0, &CKvCommRs232::Rs232CommThreadProc, this, 0, nullptr);
    if (reader_ == nullptr) reader_running_ = false;
    DBC_CHECK_TEXT(reader_ != nullptr, HRESULT_FROM_WIN32(GetLastError()), "m_hThread != NULL");
}

void CKvCommRs232::StopThread() {
    if (reader_ == nullptr) return;
    // The flag must fall before the mask is cleared: clearing the mask makes the pending
    // WaitCommEvent return, and the loop then has to find the flag false. The port must still be
    // open here, and the reader thread itself must not call this, as it would wait for its own
    // end.
    reader_running_ = false;
    SetCommMask(port_, 0);
    WaitForSingleObject(reader_, INFINITE);
    CloseHandle(reader_);
    reader_ = nullptr;
}

DWORD CKvCommRs232::ReadBytes(DWORD wanted, BYTE* buffer) {
    DWORD errors = 0;
    COMSTAT stat{};
    if (!ClearCommError(port_, &errors, &stat)) return 0;
    // Handled before the count is looked at, so a break that comes with no bytes still clears the
    // device.
    if (errors & CE_BREAK) BreakReceived();
    // Asks for no more than is already queued, so ReadFile has nothing to wait for.
    const DWORD count = std::min(stat.cbInQue, wanted);
    if (count == 0) return 0;
    DWORD done = 0;
    if (!ReadFile(port_, buffer, count, &done, nullptr)) {
        const DWORD error = GetLastError();
        ClearCommError(port_, &errors, nullptr);
        Trace("read failed (error " + std::to_string(error) + "), line errors " + Hex(errors) + " cleared");
        return 0;
    }
    // These errors were fetched before the read, so the bytes are taken out of the driver's queue
    // first and then withheld from the lexer. The caller sees 0, the same as for an empty queue.
    if (errors != 0) {
        Trace("line errors " + Hex(errors) + " cleared, " + std::to_string(done) + " bytes received dropped");
        return 0;
    }
    return done;
}

// A break is the serial line's device clear: whatever the line was in the
// middle of (an open string, a block still owed), the controller gets it
// back. The bytes read with the break are dropped as with any line error.
void CKvCommRs232::BreakReceived() {
    Trace("break received: device clear");
    // Clears the channel's own input before the owner is told, so DeviceClear does not run with a
    // half-received unit still queued.
    ClearInput();
    if (CKv4882MsgExchBase* owner = Owner()) owner->DeviceClear();
}

DWORD CKvCommRs232::WriteBytes(DWORD count, const BYTE* buffer) {
    DWORD done = 0;
    if (!WriteFile(port_, buffer, count, &done, nullptr)) {
        // Saved at once, because the ClearCommError call below can replace the thread's last
        // error.
        const DWORD error = GetLastError();
        DWORD errors = 0;
        ClearCommError(port_, &errors, nullptr);
        Trace("write failed (error " + std::to_string(error) + "), line errors " + Hex(errors) + " cleared, " +
              std::to_string(count) + " bytes dropped");
        return 0;
    }
    if (done < count)
        Trace("write timed out, " + std::to_string(count - done) + " of " + std::to_string(count) + " bytes dropped");
    return done;
}

}  // namespace quor::remote
