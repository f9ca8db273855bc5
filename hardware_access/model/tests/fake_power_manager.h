/*
 * Turns the energy, account and variable-voltage calls into text and answers them from a table of
 * arranged failures. Line builds the text and Call logs it, then looks for a failure whose prefix
 * matches. Only the Reserve and Release that take a module identifier and four currents go on
 * through Book to the ledger; the account and variable-voltage calls leave no trace but their log
 * line. The battery and capacity queries answer E_NOTIMPL and are not logged.
 */
#pragma once
// A power manager in the test's own process: every call is logged as text
// ("Reserve 8193 10 20 30 40", "OpenAccount 0 0 1 2 1"), the net currents
// reserved under each module identifier are kept, and any call can be made
// to fail, with an error object of a chosen source.
#include <array>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "outside/power_manager/power_manager.h"
#include "platform/com/errorinfo.h"
#include "platform/com/object.h"

namespace fake {

// The Release overloads that take currents or power would hide the reference-counting Release of
// the base, so the using-declaration has to bring that one back into scope.
class PowerManager
    : public quor::com::ComObject<PowerManager, PowerMng::IPowerMngInfo, PowerMng::IPowerMngEnergy,
                                  PowerMng::IPowerMngModuleEnergy, PowerMng::IPowerMngVPower, ISupportErrorInfo> {
public:
    using ComObject::Release;

    struct Failure {
        HRESULT hr;
        std::u16string source;
        std::u16string description;
        // Counted down in the stored entry: with 2, the first two matching calls pass and the
        // third and later ones fail, until Fail is called again for the same prefix.
        int after = 0;  // calls of the prefix that still succeed first
    };
    // Fails the calls whose log line begins with `prefix`.
    void Fail(const std::string& prefix, Failure failure) { failures_[prefix] = std::move(failure); }

    // Empties the log only; the book, the account numbers and the arranged failures carry on.
    std::vector<std::string> Take() { return std::exchange(log, {}); }

    std::vector<std::string> log;
    // The net rail currents under each module identifier.
    std::map<USHORT, std::array<long, 4>> book;
    // Moves on only when OpenAccount succeeds, so a refused open uses up no number, and a closed
    // account's number is not given out again.
    LONG next_account = 1;

    // Answers yes for every interface, because COM callers ask this before they trust the thread's
    // error object.
    HRESULT InterfaceSupportsErrorInfo(REFIID) override { return S_OK; }

    // ---- energy ----
    HRESULT Reserve(USHORT id, SHORT a, SHORT b, SHORT c, SHORT d) override {
        return Book(Line("Reserve", id, a, b, c, d), id, {a, b, c, d}, 1);
    }
    HRESULT Release(USHORT id, SHORT a, SHORT b, SHORT c, SHORT d) override {
        return Book(Line("Release", id, a, b, c, d), id, {a, b, c, d}, -1);
    }
    // ---- module energy ----
    HRESULT OpenAccount(LONG card, LONG link, LONG unit, LONG slot, LONG count, LONG* account) override {
        const HRESULT hr = Call(Line("OpenAccount", card, link, unit, slot, count));
        if (SUCCEEDED(hr)) *account = next_account++;
        return hr;
    }
    HRESULT SetThreshold(LONG account, LONG watts) override { return Call(Line("SetThreshold", account, watts)); }
    // Logged under a name of its own, yet the prefix "Reserve" matches this line and
    // "ReserveVPower" too; "Reserve " with the space picks out only the module reservations.
    HRESULT Reserve(LONG account, SHORT a, SHORT b, SHORT c, SHORT d) override {
        return Call(Line("ReserveAccount", account, a, b, c, d));
    }
    HRESULT Release(LONG account, SHORT a, SHORT b, SHORT c, SHORT d) override {
        return Call(Line("ReleaseAccount", account, a, b, c, d));
    }
    HRESULT CloseAccount(LONG account) override { return Call(Line("CloseAccount", account)); }
    // ---- variable-voltage power ----
    HRESULT Reserve(USHORT id, LONG power) override { return Call(Line("ReserveVPower", id, power)); }
    HRESULT Release(USHORT id, LONG power) override { return Call(Line("ReleaseVPower", id, power)); }

    // ---- information: not asked for here ----
    HRESULT DeviceQuantity(LONG*) override { return E_NOTIMPL; }
    HRESULT AcLineStatus(VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT CurrentCapacity(LONG*) override { return E_NOTIMPL; }
    HRESULT EstimatedTimeLeft(LONG*) override { return E_NOTIMPL; }
    HRESULT BatteryPresent(LONG, VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT BatteryName(LONG, BSTR*) override { return E_NOTIMPL; }
    HRESULT BatteryManufacturer(LONG, BSTR*) override { return E_NOTIMPL; }
    HRESULT BatteryChemistry(LONG, BSTR*) override { return E_NOTIMPL; }
    HRESULT BatteryDesignedCapacity(LONG, LONG*) override { return E_NOTIMPL; }
    HRESULT BatteryFullChargedCapacity(LONG, LONG*) override { return E_NOTIMPL; }
    HRESULT BatteryCurrentCapacity(LONG, LONG*) override { return E_NOTIMPL; }
    HRESULT BatteryPowerState(LONG, LONG*) override { return E_NOTIMPL; }

private:
    template <class... V>
    static std::string Line(const char* name, V... values) {
        std::string line = name;
        ((line += " " + std::to_string(values)), ...);
        return line;
    }
    HRESULT Call(const std::string& line) {
        // Logged before the failures are looked at, so a refused call shows in the log as well.
        log.push_back(line);
        // Prefixes are tried in sorted order and the first one with no successes left decides. One
        // call can count down several entries on the way.
        for (auto& [prefix, failure] : failures_) {
            if (line.rfind(prefix, 0) != 0) continue;
            if (failure.after > 0) {
                --failure.after;
                continue;
            }
            CComPtr<ICreateErrorInfo> made;
            if (SUCCEEDED(CreateErrorInfo(&made))) {
                made->SetSource(CComBSTR(failure.source.c_str()));
                made->SetDescription(CComBSTR(failure.description.c_str()));
                // The error object is made through ICreateErrorInfo, but SetErrorInfo wants its
                // IErrorInfo side.
                CComQIPtr<IErrorInfo> info(made.p);
                SetErrorInfo(0, info);
            }
            return failure.hr;
        }
        return S_OK;
    }
    HRESULT Book(const std::string& line, USHORT id, std::array<long, 4> currents, int sign) {
        const HRESULT hr = Call(line);
        // A refused call leaves the book as it was.
        if (FAILED(hr)) return hr;
        auto& held = book[id];
        for (size_t i = 0; i < 4; ++i) held[i] += sign * currents[i];
        // An identifier whose four currents are all back at zero is dropped, so balanced calls
        // leave an empty book. Releasing more than was reserved leaves a negative entry behind.
        if (held == std::array<long, 4>{}) book.erase(id);
        return hr;
    }

    std::map<std::string, Failure> failures_;
};

}  // namespace fake
