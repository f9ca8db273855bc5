/*
 * Finds one module through the component's COM interfaces and moves its 128-byte identity and
 * EEPROM records. Connect stores the location and caches the identity and memory interfaces;
 * record calls then run between BeginAccess and EndAccess, which look the module up again at that
 * location and share saved_flag_. Until Connect has found the needed interface, record calls
 * return false. Failed HRESULTs are raised through CheckDorvik.
 */
#include "instruments/transport/link/dorvik_module_access.h"

#include <cstring>

#include "platform/com/com_error.h"
#include "platform/com/object.h"

namespace {

std::uint16_t LittleEndian(const BYTE* bytes) { return static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8); }

CComPtr<Dorvik::IDorvikPlatform> CreatePlatform() { return CreateDorvikPlatform(kDorvikAccessContexts); }

}  // namespace

CComPtr<Dorvik::IDorvikPlatform> CreateDorvikPlatform(DWORD contexts) {
    CComPtr<IUnknown> component;
    CheckDorvik(CoCreateInstance(Dorvik::CLSID_Dorvik, nullptr, contexts, IUnknown::iid,
                                 reinterpret_cast<void**>(&component)),
                Dorvik::IDorvikPlatform::iid);
    // The object is put into its running state before it is asked for the platform interface.
    CheckDorvik(OleRun(component), Dorvik::IDorvikPlatform::iid);
    CComPtr<Dorvik::IDorvikPlatform> platform;
    CheckDorvik(component.QueryInterface(&platform), Dorvik::IDorvikPlatform::iid);
    return platform;
}

CComPtr<Dorvik::IDorvikModule> FindDorvikModule(Dorvik::IDorvikPlatform& platform, BYTE card, BYTE link, BYTE unit,
                                                BYTE slot) {
    CComPtr<Dorvik::IDorvikModule> module;
    CheckDorvik(platform.GetObject(Dorvik::address_value({card, link, unit, slot}), &module),
                Dorvik::IDorvikPlatform::iid);
    return module;
}

void CheckDorvik(HRESULT result, REFIID iid) {
    // FAILED is true for error codes only, so a success code such as S_FALSE passes without an
    // exception.
    if (FAILED(result)) _com_issue_errorex(result, nullptr, iid);
}

// The component is kept while the handle lives: the objects it handed out
// are only good while it is.
CComPtr<Dorvik::IDorvikModule> DorvikModuleAccess::FindModule() {
    // The component is created on first use and shared by later lookups. If creation raises,
    // platform_ stays null and the next call tries again.
    if (!platform_) platform_ = CreatePlatform();
    return FindDorvikModule(*platform_, location_[0], location_[1], location_[2], location_[3]);
}

bool DorvikModuleAccess::Connect(BYTE card, BYTE link, BYTE unit, BYTE slot) {
    const std::array<BYTE, 4> previous = location_;
    // FindModule reads location_, so the new location must be stored before the lookup. When no
    // module is there, the old one is put back to match the interfaces still cached from the
    // earlier connection.
    location_ = {card, link, unit, slot};
    const CComPtr<Dorvik::IDorvikModule> module = FindModule();
    if (!module) {
        location_ = previous;
        return false;
    }
    // The query results below are ignored, so the old pointers are dropped first; a missing
    // interface then shows as null, not as the previous module's.
    identity_.Release();
    memory_.Release();
    module.QueryInterface(&identity_);
    module.QueryInterface(&memory_);
    return true;
}

bool DorvikModuleAccess::BeginAccess() {
    const CComPtr<Dorvik::IDorvikModule> module = FindModule();
    CComPtr<Dorvik::IDorvikMemory> memory;
    if (!module || FAILED(module.QueryInterface(&memory))) return false;
    // The flag must be saved before it is set to 1, because EndAccess writes back what is stored
    // here. There is one saved value per handle, so accesses must not be nested.
    CheckDorvik(memory->GetAccessFlag(&saved_flag_), Dorvik::IDorvikMemory::iid);
    CheckDorvik(memory->PutAccessFlag(1), Dorvik::IDorvikMemory::iid);
    return true;
}

bool DorvikModuleAccess::EndAccess() {
    const CComPtr<Dorvik::IDorvikModule> module = FindModule();
    CComPtr<Dorvik::IDorvikMemory> memory;
    if (!module || FAILED(module.QueryInterface(&memory))) return false;
    CheckDorvik(memory->PutAccessFlag(saved_flag_), Dorvik::IDorvikMemory::iid);
    return true;
}

template <class Read>
bool DorvikModuleAccess::Bracketed(Read read) {
    if (!BeginAccess()) return false;
    // The result is held, not checked at once, so that a failed access still gets its flag
    // restored. Only then is the error raised. A success code other than S_OK raises nothing but
    // makes the call return false.
    const HRESULT result = read();
    const bool ended = EndAccess();
    CheckDorvik(result, Dorvik::IDorvikMemory::iid);
    return result == S_OK && ended;
}

bool DorvikModuleAccess::ReadIdentityRecord(BYTE (&record)[kRecordSize]) {
    if (!identity_) return false;
    std::memset(record, 0, sizeof record);
    return Bracketed([&] { return identity_->GetIdentity(reinterpret_cast<Dorvik::IdentityRecord*>(record)); });
}

bool DorvikModuleAccess::ReadBoardCode(std::uint16_t& code) {
    BYTE record[kRecordSize];
    if (!ReadIdentityRecord(record)) return false;
    code = LittleEndian(record);
    return true;
}

bool DorvikModuleAccess::ReadIdentityWord(std::uint16_t& word) {
    BYTE record[kRecordSize];
    if (!ReadIdentityRecord(record)) return false;
    word = LittleEndian(record + 2);
    return true;
}

bool DorvikModuleAccess::ReadIdentityBytes(BYTE (&bytes)[10]) {
    BYTE record[kRecordSize];
    if (!ReadIdentityRecord(record)) return false;
    // These are record bytes 4 to 13, right after the two words read above.
    std::memcpy(bytes, record + 4, sizeof bytes);
    return true;
}

bool DorvikModuleAccess::ReadEepromRecord(BYTE (&image)[kRecordImageSize], ULONG device, BYTE page) {
    if (!memory_) return false;
    BYTE record[kRecordSize] = {};
    if (!Bracketed([&] { return memory_->ReadRecord(device, page, record); })) return false;
    // The copy happens only after a complete access, so a failed read leaves the caller's image as
    // it was. Record byte 2 becomes image byte 0, and byte 114 becomes image byte 112.
    std::memcpy(image, record + kRecordImageOffset, sizeof image);
    return true;
}

bool DorvikModuleAccess::WriteEepromRecord(const BYTE (&record)[kRecordSize], ULONG device, BYTE page) {
    if (!memory_) return false;
    // A write takes all 128 bytes, while a read hands back 113, so an image from ReadEepromRecord
    // is not enough to write a record back.
    return Bracketed([&] { return memory_->WriteRecord(device, page, record); });
}

bool DorvikModuleAccess::ReadConfigByte(ULONG index, BYTE& value) {
    if (!memory_) return false;
    // Unlike the record calls, this one does not touch the access flag.
    CheckDorvik(memory_->ReadByte(index, &value), Dorvik::IDorvikMemory::iid);
    return true;
}
