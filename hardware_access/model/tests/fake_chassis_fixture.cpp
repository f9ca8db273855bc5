/*
 * Implements the in-process chassis: a platform object that lists addresses and hands out module
 * objects, whose calls read and change the state kept in Chassis. Platform and modules hold only a
 * plain pointer to the Chassis, so it must outlive them. Most calls first write a line to the
 * shared log and then ask failure_of whether that line is to fail, before they touch any state.
 * Modules made for the same address work on the same Item, so a change through one is seen by the
 * others and by the test.
 */
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "hardware_access/model/tests/fake_chassis.h"
#include "platform/com/object.h"

namespace fake {

std::string address_text(ULONG value) {
    const Dorvik::ScanAddress a = Dorvik::scan_address(value);
    return std::to_string(a.card) + "." + std::to_string(a.link) + "." + std::to_string(a.unit) + "." +
           std::to_string(a.slot);
}

namespace {

// Two digits with a leading zero, so 8 gives "08". Failure prefixes must spell it the same way.
std::string hex(BYTE value) {
    char text[4];
    std::snprintf(text, sizeof text, "%02X", value);
    return text;
}

class Object : public quor::com::ComObject<Object, Dorvik::IDorvikIdentity, Dorvik::IDorvikModuleEx,
                                           Dorvik::IDorvikBoard, Dorvik::IDorvikRegisters,
                                           Dorvik::IDorvikInterruptSource> {
public:
    // Not owned. GetObject sets this and the address right after creation, and both are needed
    // before any other method runs.
    Chassis* chassis = nullptr;
    ULONG address = 0;

    HRESULT GetIdentity(Dorvik::IdentityRecord* record) override {
        if (const HRESULT hr = call("GetIdentity"); FAILED(hr)) return hr;
        // A second way to fail, set per item rather than by log text. The call is already logged
        // at this point, and the record stays untouched.
        if (FAILED(item().identity_result)) return item().identity_result;
        *record = item().identity;
        return S_OK;
    }
    HRESULT SetPower(LONG on) override { return call("SetPower", std::to_string(on)); }
    HRESULT SetLights(LONG on) override { return call("SetLights", std::to_string(on)); }
    HRESULT GetKind(BYTE* kind) override {
        if (const HRESULT hr = call("GetKind"); FAILED(hr)) return hr;
        *kind = item().kind;
        return S_OK;
    }
    HRESULT GetBoardIdentity(BYTE group, BYTE position, Dorvik::IdentityRecord* record) override {
        if (const HRESULT hr = call("GetBoardIdentity", std::to_string(group) + " " + std::to_string(position));
            FAILED(hr)) {
            return hr;
        }
        // Group 1, position 3 gives key 19. Positions must stay below 16 or they run into the next
        // group. A result stored under the key is returned before the record is written, and a
        // board that was never set reads as a zeroed record.
        const int key = group * 16 + position;
        if (const auto r = item().board_results.find(key); r != item().board_results.end()) return r->second;
        *record = item().boards[key];
        return S_OK;
    }
    HRESULT GetBoardMask(BYTE group, BYTE* mask) override {
        if (const HRESULT hr = call("GetBoardMask", std::to_string(group)); FAILED(hr)) return hr;
        *mask = item().masks[group & 1];
        // Only the lowest bit of the group picks one of the two masks, so group 2 gives the mask
        // of group 0.
        return S_OK;
    }
    HRESULT ReadRegister(ULONG reg, BYTE* buffer, ULONG count) override {
        if (const HRESULT hr = call("ReadRegister", std::to_string(reg) + " " + std::to_string(count)); FAILED(hr)) return hr;
        // at() throws when reg + i goes past 63, so a read beyond the register file cannot return
        // stray memory.
        for (ULONG i = 0; i < count; ++i) buffer[i] = item().registers.at(reg + i);
        return S_OK;
    }
    HRESULT WriteRegister(ULONG reg, const BYTE* buffer, ULONG count) override {
        // The log shows the first byte only, whatever the count, so the buffer must hold at least
        // one byte.
        if (const HRESULT hr = call("WriteRegister", std::to_string(reg) + " " + hex(buffer[0])); FAILED(hr)) return hr;
        for (ULONG i = 0; i < count; ++i) item().registers.at(reg + i) = buffer[i];
        return S_OK;
    }
    HRESULT SetBits(ULONG reg, BYTE mask) override {
        if (const HRESULT hr = call("SetBits", std::to_string(reg) + " " + hex(mask)); FAILED(hr)) return hr;
        // Bits already set stay set: 01 with mask 08 becomes 09, and ClearBits with the same mask
        // turns it back into 01.
        item().registers.at(reg) |= mask;
        return S_OK;
    }
    HRESULT ClearBits(ULONG reg, BYTE mask) override {
        if (const HRESULT hr = call("ClearBits", std::to_string(reg) + " " + hex(mask)); FAILED(hr)) return hr;
        item().registers.at(reg) &= BYTE(~mask);
        return S_OK;
    }
    HRESULT RegisterSink(Dorvik::IModuleInterruptNotify* sink) override {
        if (const HRESULT hr = call("RegisterSink"); FAILED(hr)) return hr;
        // The CComPtr keeps a reference to the sink until UnregisterSink succeeds. If either call
        // is made to fail, the stored sink stays as it was.
        item().sink = sink;
        return S_OK;
    }
    HRESULT UnregisterSink() override {
        if (const HRESULT hr = call("UnregisterSink"); FAILED(hr)) return hr;
        item().sink = nullptr;
        return S_OK;
    }

    HRESULT QueryInterface(REFIID riid, void** out) override {
        // The class always implements registers, so a module without them is imitated by refusing
        // this one interface. The flag is read at each query and can be changed during a test.
        if (riid == Dorvik::IDorvikRegisters::iid && !item().has_registers) {
            *out = nullptr;
            return E_NOINTERFACE;
        }
        return ComObject::QueryInterface(riid, out);
    }

private:
    // Looked up afresh for each use, so no reference into the map is kept. The lookup creates a
    // blank Item when the address is missing.
    Item& item() { return chassis->items[address]; }
    HRESULT call(const std::string& name, const std::string& arguments = {}) {
        std::string line = name + " " + address_text(address);
        if (!arguments.empty()) line += " " + arguments;
        chassis->log.push_back(line);
        return chassis->failure_of(line);
    }
};

class Platform : public quor::com::ComObject<Platform, Dorvik::IDorvikPlatform> {
public:
    Chassis* chassis = nullptr;

    HRESULT Initialize() override { return S_OK; }
    HRESULT EnumerateAddresses(Dorvik::ScanAddress* addresses, ULONG* count) override {
        if (const HRESULT hr = call("EnumerateAddresses " + std::to_string(*count)); FAILED(hr)) return hr;
        if (!chassis->listed) return E_NOTIMPL;
        ULONG used = 0;
        for (const ULONG value : *chassis->listed) {
            // On entry count is the room in the caller's array, on return the number filled in.
            // Surplus addresses are dropped without an error.
            if (used == *count) break;
            addresses[used++] = Dorvik::scan_address(value);
        }
        *count = used;
        return S_OK;
    }
    HRESULT Enumerate(Dorvik::ScanAddress* addresses, Dorvik::ScanRecord* records, ULONG* count) override {
        chassis->log.push_back("Enumerate " + std::to_string(*count));
        // The addresses are copied first because the record lookup below can add an item for a
        // repeated address that is not in the map. Map order puts them in ascending order, with
        // the repeated ones last.
        std::vector<ULONG> entries;
        for (const auto& [value, item] : chassis->items) entries.push_back(value);
        entries.insert(entries.end(), chassis->repeated.begin(), chassis->repeated.end());
        ULONG used = 0;
        for (const ULONG value : entries) {
            if (used == *count) break;
            addresses[used] = Dorvik::scan_address(value);
            records[used] = chassis->items[value].scan;
            ++used;
        }
        *count = used + chassis->overstated;
        return S_OK;
    }
    HRESULT GetObject(ULONG address, Dorvik::IDorvikModule** object) override {
        const std::string line = "GetObject " + address_text(address);
        chassis->log.push_back(line);
        *object = nullptr;
        if (const HRESULT hr = chassis->failure_of(line); FAILED(hr)) return hr;
        // An empty address is not an error: the caller gets S_OK with a null object and has to
        // check the pointer.
        if (!chassis->items.count(address)) return S_OK;
        Object* made = nullptr;
        Object::CreateInstance(&made);
        made->chassis = chassis;
        made->address = address;
        *object = made;
        return S_OK;
    }
    HRESULT Start() override { return S_OK; }
    HRESULT LightsOn() override { return call("LightsOn"); }
    HRESULT LightsOff() override { return call("LightsOff"); }
    HRESULT GetCount(ULONG* count) override {
        chassis->log.push_back("GetCount");
        *count = chassis->listed ? ULONG(chassis->listed->size())
                                 : ULONG(chassis->items.size() + chassis->repeated.size());
        return S_OK;
    }
    HRESULT RegisterButtonPressNotify(Dorvik::IButtonPressNotify*) override { return S_OK; }
    HRESULT UnregisterButtonPressNotify() override { return S_OK; }
    HRESULT RegisterHotPlugNotify(Dorvik::IHotPlugNotify*) override { return S_OK; }
    HRESULT UnregisterHotPlugNotify() override { return S_OK; }
    ULONG Release() override {
        // Logged before the base call, which may destroy this object. The pointer is null until
        // the Chassis constructor has set it.
        if (chassis && chassis->log_releases) chassis->log.push_back("Release platform");
        return ComObject::Release();
    }
    HRESULT Stop() override { return S_OK; }
    HRESULT Shutdown() override { return S_OK; }

private:
    HRESULT call(const std::string& line) {
        chassis->log.push_back(line);
        return chassis->failure_of(line);
    }
};

}  // namespace

Chassis::Chassis() {
    Platform* made = nullptr;
    Platform::CreateInstance(&made);
    // Ties the platform to this very Chassis, so a copy would share a platform that still works on
    // the original.
    made->chassis = this;
    platform_.Attach(made);
}

// platform_ is the last member declared and so the first destroyed, which means its Release can
// still write to the log.
Chassis::~Chassis() = default;

Item& Chassis::at(BYTE card, BYTE link, BYTE unit, BYTE slot) {
    return items[Dorvik::address_value({card, link, unit, slot})];
}

void Chassis::remove(BYTE card, BYTE link, BYTE unit, BYTE slot) {
    items.erase(Dorvik::address_value({card, link, unit, slot}));
}

HRESULT Chassis::failure_of(const std::string& line) const {
    for (const auto& [prefix, hr] : failures_) {
        if (line.compare(0, prefix.size(), prefix) == 0) return hr;
    }
    return S_OK;
}

Dorvik::IdentityRecord Chassis::identity(USHORT id, const char* serial, std::map<int, BYTE> options) {
    // Zeroed first, so a serial shorter than the field is padded with NULs and options that are
    // not named read as 0.
    Dorvik::IdentityRecord record{};
    record.id = id;
    // A full-length serial has no NUL of its own, as the component gives it.
    std::memcpy(record.serial, serial, std::min(std::strlen(serial), sizeof record.serial));
    // The index is not checked, so callers must keep it within the options array.
    for (const auto& [index, value] : options) record.options[index] = value;
    return record;
}

}  // namespace fake
