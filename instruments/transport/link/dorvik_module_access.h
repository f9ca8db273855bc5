#pragma once
// A short-lived handle on one module of the platform transport: its identity
// record, configuration bytes and EEPROM records. Calls that fail raise the
// COM error (_com_error) to the caller; a missing interface only leaves its
// pointer null.
#include <array>
#include <cstdint>

#include "outside/dorvik/dorvik.h"
#include "platform/com/activation.h"
#include "platform/com/com_ptr.h"

class DorvikModuleAccess {
public:
    static constexpr std::size_t kRecordSize = 128;
    // The part of an EEPROM record that is kept: bytes 2 to 114.
    static constexpr std::size_t kRecordImageOffset = 2;
    static constexpr std::size_t kRecordImageSize = 113;

    DorvikModuleAccess() = default;
    DorvikModuleAccess(const DorvikModuleAccess&) = delete;
    DorvikModuleAccess& operator=(const DorvikModuleAccess&) = delete;

    // False when no module is at the location.
    bool Connect(BYTE card, BYTE link, BYTE unit, BYTE slot);
    bool ReadConfigByte(ULONG index, BYTE& value);
    bool ReadIdentityRecord(BYTE (&record)[kRecordSize]);
    // The record's first two words, in the order the component fills them
    // (the hardware model reads them so too).
    bool ReadBoardCode(std::uint16_t& code);
    bool ReadIdentityWord(std::uint16_t& word);
    bool ReadIdentityBytes(BYTE (&bytes)[10]);
    bool ReadEepromRecord(BYTE (&image)[kRecordImageSize], ULONG device, BYTE page);
    bool WriteEepromRecord(const BYTE (&record)[kRecordSize], ULONG device, BYTE page);
    // Around each record access: the module's access flag is set to 1 and
    // then given back its saved value.
    bool BeginAccess();
    bool EndAccess();

private:
    // The module object at the stored location, null when absent.
    CComPtr<Dorvik::IDorvikModule> FindModule();
    template <class Read>
    bool Bracketed(Read read);

    std::array<BYTE, 4> location_{};
    CComPtr<Dorvik::IDorvikPlatform> platform_;
    CComPtr<Dorvik::IDorvikIdentity> identity_;
    CComPtr<Dorvik::IDorvikMemory> memory_;
    BYTE saved_flag_ = 0;
};

// Raises the COM error of a failed `result` on `iid`.
void CheckDorvik(HRESULT result, REFIID iid);

// Where the access handle lets the component run; the socket also allows a remote server.
inline constexpr DWORD kDorvikAccessContexts = CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER;
// The component, created and run; a failure raises its COM error.
CComPtr<Dorvik::IDorvikPlatform> CreateDorvikPlatform(DWORD contexts);
// The module object at a location, null when none is there.
CComPtr<Dorvik::IDorvikModule> FindDorvikModule(Dorvik::IDorvikPlatform& platform, BYTE card, BYTE link, BYTE unit,
                                                BYTE slot);
