#pragma once
// How tests drive the transport stand-in and its embedded controller.
//
// The stand-in is the in-process server of Dorvik::CLSID_Dorvik (library
// libDorvik.so, registered with DllRegisterServer like the other servers).
// It simulates one chassis per process: the first hardware object made
// while none is alive reads the chassis file that the registry value
// kChassisFileValue under HKLM kDorvikKey names (a Windows path in the
// machine root, or an absolute path), else the demonstration chassis; the
// chassis stays while any of its objects lives. A bad file makes the
// creation fail with E_FAIL and error information "<file>:<line>: <reason>".
// When the chassis has an embedded controller, the device
// "\\.\VKT70ECDevice0" is registered in the process while it is served.
//
// A test in the same process:
//
//     DllRegisterServer();                                  // of libDorvik.so, linked
//     write_chassis(root_ / "c.xml");                        // its own small chassis
//     Dorvik::use_chassis_file((root_ / "c.xml").string());
//     CComPtr<Dorvik::IDorvikPlatform> platform;
//     CoCreateInstance(Dorvik::CLSID_Dorvik, nullptr, CLSCTX_INPROC_SERVER,
//                      Dorvik::IDorvikPlatform::iid, (void**)&platform);
//     CComQIPtr<Dorvik::IDorvikSimulation> sim(platform);   // the controls
//     sim->FailOperation(CComBSTR(u"GetIdentity"), 0x02010000, E_FAIL, nullptr, -1);
//     ... run the model over `platform` ...
//     EXPECT_EQ(Dorvik::simulation_log(sim), (std::vector<std::string>{
//         "GetObject 0.0.1.2", "SetLights 0.0.1.2 0", "SetPower 0.0.1.2 0"}));
//     sim->Plug(CComBSTR(u"<entry address='0.0.1.5' id='0x1234' serial='M5'/>"));
//     sim->WaitForCallbacks(5000);    // OnAdd has reached the service's notify
//
// Addresses are the 32-bit values of Dorvik::address_value. The log has
// one line per call into the component (QueryInterface, AddRef and Release
// aside), the operation then its arguments: the object's address as
// card.link.unit.slot, numbers in decimal, masks and register bytes as two
// hexadecimal digits:
//     Initialize | GetCount | EnumerateAddresses 4 | Enumerate 4 | Start | Stop
//     GetObject 0.0.1.14 | GetIdentity 0.0.1.2 | SetPower 0.0.1.2 1
//     GetKind 0.0.1.2 | GetBoardMask 0.0.1.2 0 | GetBoardIdentity 0.0.1.2 0 3
//     ReadRegister 0.0.1.14 5 1 | WriteRegister 0.0.1.14 8 FF | SetBits 0.0.1.14 6 08
//     RegisterSink 0.0.1.14 | UnregisterSink 0.0.1.14 | RegisterHotPlugNotify ...
// and one line per callback it delivers: OnAdd 0.0.1.5 | OnRemove ... |
// OnPress ... | OnInterrupt 0.0.1.14.
//
// Callbacks (OnAdd, OnRemove, OnPress, the interrupt sink's OnInterrupt)
// are delivered in order on the component's own callback thread; a
// withdrawal (Unregister...) returns only once no callback of it is under
// way, and none comes after it.
#include <sstream>
#include <string>
#include <vector>

#include "outside/dorvik/dorvik.h"
#include "platform/com/bstr.h"
#include "platform/com/dispatch.h"
#include "platform/win/machine_root.h"
#include "platform/win/reg_key.h"

namespace Dorvik {

inline constexpr char16_t kDorvikKey[] = u"SOFTWARE\\QUOR\\Simulation\\Dorvik";
inline constexpr char16_t kChassisFileValue[] = u"ChassisFile";

// Answered by the hardware object of the stand-in.
struct IDorvikSimulation : IUnknown {
    static constexpr IID iid = "{6D1C2B7E-4F0A-4E5B-9C3D-8A7B6E5F4D21}"_guid;
    // Adds the entry (an <entry .../> element as in the chassis file, which
    // replaces one of the same address) and has OnAdd report its address.
    virtual HRESULT Plug(BSTR entry) = 0;
    // Removes the entry and has OnRemove report the address (also when no
    // entry had it: S_FALSE); objects still held of it fail from then on.
    virtual HRESULT Pull(ULONG address) = 0;
    // The module's button: OnPress.
    virtual HRESULT Press(ULONG address) = 0;
    // The interrupt of a unit controller (slot 14): its sink's OnInterrupt.
    virtual HRESULT RaiseInterrupt(ULONG controller) = 0;
    // Waits until every callback asked for so far has returned; S_FALSE
    // when `milliseconds` pass first.
    virtual HRESULT WaitForCallbacks(LONG milliseconds) = 0;
    // Makes `operation` (a name as the log writes it) fail with `code`, on
    // the object of `address` (ignored for the hardware object's own
    // operations but GetObject), for the next `times` calls (-1: until
    // changed; 0 clears). With a description the failure leaves error
    // information (source kDorvikSource, the called interface's IID).
    virtual HRESULT FailOperation(BSTR operation, ULONG address, HRESULT code, BSTR description, LONG times) = 0;
    // GetIdentity of the entry answers DORVIK_E_UNREADABLE.
    virtual HRESULT SetUnreadable(ULONG address, VARIANT_BOOL unreadable) = 0;
    // Every call into the component takes at least this long.
    virtual HRESULT SetLatency(LONG microseconds) = 0;
    // The register file of the object of an address.
    virtual HRESULT GetRegister(ULONG address, ULONG reg, BYTE* value) = 0;
    virtual HRESULT SetRegister(ULONG address, ULONG reg, BYTE value) = 0;
    // The log, one line per entry, each ended by "\n".
    virtual HRESULT GetLog(BSTR* lines) = 0;
    virtual HRESULT ClearLog() = 0;
    // Calls into the component since the chassis was read or the log cleared.
    virtual HRESULT GetCallCount(LONG* calls) = 0;
    // A faulty component: Enumerate and EnumerateAddresses leave a count
    // `extra` above the entries they wrote (which stay within the arrays).
    virtual HRESULT OverstateCount(LONG extra) = 0;
    // A configuration byte of the module's host interface.
    virtual HRESULT SetConfigByte(ULONG address, ULONG index, BYTE value) = 0;
    // An EEPROM record as 256 hex digits; an empty text removes it.
    virtual HRESULT SetRecord(ULONG address, ULONG device, BYTE page, BSTR hex) = 0;
    // Bytes that reads of the data port give next, as hex digits; on a
    // module with a host interface they go into its receive FIFO (with the
    // interrupt), as the module would frame them.
    virtual HRESULT QueuePortBytes(ULONG address, BSTR hex) = 0;
    // The bytes written to the data port so far, as hex digits.
    virtual HRESULT GetPortBytes(ULONG address, BSTR* hex) = 0;
    // The software of a module with a host interface: halted, bit 0 of its
    // status register 17 stays as it is (E_INVALIDARG without a host interface).
    virtual HRESULT SetSoftwareRunning(ULONG address, VARIANT_BOOL running) = 0;
    // The firmware flash behind the module's mailbox (E_INVALIDARG without
    // one, or for bytes outside it): bytes as hex digits at a byte offset.
    virtual HRESULT SetFlashBytes(ULONG address, ULONG offset, BSTR hex) = 0;
    virtual HRESULT GetFlashBytes(ULONG address, ULONG offset, ULONG count, BSTR* hex) = 0;
    // After `words` more changed bus words the flash changes nothing and its
    // command stays busy; a negative count restores the power.
    virtual HRESULT CutFlashPower(ULONG address, LONG words) = 0;

protected:
    ~IDorvikSimulation() = default;
};

inline constexpr char16_t kDorvikSource[] = u"Dorvik.Platform";

// Names the chassis file (an absolute path, or a Windows path in the
// machine root) that the next first hardware object reads.
inline LONG use_chassis_file(const std::string& path) {
    CRegKey key;
    const LONG created = key.Create(HKEY_LOCAL_MACHINE, kDorvikKey);
    if (created != ERROR_SUCCESS) return created;
    return key.SetStringValue(kChassisFileValue, quor::com::to_utf16(path).c_str());
}

// The chassis file that the registry names, as a path of this machine;
// empty when it names none (the demonstration chassis serves then), or, with
// `reason` ("<name>:0: <why>"), when it names no file of this machine.
inline std::string named_chassis_file(std::string& reason) {
    CRegKey key;
    if (key.Open(HKEY_LOCAL_MACHINE, kDorvikKey, KEY_READ) != ERROR_SUCCESS) return {};
    char16_t value[1024];
    ULONG chars = std::size(value);
    if (key.QueryStringValue(kChassisFileValue, value, &chars) != ERROR_SUCCESS) return {};
    const std::string named = quor::com::to_utf8(value);
    if (named.starts_with('/')) return named;
    if (const auto mapped = quor::win::map_path(named)) return mapped->string();
    reason = named + ":0: the registry names no file of this machine";
    return {};
}

// The log's lines.
inline std::vector<std::string> simulation_log(IDorvikSimulation* simulation) {
    BSTR text = nullptr;
    std::vector<std::string> lines;
    if (!simulation || FAILED(simulation->GetLog(&text))) return lines;
    std::istringstream in(quor::com::to_utf8(quor::com::bstr_view(text)));
    SysFreeString(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

}  // namespace Dorvik

template <>
const quor::com::DispatchTable& quor::com::dispatch_table<Dorvik::IDorvikSimulation>();
