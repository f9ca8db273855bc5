#include "instruments/transport/link/dorvik.h"

#include <algorithm>
#include <iterator>

#include "instruments/transport/link/dorvik_module_access.h"
#include "platform/com/com_error.h"

namespace {

using Dorvik::IDorvikRegisters;

// Register 0's value for each link state, and the wait after it is written.
struct LinkStateStep {
    BYTE value;
    DWORD settle;  // ms
};
constexpr LinkStateStep kLinkStates[] = {{0, 0}, {2, 500}, {3, 50}, {7, 0}};

constexpr BYTE kReceiveEmpty = 0x02;
constexpr BYTE kNothingPending = 0x20;
constexpr BYTE kCommandBusy = 0x40;
constexpr BYTE kFlashAccessOn = 0x80;
constexpr BYTE kLinkUp = 0x80;

}  // namespace

IDorvikRegisters& CDorvik::Registers() const {
    if (!registers_) _com_issue_errorex(E_POINTER, nullptr, IDorvikRegisters::iid);
    return *registers_;
}

BYTE CDorvik::ReadRegisterByte(ULONG reg) {
    BYTE value = 0;
    CheckDorvik(Registers().ReadRegister(reg, &value, 1), IDorvikRegisters::iid);
    return value;
}

void CDorvik::WriteRegisterByte(ULONG reg, BYTE value) {
    CheckDorvik(Registers().WriteRegister(reg, &value, 1), IDorvikRegisters::iid);
}

bool CDorvik::ReadLinkState(int& state) {
    const BYTE value = ReadRegisterByte(kLinkState) & 0x07;
    const auto found = std::find_if(std::begin(kLinkStates), std::end(kLinkStates),
                                    [value](const LinkStateStep& step) { return step.value == value; });
    if (found == std::end(kLinkStates)) return false;
    state = static_cast<int>(found - std::begin(kLinkStates));
    return true;
}

bool CDorvik::SetLinkState(int target) {
    if (target < 0 || target > 3) return false;
    int state = 0;
    if (!ReadLinkState(state)) return false;
    if (state == target) return true;
    if (target > 1 && !SetLinkState(target - 1)) return false;
    WriteRegisterByte(kLinkState, kLinkStates[target].value);
    if (kLinkStates[target].settle) clock_->Sleep(kLinkStates[target].settle);
    if (target == 3) CheckDorvik(Registers().SetBits(kLinkStateFlags, kLinkUp), IDorvikRegisters::iid);
    return true;
}

std::size_t CDorvik::FifoCount(ULONG count_register, ULONG status_register) {
    return std::size_t{ReadRegisterByte(count_register)} * 8 + ((ReadRegisterByte(status_register) >> 2) & 0x07);
}

std::size_t CDorvik::ReceiveFifoCount() { return FifoCount(kReceiveCount, kReceiveStatus); }
std::size_t CDorvik::TransmitFifoCount() { return FifoCount(kTransmitCount, kTransmitStatus); }

std::size_t CDorvik::Pump(std::size_t count, DWORD pause, const std::function<std::size_t()>& ready,
                          const std::function<void(std::size_t done, std::size_t chunk)>& move) {
    const unsigned long long started = clock_->Now();
    std::size_t done = 0;
    while (done < count) {
        const std::size_t chunk = std::min(count - done, ready());
        if (chunk > 0) {
            move(done, chunk);
            done += chunk;
        } else {
            if (clock_->Now() - started >= kFifoWait) break;
            clock_->Sleep(pause);
        }
    }
    return done;
}

void CDorvik::MovePort(BYTE* buffer, std::size_t chunk) {
    CheckDorvik(Registers().ReadRegister(kDataPort, buffer, static_cast<ULONG>(chunk)), IDorvikRegisters::iid);
}

bool CDorvik::ReadFifo(BYTE* buffer, std::size_t count) {
    return Pump(count, 10, [this] { return ReceiveFifoCount(); },
                [&](std::size_t done, std::size_t chunk) { MovePort(buffer + done, chunk); }) == count;
}

bool CDorvik::WriteFifo(const BYTE* buffer, std::size_t count) {
    return Pump(count, 10, [this] { return kFifoSize - std::min(TransmitFifoCount(), kFifoSize); },
                [&](std::size_t done, std::size_t chunk) {
                    CheckDorvik(Registers().WriteRegister(kDataPort, buffer + done, static_cast<ULONG>(chunk)),
                                IDorvikRegisters::iid);
                }) == count;
}

void CDorvik::FlushReceiveFifo() {
    // Bounded, so that a status that never reads empty cannot hold the thread.
    for (std::size_t read = 0; read <= 2 * kFifoSize; ++read) {
        if (ReadRegisterByte(kReceiveStatus) & kReceiveEmpty) return;
        ReadRegisterByte(kDataPort);
    }
}

void CDorvik::PulseControl2() { CheckDorvik(Registers().SetBits(kMailboxControl, 0x02), IDorvikRegisters::iid); }
void CDorvik::PulseControl1() { CheckDorvik(Registers().SetBits(kMailboxControl, 0x01), IDorvikRegisters::iid); }

bool CDorvik::SetFlashAccess(bool on) {
    const bool is_on = ReadRegisterByte(kMode) == kFlashMode;
    if (on == is_on) return false;
    if (on) {
        WriteRegisterByte(kMode, kFlashMode);
        WriteRegisterByte(kMailboxControl, kFlashAccessOn);
        clock_->Sleep(1);
    } else {
        WriteRegisterByte(kMailboxControl, 0);
        WriteRegisterByte(kMode, 0);
    }
    return true;
}

void CDorvik::StartWriteCommand() { WriteRegisterByte(kMailboxControl, 0xC0); }
void CDorvik::StartReadCommand() { WriteRegisterByte(kMailboxControl, 0xE0); }
bool CDorvik::IsCommandBusy() { return (ReadRegisterByte(kMailboxControl) & kCommandBusy) != 0; }

bool CDorvik::WriteMailbox(const BYTE* buffer, std::size_t length) {
    if (length > kFifoSize) return false;
    CheckDorvik(Registers().WriteRegister(kDataPort, buffer, static_cast<ULONG>(length)), IDorvikRegisters::iid);
    return true;
}

std::size_t CDorvik::ReadMailbox(BYTE* buffer, std::size_t length) {
    const auto available = [this] {
        const std::size_t counted = std::size_t{ReadRegisterByte(kReceiveCount)} * 8;
        if (counted == 0 && !(ReadRegisterByte(kReceivePending) & kNothingPending)) return std::size_t{1};
        return counted;
    };
    return Pump(length, 1, available, [&](std::size_t done, std::size_t chunk) { MovePort(buffer + done, chunk); });
}
