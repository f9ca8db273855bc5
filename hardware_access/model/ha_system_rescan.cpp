// The rescan: what the transport component reports now, compared with the
// tree. Items that did not change keep their objects, and with them their
// reservation, module status and display number; the first scan would
// delete them all.
#include <string_view>

#include "hardware_access/model/dorvik_access.h"
#include "hardware_access/model/ha_system.h"
#include "hardware_access/model/records.h"

using namespace hardware_access;

namespace {

// The scan record of the first address equal to `key`, or null. A linear
// search: a chassis has a few hundred addresses at most.
const Dorvik::ScanRecord* FindScanEntry(ULONG key, size_t count, const Dorvik::ScanAddress* addresses,
                                        const Dorvik::ScanRecord* records) {
    for (size_t i = 0; i < count; ++i) {
        if (Dorvik::address_value(addresses[i]) == key) return &records[i];
    }
    return nullptr;
}

}  // namespace

const Dorvik::ScanRecord* CHaSystem::FindScanEntry(ULONG key, const ScanList& scan) {
    return ::FindScanEntry(key, scan.entries, scan.addresses.data(), scan.records.data());
}

namespace {

std::u16string_view UpToNul(BSTR text) { return text ? std::u16string_view(text) : std::u16string_view(); }

// Identity, version and serial as the scan record gives them; serials are
// compared as far as their first NUL.
bool SameIdentity(ULONG id, ULONG version, BSTR serial /* owned */, const Dorvik::ScanRecord& record) {
    const ScanFields fields = ReadScanRecord(record);
    CComBSTR stored;
    stored.Attach(serial);
    const CComBSTR scanned = SerialOfTen(fields.serial);
    return id == fields.id && version == fields.version && UpToNul(stored.m_str) == UpToNul(scanned.m_str);
}

}  // namespace

void CHaSystem::ValidateModuleList(std::vector<ULONG>& changed_modules, std::vector<ULONG>& removed_modules,
                                   std::vector<ULONG>& new_modules, std::vector<ULONG>& changed_units,
                                   std::vector<ULONG>& removed_units, std::vector<ULONG>& new_units) {
    const ScanList scan = ReadScanList();
    CompareWithScan(scan, changed_modules, removed_modules, changed_units, removed_units);
    for (const ULONG h : removed_modules) RemoveModuleFromUnit(h);
    for (auto h = removed_units.rbegin(); h != removed_units.rend(); ++h) RemoveUnit(*h);
    // Cards and links stay until the component reports nothing at all.
    if (scan.entries == 0) ClearCards();
    AddScannedItems(scan, new_modules, new_units);
}

void CHaSystem::CompareWithScan(const ScanList& scan, std::vector<ULONG>& changed_modules,
                                std::vector<ULONG>& removed_modules, std::vector<ULONG>& changed_units,
                                std::vector<ULONG>& removed_units) {
    // Tree order: cards, links, units; a unit's modules before the unit.
    for (const auto& [number, card] : cards_) {
        for (ULONG l = 0; l < card->GetLinkCount(); ++l) {
            const CHaLink* link = card->GetLinkByIndex(l);
            for (ULONG u = 0; u < link->GetUnitCount(); ++u) {
                CHaUnit& unit = *link->GetUnitByIndex(u);
                for (ULONG m = 0; m < unit.GetModuleCount(); ++m)
                    CompareModule(*unit.GetModuleByIndex(m), scan, changed_modules, removed_modules);
                CompareUnit(unit, scan, changed_units, removed_units);
            }
        }
    }
}

void CHaSystem::CompareModule(CHaModule& module, const ScanList& scan, std::vector<ULONG>& changed,
                              std::vector<ULONG>& removed) {
    const ULONG h = module.GetAddress();
    const Dorvik::ScanRecord* record = FindScanEntry(HardwareAddress(h), scan);
    if (!record) {
        removed.push_back(h);
        return;
    }
    module.SetHardware(hardware_);
    if (SameIdentity(module.GetModuleId(), module.GetVersionNumber(), module.GetSerialNumber(), *record)) return;
    FillModuleInfo(h);
    changed.push_back(h);
}

void CHaSystem::CompareUnit(CHaUnit& unit, const ScanList& scan, std::vector<ULONG>& changed,
                            std::vector<ULONG>& removed) {
    const ULONG h = unit.GetAddress();
    const Dorvik::ScanRecord* record = FindScanEntry(HardwareAddress(h), scan);
    if (!record) {
        removed.push_back(h);
        return;
    }
    unit.SetHardware(hardware_);
    if (SameIdentity(unit.GetUnitId(), unit.GetVersionNumber(), unit.GetSerialNumber(), *record)) return;
    FillUnitInfo(h);
    changed.push_back(h);
}

void CHaSystem::AddScannedItems(const ScanList& scan, std::vector<ULONG>& new_modules,
                                std::vector<ULONG>& new_units) {
    auto each = [&](AddressKind kind, auto visit) {
        for (size_t i = 0; i < scan.entries; ++i) {
            const Dorvik::ScanAddress& a = scan.addresses[i];
            if (KindOfAddress(a.link, a.unit, a.slot) == kind) visit(MakeHandle(a.card, a.link, a.unit, a.slot), i);
        }
    };
    each(AddressKind::Card, [&](ULONG h, size_t i) {
        CreateCard(h);
        FillCard(h, scan.records[i]);
    });
    each(AddressKind::Unit, [&](ULONG h, size_t) {
        EnsureCardAndLink(h);
        if (UnitExist(h)) return;
        CreateUnit(h);
        FillUnitInfo(h);
        new_units.push_back(h);
    });
    each(AddressKind::Module, [&](ULONG h, size_t) {
        // A unit made here for the module has no identity and is not listed.
        EnsureCardAndLink(h);
        CreateUnit(h);
        if (ModuleExist(h)) return;
        CreateModule(h);
        FillModuleInfo(h);
        new_modules.push_back(h);
    });
}
