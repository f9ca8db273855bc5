#pragma once
// CKvCommRs232: the channel over a serial port of the PC, for communication
// type COMM_RS232.
//
// How to create: `CKv4882CommExch* channel = new quor::remote::CKvCommRs232();`
// then `channel->InitiateCommunication(settings, monitor, owner)`; the
// settings object must answer IKvRs232Config (and IKvCommConfig for
// Configure).
//
// Open reads the seven RS-232 settings, opens "COM<ComPort>" exclusively,
// sets its line and time-outs, raises DTR and starts the reader thread,
// which hands every chunk it receives to ReceiveBytes (the channel goes
// remote with each chunk). A serial line has no END and no service request:
// program messages end at a line feed only, and the status byte is read by
// query alone. At the end of every program message's response the output
// queue leaves in writes of at most 2048 bytes, followed by the end-of-string
// sequence (line feed, or carriage return and line feed for EOS_CR_LF); a
// program message without a response writes nothing.
//
// A port that cannot be opened gives KV_E_CANNOT_OPEN_PORT (0xC0040141); a
// line setting the host cannot give (1.5 stop bits, DTR/DSR handshake) or out
// of range (data bits outside 5..8, a BaudRate outside the enumeration) fails
// the open with that refusal's HRESULT, with no reader left running. Read and
// write failures and line errors are cleared, the data of that call dropped,
// and a trace line says so.
//
// The port's I/O is synchronous: the reader thread reads while the parser
// thread writes, each on its own thread, so no overlapped records are needed.
// Close releases the reader's pending wait by clearing the event mask.
//
// Without END, a string, expression or block left open would take every
// later line as its own: a unit that stays open past line feeds with no byte
// for kStalledUnitMs is ended with its error (CKvMessageQueue), and the next
// line is served; the rest of a definite block is dropped when it comes.
// A break on the line (reported as CE_BREAK) is a device clear: the input
// queue and its lexer are cleared and the owner is told (DeviceClear).
#include <atomic>

#include "remote/exchange/kv4882_comm_exch.h"
#include "remote/settings/settings_interfaces.h"

namespace quor::remote {

class CKvCommRs232 : public CKv4882CommExch {
public:
    CKvCommRs232() = default;
    ~CKvCommRs232() override;

    // SetRemoteState(false): the owner is told.
    void ReturnToLocal() override;
    // The base operation; at the end of the response, FlushOutput.
    void SendResponse(ULONG count, const BYTE* bytes, bool end) override;
    // SetRemoteState(true), then the base operation.
    void ReceiveBytes(ULONG count, const BYTE* bytes, bool end) override;
    HRESULT Open() override;
    // Stops the reader and closes the port.
    void Close() override;
    // Re-reads the settings; when one changed, closes and opens the port
    // again and returns the open's result. S_OK when nothing changed.
    HRESULT Configure() override;

    bool IsReaderRunning() const { return reader_ != nullptr; }

    // How long an open string, expression or block may wait for its next
    // byte; tests shorten it before the channel opens.
    static constexpr DWORD kStalledUnitMs = 3000;
    void SetStalledUnitBound(DWORD milliseconds) { stalled_unit_ms_ = milliseconds; }

    // The most one write moves, and the most one read takes.
    static constexpr DWORD kWriteChunk = 2048;
    static constexpr DWORD kReadChunk = 1024;

private:
    struct LineSettings {
        BYTE port = 0;
        BYTE data_bits = 0;
        LINDRELLib::EFlowControlType flow = LINDRELLib::FLOW_CONTROL_NONE;
        LINDRELLib::EBaudRate baud = LINDRELLib::BAUD_RATE_115200;
        LINDRELLib::EStopBits stop_bits = LINDRELLib::STOP_BITS_ONE;
        LINDRELLib::EParity parity = LINDRELLib::NONE_PARITY;
        bool cr_lf = false;
        bool operator==(const LineSettings&) const = default;
    };
    static LineSettings ReadSettings(LINDRELLib::IKvRs232Config* config);

    void OpenPort();
    void SetLine();
    void ClosePort();
    void FlushOutput();
    static DWORD Rs232CommThreadProc(LPVOID parameter);
    void StartThread();
    void StopThread();
    DWORD ReadBytes(DWORD wanted, BYTE* buffer);
    void BreakReceived();
    DWORD WriteBytes(DWORD count, const BYTE* buffer);

    std::atomic<bool> reader_running_{false};
    HANDLE port_ = nullptr;
    HANDLE reader_ = nullptr;
    LineSettings line_;
    DWORD stalled_unit_ms_ = kStalledUnitMs;
};

}  // namespace quor::remote
