// The transport stand-in's in-process server: the hardware object (with the
// test controls) and one object per hardware address, over the simulated
// chassis of the process.
#include <algorithm>
#include <atomic>
#include <optional>
#include <string_view>
#include <cstdio>
#include <cstring>

#include "outside/dorvik/dorvik_control.h"
#include "outside/dorvik/simulation.h"
#include "outside/ec_driver/ec_driver_control.h"
#include "platform/com/class_factory.h"
#include "platform/com/errorinfo.h"
#include "platform/com/object.h"
#include "platform/com/registrar.h"

namespace quor::outside::dorvik {
namespace {

using namespace Dorvik;
using quor::com::ComObject;

// Serves a simulated chassis through two kinds of COM object: a hardware object that clients
// create by class, and address objects that it makes in GetObject. Both work on one shared
// Simulation, which the hardware object holds strongly and the address objects weakly. Component
// calls first pass Simulation::enter, which logs them and may answer a planted fault, and only
// then touch the chassis entry. The test controls skip that step and act on the Simulation
// directly. The DLL entry points at the end publish the hardware object's class.
std::string Hex(const BYTE* bytes, ULONG count) {
    std::string text;
    char digits[4];
    for (ULONG i = 0; i < count; ++i) {
        // The first byte has no blank before it, so 01 and AB give "01 AB". The longest piece is a
        // blank, two digits and the NUL, which fills the four chars of `digits`.
        std::snprintf(digits, sizeof digits, i ? " %02X" : "%02X", bytes[i]);
        text += digits;
    }
    return text;
}

std::string Hex(BYTE value) { return Hex(&value, 1); }

// Hex digits in pairs, blanks between them ignored; nullopt for anything else.
std::optional<std::vector<BYTE>> ParseHex(std::string_view text) {
    std::vector<BYTE> bytes;
    // Holds the first digit of a pair until the second arrives; -1 means that no pair is open.
    int high = -1;
    for (const char c : text) {
        if (c == ' ') continue;
        const int digit = c >= '0' && c <= '9'   ? c - '0'
                          : c >= 'a' && c <= 'f' ? c - 'a' + 10
                          : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                 : -1;
        if (digit < 0) return std::nullopt;
        if (high < 0) {
            high = digit;
        } else {
            // For "A5" the first digit leaves high = 10, and the second gives 10 << 4 | 5 = 0xA5.
            bytes.push_back(static_cast<BYTE>(high << 4 | digit));
            high = -1;
        }
    }
    // An odd number of digits leaves a pair open and is refused. Empty text passes and gives an
    // empty vector, which SetRecord takes as the order to remove a record.
    if (high >= 0) return std::nullopt;
    return bytes;
}

// Turns the parsed identity into the raw 127-byte record. Clearing it first pads a short serial
// with zeros; a serial of ten or more characters fills the field and has no NUL.
void Fill(IdentityRecord& record, const vesk::HardwareIdentity& identity) {
    std::memset(&record, 0, sizeof record);
    record.id = identity.id;
    record.version = identity.version;
    std::memcpy(record.serial, identity.serial.data(), std::min(identity.serial.size(), sizeof record.serial));
    // Copies a fixed 113 bytes, so identity.options must hold at least that many.
    std::memcpy(record.options, identity.options.data(), sizeof record.options);
}

// An object the component hands out for one hardware address. It holds the
// chassis weakly: once the component is gone its calls fail.
class AddressObject : public ComObject<AddressObject, IDorvikIdentity, IDorvikModuleEx, IDorvikBoard,
                                       IDorvikRegisters, IDorvikInterruptSource, IDorvikMemory, ISupportErrorInfo> {
    using Base = ComObject<AddressObject, IDorvikIdentity, IDorvikModuleEx, IDorvikBoard, IDorvikRegisters,
                           IDorvikInterruptSource, IDorvikMemory, ISupportErrorInfo>;

public:
    AddressObject(std::weak_ptr<Simulation> simulation, ULONG address)
        : simulation_(std::move(simulation)), address_(address) {}

    // Only a unit controller and a module's host interface are interrupt sources.
    HRESULT QueryInterface(REFIID riid, void** object) override {
        // The base class would hand out each interface in its list, so the exception has to come
        // before it. host() is asked last, which keeps the chassis lookup to this one interface on
        // slots other than 14.
        if (riid == IDorvikInterruptSource::iid && scan_address(address_).slot != kControllerSlot && !host()) {
            // COM callers expect a null pointer along with a failed QueryInterface.
            if (object) *object = nullptr;
            return E_NOINTERFACE;
        }
        return Base::QueryInterface(riid, object);
    }
    using Base::QueryInterface;

    // The pointer is checked inside the lambda, after call() has logged the operation and tried
    // its fault. A null record therefore still shows in the log, and a planted fault wins over
    // E_POINTER.
    HRESULT GetIdentity(IdentityRecord* record) override {
        return call("GetIdentity", IDorvikIdentity::iid, {}, [&](Simulation::Entry& entry) {
            if (!record) return E_POINTER;
            if (entry.record.unreadable) return DORVIK_E_UNREADABLE;
            Fill(*record, entry.record.identity);
            return S_OK;
        });
    }

    // Power and lights change no state here: the value goes into the log line, and the default
    // `use` of call() answers S_OK.
    HRESULT SetPower(LONG on) override { return call("SetPower", IDorvikModule::iid, std::to_string(on)); }
    HRESULT SetLights(LONG on) override { return call("SetLights", IDorvikModule::iid, std::to_string(on)); }
    HRESULT GetKind(BYTE* kind) override {
        return call("GetKind", IDorvikModuleEx::iid, {}, [&](Simulation::Entry& entry) {
            if (!kind) return E_POINTER;
            *kind = entry.record.kind;
            return S_OK;
        });
    }

    HRESULT GetBoardIdentity(BYTE group, BYTE position, IdentityRecord* record) override {
        const std::string arguments = std::to_string(group) + " " + std::to_string(position);
        // Error information of a planted fault names the IID given here. Board operations name
        // IID_DorvikBoardError, not the IID of IDorvikBoard, through which they are called.
        return call("GetBoardIdentity", IID_DorvikBoardError, arguments, [&](Simulation::Entry& entry) {
            if (!record) return E_POINTER;
            for (const vesk::HardwareBoard& board : entry.record.boards) {
                if (board.group != group || board.position != position) continue;
                if (board.unreadable) return DORVIK_E_UNREADABLE;
                Fill(*record, board.identity);
                return S_OK;
            }
            // No board sits at this position of the group. A board that is there but cannot be
            // read answers DORVIK_E_UNREADABLE above, so callers can tell the two apart.
            return E_INVALIDARG;
        });
    }
    HRESULT GetBoardMask(BYTE group, BYTE* mask) override {
        return call("GetBoardMask", IID_DorvikBoardError, std::to_string(group), [&](Simulation::Entry& entry) {
            if (!mask) return E_POINTER;
            *mask = 0;
            // Boards at positions 1 and 3 give 0x01 | 0x04 = 0x05. Positions must lie in 1 to 8 to
            // fit the byte. An unreadable board still sets its bit, and a group without boards
            // gives 0 with S_OK.
            for (const vesk::HardwareBoard& board : entry.record.boards)
                if (board.group == group) *mask |= static_cast<BYTE>(1u << (board.position - 1));
            return S_OK;
        });
    }

    HRESULT ReadRegister(ULONG reg, BYTE* buffer, ULONG count) override {
        return call("ReadRegister", IDorvikRegisters::iid, std::to_string(reg) + " " + std::to_string(count),
                    [&](Simulation::Entry& entry) {
                        if (count && !buffer) return E_POINTER;
                        // The host interface is asked first and may decline by returning false.
                        // The read then falls to the data port queue for register 4, or to the
                        // plain register file for the others.
                        if (entry.host && entry.host->read(reg, buffer, count, entry.registers)) return S_OK;
                        if (reg == kDataPortRegister) return ReadPort(entry, buffer, count);
                        // Testing reg first keeps the subtraction from wrapping, and subtracting
                        // avoids a sum reg + count that could overflow 32 bits. If the file held
                        // 32 registers, reg 30 with count 4 would fail, as only 2 remain.
                        if (reg > entry.registers.size() || count > entry.registers.size() - reg) return E_INVALIDARG;
                        std::memcpy(buffer, entry.registers.data() + reg, count);
                        return S_OK;
                    });
    }
    HRESULT WriteRegister(ULONG reg, const BYTE* buffer, ULONG count) override {
        std::string arguments = std::to_string(reg);
        // Only the log line is limited to 256 bytes; the write below uses the full count.
        if (buffer && count) arguments += " " + Hex(buffer, std::min<ULONG>(count, 256));
        return call("WriteRegister", IDorvikRegisters::iid, arguments, [&](Simulation::Entry& entry) {
            if (count && !buffer) return E_POINTER;
            // Kept before the host interface sees the bytes, so GetPortBytes reports them whether
            // or not the host takes the write.
            if (reg == kDataPortRegister) KeepPortBytes(entry, buffer, count);
            if (entry.host && entry.host->write(reg, buffer, count, entry.registers)) return S_OK;
            // Without a host taking it, a port write ends here. The bytes reach neither the
            // register file nor the read queue, so they are not read back from register 4.
            if (reg == kDataPortRegister) {
                return S_OK;
            }
            if (reg > entry.registers.size() || count > entry.registers.size() - reg) return E_INVALIDARG;
            std::memcpy(entry.registers.data() + reg, buffer, count);
            return S_OK;
        });
    }
    HRESULT SetBits(ULONG reg, BYTE mask) override { return change_bits("SetBits", reg, mask, true); }
    HRESULT ClearBits(ULONG reg, BYTE mask) override { return change_bits("ClearBits", reg, mask, false); }

    // The first step logs the call, tries its fault and looks up the entry; the sink is set only
    // after that. The weak pointer is locked again because call() has released its own hold, and
    // the component may have gone in between.
    HRESULT RegisterSink(IModuleInterruptNotify* sink) override {
        const HRESULT entered = call("RegisterSink", IDorvikInterruptSource::iid);
        if (FAILED(entered)) return entered;
        const auto simulation = simulation_.lock();
        return simulation ? simulation->register_sink(address_, sink) : E_UNEXPECTED;
    }
    HRESULT UnregisterSink() override {
        const HRESULT entered = call("UnregisterSink", IDorvikInterruptSource::iid);
        // A planted fault returns before the withdrawal, so the sink stays registered in that
        // case.
        if (FAILED(entered)) return entered;
        const auto simulation = simulation_.lock();
        return simulation ? simulation->unregister_sink(address_) : E_UNEXPECTED;
    }

    HRESULT ReadByte(ULONG index, BYTE* value) override {
        return call("ReadByte", IDorvikMemory::iid, std::to_string(index), [&](Simulation::Entry& entry) {
            if (!value) return E_POINTER;
            if (index >= entry.config.size()) return E_INVALIDARG;
            *value = entry.config[index];
            return S_OK;
        });
    }
    HRESULT ReadRecord(ULONG device, BYTE page, BYTE* record) override {
        const std::string arguments = std::to_string(device) + " " + std::to_string(page);
        return call("ReadRecord", IDorvikMemory::iid, arguments, [&](Simulation::Entry& entry) {
            if (!record) return E_POINTER;
            // Uses find and not operator[], which would create the missing record and make later
            // reads of it succeed.
            const auto found = entry.records.find({device, page});
            if (found == entry.records.end()) return DORVIK_E_UNREADABLE;
            std::memcpy(record, found->second.data(), kRecordSize);
            return S_OK;
        });
    }
    HRESULT WriteRecord(ULONG device, BYTE page, const BYTE* record) override {
        std::string arguments = std::to_string(device) + " " + std::to_string(page);
        // The log text is built before the null check in the lambda, so it needs its own guard.
        // The caller's buffer must hold all 128 bytes.
        if (record) arguments += " " + Hex(record, kRecordSize);
        return call("WriteRecord", IDorvikMemory::iid, arguments, [&](Simulation::Entry& entry) {
            if (!record) return E_POINTER;
            // operator[] makes the record on its first write; from then on ReadRecord finds it
            // under the same device and page.
            std::memcpy(entry.records[{device, page}].data(), record, kRecordSize);
            return S_OK;
        });
    }
    HRESULT GetAccessFlag(BYTE* flag) override {
        return call("GetAccessFlag", IDorvikMemory::iid, {}, [&](Simulation::Entry& entry) {
            if (!flag) return E_POINTER;
            *flag = entry.access_flag;
            return S_OK;
        });
    }
    HRESULT PutAccessFlag(BYTE flag) override {
        return call("PutAccessFlag", IDorvikMemory::iid, Hex(flag), [&](Simulation::Entry& entry) {
            // The flag is stored in the entry and read back by GetAccessFlag; nothing else in this
            // class acts on it.
            entry.access_flag = flag;
            return S_OK;
        });
    }

private:
    // What the data port was written, for tests; the oldest bytes go past 1 MiB.
    static void KeepPortBytes(Simulation::Entry& entry, const BYTE* buffer, ULONG count) {
        constexpr std::size_t kKept = 1 << 20;
        entry.port_written.insert(entry.port_written.end(), buffer, buffer + count);
        // Trims from the front after appending, so the newest bytes survive: with 1,048,576 bytes
        // kept, a write of 10 more drops the oldest 10.
        if (entry.port_written.size() > kKept)
            entry.port_written.erase(entry.port_written.begin(),
                                     entry.port_written.end() - static_cast<std::ptrdiff_t>(kKept));
    }

    // Goes to the entry directly and not through call(), so that a QueryInterface leaves no log
    // line. The result is null when the component is gone, the lambda was not run, or the entry
    // has no host interface.
    std::shared_ptr<HostInterface> host() {
        const auto simulation = simulation_.lock();
        std::shared_ptr<HostInterface> found;
        if (simulation) simulation->change_entry(address_, [&](Simulation::Entry& entry) {
            found = entry.host;
            return S_OK;
        });
        return found;
    }

    // Reading consumes the queue. With only 11 queued, a read of three bytes gives 11 00 00 and
    // leaves the queue empty; running dry is not an error.
    static HRESULT ReadPort(Simulation::Entry& entry, BYTE* buffer, ULONG count) {
        for (ULONG i = 0; i < count; ++i) {
            buffer[i] = entry.port_to_read.empty() ? 0 : entry.port_to_read.front();
            if (!entry.port_to_read.empty()) entry.port_to_read.pop_front();
        }
        return S_OK;
    }

    // Shared body of SetBits and ClearBits. With 0x0C in the register and mask 0x04, setting
    // leaves 0x0C and clearing gives 0x08.
    HRESULT change_bits(const char* operation, ULONG reg, BYTE mask, bool set) {
        return call(operation, IDorvikRegisters::iid, std::to_string(reg) + " " + Hex(mask),
                    [&](Simulation::Entry& entry) {
                        if (reg >= entry.registers.size()) return E_INVALIDARG;
                        const BYTE before = entry.registers[reg];
                        entry.registers[reg] = set ? before | mask : before & ~mask;
                        // The register file is changed first and the host told afterwards with
                        // both values, unlike ReadRegister and WriteRegister, where the host may
                        // take the access over.
                        if (entry.host) entry.host->changed(reg, before, entry.registers[reg]);
                        return S_OK;
                    });
    }

    // Logs the call and answers its fault, else what `use` answers on the entry.
    HRESULT call(const char* operation, REFIID iid, const std::string& arguments = {},
                 const std::function<HRESULT(Simulation::Entry&)>& use = [](Simulation::Entry&) { return S_OK; }) {
        // The locked pointer keeps the chassis alive until `use` has returned, even if the last
        // hardware object is released meanwhile.
        const auto simulation = simulation_.lock();
        if (!simulation) return E_UNEXPECTED;
        // Runs before the entry is looked up, so a call on an address that has lost its entry is
        // still logged, and a planted fault is answered first.
        const HRESULT entered = simulation->enter(operation, address_, iid, arguments);
        if (FAILED(entered)) return entered;
        return simulation->with_entry(address_, use);
    }

    std::weak_ptr<Simulation> simulation_;
    // The entry is looked up by this address on each call and not held. State such as registers,
    // records and the access flag belongs to the entry, so two objects of one address share it.
    ULONG address_;
};

// Leaves `reason` as COM error information and gives back the failure code, so a method can refuse
// in one return statement.
HRESULT Refuse(REFIID iid, const std::string& reason, HRESULT result) {
    return quor::com::set_error_info(iid, kDorvikSource, quor::com::to_utf16(reason), result);
}

// The object clients create. Its IDorvikPlatform methods go through enter() and so are logged and
// can be made to fail; the simulation and embedded controller controls act directly and are not.
// Its strong hold on the Simulation lets the address objects lock their weak pointers.
class PlatformObject : public ComObject<PlatformObject, IDorvikPlatform, IDorvikSimulation, IEcDriverSimulation,
                                        ISupportErrorInfo> {
    using Base =
        ComObject<PlatformObject, IDorvikPlatform, IDorvikSimulation, IEcDriverSimulation, ISupportErrorInfo>;

public:
    static constexpr CLSID clsid = CLSID_Dorvik;

    // Creation has to fail here when no chassis can be had, because the other methods use
    // simulation_ without a null check. The reason travels as error information beside E_FAIL.
    HRESULT FinalConstruct() {
        std::string reason;
        simulation_ = Simulation::acquire(reason);
        return simulation_ ? S_OK : Refuse(IDorvikPlatform::iid, reason, E_FAIL);
    }

    // The embedded controller's controls exist with the controller only.
    HRESULT QueryInterface(REFIID riid, void** object) override {
        // This refusal is also what lets ec() dereference the controller unchecked: without one,
        // no caller gets the interface whose methods use it.
        if (riid == IEcDriverSimulation::iid && !simulation_->embedded_controller()) {
            if (object) *object = nullptr;
            return E_NOINTERFACE;
        }
        return Base::QueryInterface(riid, object);
    }
    using Base::QueryInterface;

    // ---- IDorvikPlatform

    HRESULT Initialize() override { return enter("Initialize"); }
    HRESULT EnumerateAddresses(ScanAddress* addresses, ULONG* count) override {
        return enumerate("EnumerateAddresses", addresses, nullptr, count);
    }
    HRESULT Enumerate(ScanAddress* addresses, ScanRecord* records, ULONG* count) override {
        // A null `records` tells enumerate() to give addresses only, so it must be refused here
        // before it is mistaken for that. This refusal is not logged.
        if (!records) return E_POINTER;
        return enumerate("Enumerate", addresses, records, count);
    }
    HRESULT GetObject(ULONG address, IDorvikModule** object) override {
        if (!object) return E_POINTER;
        *object = nullptr;
        const HRESULT entered = simulation_->enter("GetObject", address, IDorvikPlatform::iid);
        if (FAILED(entered)) return entered;
        // Asked after enter(), so that a lookup of an absent address is logged and can be made to
        // fail too.
        if (!simulation_->reachable(address)) return S_OK;  // nothing there
        // Each call makes a new object, so two lookups of one address give different COM
        // identities over the same entry.
        return AddressObject::CreateInstance(IDorvikModule::iid, reinterpret_cast<void**>(object),
                                             std::weak_ptr<Simulation>(simulation_), address);
    }
    HRESULT Start() override { return enter("Start"); }
    HRESULT LightsOn() override { return enter("LightsOn"); }
    HRESULT LightsOff() override { return enter("LightsOff"); }
    // Counts the same list that the enumerations copy from, but leaves out the surplus set by
    // OverstateCount.
    HRESULT GetCount(ULONG* count) override {
        if (!count) return E_POINTER;
        const HRESULT entered = enter("GetCount");
        if (FAILED(entered)) return entered;
        *count = static_cast<ULONG>(simulation_->listed().size());
        return S_OK;
    }
    HRESULT RegisterButtonPressNotify(IButtonPressNotify* notify) override {
        return register_notify("RegisterButtonPressNotify", notify, &Simulation::set_button_notify);
    }
    HRESULT UnregisterButtonPressNotify() override {
        // The cast gives the template a pointer type to deduce Notify from; a bare nullptr has
        // none.
        return register_notify("UnregisterButtonPressNotify", static_cast<IButtonPressNotify*>(nullptr),
                               &Simulation::set_button_notify);
    }
    HRESULT RegisterHotPlugNotify(IHotPlugNotify* notify) override {
        return register_notify("RegisterHotPlugNotify", notify, &Simulation::set_hot_plug_notify);
    }
    HRESULT UnregisterHotPlugNotify() override {
        return register_notify("UnregisterHotPlugNotify", static_cast<IHotPlugNotify*>(nullptr),
                               &Simulation::set_hot_plug_notify);
    }
    HRESULT Stop() override { return enter("Stop"); }
    HRESULT Shutdown() override { return enter("Shutdown"); }

    // ---- IDorvikSimulation

    HRESULT Plug(BSTR text) override {
        vesk::HardwareEntry entry;
        std::string reason;
        const HRESULT read =
            vesk::ReadHardwareEntry(quor::com::to_utf8(quor::com::bstr_view(text)), &entry, &reason);
        // A bad entry is refused before the chassis is touched, with the parser's reason as error
        // information.
        if (FAILED(read)) return Refuse(IDorvikSimulation::iid, reason, read);
        return simulation_->plug(std::move(entry));
    }
    HRESULT Pull(ULONG address) override { return simulation_->pull(address); }
    HRESULT Press(ULONG address) override {
        simulation_->press(address);
        return S_OK;
    }
    HRESULT RaiseInterrupt(ULONG controller) override { return simulation_->raise_interrupt(controller); }
    HRESULT WaitForCallbacks(LONG milliseconds) override {
        // A negative time becomes 0, so -1 does not mean an endless wait.
        return simulation_->wait_for_callbacks(std::chrono::milliseconds(std::max<LONG>(milliseconds, 0))) ? S_OK
                                                                                                          : S_FALSE;
    }
    HRESULT FailOperation(BSTR operation, ULONG address, HRESULT code, BSTR description, LONG times) override {
        // The texts are copied into strings of their own, since the planted fault outlives the
        // call while the BSTRs belong to the caller.
        simulation_->fail(quor::com::to_utf8(quor::com::bstr_view(operation)), address, code,
                          std::u16string(quor::com::bstr_view(description)), times);
        return S_OK;
    }
    HRESULT SetUnreadable(ULONG address, VARIANT_BOOL unreadable) override {
        return simulation_->set_unreadable(address, unreadable != VARIANT_FALSE);
    }
    HRESULT SetLatency(LONG microseconds) override {
        simulation_->set_latency(microseconds);
        return S_OK;
    }
    HRESULT GetRegister(ULONG address, ULONG reg, BYTE* value) override {
        return simulation_->get_register(address, reg, value);
    }
    HRESULT SetRegister(ULONG address, ULONG reg, BYTE value) override {
        return simulation_->set_register(address, reg, value);
    }
    HRESULT GetLog(BSTR* lines) override { return text_out(simulation_->log_text(), lines); }
    HRESULT ClearLog() override {
        simulation_->clear_log();
        return S_OK;
    }
    HRESULT GetCallCount(LONG* calls) override {
        if (!calls) return E_POINTER;
        *calls = simulation_->call_count();
        return S_OK;
    }

    HRESULT SetConfigByte(ULONG address, ULONG index, BYTE value) override {
        return simulation_->change_entry(address, [&](Simulation::Entry& entry) {
            if (index >= entry.config.size()) return E_INVALIDARG;
            entry.config[index] = value;
            return S_OK;
        });
    }
    HRESULT SetRecord(ULONG address, ULONG device, BYTE page, BSTR hex) override {
        const auto bytes = ParseHex(quor::com::to_utf8(quor::com::bstr_view(hex)));
        // Accepts either nothing or exactly 128 bytes, which is 256 digits; a partial record is
        // refused before the entry is touched.
        if (!bytes || (!bytes->empty() && bytes->size() != kRecordSize)) return E_INVALIDARG;
        return simulation_->change_entry(address, [&](Simulation::Entry& entry) {
            if (bytes->empty()) {
                // ReadRecord answers DORVIK_E_UNREADABLE for this record again. Erasing one that
                // was never written is also S_OK.
                entry.records.erase({device, page});
            } else {
                std::copy(bytes->begin(), bytes->end(), entry.records[{device, page}].begin());
            }
            return S_OK;
        });
    }
    HRESULT QueuePortBytes(ULONG address, BSTR hex) override {
        const auto bytes = ParseHex(quor::com::to_utf8(quor::com::bstr_view(hex)));
        if (!bytes) return E_INVALIDARG;
        std::shared_ptr<HostInterface> host;
        const HRESULT found = simulation_->change_entry(address, [&](Simulation::Entry& entry) {
            host = entry.host;
            // Without a host interface the bytes join the end of the queue that ReadPort drains,
            // behind those still unread.
            if (!host) entry.port_to_read.insert(entry.port_to_read.end(), bytes->begin(), bytes->end());
            return S_OK;
        });
        // Into the receive FIFO outside the chassis's lock: its interrupt is posted.
        if (host) host->put_received(*bytes);
        return found;
    }
    HRESULT GetPortBytes(ULONG address, BSTR* hex) override {
        std::string text;
        const HRESULT found = simulation_->change_entry(address, [&](Simulation::Entry& entry) {
            // Gives the bytes with blanks between them, at most the last 1 MiB, and leaves them in
            // place, so a second call returns them again.
            text = Hex(entry.port_written.data(), static_cast<ULONG>(entry.port_written.size()));
            return S_OK;
        });
        return FAILED(found) ? found : text_out(text, hex);
    }

    HRESULT SetSoftwareRunning(ULONG address, VARIANT_BOOL running) override {
        return simulation_->change_entry(address, [&](Simulation::Entry& entry) {
            if (!entry.host) return E_INVALIDARG;
            entry.host->set_running(running != VARIANT_FALSE);
            return S_OK;
        });
    }

    HRESULT SetFlashBytes(ULONG address, ULONG offset, BSTR hex) override {
        const auto bytes = ParseHex(quor::com::to_utf8(quor::com::bstr_view(hex)));
        if (!bytes) return E_INVALIDARG;
        return with_flash(address, [&](MailboxFlash& flash) { return flash.SetBytes(offset, *bytes); });
    }
    HRESULT GetFlashBytes(ULONG address, ULONG offset, ULONG count, BSTR* hex) override {
        if (!hex) return E_POINTER;
        std::vector<BYTE> bytes;
        const HRESULT found = with_flash(address, [&](MailboxFlash& flash) {
            // The same wrap-proof range test as in ReadRegister; false comes back from with_flash
            // as E_INVALIDARG.
            if (offset > flash.Size() || count > flash.Size() - offset) return false;
            bytes = flash.GetBytes(offset, count);
            return true;
        });
        if (FAILED(found)) return found;
        std::string text;
        // Digits are joined without blanks here, so 01 and AB give "01AB" where Hex would give "01
        // AB". ParseHex reads both forms.
        for (const BYTE byte : bytes) {
            char digits[3];
            std::snprintf(digits, sizeof digits, "%02X", byte);
            text += digits;
        }
        return text_out(text, hex);
    }
    HRESULT CutFlashPower(ULONG address, LONG words) override {
        return with_flash(address, [&](MailboxFlash& flash) {
            flash.CutPower(words);
            return true;
        });
    }

    HRESULT OverstateCount(LONG extra) override {
        if (extra < 0) return E_INVALIDARG;
        // With 5 entries, room for 8 and an extra of 2, an enumeration writes 5 entries and
        // reports 7.
        overstated_ = static_cast<ULONG>(extra);
        return S_OK;
    }

    // ---- IEcDriverSimulation

    HRESULT Remove() override {
        // The controller is told first, then its device registration ends. The controller object
        // itself is not released here, so the other controls can still use it.
        ec().remove();
        ec_driver::unregister_ec_device(simulation_->embedded_controller());
        return S_OK;
    }
    HRESULT ShortenNext(LONG bytes) override {
        // The cast to DWORD would turn -1 into 4294967295, so negative values stop here; 0 is
        // allowed.
        if (bytes < 0) return E_INVALIDARG;
        ec().shorten_next(static_cast<DWORD>(bytes));
        return S_OK;
    }
    HRESULT FailNext(LONG win32_error) override {
        // Zero is refused as well, since it is ERROR_SUCCESS and would not describe a failure.
        if (win32_error <= 0) return E_INVALIDARG;
        ec().fail_next(static_cast<DWORD>(win32_error));
        return S_OK;
    }
    HRESULT GetValue(BSTR method, LONG* value) override {
        if (!value) return E_POINTER;
        const auto found = ec().value(quor::com::to_utf8(quor::com::bstr_view(method)));
        if (!found) return E_INVALIDARG;
        *value = *found;
        return S_OK;
    }
    HRESULT SetValue(BSTR method, LONG value) override {
        return ec().set_value(quor::com::to_utf8(quor::com::bstr_view(method)), value) ? S_OK : E_INVALIDARG;
    }
    HRESULT GetBufferLog(BSTR* lines) override {
        std::string text;
        for (const std::string& line : ec().log()) text += line + "\n";
        return text_out(text, lines);
    }
    HRESULT ClearBufferLog() override {
        ec().clear_log();
        return S_OK;
    }

private:
    ec_driver::EmbeddedController& ec() { return *simulation_->embedded_controller(); }

    // Runs `use` on the flash of the module at `address`, outside the
    // chassis's lock; E_INVALIDARG without a flash or when `use` refuses.
    HRESULT with_flash(ULONG address, const std::function<bool(MailboxFlash&)>& use) {
        // The shared pointer keeps the host interface and its flash alive while `use` runs without
        // the lock, even if the entry is pulled meanwhile.
        std::shared_ptr<HostInterface> host;
        const HRESULT found = simulation_->change_entry(address, [&](Simulation::Entry& entry) {
            host = entry.host;
            return S_OK;
        });
        if (FAILED(found)) return found;
        if (!host || !host->flash()) return E_INVALIDARG;
        return use(*host->flash()) ? S_OK : E_INVALIDARG;
    }

    HRESULT enter(const char* operation) {
        // kPlatformAddress takes the place of a module address for operations of the hardware
        // object itself.
        return simulation_->enter(operation, kPlatformAddress, IDorvikPlatform::iid);
    }

    HRESULT enumerate(const char* operation, ScanAddress* addresses, ScanRecord* records, ULONG* count) {
        // Checked before enter(), because the log line already needs the value behind `count`.
        if (!count || !addresses) return E_POINTER;
        const HRESULT entered =
            simulation_->enter(operation, kPlatformAddress, IDorvikPlatform::iid, std::to_string(*count));
        if (FAILED(entered)) return entered;
        const auto listed = simulation_->listed();
        // Room for 4 with 6 present writes 4 and still answers S_OK, so a caller learns the full
        // number from GetCount.
        const ULONG used = std::min<ULONG>(*count, static_cast<ULONG>(listed.size()));
        for (ULONG i = 0; i < used; ++i) {
            addresses[i] = listed[i].first;
            if (!records) continue;
            ScanRecord& record = records[i];
            // Clears the padding after a short serial; one longer than ten characters is cut
            // below.
            std::memset(&record, 0, sizeof record);
            record.id = listed[i].second.id;
            record.version = listed[i].second.version;
            const std::string& serial = listed[i].second.serial;
            std::memcpy(record.serial, serial.data(), std::min(serial.size(), sizeof record.serial));
        }
        *count = used + overstated_;
        return S_OK;
    }

    template <class Notify>
    HRESULT register_notify(const char* operation, Notify* notify, void (Simulation::*set)(Notify*)) {
        const HRESULT entered = enter(operation);
        if (FAILED(entered)) return entered;
        // Tells the two uses apart by name: "UnregisterHotPlugNotify" begins with "Un", so its
        // null passes and withdraws the callback. The test follows enter(), so a refused
        // registration is logged too.
        if (!notify && std::string_view(operation).starts_with("Register")) return E_POINTER;
        ((*simulation_).*set)(notify);
        return S_OK;
    }

    // Hands a new BSTR to the caller, who frees it with SysFreeString.
    static HRESULT text_out(const std::string& text, BSTR* out) {
        if (!out) return E_POINTER;
        *out = quor::com::bstr_from_utf8(text);
        return *out ? S_OK : E_OUTOFMEMORY;
    }

    std::shared_ptr<Simulation> simulation_;
    // Belongs to this hardware object and not to the chassis, so another one on the same chassis
    // reports plain counts. It is atomic because calls may come from several threads.
    std::atomic<ULONG> overstated_{0};
};

// Registration and removal both use this list, so they cover the same keys. With threading model
// "both", clients of either apartment kind call the object directly, and its methods must bear
// concurrent calls.
const quor::com::ClassRegistration kClasses[] = {{
    .clsid = CLSID_Dorvik,
    .description = "Dorvik hardware access (simulated chassis)",
    .prog_id = kDorvikProgId,
    .version_independent_prog_id = "Dorvik.Platform",
    .programmable = false,
    .threading_model = quor::com::ThreadingModel::both,
    .type_library = std::nullopt,
}};

}  // namespace
}  // namespace quor::outside::dorvik

// Only the hardware object can be created by class; address objects come solely from its
// GetObject.
extern "C" HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** object) {
    return quor::com::GetClassObjectOf<quor::outside::dorvik::PlatformObject>(clsid, riid, object);
}
extern "C" HRESULT DllCanUnloadNow() { return quor::com::ModuleCanUnloadNow(); }
extern "C" HRESULT DllRegisterServer() { return quor::com::register_server(quor::outside::dorvik::kClasses); }
extern "C" HRESULT DllUnregisterServer() { return quor::com::unregister_server(quor::outside::dorvik::kClasses); }
