/*
 * Holds the tree of cards, links, units and modules and keeps it in step with what the transport
 * component reports. BuildInfoList empties the tree and fills it from one scan, parents before
 * children; AddModule and RemoveModule change it later, and RemoveModule tells the event channel
 * what has gone. Lookups go down level by level from one handle and give null at the first missing
 * level. The create methods do nothing below a missing parent, so the levels must be made from the
 * top.
 */
#include "hardware_access/model/ha_system.h"

#include <algorithm>
#include <iterator>
#include <new>
#include <string>
#include <vector>

#include "common/report_error/report_error.h"
#include "hardware_access/model/dorvik_access.h"
#include "hardware_access/model/records.h"
#include "platform/com/variant.h"

using namespace CindralLib;
using namespace hardware_access;

namespace {

constexpr HRESULT kUnreadable = Dorvik::DORVIK_E_UNREADABLE;
constexpr ULONG kChainingUnitId = 0x6080;

struct UnitTypeEntry {
    ULONG id;
    EUnitType type;
};
// Searched by exact id. Several ids may share a type, as 0x1337 and 0x1405 do; an id not listed
// becomes UNIT_TYPE_OTHER.
constexpr UnitTypeEntry kUnitTypes[] = {
    {0x1336, UNIT_TYPE_VKT_70_2}, {0x1337, UNIT_TYPE_VKT_70_7},        {0x1405, UNIT_TYPE_VKT_70_7},
    {0x13F0, UNIT_TYPE_VKT_70_PROTOCOLE}, {0x4000, UNIT_TYPE_YVX_81L}, {kChainingUnitId, UNIT_TYPE_VKT_70_8},
};

bool CarriesBoards(BYTE kind) { return kind == 5 || kind == 6 || kind == 8 || kind == 9; }

// The handle a node is created with: a unit or card made bare for a deeper
// address is filed under its own handle, not the deeper item's.
ULONG CardHandleOf(ULONG h) {
    // Outside the virtual card the handle is rebuilt from the card number alone. With a deeper
    // item's handle stored instead, ValidateCardHandle would refuse the card's own handle.
    return CardKey(h) == kVirtualCard ? h : MakeHandle(CardKey(h), 0, 0, kCardSlot);
}
ULONG UnitHandleOf(ULONG h) {
    if (CardKey(h) == kVirtualCard) return h;
    const ULONG slot = h & 0xFF;
    // Any other slot in the low byte is replaced by kUnitSlot while the upper three bytes stay.
    // The chained slot must survive, because UnitTypeOf and FillUnitInfo recognise a chained unit
    // by it.
    return slot == kUnitSlot || slot == kChainedUnitSlot ? h : (h & 0xFFFFFF00) | kUnitSlot;
}

}  // namespace

CHaSystem::CHaSystem() = default;

CHaSystem::~CHaSystem() {
    // The tree goes first, while the hardware object is still held. No removal events are fired
    // for it.
    ClearCards();
    event_channel_ = nullptr;
    hardware_ = nullptr;
}

// ---- lookups ------------------------------------------------------------------

CHaCard* CHaSystem::GetCardByIndex(ULONG i) const {
    if (i >= cards_.size()) return nullptr;
    return std::next(cards_.begin(), i)->second.get();
}

CHaCard* CHaSystem::GetCard(ULONG h) const {
    // Only the card part of h counts, so the handle of a unit or module finds its card too.
    const auto found = cards_.find(CardKey(h));
    return found == cards_.end() ? nullptr : found->second.get();
}

CHaLink* CHaSystem::GetLinkIfPresent(ULONG h) const {
    const CHaCard* card = GetCard(h);
    return card ? card->GetLink(h) : nullptr;
}

CHaUnit* CHaSystem::GetUnit(ULONG h) const {
    const CHaLink* link = GetLinkIfPresent(h);
    return link ? link->GetUnit(h) : nullptr;
}

CHaModule* CHaSystem::GetModule(ULONG h) const {
    const CHaUnit* unit = GetUnit(h);
    return unit ? unit->GetModule(h) : nullptr;
}

ULONG CHaSystem::GetUnitCount() const {
    ULONG count = 0;
    ForEachUnit([&](const CHaUnit&) { ++count; });
    return count;
}

ULONG CHaSystem::GetModuleCount() const {
    ULONG count = 0;
    ForEachModule([&](const CHaModule&) { ++count; });
    return count;
}

ULONG CHaSystem::GetUnitHandle(ULONG card, ULONG link, ULONG unit) const {
    // Slot 0 serves only for the lookup; the answer is the stored address, which has the unit's
    // real slot.
    const CHaUnit* found = GetUnit(MakeHandle(card, link, unit, 0));
    return found ? found->GetAddress() : kMissingHandle;
}

// ---- creation and removal ---------------------------------------------------------

void CHaSystem::CreateCard(ULONG h) {
    // Indexing makes an empty entry for a new card, which is filled at once; a card already there
    // keeps its data.
    auto& card = cards_[CardKey(h)];
    if (!card) card = std::make_unique<CHaCard>(CardHandleOf(h));
}

void CHaSystem::CreateLink(ULONG h) {
    if (CHaCard* card = GetCard(h)) card->AddLink(h);
}

void CHaSystem::CreateUnit(ULONG h) {
    CHaLink* link = GetLinkIfPresent(h);
    // An existing unit is left alone, so the hardware object is handed over here only when the
    // unit is made.
    if (!link || link->UnitExists(h)) return;
    link->AddUnit(UnitHandleOf(h))->SetHardware(hardware_);
}

CHaModule* CHaSystem::CreateModule(ULONG h) {
    CHaUnit* unit = GetUnit(h);
    return unit ? unit->AddModule(h) : nullptr;
}

void CHaSystem::RemoveLink(ULONG h) {
    if (CHaCard* card = GetCard(h)) card->RemoveLink(h);
}

void CHaSystem::RemoveUnit(ULONG h) {
    if (CHaLink* link = GetLinkIfPresent(h)) link->RemoveUnit(h);
}

void CHaSystem::RemoveModuleFromUnit(ULONG h) {
    if (CHaUnit* unit = GetUnit(h)) unit->RemoveModule(h);
}

void CHaSystem::ClearCards() { cards_.clear(); }

void CHaSystem::EnsureCardAndLink(ULONG h) {
    CreateCard(h);
    CreateLink(h);
}

// ---- validation and lists -----------------------------------------------------------

void CHaSystem::ValidateCardHandle(ULONG h) const {
    const CHaCard* card = GetCard(h);
    // The lookup alone would accept the handle of anything below the card, so the stored address
    // must match as well.
    if (!card || card->GetAddress() != h) QuorReportError::RaiseError(E_HANDLE);
}

void CHaSystem::ValidateUnitHandle(ULONG h) const {
    const CHaUnit* unit = GetUnit(h);
    // A module's handle finds its unit too; only the unit's own handle passes.
    if (!unit || unit->GetAddress() != h) QuorReportError::RaiseError(E_HANDLE);
}

void CHaSystem::ValidateModuleHandle(ULONG h) const {
    if (!ModuleExist(h)) QuorReportError::RaiseError(E_HANDLE);
}

// The fill method writes through a bare pointer with no bound, so count must equal the number of
// handles it writes and the tree must not change in between. An empty tree gives an array without
// elements, not null. The caller's pointer is set only at the end, so an error leaves it as it
// was, and the caller then owns the array.
void CHaSystem::GetList(SAFEARRAY** list, ULONG count, void (CHaSystem::*fill)(LONG*) const) const {
    if (!list) QuorReportError::RaiseError(E_POINTER);
    SAFEARRAY* array = SafeArrayCreateVector(VT_I4, 0, count);
    if (!array) QuorReportError::RaiseError(E_OUTOFMEMORY);
    void* data = nullptr;
    if (FAILED(SafeArrayAccessData(array, &data))) {
        // The caller has not been given the array yet, so it must be freed here before the error
        // leaves.
        SafeArrayDestroy(array);
        QuorReportError::RaiseError(E_OUTOFMEMORY);
    }
    (this->*fill)(static_cast<LONG*>(data));
    // The array must be unlocked before it is handed over, since a locked one cannot be destroyed.
    SafeArrayUnaccessData(array);
    *list = array;
}

void CHaSystem::FillCardHandles(LONG* at) const {
    for (const auto& [number, card] : cards_) *at++ = LONG(card->GetAddress());
}

void CHaSystem::FillUnitHandles(LONG* at) const {
    ForEachUnit([&](const CHaUnit& unit) { *at++ = LONG(unit.GetAddress()); });
}

void CHaSystem::FillModuleHandles(LONG* at) const {
    ForEachModule([&](const CHaModule& module) { *at++ = LONG(module.GetAddress()); });
}

void CHaSystem::GetCardList(SAFEARRAY** list) const { GetList(list, GetCardCount(), &CHaSystem::FillCardHandles); }
void CHaSystem::GetUnitList(SAFEARRAY** list) const { GetList(list, GetUnitCount(), &CHaSystem::FillUnitHandles); }
void CHaSystem::GetModuleList(SAFEARRAY** list) const {
    GetList(list, GetModuleCount(), &CHaSystem::FillModuleHandles);
}

// ---- first scan --------------------------------------------------------------------

CHaSystem::ScanList CHaSystem::ReadScanList() const {
    ScanList scan;
    if (!hardware_) return scan;
    ULONG count = 0;
    Check(hardware_->GetCount(&count), hardware_, Dorvik::IDorvikPlatform::iid);
    if (count == 0) return scan;
    try {
        scan.addresses.resize(size_t(count));
        scan.records.resize(size_t(count));
    } catch (const std::bad_alloc&) {
        // A failed allocation reaches the caller as E_OUTOFMEMORY, as it does in GetList.
        QuorReportError::RaiseError(E_OUTOFMEMORY);
    }
    // Goes in as the room available and comes back as the number of entries. With room for 10, an
    // answer of 7 gives 7 entries and an answer of 12 is held to 10.
    ULONG used = count;
    Check(hardware_->Enumerate(scan.addresses.data(), scan.records.data(), &used), hardware_,
          Dorvik::IDorvikPlatform::iid);
    // The component cannot make the arrays longer than they are.
    scan.entries = std::min(size_t(used), scan.addresses.size());
    return scan;
}

void CHaSystem::BuildInfoList() {
    // The old tree goes before the hardware is checked or read, so a failed scan does not leave
    // the earlier items in place.
    ClearCards();
    if (!hardware_) RaiseMissing();
    const ScanList scan = ReadScanList();
    const auto& addresses = scan.addresses;
    const auto& records = scan.records;
    const size_t entries = scan.entries;

    // The passes make the order of the scan entries unimportant between kinds. Cards come first
    // because UnitTypeOf needs the card type that FillCard sets.
    for (size_t i = 0; i < entries; ++i) {
        const auto& a = addresses[i];
        if (KindOfAddress(a.link, a.unit, a.slot) == AddressKind::Card) {
            ScanCard(MakeHandle(a.card, a.link, a.unit, a.slot), records[i]);
        }
    }
    for (size_t i = 0; i < entries; ++i) {
        const auto& a = addresses[i];
        if (KindOfAddress(a.link, a.unit, a.slot) == AddressKind::Unit) {
            ScanUnit(MakeHandle(a.card, a.link, a.unit, a.slot), a.card, a.unit);
        }
    }
    // Modules must wait for the units: ScanModule makes a missing unit without an identity, and
    // ScanUnit would then take it for one already read and skip it.
    for (size_t i = 0; i < entries; ++i) {
        const auto& a = addresses[i];
        if (KindOfAddress(a.link, a.unit, a.slot) == AddressKind::Module) {
            ScanModule(MakeHandle(a.card, a.link, a.unit, a.slot));
        }
    }
    if (platform_type_ == CindralLib::Vkt70) {
        LoadModuleMinPower();
        ReservePowerOldModule();
    }
}

void CHaSystem::ScanCard(ULONG h, const Dorvik::ScanRecord& record) {
    // For a card listed twice the first record stands.
    if (CardExist(h)) return;
    CreateCard(h);
    FillCard(h, record);
}

void CHaSystem::FillCard(ULONG h, const Dorvik::ScanRecord& record) {
    CHaCard* card = GetCard(h);
    const ScanFields fields = ReadScanRecord(record);
    card->SetCardId(fields.id);
    // With an explicit length the text needs no terminator and none is cut off.
    card->SetSerialNumber(fields.serial, int(SerialLength(fields.serial)));
    card->SetVersionNumber(fields.version);
    card->SetHardware(hardware_);
    // Comes last because it needs both the card type from SetCardId and the hardware object.
    card->InitWatch();
}

void CHaSystem::ScanUnit(ULONG h, BYTE card, BYTE unit) {
    // A unit may be listed under a card that had no entry of its own. That card is made here
    // without an identity and stays CARD_TYPE_OTHER.
    EnsureCardAndLink(h);
    if (UnitExist(h)) return;
    CreateUnit(h);
    FillUnitInfo(h);
    // A chaining unit at card 1, unit 1 stands in for unit 1 of card 0.
    if (card == 1 && unit == 1 && GetUnit(h)->GetUnitId() == kChainingUnitId) {
        // Looked up by position, so its slot need not be known. The unit takes its modules with
        // it, and no removal event is fired.
        const ULONG replaced = GetUnitHandle(0, 0, 1);
        if (replaced != kMissingHandle) {
            if (CHaLink* link = GetLinkIfPresent(replaced)) link->RemoveUnit(replaced);
        }
    }
}

// Makes the parents that are missing and leaves existing ones alone. FillModuleInfo does not
// raise, so a module that cannot be read does not end the scan.
void CHaSystem::ScanModule(ULONG h) {
    EnsureCardAndLink(h);
    CreateUnit(h);
    CreateModule(h);
    FillModuleInfo(h);
}

// ---- identities ------------------------------------------------------------------------

EUnitType CHaSystem::UnitTypeOf(ULONG h, ULONG id, const BYTE* options) const {
    if ((h & 0xFF) == kChainedUnitSlot) return UNIT_TYPE_YV_36;
    const HandleParts p = SplitHandle(h);
    const CHaCard* card = GetCard(h);
    // For link 0, unit 1 of a PCI_81L card the option bytes decide instead of the table; only the
    // chaining unit is still looked up by id. Byte 1 equal to 1 with byte 4 equal to 5 gives
    // UNIT_TYPE_YVX_85P, while 3 or 0 in byte 4 gives UNIT_TYPE_YVX_81P. The caller must therefore
    // pass at least five option bytes.
    if (id != kChainingUnitId && p.link == 0 && p.unit == 1 && card && card->GetCardType() == CARD_TYPE_PCI_81L) {
        // The first rack unit says by its option bytes what kind of rack it is.
        if (options[1] == 1 && options[4] != 0) return options[4] == 5 ? UNIT_TYPE_YVX_85P : UNIT_TYPE_YVX_81P;
        return UNIT_TYPE_YVX_81P;
    }
    for (const auto& entry : kUnitTypes) {
        if (entry.id == id) return entry.type;
    }
    return UNIT_TYPE_OTHER;
}

// Unlike FillModuleInfo this raises its failures: E_HANDLE for a missing unit, E_POINTER for a
// missing object or identity interface. The identity is read in full before the first setter runs,
// so a failed read leaves the unit's fields as they were.
void CHaSystem::FillUnitInfo(ULONG h) {
    CHaUnit* unit = GetUnit(h);
    if (!unit) QuorReportError::RaiseError(E_HANDLE);
    if ((h & 0xFF) == kChainedUnitSlot) {
        // A chained unit has no identity of its own to read.
        unit->SetUnitId(0);
        unit->SetSerialNumber(CComBSTR(u"NotAvailable"));
        unit->SetUnitType(UNIT_TYPE_YV_36);
        unit->SetVersionNumber(0);
        unit->SetHardware(hardware_);
        return;
    }
    const auto identity = QueryRequired<Dorvik::IDorvikIdentity>(FetchObject(hardware_, HardwareAddress(h)));
    Dorvik::IdentityRecord record{};
    Check(identity->GetIdentity(&record), identity, Dorvik::IDorvikIdentity::iid);
    const IdentityFields fields = ReadIdentityRecord(record);
    unit->SetUnitId(fields.id);
    unit->SetSerialNumber(SerialOfTen(fields.serial));
    unit->SetOptions(fields.options, kOptionByteCount);
    unit->SetUnitType(UnitTypeOf(h, fields.id, fields.options));
    unit->SetVersionNumber(fields.version);
    unit->SetHardware(hardware_);
}

// The catch-all is what lets this be noexcept: an exception that got out would end the program.
void CHaSystem::FillModuleInfo(ULONG h) noexcept {
    try {
        CHaModule* module = GetModule(h);
        if (!module) return;
        const auto object = FetchObject(hardware_, HardwareAddress(h));
        const auto identity = QueryOptional<Dorvik::IDorvikIdentity>(object);
        const auto extended = QueryOptional<Dorvik::IDorvikModuleEx>(identity);
        // An empty object gives an empty identity, and that an empty extended interface, so this
        // one test covers all three.
        if (!extended) RaiseMissing();
        BYTE kind = 0;
        Check(extended->GetKind(&kind), extended, Dorvik::IDorvikModuleEx::iid);
        // Taken once so that switching off below matches switching on here. Before the hardware is
        // started a module has power only for the reading; afterwards its power is left alone.
        const bool switch_power = !hardware_started_;
        if (switch_power) Check(extended->SetPower(1), extended, Dorvik::IDorvikModule::iid);
        // Must come before the boards, which are compared with the module id stored here. A
        // defective module gets id 0, and ReadSubModuleInfo then reads no board identities.
        ReadModuleInfo(identity, module);
        if (CarriesBoards(kind)) {
            ReadSubModuleInfo(0, identity, module);
            ReadSubModuleInfo(1, identity, module);
        }
        if (switch_power) Check(extended->SetPower(0), extended, Dorvik::IDorvikModule::iid);
        // The unit is there, since the module was found through it. A new module takes over its
        // unit's lock, and SetReservationStatus then switches a module that was available off.
        if (GetUnit(h)->GetReservationStatus() == RES_STS_LOCKED_FOR_REMOVAL) {
            module->SetReservationStatus(RES_STS_LOCKED_FOR_REMOVAL);
        }
    } catch (...) {
        // A module that cannot be read keeps what it had.
    }
}

void CHaSystem::ReadModuleInfo(Dorvik::IDorvikIdentity* identity, CHaModule* module) {
    if (!identity) RaiseMissing();
    Dorvik::IdentityRecord record{};
    // An unreadable identity is a finding to record, not an error to raise, so it is sorted out
    // before Check sees the result.
    const HRESULT hr = identity->GetIdentity(&record);
    if (hr == kUnreadable) {
        // Nothing of the unfilled record is kept.
        module->SetModuleStatus(MODULE_STS_DEFECTIVE);
        module->SetModuleId(0);
        module->SetSerialNumber(CComBSTR(u""));
        module->SetModuleType(MODULE_TYPE_REAL);
        module->SetVersionNumber(0);
        return;
    }
    Check(hr, identity, Dorvik::IDorvikIdentity::iid);
    const IdentityFields fields = ReadIdentityRecord(record);
    module->SetModuleId(fields.id);
    module->SetSerialNumber(SerialOfTen(fields.serial));
    module->SetModuleType(MODULE_TYPE_REAL);
    module->SetVersionNumber(fields.version);
    // Replaces the earlier bytes, so that a second reading does not pile up the options that
    // ReadSubModuleInfo appends.
    module->SetOptions(fields.options, kOptionByteCount);
}

void CHaSystem::ReadSubModuleInfo(BYTE group, Dorvik::IDorvikIdentity* identity, CHaModule* module) {
    const auto board = QueryRequired<Dorvik::IDorvikBoard>(identity);
    BYTE mask = 0;
    Check(board->GetBoardMask(group, &mask), board, Dorvik::IDorvikBoard::iid);
    // Copied because a mismatch below sets the module's own id to 0. That 0 also ends the loop and
    // keeps a second call from reading the other group's boards.
    const ULONG id = module->GetModuleId();
    for (BYTE position = 1; position <= 8 && module->GetModuleId() != 0; ++position) {
        // Bit 0 stands for position 1: a mask of 0x05 means boards at positions 1 and 3.
        if ((mask & (1u << (position - 1))) == 0) continue;
        Dorvik::IdentityRecord record{};
        const HRESULT hr = board->GetBoardIdentity(group, position, &record);
        if (hr == kUnreadable) break;  // nothing of that board is kept
        Check(hr, board, Dorvik::IID_DorvikBoardError);
        const IdentityFields fields = ReadIdentityRecord(record);
        // The boards must all carry the module's id; a single different one leaves the module with
        // id 0.
        if (fields.id != id) {
            module->SetModuleId(0);
            break;
        }
        // Boards whose option byte 1 begins with binary 10 add no options.
        if ((fields.options[1] >> 6) != 2) module->AppendOptions(fields.options, kOptionByteCount);
    }
}

void CHaSystem::InitializeUnits() {
    for (const auto& [number, card] : cards_) {
        for (ULONG l = 0; l < card->GetLinkCount(); ++l) {
            const CHaLink* link = card->GetLinkByIndex(l);
            for (ULONG u = 0; u < link->GetUnitCount(); ++u) link->GetUnitByIndex(u)->InitializeHardware();
        }
    }
}

// ---- virtual items --------------------------------------------------------------------------

ULONG CHaSystem::AddVirtualUnit() {
    // There is one virtual unit at most; a second request answers kMissingHandle and does not
    // raise.
    if (UnitExist(kVirtualUnitHandle)) return kMissingHandle;
    EnsureCardAndLink(kVirtualUnitHandle);
    CreateUnit(kVirtualUnitHandle);
    return kVirtualUnitHandle;
}

ULONG CHaSystem::AddVirtualModule(ULONG module_id, ULONG slot) {
    // AddVirtualUnit must have been called before, otherwise this raises E_HANDLE.
    ValidateUnitHandle(kVirtualUnitHandle);
    // The slot takes the low 16 bits here and higher bits are dropped: 0x0123 gives 0xFFFF0123,
    // and so does 0x10123.
    const ULONG h = 0xFFFF0000u | (slot & 0xFFFF);
    if (ModuleExist(h)) return kMissingHandle;
    CHaModule* module = CreateModule(h);
    module->SetModuleType(MODULE_TYPE_VIRTUAL);
    module->SetModuleId(module_id);
    return h;
}

// ---- hot-plug --------------------------------------------------------------------------------

void CHaSystem::AddModule(const Dorvik::ScanAddress* address, bool* unit_added, bool* module_added) {
    // The flags are only ever set to true here, so the caller must clear them beforehand.
    if (!address || !unit_added || !module_added) QuorReportError::RaiseError(E_POINTER);
    const Dorvik::ScanAddress a = *address;
    const ULONG h = MakeHandle(a.card, a.link, a.unit, a.slot);
    const AddressKind kind = KindOfAddress(a.link, a.unit, a.slot);
    // Tested before anything is created, so that a module refused below leaves no new card or link
    // behind.
    const bool unit_missing = !UnitExist(h);
    // A module needs a unit to be filed under; unit 0 is never made for it.
    if (kind == AddressKind::Module && unit_missing && a.unit == 0) QuorReportError::RaiseError(E_HANDLE);

    CreateCard(h);
    // A card's address only files the card: no record is read for it and neither flag is set.
    if (kind == AddressKind::Card) return;
    CreateLink(h);
    // A unit made for a module stays without an identity and is not reported through unit_added;
    // only a unit's own address leads to FillUnitInfo.
    if (unit_missing && a.unit != 0 && kind != AddressKind::Controller) CreateUnit(h);

    if (kind == AddressKind::Module) {
        CHaModule* module = CreateModule(h);
        // Power comes before the reading. On other platforms FillModuleInfo supplies it, for the
        // reading only, while the hardware is not started.
        if (platform_type_ == PcPlatform || platform_type_ == Yvs81p || platform_type_ == Yvs85p) module->PowerOn();
        FillModuleInfo(h);
        // Raises its failures, unlike FillModuleInfo, so module_added is set only when the lights
        // were switched.
        module->SetLights(lights_on_);
        *module_added = true;
    } else if (kind == AddressKind::Unit && a.unit != 0) {
        // A unit already in the tree is read again here, which ScanUnit does not do.
        FillUnitInfo(h);
        GetUnit(h)->TurnLights(lights_on_);
        *unit_added = true;
    }
}

void CHaSystem::RemoveUnitWithModules(CHaUnit* unit) {
    std::vector<ULONG> modules;
    // The addresses are copied first because each removal shifts the indexes that GetModuleByIndex
    // goes by.
    for (ULONG m = 0; m < unit->GetModuleCount(); ++m) modules.push_back(unit->GetModuleByIndex(m)->GetAddress());
    for (const ULONG module : modules) {
        // The module leaves the tree before its event is fired, so a listener that looks for it
        // finds it gone.
        unit->RemoveModule(module);
        Fire(kModuleRemovedEvent, module);
    }
}

void CHaSystem::RemoveModule(const Dorvik::ScanAddress* address) {
    if (!address) QuorReportError::RaiseError(E_POINTER);
    const Dorvik::ScanAddress a = *address;
    const ULONG h = MakeHandle(a.card, a.link, a.unit, a.slot);
    // What the tree holds decides the case, not the slot: a known module goes alone, and otherwise
    // the handle must be a unit's own or E_HANDLE is raised.
    if (ModuleExist(h)) {
        RemoveModuleFromUnit(h);
        Fire(kModuleRemovedEvent, h);
        return;
    }
    ValidateUnitHandle(h);
    CHaUnit* unit = GetUnit(h);
    RemoveUnitWithModules(unit);
    if (unit->GetUnitType() == UNIT_TYPE_YV_36) {
        // The units chained behind it go with it.
        CHaLink* link = GetLinkIfPresent(h);
        std::vector<ULONG> later;
        for (ULONG u = 0; u < link->GetUnitCount(); ++u) {
            const ULONG other = link->GetUnitByIndex(u)->GetAddress();
            // Behind means a greater unit key on the same link: removing unit 2 of 1 to 4 takes 3
            // and 4 as well and leaves 1. They are collected first because removing them would
            // shift the indexes.
            if (UnitKey(other) > UnitKey(h)) later.push_back(other);
        }
        for (const ULONG other : later) {
            RemoveUnitWithModules(link->GetUnit(other));
            RemoveUnit(other);
            Fire(kUnitRemovedEvent, other);
        }
    }
    // The addressed unit goes last. Listeners hear of its modules first, then of each later unit's
    // modules followed by that unit, and finally of this unit.
    RemoveUnit(h);
    Fire(kUnitRemovedEvent, h);
}

void CHaSystem::Fire(DISPID event, ULONG h) const {
    if (!event_channel_) return;
    VARIANT argument;
    VariantInit(&argument);
    argument.vt = VT_I4;
    // The handle travels as a signed 32-bit number: 0xFFFF0001 arrives as -65535 and must be cast
    // back to unsigned.
    argument.lVal = LONG(h);
    DISPPARAMS params{&argument, nullptr, 1, 0};
    VARIANT result;
    VariantInit(&result);
    // A listener's failure does not undo the change it is told of.
    event_channel_->Invoke(event, IID_NULL, 0, DISPATCH_METHOD, &params, &result, nullptr, nullptr);
    // The listener may have returned a string or an interface, which has to be released. The
    // argument is a plain integer and needs no clearing.
    VariantClear(&result);
}
