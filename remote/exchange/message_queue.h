#pragma once
// The program-message queue of a channel and its byte lexer.
//
// A channel hands the queue the bytes of the controller's program messages
// as they arrive, in chunks of any size, each with a flag that says whether
// the chunk ended with END. The lexer cuts them into message units (the
// parts of a program message between ";"), each with its header path, its
// data elements and its raw bytes, and marks a unit complete at its ";", at
// the line feed that ends its program message, or at END. The parser thread
// takes complete units from the front, so it can start on the first unit of
// a program message while the rest is still arriving.
//
// The queue holds at most kMaxQueuedBytes of units. A unit that would pass
// that bound is marked MU_ERROR with KV_E_INPUT_BUFFER_OVERRUN, loses what it
// had stored (header, data and raw bytes), and the rest of its program
// message is discarded up to the line feed or END; so the controller can
// never make the executive hold more than the bound, and the next program
// message is served as usual. The discard runs the same lexer over the
// dropped bytes without storing them, so that a line feed inside a string,
// an expression or a block (a block holding "\n*RST\n") is not taken for the
// end of the program message, and a quote where a header stands opens no
// string.
//
// A definite block that announces more than the queue could ever hold is
// refused at its header with KV_E_INPUT_BUFFER_OVERRUN; the bytes it
// announced are discarded as they arrive.
//
// A channel without END (a serial line) sets a stall bound, kept by a clock
// thread of the queue's own, whether or not the parser asks for units: a
// string, an expression or an indefinite block left open past line feeds
// that receives no byte for that long is completed as the last of its
// program message with an error, and the lines after it are served. So is
// a definite block that stops short of its announced length: its unit is
// completed at the pause with KV_E_MISSING_BLOCK_DATA, and the next byte
// starts a new program message. A discard that stalls in turn ends there
// too.
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "platform/com/hresult.h"
#include "platform/win/sync.h"

namespace quor::remote {

// Message-unit flags.
inline constexpr BYTE MU_COMMON = 0x01;    // the header begins with "*"
inline constexpr BYTE MU_END = 0x02;       // the last unit of its program message
inline constexpr BYTE MU_COMPLETE = 0x04;  // fully received; only complete units leave the queue
inline constexpr BYTE MU_QUERY = 0x08;     // the header ends with "?"
inline constexpr BYTE MU_ROOTED = 0x10;    // the header begins with ":"
inline constexpr BYTE MU_ERROR = 0x80;     // the lexer found an error; the unit's error code holds it

// Data-element types (1 and 5 are not produced).
inline constexpr LONG DE_PLAIN = 0;             // character data, decimal numbers with their suffix
inline constexpr LONG DE_HEX = 2;               // "#H": the digits only
inline constexpr LONG DE_OCTAL = 3;             // "#Q": the digits only
inline constexpr LONG DE_BINARY = 4;            // "#B": the digits only
inline constexpr LONG DE_INDEFINITE_BLOCK = 6;  // "#0": every byte up to END
inline constexpr LONG DE_DEFINITE_BLOCK = 7;    // "#n" and n length digits: the data bytes only
inline constexpr LONG DE_STRING = 8;            // the text without its outer quotes, doubled quotes once
inline constexpr LONG DE_EXPRESSION = 9;        // "(" to the matching ")", both included

// The most the queued units of one queue may hold: their raw bytes, the
// bytes of their header and data elements, and a fixed charge for each unit
// and element (what the bookkeeping of one costs). A program message of up
// to about 2 MiB of raw bytes fits.
inline constexpr std::size_t kMaxQueuedBytes = std::size_t{4} << 20;

// The HRESULT that marks a unit that did not fit (SCPI -363).
inline constexpr HRESULT KV_E_INPUT_BUFFER_OVERRUN = hr(0xC004016B);

// One level of a program header.
struct CKvHeaderElement {
    std::string mnemonic;  // letters and "_"; a common header keeps its "*"
    std::string suffix;    // the decimal digits after the mnemonic; empty when none
};

// One program data element.
struct CKvDataElement {
    std::vector<BYTE> bytes;
    LONG type = DE_PLAIN;
};

// One message unit. Created by the lexer and owned by the queue until it is
// popped; then the caller owns it. A deleted unit of modest size is emptied
// and kept, with the room its bytes had, for a later unit of any queue, so
// that a message in steady traffic allocates nothing.
class CKvQueuedMessage final {
public:
    CKvQueuedMessage() = default;
    ~CKvQueuedMessage() = default;
    CKvQueuedMessage(const CKvQueuedMessage&) = delete;
    CKvQueuedMessage& operator=(const CKvQueuedMessage&) = delete;
    // Keeps the unit for reuse, or destroys and frees it.
    void operator delete(CKvQueuedMessage* unit, std::destroying_delete_t);

    BYTE GetFlags() const { return flags_; }
    bool IsEndOfMessage() const { return (flags_ & MU_END) != 0; }
    HRESULT GetErrorCode() const { return error_; }
    // The program messages the unit ends: 1, or for an overrun unit on a
    // full queue, every program message dropped under it.
    ULONG GetMessageCount() const { return messages_; }

    SHORT GetHeaderCount() const { return static_cast<SHORT>(headers_.size()); }
    // The element at the read position, which then advances; null past the end.
    // In line: header resolution and parameter conversion walk them for every unit.
    CKvHeaderElement* NextHeaderElement() {
        if (header_position_ < 0 || static_cast<std::size_t>(header_position_) >= headers_.size()) return nullptr;
        return &headers_[static_cast<std::size_t>(header_position_++)];
    }
    void ResetHeaderPosition() { header_position_ = 0; }

    SHORT GetDataElementCount() const { return static_cast<SHORT>(data_.size()); }
    const CKvDataElement* NextDataElement() {
        if (data_position_ < 0 || static_cast<std::size_t>(data_position_) >= data_.size()) return nullptr;
        return &data_[static_cast<std::size_t>(data_position_++)];
    }
    void ResetDataPosition() { data_position_ = 0; }

    // The level of the command-tree node that completed the header.
    void SetHeaderLevel(WORD level) { header_level_ = level; }
    WORD GetHeaderLevel() const { return header_level_; }

    // The unit's bytes as received, its separator or terminator included,
    // for the traffic monitor.
    const std::vector<BYTE>& GetRawBytes() const { return raw_; }

    // Direct views for the parser and for tests.
    const std::vector<CKvHeaderElement>& HeaderElements() const { return headers_; }
    const std::vector<CKvDataElement>& DataElements() const { return data_; }

private:
    friend class CKvMessageQueue;

    // A unit taken from those kept, or a new one.
    static std::unique_ptr<CKvQueuedMessage> Make();
    // Empties the unit as new; its buffers keep their room.
    void Recycle();
    bool SmallEnoughToKeep() const;
    void AddDataElement();

    BYTE flags_ = 0;
    HRESULT error_ = S_OK;
    std::vector<BYTE> raw_;
    std::vector<CKvHeaderElement> headers_;
    std::vector<CKvDataElement> data_;
    // The emptied byte buffers of the elements of a recycled unit.
    std::vector<std::vector<BYTE>> spare_data_;
    SHORT header_position_ = 0;
    SHORT data_position_ = 0;
    WORD header_level_ = 0;
    std::size_t charge_ = 0;  // what the unit counts against kMaxQueuedBytes
    ULONG messages_ = 1;
};

// The program-message queue of one channel. Every operation holds the queue
// lock for its whole run, so units are never seen half built; only a Pop
// that would find nothing to do (no complete unit, the event already reset)
// returns without it.
class CKvMessageQueue {
public:
    CKvMessageQueue();
    virtual ~CKvMessageQueue();
    CKvMessageQueue(const CKvMessageQueue&) = delete;
    CKvMessageQueue& operator=(const CKvMessageQueue&) = delete;

    // Runs the lexer over `count` bytes; `end` is true when the chunk ended
    // with END. Signals the event afterwards.
    void Append(DWORD count, const BYTE* bytes, bool end);

    // Hands out the front unit when it is complete: true and `out` owns it;
    // the unit `out` held before is given back, for the lexer to reuse.
    // Otherwise false and `out` is left as it is. Resets the event once the
    // queue is empty.
    bool Pop(std::unique_ptr<CKvQueuedMessage>& out);

    // Deletes every queued unit, complete or not, and resets the event. A
    // unit that was half received is abandoned: the next byte starts anew.
    void Clear();

    // Manual-reset; signalled while the queue may hold units.
    HANDLE GetEvent() const { return event_; }

    // The stall bound in milliseconds; 0 (the default) waits for ever. The
    // first bound set starts the clock thread, which lives as long as the
    // queue.
    void SetStallBound(DWORD milliseconds);

private:
    // Holds the queue lock; on leaving, records whether a Pop would now have
    // anything to do.
    class Locked {
    public:
        explicit Locked(CKvMessageQueue& queue) : queue_(queue), hold_(queue.lock_) {}
        ~Locked();

    private:
        CKvMessageQueue& queue_;
        win::CriticalSectionLock hold_;
    };
    bool PopHasWork() const;

    DWORD LexPlainUnit(const BYTE* bytes, DWORD count, bool end);
    DWORD HandleRun(const BYTE* bytes, DWORD count);
    DWORD RunLength(const BYTE* bytes, DWORD count) const;
    void StoreRun(const BYTE* bytes, DWORD run);
    void HandleByte(BYTE byte);
    bool Fits() const;
    void Overrun(BYTE byte);
    void DropContent();
    void StartUnit();
    std::unique_ptr<CKvQueuedMessage> TakeSpare();
    void KeepSpare(std::unique_ptr<CKvQueuedMessage> unit);
    void EndOfChunk();
    bool BlockUnfinished() const;

    // The states of the lexer; each handles one byte on the back unit.
    void UnitStart(BYTE byte);
    void Mnemonic(BYTE byte);
    void Suffix(BYTE byte);
    void AfterHeader(BYTE byte);
    void AfterQuery(BYTE byte);
    void AfterElement(BYTE byte);
    void ProgramData(BYTE byte);
    void AfterNumberSign(BYTE byte);
    void BlockLength(BYTE byte);
    void BlockData(BYTE byte);
    void NonDecimal(BYTE byte, bool (*is_digit)(BYTE));
    void String(BYTE byte);
    void Expression(BYTE byte);
    void Recovery(BYTE byte);
    void StartDiscard();
    void EndDiscard();
    bool OpenPastLineFeed() const;
    bool Stalls() const;
    void AbandonStalledUnit();
    void DropBlock();
    void RefuseUnholdableBlock();
    DWORD RunClock();
    DWORD StallWait();
    void StopClock();

    bool TrySeparator(BYTE byte);
    void Fail(BYTE byte, HRESULT error);
    void Complete(BYTE extra_flags);

    CKvQueuedMessage& Unit() { return *back_; }
    void Signal(bool signalled);
    void SetError(HRESULT error);
    void Raw(BYTE byte);
    void Data(BYTE byte);
    void NewDataElement();
    void NewHeaderElement();
    void AddToMnemonic(BYTE byte);
    void AddToSuffix(BYTE byte);
    void Charge(std::size_t amount);

    // Lexer state, guarded by the lock.
    bool common_header_ = false;
    bool quote_pending_ = false;
    LONG header_chars_ = 0;
    BYTE quote_ = 0x22;
    LONG state_ = 0;
    BYTE block_digits_ = 0;
    BYTE block_digits_read_ = 0;
    DWORD block_remaining_ = 0;
    LONG expression_depth_ = 0;
    // The announced length, read as its digits come: at most nine, so it
    // fits in 32 bits.
    DWORD block_length_ = 0;
    bool discarding_ = false;   // the bytes are lexed on sink_ and dropped
    DWORD stall_bound_ = 0;     // milliseconds; 0: none
    DWORD last_byte_tick_ = 0;  // when the last byte arrived
    bool clock_armed_ = false;  // the clock waits for a unit's stall
    bool clock_stop_ = false;
    HANDLE clock_ = nullptr;       // the clock thread, once a bound was set
    HANDLE clock_wake_ = nullptr;  // auto-reset: tells the clock to look again

    std::deque<std::unique_ptr<CKvQueuedMessage>> units_;
    CKvQueuedMessage* back_ = nullptr;  // the unit being lexed: the back unit, or sink_ while discarding
    // What a discard lexes into: one header and one data element, which
    // never hold a byte.
    CKvQueuedMessage sink_;
    std::size_t queued_bytes_ = 0;
    // Units handed back by Pop, emptied, for the next units lexed: the hand-off
    // stays under the lock that both already take.
    static constexpr std::size_t kSpareUnits = 4;
    std::array<std::unique_ptr<CKvQueuedMessage>, kSpareUnits> spares_;
    std::size_t spare_count_ = 0;
    bool signalled_ = false;
    // PopHasWork() as the last holder of the lock left it.
    std::atomic<bool> pop_has_work_{false};
    mutable CRITICAL_SECTION lock_;
    HANDLE event_;
    win::EventSignal signal_;  // the event's object, so that a change looks up no handle
};

}  // namespace quor::remote
