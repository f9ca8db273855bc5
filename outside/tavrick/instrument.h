#pragma once
// The instrument contract (type library Tavrick): the state that every bound
// instrument object answers, its initialisation at a module location or by
// an option text, its name, the module it lives on, and the state events
// it sends. All are IUnknown-based and called by vtable.
#include "platform/com/dispatch.h"
#include "platform/com/unknown.h"

namespace Tavrick {

enum EInstrumentState : LONG {
    IS_UNINITIALIZED = 0,
    IS_INITIALIZING = 1,
    IS_READY = 2,
    IS_BUSY = 3,
    IS_DISCONNECTED = 4,
    IS_DEFECTIVE = 5,
    IS_UNCONFIGURED = 6,
};

struct IInstrument : IUnknown {
    static constexpr IID iid = "{F70D073B-27BF-4047-9BAE-4D3A34A6458D}"_guid;
    virtual HRESULT get_State(LONG* state) = 0;      // position 3
    virtual HRESULT get_StateText(BSTR* text) = 0;   // position 4
    virtual HRESULT RestoreDefaultConfig() = 0;      // position 5

protected:
    ~IInstrument() = default;
};

struct IMonoModuleInstrument : IUnknown {
    static constexpr IID iid = "{6E7ADC1F-C340-4E2A-B920-B68E5151B40F}"_guid;
    virtual HRESULT GetLocation(USHORT* card, USHORT* link, USHORT* unit, USHORT* slot) = 0;  // position 3
    virtual HRESULT RestoreDefaultConfig() = 0;
    virtual HRESULT get_SerialNumber(BSTR* serial) = 0;
    virtual HRESULT get_Identifier(BSTR* identifier) = 0;
    virtual HRESULT PrepareForRemoval() = 0;
    virtual HRESULT get_ModuleFlag(VARIANT_BOOL* flag) = 0;
    virtual HRESULT put_ModuleFlag(VARIANT_BOOL flag) = 0;
    virtual HRESULT get_DSPVersions(BSTR* versions) = 0;  // position 10

protected:
    ~IMonoModuleInstrument() = default;
};

struct IInitializeInstrumentLocation : IUnknown {
    static constexpr IID iid = "{2C489EB3-0972-4C6A-A15E-B7967537ABE7}"_guid;
    virtual HRESULT Initialize(SHORT card, SHORT link, SHORT unit, SHORT slot, BSTR text, BSTR options) = 0;

protected:
    ~IInitializeInstrumentLocation() = default;
};

struct IInitializeInstrument : IUnknown {
    static constexpr IID iid = "{DFBFF2C0-1B14-4E44-9D89-FEC3C0922D91}"_guid;
    virtual HRESULT Initialize(BSTR name, BSTR options) = 0;

protected:
    ~IInitializeInstrument() = default;
};

struct INamedInstrument : IUnknown {
    static constexpr IID iid = "{17246BDD-7B16-4379-8A5C-37DB8C4025E0}"_guid;
    virtual HRESULT get_Name(BSTR* name) = 0;

protected:
    ~INamedInstrument() = default;
};

// Sent after every state change: the number, then its text.
struct IInstrumentEvents : IUnknown {
    static constexpr IID iid = "{0846AE18-750F-47A3-86E1-1231FD790AC5}"_guid;
    virtual HRESULT InstrumentStateChanged(LONG state) = 0;
    virtual HRESULT InstrumentStateTextChanged(BSTR text) = 0;

protected:
    ~IInstrumentEvents() = default;
};

}  // namespace Tavrick

// The tables describe the vtables, so that the interfaces travel between
// processes; instrument.cpp makes them and announces them.
template <>
const quor::com::DispatchTable& quor::com::dispatch_table<Tavrick::IInstrument>();
template <>
const quor::com::DispatchTable& quor::com::dispatch_table<Tavrick::IMonoModuleInstrument>();
template <>
const quor::com::DispatchTable& quor::com::dispatch_table<Tavrick::IInitializeInstrumentLocation>();
template <>
const quor::com::DispatchTable& quor::com::dispatch_table<Tavrick::IInitializeInstrument>();
template <>
const quor::com::DispatchTable& quor::com::dispatch_table<Tavrick::INamedInstrument>();
template <>
const quor::com::DispatchTable& quor::com::dispatch_table<Tavrick::IInstrumentEvents>();
