#include "remote/exchange/message_queue.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <iterator>

#include "platform/win/system_info.h"
#include "platform/win/thread.h"
#include "remote/parser/executive_messages.h"

namespace quor::remote {

namespace {

constexpr BYTE kLineFeed = 0x0A;

// Lexer states.
enum : LONG {
    kBetweenUnits = 0,
    kUnitStart = 1,
    kMnemonic = 2,
    kSuffix = 3,
    kAfterQuery = 4,
    kAfterElement = 5,
    kProgramData = 6,
    kAfterNumberSign = 7,
    kBlockLength = 8,
    kBlockData = 9,
    kHexDigits = 10,
    kOctalDigits = 11,
    kBinaryDigits = 12,
    kString = 13,
    kExpression = 14,
    kIndefiniteFirst = 15,
    kIndefinite = 16,
    kRecovery = 17,
};

// What the bookkeeping of a unit and of an element is charged against the
// bound, beside their bytes; a unit's charge covers the room reserved for
// its first raw bytes and header levels.
constexpr std::size_t kRawReserve = 32;
constexpr std::size_t kHeaderReserve = 2;
// The most a block's announced length reserves before its bytes arrive.
constexpr std::size_t kBlockReserve = std::size_t{64} << 10;
constexpr std::size_t kUnitCharge = 512;
constexpr std::size_t kElementCharge = 64;
// The most one byte can add: a new unit, two new elements, two stored bytes.
constexpr std::size_t kMostPerByte = kUnitCharge + 2 * kElementCharge + 2;
// Element counts and read positions are 16-bit.
constexpr std::size_t kMostElements = 0x7FFF - 2;

// The classes of a byte, looked up in one table: the lexer's one-pass scan
// asks for them at every byte.
enum : BYTE { kWhiteSpaceClass = 1, kHeaderClass = 2, kDigitClass = 4, kPlainClass = 8 };
constexpr BYTE ClassOf(int b) {
    BYTE classes = 0;
    if (b <= 0x20 && b != kLineFeed) classes |= kWhiteSpaceClass;
    if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || b == '_') classes |= kHeaderClass;
    if (b >= '0' && b <= '9') classes |= kDigitClass;
    // Program data that only adds itself to the element: no separator,
    // white space, quote, "#" or "(".
    if (b > 0x20 && b != ';' && b != ',' && b != '#' && b != '"' && b != '\'' && b != '(') classes |= kPlainClass;
    return classes;
}
constexpr std::array<BYTE, 256> kByteClasses = [] {
    std::array<BYTE, 256> classes{};
    for (int b = 0; b < 256; ++b) classes[b] = ClassOf(b);
    return classes;
}();

bool IsWhiteSpace(BYTE b) { return (kByteClasses[b] & kWhiteSpaceClass) != 0; }
bool IsHeaderChar(BYTE b) { return (kByteClasses[b] & kHeaderClass) != 0; }
bool IsDigit(BYTE b) { return (kByteClasses[b] & kDigitClass) != 0; }
bool IsPlainData(BYTE b) { return (kByteClasses[b] & kPlainClass) != 0; }
bool IsHexDigit(BYTE b) { return IsDigit(b) || (b >= 'A' && b <= 'F') || (b >= 'a' && b <= 'f'); }
bool IsOctalDigit(BYTE b) { return b >= '0' && b <= '7'; }
bool IsBinaryDigit(BYTE b) { return b == '0' || b == '1'; }

// Deleted units kept for reuse, shared by every queue of the module: a
// unit is handed in and out by exchanging a slot, so the parser thread that
// deletes a unit and the channel thread that lexes the next never wait on
// each other. A unit is kept only while its buffers are modest, so the slots
// hold at most a few pages.
constexpr std::size_t kKeptUnits = 8;
constexpr std::size_t kMostKeptBytes = 4096;

class KeptUnits {
public:
    constexpr KeptUnits() = default;
    // Frees what is kept when the module unloads. Constant-initialised, the
    // slots outlive every queue of the module; a unit deleted later still is
    // freed, not kept.
    ~KeptUnits() {
        closed_.store(true, std::memory_order_relaxed);
        for (std::atomic<CKvQueuedMessage*>& slot : slots_) {
            if (CKvQueuedMessage* unit = slot.exchange(nullptr, std::memory_order_acquire)) delete unit;
        }
    }
    KeptUnits(const KeptUnits&) = delete;
    KeptUnits& operator=(const KeptUnits&) = delete;

    CKvQueuedMessage* Take() {
        for (std::atomic<CKvQueuedMessage*>& slot : slots_) {
            if (slot.load(std::memory_order_relaxed) == nullptr) continue;
            if (CKvQueuedMessage* unit = slot.exchange(nullptr, std::memory_order_acquire)) return unit;
        }
        return nullptr;
    }
    bool Keep(CKvQueuedMessage* unit) {
        if (closed_.load(std::memory_order_relaxed)) return false;
        for (std::atomic<CKvQueuedMessage*>& slot : slots_) {
            CKvQueuedMessage* empty = nullptr;
            if (slot.compare_exchange_strong(empty, unit, std::memory_order_release, std::memory_order_relaxed)) {
                return true;
            }
        }
        return false;
    }

private:
    std::array<std::atomic<CKvQueuedMessage*>, kKeptUnits> slots_{};
    std::atomic<bool> closed_{false};
};

constinit KeptUnits kept_units;

}  // namespace

std::unique_ptr<CKvQueuedMessage> CKvQueuedMessage::Make() {
    if (CKvQueuedMessage* unit = kept_units.Take()) return std::unique_ptr<CKvQueuedMessage>(unit);
    return std::make_unique<CKvQueuedMessage>();
}

void CKvQueuedMessage::operator delete(CKvQueuedMessage* unit, std::destroying_delete_t) {
    if (unit->SmallEnoughToKeep()) {
        unit->Recycle();
        if (kept_units.Keep(unit)) return;
    }
    unit->~CKvQueuedMessage();
    ::operator delete(unit, sizeof(CKvQueuedMessage));
}

bool CKvQueuedMessage::SmallEnoughToKeep() const {
    std::size_t bytes = raw_.capacity() + headers_.capacity() * sizeof(CKvHeaderElement) +
                        data_.capacity() * sizeof(CKvDataElement) +
                        spare_data_.capacity() * sizeof(std::vector<BYTE>);
    for (const CKvDataElement& element : data_) bytes += element.bytes.capacity();
    for (const std::vector<BYTE>& spare : spare_data_) bytes += spare.capacity();
    return bytes <= kMostKeptBytes;
}

void CKvQueuedMessage::Recycle() {
    raw_.clear();
    headers_.clear();
    for (CKvDataElement& element : data_) {
        element.bytes.clear();
        spare_data_.push_back(std::move(element.bytes));
    }
    data_.clear();
    flags_ = 0;
    error_ = S_OK;
    header_position_ = data_position_ = 0;
    header_level_ = 0;
    charge_ = 0;
    messages_ = 1;
}

// A new element takes the room of an element the unit had before it was
// recycled.
void CKvQueuedMessage::AddDataElement() {
    data_.emplace_back();
    if (spare_data_.empty()) return;
    data_.back().bytes = std::move(spare_data_.back());
    spare_data_.pop_back();
}

CKvMessageQueue::CKvMessageQueue() : event_(CreateEventA(nullptr, TRUE, FALSE, nullptr)), signal_(event_) {
    InitializeCriticalSection(&lock_);
    sink_.headers_.emplace_back();
    sink_.data_.emplace_back();
}

CKvMessageQueue::~CKvMessageQueue() {
    StopClock();
    units_.clear();
    if (event_ != nullptr) CloseHandle(event_);
    DeleteCriticalSection(&lock_);
}

void CKvMessageQueue::Append(DWORD count, const BYTE* bytes, bool end) {
    Locked guard(*this);
    // A unit interrupted by Clear is abandoned. A discard goes on even when
    // the parser has meanwhile taken every unit: the rest of that program
    // message must not be read as a new one.
    if (units_.empty() && !discarding_) {
        state_ = kBetweenUnits;
        quote_pending_ = false;
    }
    if (bytes != nullptr) {
        for (DWORD i = 0; i < count;) {
            const DWORD plain = state_ == kBetweenUnits && !discarding_ ? LexPlainUnit(bytes + i, count - i, end) : 0;
            i += plain != 0 ? plain : HandleRun(bytes + i, count - i);
        }
    }
    if (end) EndOfChunk();
    // Only a stall bound reads the time of the last byte; the clock is woken
    // when a unit is left open that it does not watch yet.
    if (count != 0 && stall_bound_ != 0) {
        last_byte_tick_ = GetTickCount();
        if (!clock_armed_ && Stalls()) {
            clock_armed_ = true;
            SetEvent(clock_wake_);
        }
    }
    Signal(true);
}

// The lock is left after the store: members end after the destructor's body.
CKvMessageQueue::Locked::~Locked() { queue_.pop_has_work_.store(queue_.PopHasWork(), std::memory_order_release); }

// A Pop finds a complete unit to hand out, or an empty queue whose event it
// must reset or whose back unit it must forget.
bool CKvMessageQueue::PopHasWork() const {
    if (units_.empty()) return signalled_ || (!discarding_ && back_ != nullptr);
    return (units_.front()->flags_ & MU_COMPLETE) != 0;
}

bool CKvMessageQueue::Pop(std::unique_ptr<CKvQueuedMessage>& out) {
    // Nothing to do: as if this Pop had run before the last holder of the lock.
    if (!pop_has_work_.load(std::memory_order_acquire)) return false;
    Locked guard(*this);
    bool popped = false;
    if (!units_.empty() && (units_.front()->flags_ & MU_COMPLETE) != 0) {
        queued_bytes_ -= units_.front()->charge_;
        if (out) KeepSpare(std::move(out));
        out = std::move(units_.front());
        units_.pop_front();
        popped = true;
    }
    if (units_.empty()) {
        if (!discarding_) back_ = nullptr;
        Signal(false);
    }
    return popped;
}

void CKvMessageQueue::Clear() {
    Locked guard(*this);
    units_.clear();
    back_ = nullptr;
    queued_bytes_ = 0;
    // The next byte starts a new unit in any case.
    discarding_ = false;
    state_ = kBetweenUnits;
    quote_pending_ = false;
    Signal(false);
}

void CKvMessageQueue::SetStallBound(DWORD milliseconds) {
    Locked guard(*this);
    stall_bound_ = milliseconds;
    last_byte_tick_ = GetTickCount();
    if (milliseconds != 0 && clock_ == nullptr) {
        clock_wake_ = CreateEventA(nullptr, FALSE, FALSE, nullptr);
        clock_ = win::start_thread("KvStallClock", [this] { return RunClock(); });
    }
    if (clock_wake_ != nullptr) SetEvent(clock_wake_);
}

void CKvMessageQueue::StopClock() {
    if (clock_ == nullptr) return;
    {
        Locked guard(*this);
        clock_stop_ = true;
    }
    SetEvent(clock_wake_);
    WaitForSingleObject(clock_, INFINITE);
    CloseHandle(clock_);
    CloseHandle(clock_wake_);
    clock_ = clock_wake_ = nullptr;
}

// The clock sleeps until the open unit would stall, or until woken.
DWORD CKvMessageQueue::RunClock() {
    for (;;) {
        DWORD wait = INFINITE;
        {
            Locked guard(*this);
            if (clock_stop_) return 0;
            wait = StallWait();
            clock_armed_ = wait != INFINITE;
        }
        WaitForSingleObject(clock_wake_, wait);
    }
}

// Ends the unit that has stalled; else the time until it would, or
// INFINITE when none is open.
DWORD CKvMessageQueue::StallWait() {
    if (stall_bound_ == 0 || !Stalls()) return INFINITE;
    const DWORD idle = GetTickCount() - last_byte_tick_;
    if (idle < stall_bound_) return stall_bound_ - idle;
    AbandonStalledUnit();
    if (!units_.empty()) Signal(true);
    return INFINITE;
}

// Whether the unit being received is inside a part that a line feed does not
// end; only END or its closing byte would.
bool CKvMessageQueue::OpenPastLineFeed() const {
    switch (state_) {
        case kString: return !quote_pending_;
        case kExpression:
        case kIndefiniteFirst:
        case kIndefinite: return true;
        // Once its length is read, the next byte is the block's first.
        case kBlockLength:
            return block_digits_read_ == block_digits_ && block_length_ > 0;
        case kBlockData: return block_remaining_ > 0;
        default: return false;
    }
}

// Whether the stall bound applies: to what stays open past line feeds, the
// rest of a definite block being discarded included, so that a block that
// never comes whole cannot keep the line deaf.
bool CKvMessageQueue::Stalls() const { return OpenPastLineFeed(); }

// The stalled unit ends its program message with the error of what stayed
// open; an overrun unit keeps its own error. A stall inside a discard ends
// the discard, with no error of its own. A definite block ends at the stall
// as the rest do: the next byte starts a new program message.
void CKvMessageQueue::AbandonStalledUnit() {
    if (discarding_) return EndDiscard();
    if ((Unit().flags_ & MU_ERROR) == 0) {
        if (state_ == kString) SetError(KV_E_DATA_TYPE);
        else if (state_ == kExpression) SetError(KV_E_INVALID_EXPRESSION);
        else SetError(KV_E_MISSING_BLOCK_DATA);
    }
    Complete(MU_END);
}

// The unit is complete with its error and ends its program message; the rest
// of its block and of its program message are lexed on the sink.
void CKvMessageQueue::DropBlock() {
    Unit().flags_ |= MU_COMPLETE | MU_END;
    StartDiscard();
}

namespace {

// What one pass over a plain unit found: offsets into the chunk, set as the
// pass comes to them (left unset, so that the pass costs no clearing).
struct Span {
    DWORD begin, end;
    DWORD Size() const { return end - begin; }
};
constexpr int kPlainLevels = 8;
constexpr int kPlainElements = 8;
struct PlainUnit {
    DWORD start;  // the first byte stored, after the white space before the header
    BYTE flags;
    int levels;
    Span mnemonics[kPlainLevels], suffixes[kPlainLevels];
    int elements;
    Span data[kPlainElements];  // white space inside a span is not data
};

// Scans a unit of header levels, a query mark and plain data elements that
// ends in the chunk, at its separator or at the chunk's END; the bytes up to
// its end, or 0 for any other unit.
DWORD ScanPlainUnit(const BYTE* bytes, DWORD count, bool end, PlainUnit& unit) {
    unit.flags = 0;
    unit.levels = unit.elements = 0;
    // The END that ends the chunk ends the unit (what stays of it is the
    // END's to mark).
    const auto at_end = [&] {
        if (!end) return DWORD{0};
        if (unit.elements > 0) unit.data[unit.elements - 1].end = count;
        return count;
    };
    DWORD i = 0;
    while (i < count && IsWhiteSpace(bytes[i])) ++i;
    if (i == count) return 0;
    unit.start = i;
    const bool common = bytes[i] == '*';
    if (common) unit.flags |= MU_COMMON;
    if (bytes[i] == ':') {
        unit.flags |= MU_ROOTED;
        ++i;
    } else if (!common && !IsHeaderChar(bytes[i])) {
        return 0;
    }
    for (;;) {
        if (unit.levels == kPlainLevels) return 0;
        Span& mnemonic = unit.mnemonics[unit.levels];
        Span& suffix = unit.suffixes[unit.levels];
        ++unit.levels;
        mnemonic.begin = i;
        if (common && i == unit.start) ++i;  // a common mnemonic keeps its "*"
        while (i < count && IsHeaderChar(bytes[i])) ++i;
        mnemonic.end = i;
        // A rooted header needs a letter before anything else.
        if (unit.levels == 1 && mnemonic.Size() == 0) return 0;
        suffix.begin = i;
        while (i < count && IsDigit(bytes[i])) ++i;
        suffix.end = i;
        if (i == count) return at_end();
        if (bytes[i] != ':' || common) break;
        ++i;
    }
    if (bytes[i] == '?') {
        unit.flags |= MU_QUERY;
        if (++i == count) return at_end();
    }
    if (!IsWhiteSpace(bytes[i]) && bytes[i] != ';' && bytes[i] != kLineFeed) return 0;
    // White space after the header; then the first byte of data, if any,
    // opens an element.
    while (i < count && IsWhiteSpace(bytes[i])) ++i;
    if (i < count && bytes[i] != ';' && bytes[i] != kLineFeed) unit.data[unit.elements++].begin = i;
    for (; i < count; ++i) {
        const BYTE byte = bytes[i];
        if (IsPlainData(byte)) continue;
        if (byte == ';' || byte == kLineFeed) {
            if (unit.elements > 0) unit.data[unit.elements - 1].end = i;
            if (byte == kLineFeed) unit.flags |= MU_END;
            return i + 1;
        }
        if (IsWhiteSpace(byte)) continue;
        if (byte != ',') return 0;  // "#", a quote or "(": not plain
        // A comma closes an element and opens the next.
        if (unit.elements == kPlainElements) return 0;
        unit.data[unit.elements - 1].end = i;
        unit.data[unit.elements++].begin = i + 1;
    }
    return at_end();
}

}  // namespace

// A unit that comes whole in the chunk and holds only header levels, a query
// mark and plain data is lexed in one pass and stored at once, as the states
// would store it byte by byte; any other unit is left to them (0).
DWORD CKvMessageQueue::LexPlainUnit(const BYTE* bytes, DWORD count, bool end) {
    PlainUnit plain;
    const DWORD length = ScanPlainUnit(bytes, count, end, plain);
    // Where each byte may add the most a byte can, none of them overruns.
    if (length == 0 || queued_bytes_ + kMostPerByte * (std::size_t{length} + 1) > kMaxQueuedBytes) return 0;
    StartUnit();
    CKvQueuedMessage& unit = Unit();
    unit.raw_.assign(bytes + plain.start, bytes + length);
    std::size_t charge = length - plain.start;
    const char* const text = reinterpret_cast<const char*>(bytes);
    for (int level = 0; level < plain.levels; ++level) {
        CKvHeaderElement& header = unit.headers_.emplace_back();
        // Appended to the new empty strings: cheaper than an assignment.
        header.mnemonic.append(text + plain.mnemonics[level].begin, plain.mnemonics[level].Size());
        if (plain.suffixes[level].Size() != 0)
            header.suffix.append(text + plain.suffixes[level].begin, plain.suffixes[level].Size());
        charge += kElementCharge + plain.mnemonics[level].Size() + plain.suffixes[level].Size();
    }
    for (int element = 0; element < plain.elements; ++element) {
        unit.AddDataElement();
        std::vector<BYTE>& data = unit.data_.back().bytes;
        const BYTE* from = bytes + plain.data[element].begin;
        const BYTE* to = bytes + plain.data[element].end;
        while (to != from && IsWhiteSpace(to[-1])) --to;
        // White space inside an element is left out: "1 V" is "1V".
        if (std::none_of(from, to, IsWhiteSpace)) {
            data.insert(data.end(), from, to);
        } else {
            std::copy_if(from, to, std::back_inserter(data), [](BYTE b) { return !IsWhiteSpace(b); });
        }
        charge += kElementCharge + data.size();
    }
    Charge(charge);
    unit.flags_ |= plain.flags | MU_COMPLETE;
    common_header_ = (plain.flags & MU_COMMON) != 0;
    state_ = kBetweenUnits;
    quote_pending_ = false;
    return length;
}

// The bytes that the state takes alike (the letters of a mnemonic, the
// digits of a suffix, plain data, the text of a string or an expression, block
// data, what an error swallows) are taken as a run when it fits; every other
// byte one at a time.
DWORD CKvMessageQueue::HandleRun(const BYTE* bytes, DWORD count) {
    // A run stores at most two bytes for each of its bytes; it stops where
    // the bound would stop a byte. A discard stores nothing.
    const std::size_t used = queued_bytes_ + kMostPerByte;
    const std::size_t room = discarding_ ? count : used < kMaxQueuedBytes ? (kMaxQueuedBytes - used) / 2 : 0;
    const DWORD run = RunLength(bytes, static_cast<DWORD>(std::min<std::size_t>(count, room)));
    if (run == 0) {
        HandleByte(*bytes);
        return 1;
    }
    StoreRun(bytes, run);
    return run;
}

DWORD CKvMessageQueue::RunLength(const BYTE* bytes, DWORD count) const {
    const auto span = [&](auto takes) {
        DWORD n = 0;
        while (n < count && takes(bytes[n])) ++n;
        return n;
    };
    switch (state_) {
        case kMnemonic: return span(IsHeaderChar);
        case kSuffix: return span(IsDigit);
        case kProgramData: return back_->data_.empty() ? 0 : span(IsPlainData);
        case kBlockData: return std::min(count, block_remaining_);
        case kHexDigits: return span(IsHexDigit);
        case kOctalDigits: return span(IsOctalDigit);
        case kBinaryDigits: return span(IsBinaryDigit);
        case kString: return quote_pending_ ? 0 : span([this](BYTE b) { return b != quote_; });
        case kExpression: return span([](BYTE b) { return b != '(' && b != ')'; });
        case kIndefinite: return count;
        case kRecovery: return span([](BYTE b) { return b != kLineFeed; });
        default: return 0;
    }
}

// Stores a run as the state would store each of its bytes.
void CKvMessageQueue::StoreRun(const BYTE* bytes, DWORD run) {
    if (discarding_) {
        if (state_ == kMnemonic) header_chars_ += static_cast<LONG>(run);
        if (state_ == kBlockData) block_remaining_ -= run;
        return;
    }
    CKvQueuedMessage& unit = Unit();
    unit.raw_.insert(unit.raw_.end(), bytes, bytes + run);
    std::size_t charge = run;
    switch (state_) {
        case kRecovery: break;
        case kMnemonic:
            unit.headers_.back().mnemonic.append(reinterpret_cast<const char*>(bytes), run);
            header_chars_ += static_cast<LONG>(run);
            charge += run;
            break;
        case kSuffix:
            unit.headers_.back().suffix.append(reinterpret_cast<const char*>(bytes), run);
            charge += run;
            break;
        default: {
            std::vector<BYTE>& data = unit.data_.back().bytes;
            data.insert(data.end(), bytes, bytes + run);
            charge += run;
            if (state_ == kBlockData) block_remaining_ -= run;
        }
    }
    Charge(charge);
}

void CKvMessageQueue::HandleByte(BYTE byte) {
    if (!Fits()) return Overrun(byte);
    if (state_ == kBetweenUnits) StartUnit();
    switch (state_) {
        case kUnitStart: return UnitStart(byte);
        case kMnemonic: return Mnemonic(byte);
        case kSuffix: return Suffix(byte);
        case kAfterQuery: return AfterQuery(byte);
        case kAfterElement: return AfterElement(byte);
        case kProgramData: return ProgramData(byte);
        case kAfterNumberSign: return AfterNumberSign(byte);
        case kBlockLength: return BlockLength(byte);
        case kBlockData: return BlockData(byte);
        case kHexDigits: return NonDecimal(byte, IsHexDigit);
        case kOctalDigits: return NonDecimal(byte, IsOctalDigit);
        case kBinaryDigits: return NonDecimal(byte, IsBinaryDigit);
        case kString: return String(byte);
        case kExpression: return Expression(byte);
        case kIndefiniteFirst:
            Data(byte);
            state_ = kIndefinite;
            return;
        case kIndefinite: return Data(byte);
        default: return Recovery(byte);
    }
}

bool CKvMessageQueue::Fits() const {
    if (discarding_) return true;
    if (queued_bytes_ + kMostPerByte > kMaxQueuedBytes) return false;
    if (state_ == kBetweenUnits || back_ == nullptr) return true;
    return back_->headers_.size() < kMostElements && back_->data_.size() < kMostElements;
}

// The unit being received, or the one that this byte would start, does not
// fit: it carries the overrun, and the rest of its program message is dropped.
// The lexer goes on from where it is, on the sink.
void CKvMessageQueue::Overrun(BYTE byte) {
    if (state_ == kBetweenUnits) {
        // While the queue stays full, one overrun unit stands for every
        // program message that is dropped, so the queue cannot grow by units.
        // It counts them, so that each still gets its error.
        const bool already_marked = !units_.empty() && (units_.back()->flags_ & MU_ERROR) != 0 &&
                                    units_.back()->error_ == KV_E_INPUT_BUFFER_OVERRUN;
        if (already_marked) ++units_.back()->messages_;
        else StartUnit();
    }
    SetError(KV_E_INPUT_BUFFER_OVERRUN);
    DropContent();
    StartDiscard();
    HandleByte(byte);
}

// An overrun unit only carries its error: what it had stored is given back,
// so that the program messages after it fit again.
void CKvMessageQueue::DropContent() {
    CKvQueuedMessage& unit = Unit();
    std::vector<BYTE>().swap(unit.raw_);
    std::vector<CKvHeaderElement>().swap(unit.headers_);
    std::vector<CKvDataElement>().swap(unit.data_);
    std::vector<std::vector<BYTE>>().swap(unit.spare_data_);
    queued_bytes_ -= unit.charge_ - kUnitCharge;
    unit.charge_ = kUnitCharge;
}

void CKvMessageQueue::StartDiscard() {
    discarding_ = true;
    back_ = &sink_;
}

// The end of the discarded program message: the overrun unit, still open at
// the back, is the last of its program message.
void CKvMessageQueue::EndDiscard() {
    discarding_ = false;
    back_ = units_.empty() ? nullptr : units_.back().get();
    if (back_ != nullptr && (back_->flags_ & MU_COMPLETE) == 0) back_->flags_ |= MU_COMPLETE | MU_END;
    state_ = kBetweenUnits;
    quote_pending_ = false;
}

// The queue is the event's only writer, under its lock: the event is set or
// reset only when its state changes.
void CKvMessageQueue::Signal(bool signalled) {
    if (signalled == signalled_) return;
    signalled_ = signalled;
    signal_.set(signalled);
}

void CKvMessageQueue::StartUnit() {
    state_ = kUnitStart;
    if (discarding_) return;  // a discarded unit is lexed on the sink
    units_.push_back(TakeSpare());
    back_ = units_.back().get();
    back_->raw_.reserve(kRawReserve);
    back_->headers_.reserve(kHeaderReserve);
    Charge(kUnitCharge);
}

std::unique_ptr<CKvQueuedMessage> CKvMessageQueue::TakeSpare() {
    if (spare_count_ == 0) return CKvQueuedMessage::Make();
    return std::move(spares_[--spare_count_]);
}

// A unit kept here is emptied as a unit kept for the module would be; one
// that holds too much, or finds no room, goes as any deleted unit.
void CKvMessageQueue::KeepSpare(std::unique_ptr<CKvQueuedMessage> unit) {
    if (spare_count_ == kSpareUnits || !unit->SmallEnoughToKeep()) return;
    unit->Recycle();
    spares_[spare_count_++] = std::move(unit);
}

void CKvMessageQueue::EndOfChunk() {
    if (discarding_) return EndDiscard();
    if (!units_.empty()) {
        if (BlockUnfinished()) SetError(KV_E_MISSING_BLOCK_DATA);
        // A closing quote that ended the chunk.
        if (state_ == kString && quote_pending_) Raw(quote_);
        Unit().flags_ |= MU_COMPLETE | MU_END;
    }
    state_ = kBetweenUnits;
    quote_pending_ = false;
}

// A definite block whose length digits or announced bytes have not all come.
bool CKvMessageQueue::BlockUnfinished() const {
    if (state_ == kBlockData) return block_remaining_ > 0;
    if (state_ != kBlockLength) return false;
    return block_digits_read_ < block_digits_ || block_length_ > 0;
}

void CKvMessageQueue::UnitStart(BYTE byte) {
    if (IsWhiteSpace(byte)) return;
    if (byte == '*' || byte == ':' || IsHeaderChar(byte)) {
        NewHeaderElement();
        Raw(byte);
        common_header_ = byte == '*';
        if (byte == '*') Unit().flags_ |= MU_COMMON;
        if (byte == ':') {
            Unit().flags_ |= MU_ROOTED;
            header_chars_ = 0;
        } else {
            AddToMnemonic(byte);
            header_chars_ = 1;
        }
        state_ = kMnemonic;
        return;
    }
    Raw(byte);
    if (byte == kLineFeed) {
        SetError(KV_E_COMMAND_HEADER);
        Complete(MU_END);
        return;
    }
    Fail(byte, KV_E_COMMAND_HEADER);
}

void CKvMessageQueue::Mnemonic(BYTE byte) {
    if (IsHeaderChar(byte)) {
        Raw(byte);
        AddToMnemonic(byte);
        ++header_chars_;
    } else if (header_chars_ == 0) {
        // Lexing goes on in this state; but the line feed still ends the
        // program message, so that the next one is not swallowed.
        Raw(byte);
        SetError(KV_E_COMMAND_HEADER);
        if (byte == kLineFeed) Complete(MU_END);
    } else if (IsDigit(byte)) {
        Suffix(byte);
    } else {
        AfterHeader(byte);
    }
}

void CKvMessageQueue::Suffix(BYTE byte) {
    if (!IsDigit(byte)) return AfterHeader(byte);
    Raw(byte);
    AddToSuffix(byte);
    state_ = kSuffix;
}

void CKvMessageQueue::AfterHeader(BYTE byte) {
    if (byte == '?') {
        Raw(byte);
        Unit().flags_ |= MU_QUERY;
        state_ = kAfterQuery;
    } else if (byte == ':' && !common_header_) {
        // The character count is kept: an empty level after a colon is the
        // tree's to refuse.
        NewHeaderElement();
        Raw(byte);
        state_ = kMnemonic;
    } else {
        AfterQuery(byte);
    }
}

void CKvMessageQueue::AfterQuery(BYTE byte) {
    if (TrySeparator(byte)) return;
    Raw(byte);
    Fail(byte, KV_E_INVALID_SEPARATOR);
}

void CKvMessageQueue::AfterElement(BYTE byte) {
    if (byte == ',') {
        NewDataElement();
        Raw(byte);
        state_ = kProgramData;
        return;
    }
    AfterQuery(byte);
}

void CKvMessageQueue::ProgramData(BYTE byte) {
    if (TrySeparator(byte)) return;
    if (Unit().data_.empty()) NewDataElement();
    switch (byte) {
        case ',':
            NewDataElement();
            Raw(byte);
            break;
        case '#':
            Raw(byte);
            state_ = kAfterNumberSign;
            break;
        case '"':
        case '\'':
            Raw(byte);
            Unit().data_.back().type = DE_STRING;
            quote_ = byte;
            state_ = kString;
            break;
        case '(':
            Data(byte);
            Unit().data_.back().type = DE_EXPRESSION;
            expression_depth_ = 1;
            state_ = kExpression;
            break;
        default:
            Data(byte);
    }
}

void CKvMessageQueue::AfterNumberSign(BYTE byte) {
    Raw(byte);
    LONG& type = Unit().data_.back().type;
    if (byte == '0') {
        type = DE_INDEFINITE_BLOCK;
        state_ = kIndefiniteFirst;
    } else if (byte >= '1' && byte <= '9') {
        type = DE_DEFINITE_BLOCK;
        block_digits_ = static_cast<BYTE>(byte - '0');
        block_digits_read_ = 0;
        block_length_ = 0;
        block_remaining_ = 0;
        state_ = kBlockLength;
    } else if (byte == 'H' || byte == 'h') {
        type = DE_HEX;
        state_ = kHexDigits;
    } else if (byte == 'Q' || byte == 'q') {
        type = DE_OCTAL;
        state_ = kOctalDigits;
    } else if (byte == 'B' || byte == 'b') {
        type = DE_BINARY;
        state_ = kBinaryDigits;
    } else {
        Fail(byte, KV_E_INVALID_BLOCK_DATA);
    }
}

void CKvMessageQueue::BlockLength(BYTE byte) {
    if (block_digits_read_ < block_digits_) {
        Raw(byte);
        if (!IsDigit(byte)) return Fail(byte, KV_E_INVALID_BLOCK_DATA);
        block_length_ = block_length_ * 10 + (byte - '0');
        if (++block_digits_read_ == block_digits_) RefuseUnholdableBlock();
        return;
    }
    const DWORD length = block_length_;
    // Room for the data and the byte after it, so the block is stored in one
    // move; not more than a modest bound, whatever length a controller claims.
    if (!discarding_) {
        CKvQueuedMessage& unit = Unit();
        const std::size_t room = std::min<std::size_t>(length, kBlockReserve);
        unit.raw_.reserve(unit.raw_.size() + room + 1);
        unit.data_.back().bytes.reserve(room);
    }
    Data(byte);
    if (length == 0) return Fail(byte, KV_E_INVALID_BLOCK_DATA);
    block_remaining_ = length - 1;
    state_ = kBlockData;
}

// A block that announces more than the queue could hold with this unit
// alone is refused at its header, before any of its data is waited for; its
// bytes, as many as it announced, are dropped as they come.
void CKvMessageQueue::RefuseUnholdableBlock() {
    if (discarding_) return;
    const DWORD length = block_length_;
    // Each data byte is stored twice: in the raw bytes and in its element.
    if (Unit().charge_ + 2 * std::size_t{length} + kMostPerByte <= kMaxQueuedBytes) return;
    SetError(KV_E_INPUT_BUFFER_OVERRUN);
    block_remaining_ = length;
    state_ = kBlockData;
    DropBlock();
}

void CKvMessageQueue::BlockData(BYTE byte) {
    if (block_remaining_ == 0) return AfterElement(byte);
    Data(byte);
    --block_remaining_;
}

void CKvMessageQueue::NonDecimal(BYTE byte, bool (*is_digit)(BYTE)) {
    if (is_digit(byte)) return Data(byte);
    if (byte == ',') return AfterElement(byte);
    if (TrySeparator(byte)) return;
    // Lexing goes on in this state.
    Data(byte);
    SetError(KV_E_INVALID_CHARACTER_FOR_TYPE);
}

void CKvMessageQueue::String(BYTE byte) {
    if (!quote_pending_) {
        if (byte == quote_) {
            quote_pending_ = true;
        } else {
            Data(byte);
        }
        return;
    }
    quote_pending_ = false;
    if (byte == quote_) return Data(byte);  // a doubled quote, stored once
    Raw(quote_);
    AfterElement(byte);
}

void CKvMessageQueue::Expression(BYTE byte) {
    Data(byte);
    if (byte == '(') {
        ++expression_depth_;
    } else if (byte == ')' && --expression_depth_ == 0) {
        state_ = kAfterElement;
    }
}

void CKvMessageQueue::Recovery(BYTE byte) {
    Raw(byte);
    if (byte == kLineFeed) Complete(MU_END);
}

bool CKvMessageQueue::TrySeparator(BYTE byte) {
    if (byte == ';') {
        Raw(byte);
        Complete(0);
    } else if (byte == kLineFeed) {
        Raw(byte);
        Complete(MU_END);
    } else if (IsWhiteSpace(byte)) {
        Raw(byte);
        state_ = kProgramData;
    } else {
        return false;
    }
    return true;
}

// After an error the unit swallows the rest of its program message; when the
// offending byte is itself the line feed, that is nothing more.
void CKvMessageQueue::Fail(BYTE byte, HRESULT error) {
    SetError(error);
    if (byte == kLineFeed) {
        Complete(MU_END);
    } else {
        state_ = kRecovery;
    }
}

void CKvMessageQueue::Complete(BYTE extra_flags) {
    if (discarding_ && (extra_flags & MU_END) != 0) return EndDiscard();
    Unit().flags_ |= MU_COMPLETE | extra_flags;
    state_ = kBetweenUnits;
    quote_pending_ = false;
}

void CKvMessageQueue::SetError(HRESULT error) {
    Unit().flags_ |= MU_ERROR;
    Unit().error_ = error;
}

// While discarding, nothing is stored: the sink keeps its one header and
// data element, empty.
void CKvMessageQueue::Raw(BYTE byte) {
    if (discarding_) return;
    Unit().raw_.push_back(byte);
    Charge(1);
}

void CKvMessageQueue::Data(BYTE byte) {
    if (discarding_) return;
    Raw(byte);
    Unit().data_.back().bytes.push_back(byte);
    Charge(1);
}

void CKvMessageQueue::NewDataElement() {
    if (discarding_) return;
    Unit().AddDataElement();
    Charge(kElementCharge);
}

void CKvMessageQueue::NewHeaderElement() {
    if (discarding_) return;
    Unit().headers_.emplace_back();
    Charge(kElementCharge);
}

void CKvMessageQueue::AddToMnemonic(BYTE byte) {
    if (discarding_) return;
    Unit().headers_.back().mnemonic.push_back(static_cast<char>(byte));
    Charge(1);
}

void CKvMessageQueue::AddToSuffix(BYTE byte) {
    if (discarding_) return;
    Unit().headers_.back().suffix.push_back(static_cast<char>(byte));
    Charge(1);
}

void CKvMessageQueue::Charge(std::size_t amount) {
    Unit().charge_ += amount;
    queued_bytes_ += amount;
}

}  // namespace quor::remote
