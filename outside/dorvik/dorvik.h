#pragma once
// The module transport and hardware-access component Dorvik, an outside
// component: its hardware object, the objects it hands out per hardware
// address, the interrupt source of a unit controller, and the callbacks it
// makes into the hardware access service.
//
// A hardware address is the four bytes card, link, unit, slot (ScanAddress);
// where one 32-bit value is passed it is those bytes read little-endian:
// card | link << 8 | unit << 16 | slot << 24. Slot 15 names a card (link and
// unit 0) or a unit, 254 a chained unit, 14 a unit's controller, any other
// slot a module.
//
// Positions are counted from 0 at QueryInterface. Where the component's
// layout is known only by the positions that the service calls, the others
// are reserved and answer E_NOTIMPL (reserved_slots.h).
//
// The records are raw bytes that Automation does not carry: the interfaces
// that pass them have no method table and are used only in the process
// that loads the component (it is an in-process server). The interfaces
// whose arguments all travel have their tables below.
#include <cstdint>

#include "outside/reserved_slots.h"
#include "platform/com/dispatch.h"
#include "platform/com/unknown.h"

namespace Dorvik {

inline constexpr CLSID CLSID_Dorvik = "{3BAFFAFF-C20D-4FAF-96D5-203E7DC0752E}"_guid;
inline constexpr char kDorvikProgId[] = "Dorvik.Platform.1";

// What GetIdentity and GetBoardIdentity answer for a module (or board) whose
// identity cannot be read.
inline constexpr HRESULT DORVIK_E_UNREADABLE = static_cast<HRESULT>(0xC004100B);
// The interface that the error information of the board operations names.
inline constexpr IID IID_DorvikBoardError = "{12F94B07-7A5D-4347-BD67-2558CF1D4027}"_guid;

inline constexpr BYTE kCardSlot = 15;  // with link and unit 0; a unit otherwise
inline constexpr BYTE kUnitSlot = 15;
inline constexpr BYTE kChainedUnitSlot = 254;
inline constexpr BYTE kControllerSlot = 14;

#pragma pack(push, 1)
struct ScanAddress {
    BYTE card;
    BYTE link;
    BYTE unit;
    BYTE slot;
};

// What Enumerate gives per present address.
struct ScanRecord {
    USHORT id;
    USHORT version;
    char serial[10];  // not always NUL-terminated
};

// The identity of a unit, module or board.
struct IdentityRecord {
    USHORT id;
    USHORT version;
    char serial[10];  // ANSI code page, not terminated
    BYTE options[113];
};
#pragma pack(pop)

static_assert(sizeof(ScanAddress) == 4);
static_assert(sizeof(ScanRecord) == 14);
static_assert(sizeof(IdentityRecord) == 127);

// The one 32-bit value of an address, and back.
constexpr ULONG address_value(ScanAddress a) {
    return ULONG{a.card} | ULONG{a.link} << 8 | ULONG{a.unit} << 16 | ULONG{a.slot} << 24;
}
constexpr ScanAddress scan_address(ULONG value) {
    return {static_cast<BYTE>(value), static_cast<BYTE>(value >> 8), static_cast<BYTE>(value >> 16),
            static_cast<BYTE>(value >> 24)};
}
constexpr bool operator==(ScanAddress a, ScanAddress b) { return address_value(a) == address_value(b); }

// ---- objects per address ----------------------------------------------------

struct IDorvikIdentity : IUnknown {
    static constexpr IID iid = "{B0B0CA72-AA85-4E72-8EEF-0C96761B0792}"_guid;
    // DORVIK_E_UNREADABLE for a module that cannot be read.
    virtual HRESULT GetIdentity(IdentityRecord* record) = 0;  // 3

protected:
    ~IDorvikIdentity() = default;
};

struct IDorvikModule : IUnknown {
    static constexpr IID iid = "{9D2F6D5C-7C66-47A1-84FA-0B71F4E62056}"_guid;
    virtual HRESULT SetPower(LONG on) = 0;   // 3: 1 on, 0 off
    virtual HRESULT SetLights(LONG on) = 0;  // 4: 1 on, 0 off

protected:
    ~IDorvikModule() = default;
};

// Module kinds made of boards.
inline constexpr bool kind_has_boards(BYTE kind) { return kind == 5 || kind == 6 || kind == 8 || kind == 9; }

struct IDorvikModuleEx : IDorvikModule {
    static constexpr IID iid = "{2A36AC4E-D71F-4A80-9A60-16D1FF170538}"_guid;
    using base = IDorvikModule;
    virtual HRESULT GetKind(BYTE* kind) = 0;  // 5

protected:
    ~IDorvikModuleEx() = default;
};

// Boards of a module, in groups 0 and 1 of positions 1 to 8.
struct IDorvikBoard : IUnknown {
    static constexpr IID iid = "{CDCD5F1A-B7B4-44FF-8FED-753307F2FD09}"_guid;
    QUOR_RESERVED_SLOT(3)
    virtual HRESULT GetBoardIdentity(BYTE group, BYTE position, IdentityRecord* record) = 0;  // 4
    QUOR_RESERVED_SLOT(5)
    // Bit p-1 set when position p of the group holds a board.
    virtual HRESULT GetBoardMask(BYTE group, BYTE* mask) = 0;  // 6

protected:
    ~IDorvikBoard() = default;
};

struct IDorvikRegisters : IUnknown {
    static constexpr IID iid = "{DBB3EB5A-6B48-437B-AB2D-796F9EF68518}"_guid;
    virtual HRESULT ReadRegister(ULONG reg, BYTE* buffer, ULONG count) = 0;         // 3
    virtual HRESULT WriteRegister(ULONG reg, const BYTE* buffer, ULONG count) = 0;  // 4
    virtual HRESULT SetBits(ULONG reg, BYTE mask) = 0;                              // 5
    virtual HRESULT ClearBits(ULONG reg, BYTE mask) = 0;                            // 6

protected:
    ~IDorvikRegisters() = default;
};

// The configuration bytes of a module's host interface, its EEPROM records
// (128 bytes each, by device and page) and its access flag. A record never
// written cannot be read (DORVIK_E_UNREADABLE).
struct IDorvikMemory : IUnknown {
    static constexpr IID iid = IID_DorvikBoardError;
    virtual HRESULT ReadByte(ULONG index, BYTE* value) = 0;                        // 3
    virtual HRESULT ReadRecord(ULONG device, BYTE page, BYTE* record) = 0;         // 4
    virtual HRESULT WriteRecord(ULONG device, BYTE page, const BYTE* record) = 0;  // 5
    virtual HRESULT GetAccessFlag(BYTE* flag) = 0;                                 // 6
    virtual HRESULT PutAccessFlag(BYTE flag) = 0;                                  // 7

protected:
    ~IDorvikMemory() = default;
};

inline constexpr ULONG kRecordSize = 128;

// The registers of a module's host interface (one byte each).
enum HostRegister : ULONG {
    kLinkState = 0,
    kDataPort = 4,  // both packet FIFOs, and the command mailbox while flash access is on
    kDoorbell = 6,
    kMailboxControl = 7,
    kLinkStateFlags = 11,
    kMode = 14,
    kStatus = 17,
    kReceiveStatus = 18,
    kTransmitStatus = 19,
    kReceivePending = 20,
    kTransmitSpace = 21,
    kReceiveCount = 22,
    kTransmitCount = 23,
};
// Register 4 is a data port: written bytes are kept in order, reads take
// the bytes a test gave it (0 when there are none).
inline constexpr ULONG kDataPortRegister = 4;

// The sink of a unit controller's interrupt (the return-to-local button).
struct IModuleInterruptNotify : IUnknown {
    static constexpr IID iid = "{F09BB2E8-F006-43BA-B8A8-74C5603725D8}"_guid;
    // The controller's address value and the interrupt's cause.
    virtual HRESULT raw_OnInterrupt(ULONG address, ULONG cause) = 0;  // 3
    virtual HRESULT raw_OnError(HRESULT error) = 0;                    // 4

protected:
    ~IModuleInterruptNotify() = default;
};

// On each unit controller (slot 14).
struct IDorvikInterruptSource : IUnknown {
    static constexpr IID iid = "{9A0B5BF2-440B-434B-8FAA-B449F14224C5}"_guid;
    virtual HRESULT RegisterSink(IModuleInterruptNotify* sink) = 0;  // 3
    virtual HRESULT UnregisterSink() = 0;                            // 4

protected:
    ~IDorvikInterruptSource() = default;
};

// ---- callbacks into the service ----------------------------------------------
// Each gets the address by value, as one 32-bit argument.

struct IButtonPressNotify : IUnknown {
    static constexpr IID iid = "{3436C02F-3CC9-4E12-9163-4C021049AB8A}"_guid;
    virtual HRESULT OnPress(ScanAddress address) = 0;  // 3

protected:
    ~IButtonPressNotify() = default;
};

struct IHotPlugNotify : IUnknown {
    static constexpr IID iid = "{9DAB542E-3C1F-4A64-8EF4-934F515D215C}"_guid;
    virtual HRESULT OnAdd(ScanAddress address) = 0;     // 3
    virtual HRESULT OnRemove(ScanAddress address) = 0;  // 4

protected:
    ~IHotPlugNotify() = default;
};

// ---- the hardware object -----------------------------------------------------

struct IDorvikPlatform : IUnknown {
    static constexpr IID iid = "{44453101-3810-4F9F-AC76-323438BED612}"_guid;
    virtual HRESULT Initialize() = 0;  // 3
    // The present addresses; *count gives the array's size and receives the
    // number of entries used.
    virtual HRESULT EnumerateAddresses(ScanAddress* addresses, ULONG* count) = 0;  // 4
    // The same with each address's record.
    virtual HRESULT Enumerate(ScanAddress* addresses, ScanRecord* records, ULONG* count) = 0;  // 5
    // The object of an address (its address value); S_OK and null when absent.
    virtual HRESULT GetObject(ULONG address, IDorvikModule** object) = 0;  // 6
    virtual HRESULT Start() = 0;                                           // 7
    virtual HRESULT LightsOn() = 0;                                        // 8
    virtual HRESULT LightsOff() = 0;                                       // 9
    virtual HRESULT GetCount(ULONG* count) = 0;                            // 10
    virtual HRESULT RegisterButtonPressNotify(IButtonPressNotify* notify) = 0;  // 11
    virtual HRESULT UnregisterButtonPressNotify() = 0;                         // 12
    virtual HRESULT RegisterHotPlugNotify(IHotPlugNotify* notify) = 0;          // 13
    virtual HRESULT UnregisterHotPlugNotify() = 0;                             // 14
    virtual HRESULT Stop() = 0;                                                // 15
    virtual HRESULT Shutdown() = 0;                                            // 16

protected:
    ~IDorvikPlatform() = default;
};

}  // namespace Dorvik

template <>
const quor::com::DispatchTable& quor::com::dispatch_table<Dorvik::IDorvikModule>();

template <>
const quor::com::DispatchTable& quor::com::dispatch_table<Dorvik::IDorvikModuleEx>();

template <>
const quor::com::DispatchTable& quor::com::dispatch_table<Dorvik::IModuleInterruptNotify>();

template <>
const quor::com::DispatchTable& quor::com::dispatch_table<Dorvik::IDorvikInterruptSource>();
