/*
 * Drives one rack or portable unit through two register sets: the controller's for button, LEDs
 * and display, and the unit's own for lights, triggers and slot population. The unit type decides
 * which of these exist, and calls for a missing display, LED or light do nothing.
 * InitializeHardware needs the type and hardware_ to be set first, since it arms the button and
 * binds the registers that the trigger methods use. Display, LED and light calls fetch their
 * registers afresh each time. Flashing is split: RequestFlash sets up the steps, and repeated
 * calls of Flash carry them out.
 */
#include "hardware_access/model/ha_unit.h"

#include <atomic>
#include <cstdio>

#include "common/report_error/report_error.h"
#include "hardware_access/model/dorvik_access.h"
#include "hardware_access/model/option_bytes.h"
#include "hardware_access/model/segment_font.h"

using namespace CindralLib;
using namespace hardware_access;

namespace {

// Shared by all units and atomic, so it can be set on one thread while another arms a button.
std::atomic<ButtonSinkMaker> g_button_sink_maker{nullptr};

// Lies outside the 0 to 999 that SetDisplayNumber accepts, so it cannot be mistaken for a number
// that was set.
constexpr ULONG kNoDisplayNumber = 10000;
constexpr ULONG kVirtualDisplayNumber = 500;
constexpr ULONG kFlashSteps = 30;

// Unit controller registers.
constexpr ULONG kButtonRegister = 5;
constexpr ULONG kButtonArmRegister = 6;
// The same mask is used in both button registers.
constexpr BYTE kButtonBit = 0x08;
constexpr ULONG kLedRegister = 7;
constexpr BYTE kLockLed = 0x02;
constexpr BYTE kRemoteLed = 0x01;
// Three characters take two registers each, so the display occupies registers 8 to 13.
constexpr ULONG kFirstDisplayRegister = 8;

// The unit's own registers.
constexpr ULONG kLightsRegister = 3;
constexpr BYTE kLightsBit = 0x10;
constexpr ULONG kTriggerSendRegister = 13;
constexpr BYTE kSendLineA = 0x01;
constexpr BYTE kSendLineB = 0x20;
constexpr ULONG kTriggerRegister = 15;
constexpr BYTE kTrigOut = 0x80;
constexpr BYTE kTrigIn = 0x40;
// The polarity and line bits work inverted: a set bit stands for enumeration value 0 and a clear
// one for 1.
constexpr BYTE kTrigOutPolarity = 0x10;
constexpr BYTE kTrigInPolarity = 0x08;
constexpr BYTE kTrigLink = 0x04;
constexpr BYTE kTrigOutLine = 0x02;
constexpr BYTE kTrigInLine = 0x01;
constexpr ULONG kSlotPopulationRegister = 24;

bool IsRackUnit(EUnitType type) {
    return type == UNIT_TYPE_YVX_81P || type == UNIT_TYPE_YVX_81L || type == UNIT_TYPE_YVX_85P;
}

// The casts are needed because `|` and `&` on bytes give an int. WithBit(0x41, 0x40, false) gives
// 0x01.
BYTE WithBit(BYTE value, BYTE mask, bool on) { return on ? BYTE(value | mask) : BYTE(value & ~mask); }

}  // namespace

// A slot of 0xFFFF in the handle marks a virtual unit. display_number_ is computed from
// unit_type_, so unit_type_ has to be declared before it in the class.
CHaUnit::CHaUnit(ULONG address)
    : address_(address),
      unit_type_(SplitHandle(address).slot == 0xFFFF ? UNIT_TYPE_VIRTUAL : UNIT_TYPE_OTHER),
      display_number_(unit_type_ == UNIT_TYPE_VIRTUAL ? kVirtualDisplayNumber : kNoDisplayNumber) {}

// The button is disarmed first because that still needs controller_registers_, which is released
// last.
CHaUnit::~CHaUnit() {
    DisarmButton();
    modules_.Clear();
    unit_registers_ = nullptr;
    controller_registers_ = nullptr;
}

// Has to be called before InitializeHardware runs on a unit with a button; without a maker
// ArmButton raises an error.
void CHaUnit::SetButtonSinkMaker(ButtonSinkMaker maker) { g_button_sink_maker = maker; }

CHaModule* CHaUnit::AddModule(ULONG h) {
    // Asked before Add, since afterwards the module exists in either case. Only a new module is
    // set up: it gets the hardware and, in a locked unit, the lock, while one already there keeps
    // its status.
    const bool added = !modules_.Exists(h);
    CHaModule* module = modules_.Add(h);
    if (added) {
        module->SetHardware(hardware_);
        if (reservation_status_ == RES_STS_LOCKED_FOR_REMOVAL) module->SetReservationStatus(RES_STS_LOCKED_FOR_REMOVAL);
    }
    return module;
}

void CHaUnit::SetUnitType(EUnitType type) {
    unit_type_ = type;
    // Changing the type also changes the address: the low byte becomes the slot that belongs to
    // the type, and the bytes above it stay.
    address_ = (address_ & 0xFFFFFF00) | (type == UNIT_TYPE_YV_36 ? kChainedUnitSlot : kUnitSlot);
}

// Until a number is set, the unit's position in its address serves as its number; a virtual unit
// starts with 500.
ULONG CHaUnit::GetDisplayNumber() const {
    return display_number_ == kNoDisplayNumber ? SplitHandle(address_).unit : display_number_;
}

SAFEARRAY* CHaUnit::GetOptions() const { return OptionBytesArray(options_); }

bool CHaUnit::HasDisplay() const { return IsRackUnit(unit_type_); }

// Narrower than HasDisplay: a UNIT_TYPE_YVX_81L has the display but no LEDs, and its button is not
// armed either.
bool CHaUnit::HasLeds() const { return unit_type_ == UNIT_TYPE_YVX_81P || unit_type_ == UNIT_TYPE_YVX_85P; }

ULONG CHaUnit::ControllerAddress() const { return UnitObjectAddress(address_, kControllerSlot); }

ULONG CHaUnit::OwnAddress() const { return HardwareAddress(address_); }

void CHaUnit::TurnLights(bool on) {
    if (!IsRackUnit(unit_type_) || !hardware_) return;
    const auto registers = FetchRegisters(hardware_, OwnAddress());
    if (on) {
        SetBits(registers, kLightsRegister, kLightsBit);
    } else {
        ClearBits(registers, kLightsRegister, kLightsBit);
    }
}

// ---- front panel --------------------------------------------------------------

void CHaUnit::InitializeHardware() {
    switch (unit_type_) {
        case UNIT_TYPE_YVX_81P:
        case UNIT_TYPE_YVX_85P:
            ArmButton();
            BindUnitRegisters();
            break;
        case UNIT_TYPE_YVX_81L:
            BindUnitRegisters();
            break;
        case UNIT_TYPE_VKT_70_7:
            WriteSlotPopulation();
            break;
        default:
            break;
    }
}

void CHaUnit::ArmButton() {
    if (!hardware_) return;
    controller_registers_ = QueryOptional<Dorvik::IDorvikRegisters>(FetchObject(hardware_, ControllerAddress()));
    const auto source = QueryOptional<Dorvik::IDorvikInterruptSource>(controller_registers_);
    button_sink_ = nullptr;
    // Read once, so that the pointer tested is also the one called.
    const ButtonSinkMaker maker = g_button_sink_maker;
    if (!maker) RaiseMissing();
    const HRESULT made = maker(controller_registers_, &button_sink_);
    if (FAILED(made) || !button_sink_) QuorReportError::RaiseError(E_OUTOFMEMORY);
    if (!source) RaiseMissing();
    // The sink is registered before the arm bit is set, so there is a receiver by the time the
    // button is armed.
    Check(source->RegisterSink(button_sink_), source, Dorvik::IDorvikInterruptSource::iid);
    ClearBits(controller_registers_, kButtonRegister, kButtonBit);
    SetBits(controller_registers_, kButtonArmRegister, kButtonBit);
}

// Runs in the destructor: a failing call is dropped and the rest still runs,
// so that the sink is withdrawn whenever it can be.
void CHaUnit::DisarmButton() noexcept {
    // Without controller registers there is nothing to undo. Otherwise the steps of ArmButton are
    // reversed: arm bit off, sink unregistered, and only then our reference dropped.
    if (!controller_registers_) return;
    try {
        ClearBits(controller_registers_, kButtonArmRegister, kButtonBit);
    } catch (...) {
    }
    try {
        if (const auto source = QueryOptional<Dorvik::IDorvikInterruptSource>(controller_registers_)) {
            source->UnregisterSink();
        }
    } catch (...) {
    }
    button_sink_ = nullptr;
}

void CHaUnit::BindUnitRegisters() {
    // Dropped first, so no registers of an earlier binding remain if there is no hardware or the
    // fetch throws.
    unit_registers_ = nullptr;
    if (!hardware_) return;
    unit_registers_ = QueryOptional<Dorvik::IDorvikRegisters>(FetchObject(hardware_, OwnAddress()));
}

void CHaUnit::WriteSlotPopulation() {
    BYTE population = 0;
    modules_.ForEach([&](const CHaModule& module) {
        // Slot keys below 4 set bit 0x02 and the others bit 0x01. Modules at keys 2 and 5 give
        // 0x03, an empty unit gives 0.
        population |= SlotKey(module.GetAddress()) < 4 ? 0x02 : 0x01;
    });
    WriteByte(FetchRegisters(hardware_, OwnAddress()), kSlotPopulationRegister, population);
}

void CHaUnit::ShowText(const char (&text)[4]) {
    if (!HasDisplay()) return;
    const auto registers = FetchRegisters(hardware_, ControllerAddress());
    for (int position = 0; position < 3; ++position) {
        const SegmentGlyph glyph = SegmentGlyphOf(text[position]);
        // Each character is split into an even and an odd half: position 1 goes to registers 10
        // and 11.
        WriteByte(registers, kFirstDisplayRegister + 2 * position, glyph.even);
        WriteByte(registers, kFirstDisplayRegister + 2 * position + 1, glyph.odd);
    }
}

void CHaUnit::ShowNumber(ULONG number) {
    char text[8] = {};
    // Right-aligned in three places: 7 becomes two blanks and a 7. The remainder keeps larger
    // numbers to three digits, so 1000 shows as 0.
    std::snprintf(text, sizeof text, "%3u", unsigned(number % 1000));
    const char shown[4] = {text[0], text[1], text[2], '\0'};
    ShowText(shown);
}

void CHaUnit::SetDisplayNumber(LONG number) {
    if (number < 0 || number > 999) QuorReportError::RaiseError(E_INVALIDARG);
    // Stored before the display is written, so the number holds even if the write fails.
    display_number_ = ULONG(number);
    ShowNumber(display_number_);
}

void CHaUnit::RequestFlash() {
    if (!HasDisplay()) return;
    // A flash already running keeps its phase. Steps are added only below 30, so the countdown
    // never passes 59: at 10 it becomes 40, and at 40 it stays.
    if (flash_state_ == 0) flash_state_ = 1;
    if (flash_countdown_ < kFlashSteps) flash_countdown_ += kFlashSteps;
}

// State 0 is idle, 1 means blank next and 2 means number next. Requests add 30 steps, an even
// number, so a flash that begins with a blank ends with the number showing.
void CHaUnit::Flash() {
    if (!HasDisplay() || flash_state_ == 0) return;
    // The state moves on only once the display took the step.
    if (flash_state_ == 1) {
        ShowText("   ");
        flash_state_ = 2;
    } else {
        ShowNumber(GetDisplayNumber());
        flash_state_ = 1;
    }
    if (flash_countdown_ > 0) --flash_countdown_;
    if (flash_countdown_ == 0) flash_state_ = 0;
}

bool CHaUnit::Led(BYTE mask) {
    // A unit without LEDs or hardware reads as unlit, which the caller cannot tell from an LED
    // that is off.
    if (!HasLeds() || !hardware_) return false;
    return (ReadByte(FetchRegisters(hardware_, ControllerAddress()), kLedRegister) & mask) != 0;
}

void CHaUnit::SetLed(BYTE mask, bool on) {
    if (!HasLeds() || !hardware_) return;
    const auto registers = FetchRegisters(hardware_, ControllerAddress());
    if (on) {
        SetBits(registers, kLedRegister, mask);
    } else {
        ClearBits(registers, kLedRegister, mask);
    }
}

bool CHaUnit::GetLockLed() { return Led(kLockLed); }
void CHaUnit::SetLockLed(bool on) { SetLed(kLockLed, on); }
bool CHaUnit::GetRemoteLed() { return Led(kRemoteLed); }
void CHaUnit::SetRemoteLed(bool on) { SetLed(kRemoteLed, on); }

// ---- trigger routing --------------------------------------------------------------

bool CHaUnit::TriggerFlag(BYTE mask) {
    return Routes() && (ReadByte(unit_registers_, kTriggerRegister) & mask) != 0;
}

void CHaUnit::SetTriggerFlag(BYTE mask, bool on) {
    if (!Routes()) return;
    // The register holds all the routing bits, so it is read first and only the masked bit
    // changes.
    const BYTE value = ReadByte(unit_registers_, kTriggerRegister);
    WriteByte(unit_registers_, kTriggerRegister, WithBit(value, mask, on));
}

// Gives 0 for a set bit and 1 for a clear one; a unit that does not route also gives 0. With 0x08
// in the register, the input polarity reads as 0.
LONG CHaUnit::InvertedField(BYTE mask) {
    if (!Routes()) return 0;
    return (ReadByte(unit_registers_, kTriggerRegister) & mask) != 0 ? 0 : 1;
}

void CHaUnit::SelectInvertedField(BYTE mask, LONG value) {
    if (!Routes()) return;
    const BYTE read = ReadByte(unit_registers_, kTriggerRegister);
    // Raised before the write, so a wrong value leaves the register unchanged.
    if (value != 0 && value != 1) QuorReportError::RaiseError(E_UNEXPECTED);
    WriteByte(unit_registers_, kTriggerRegister, WithBit(read, mask, value == 0));
}

bool CHaUnit::GetBncTrigIn() { return TriggerFlag(kTrigIn); }
void CHaUnit::SetBncTrigIn(bool on) { SetTriggerFlag(kTrigIn, on); }
bool CHaUnit::GetBncTrigOut() { return TriggerFlag(kTrigOut); }
void CHaUnit::SetBncTrigOut(bool on) { SetTriggerFlag(kTrigOut, on); }
bool CHaUnit::GetBncTrigLink() { return TriggerFlag(kTrigLink); }
void CHaUnit::SetBncTrigLink(bool on) { SetTriggerFlag(kTrigLink, on); }

// The casts here and below rely on both enumerations using the values 0 and 1.
ETrigPolarity CHaUnit::GetBncTrigInPolarity() { return ETrigPolarity(InvertedField(kTrigInPolarity)); }
void CHaUnit::SelectBncTrigInPolarity(ETrigPolarity polarity) { SelectInvertedField(kTrigInPolarity, polarity); }
ETrigPolarity CHaUnit::GetBncTrigOutPolarity() { return ETrigPolarity(InvertedField(kTrigOutPolarity)); }
void CHaUnit::SelectBncTrigOutPolarity(ETrigPolarity polarity) { SelectInvertedField(kTrigOutPolarity, polarity); }
ETrigLine CHaUnit::GetBncTrigInLine() { return ETrigLine(InvertedField(kTrigInLine)); }
void CHaUnit::SelectBncTrigInLine(ETrigLine line) { SelectInvertedField(kTrigInLine, line); }
ETrigLine CHaUnit::GetBncTrigOutLine() { return ETrigLine(InvertedField(kTrigOutLine)); }
void CHaUnit::SelectBncTrigOutLine(ETrigLine line) { SelectInvertedField(kTrigOutLine, line); }

void CHaUnit::SendTrigger(bool line_a, bool line_b) {
    if (!Routes()) return;
    const BYTE value = ReadByte(unit_registers_, kTriggerSendRegister);
    // Both lines go out in one write, and a false argument clears its bit. From 0x20, line_a true
    // and line_b false give 0x01.
    WriteByte(unit_registers_, kTriggerSendRegister, WithBit(WithBit(value, kSendLineA, line_a), kSendLineB, line_b));
}

void CHaUnit::SelectSyncMode(ESyncMode) { QuorReportError::RaiseError(E_NOTIMPL); }

void CHaUnit::ConfigureTrigger(bool, bool) { QuorReportError::RaiseError(E_NOTIMPL); }
