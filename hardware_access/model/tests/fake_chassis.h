#pragma once
// A chassis in the test's own process, for the tests of single nodes: each
// address holds an object with an identity, a kind, boards, a register file
// and an interrupt source; every call is logged as text ("SetBits 0.0.1.14
// 6 08") and any one of them can be made to fail.
#include <array>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/com/com_error.h"

#include "outside/dorvik/dorvik.h"
#include "platform/com/com_ptr.h"

namespace fake {

struct Item {
    Dorvik::ScanRecord scan{};
    Dorvik::IdentityRecord identity{};
    HRESULT identity_result = S_OK;
    BYTE kind = 0;
    BYTE masks[2] = {};
    std::map<int, Dorvik::IdentityRecord> boards;  // group * 16 + position
    std::map<int, HRESULT> board_results;
    std::array<BYTE, 64> registers{};
    bool has_registers = true;
    CComPtr<Dorvik::IModuleInterruptNotify> sink;
};

class Chassis {
public:
    Chassis();
    ~Chassis();

    // The item at card.link.unit.slot, made when missing.
    Item& at(BYTE card, BYTE link, BYTE unit, BYTE slot);
    void remove(BYTE card, BYTE link, BYTE unit, BYTE slot);
    Dorvik::IDorvikPlatform* platform() const { return platform_; }

    // Fails the next calls whose log line begins with `prefix`.
    void fail(const std::string& prefix, HRESULT hr) { failures_[prefix] = hr; }
    HRESULT failure_of(const std::string& line) const;

    // The log so far, which starts anew.
    std::vector<std::string> take() { return std::exchange(log, {}); }

    std::vector<std::string> log;
    std::map<ULONG, Item> items;
    // Entries that Enumerate gives a second time, after the others.
    std::vector<ULONG> repeated;
    // Added to the count that Enumerate leaves.
    ULONG overstated = 0;
    // Each release of a reference to the hardware object is logged.
    bool log_releases = false;
    // When set, the addresses that GetCount and EnumerateAddresses report.
    std::optional<std::vector<ULONG>> listed;

    // A named identity record.
    static Dorvik::IdentityRecord identity(USHORT id, const char* serial = "", std::map<int, BYTE> options = {});

private:
    std::map<std::string, HRESULT> failures_;
    CComPtr<Dorvik::IDorvikPlatform> platform_;
};

// "c.l.u.s" of an address value.
std::string address_text(ULONG value);

// The HRESULT that `action` raises, S_OK when it raises nothing.
template <class Action>
HRESULT raised(Action action) {
    try {
        action();
        return S_OK;
    } catch (const _com_error& e) {
        return e.Error();
    }
}

using Log = std::vector<std::string>;

}  // namespace fake
