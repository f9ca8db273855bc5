#pragma once
// The service's sinks of the power manager's events: CPowerMngEventSink on
// its general and spy events (two parts, each with its connection cookie),
// CThermalEventSink on the fan and temperature object's events. Each binds
// its DISPIDs to the owner's relay handlers through a table that gives the
// arguments' types, so no sink needs type information. The owner, a plain
// pointer to the network model, is read and cleared atomically; while it is
// null every event is dropped, and an event the table does not hold is
// answered S_OK and dropped too.
//
// The power manager may be relaying an event on its own thread when the
// owner is cleared, and clearing cannot wait for it: it is done under the
// model's lock, which the relay takes too. Each event is therefore relayed
// through the model's gate, which the model closes before it goes, waiting
// for the events under way.
#include <atomic>
#include <memory>
#include <span>
#include <vector>

#include "hardware_access/model/ha_system.h"
#include "hardware_access/service/model_gate.h"
#include "outside/power_manager/power_manager.h"
#include "platform/com/object.h"

class CKeldrin;

// One handled event: its DISPID, its arguments' types in declaration order,
// and the relay of the arguments (each read as a 32-bit value).
struct PowerSinkEvent {
    DISPID id;
    std::vector<VARTYPE> types;
    void (*relay)(CKeldrin& owner, const std::vector<LONG>& arguments);
};

// Reads the arguments as the row of `id` lists them and relays them to
// `owner`, when there is one. S_OK for an event the table lacks.
HRESULT DispatchPowerEvent(std::span<const PowerSinkEvent> table, CKeldrin* owner, DISPID id, const DISPPARAMS* params);

// The owner that every sink part relays to, and its gate.
class PowerSinkOwner {
public:
    // Before the sink is advised: it is read by every delivery. Without one
    // the owner is always reachable.
    void SetGate(std::shared_ptr<CModelGate> gate) { gate_ = std::move(gate); }
    void SetOwner(CKeldrin* owner) { owner_.store(owner); }
    // Relays the event by `table` to the owner, read once the gate lets the
    // delivery in and used only while it stays in.
    HRESULT Deliver(std::span<const PowerSinkEvent> table, DISPID id, const DISPPARAMS* params) const;

private:
    std::shared_ptr<CModelGate> gate_;
    std::atomic<CKeldrin*> owner_{nullptr};
};

// The spy part, inside CPowerMngEventSink: its own IDispatch, counting on
// the sink.
class CPowerMngSpyPart : public PowerMng::_IPowerMngSpyEvents {
public:
    explicit CPowerMngSpyPart(IUnknown* outer, const PowerSinkOwner& owner) : outer_(outer), owner_(owner) {}
    HRESULT QueryInterface(REFIID riid, void** object) override;
    ULONG AddRef() override { return outer_->AddRef(); }
    ULONG Release() override { return outer_->Release(); }
    HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*, UINT*) override;

    DWORD cookie = CHaSystem::kNoCookie;

private:
    IUnknown* const outer_;
    const PowerSinkOwner& owner_;
};

// The general part is the object itself.
class CPowerMngEventSink : public quor::com::ComObject<CPowerMngEventSink, PowerMng::_IPowerMngEvents>,
                           public PowerSinkOwner {
public:
    CPowerMngEventSink() : spy_(GetUnknown(), *this) {}

    HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*, UINT*) override;

    IUnknown* General() { return GetUnknown(); }
    IUnknown* Spy() { return &spy_; }
    DWORD& GeneralCookie() { return general_cookie_; }
    DWORD& SpyCookie() { return spy_.cookie; }

private:
    DWORD general_cookie_ = CHaSystem::kNoCookie;
    CPowerMngSpyPart spy_;
};

class CThermalEventSink : public quor::com::ComObject<CThermalEventSink, PowerMng::_IPowerMngThermalEvents>,
                          public PowerSinkOwner {
public:
    HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*, UINT*) override;

    DWORD cookie = CHaSystem::kNoCookie;
};
