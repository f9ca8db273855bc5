#pragma once
// The monitoring interface of the outside type library Hestrin, which
// monitor viewers read to find and title the monitor. The library names and
// declares its members; only their order, types and results are the
// system's, and they are declared here in that order.
#include "platform/com/dispatch.h"
#include "platform/com/marshal_table.h"

struct IHestrinMonitor : IUnknown {
    static constexpr IID iid = "{89784009-807E-417C-9FC4-3BA96BEDB4B8}"_guid;
    // The viewer class id given to the monitor, as a new string (null when
    // it was given none).
    virtual HRESULT get_ViewerClassId(BSTR* class_id) = 0;
    // Whether the monitor runs a viewer of its own: always FALSE.
    virtual HRESULT get_ViewerRunning(VARIANT_BOOL* running) = 0;
    virtual HRESULT get_Autostart(VARIANT_BOOL* autostart) = 0;
    // The display name that binds the monitor, and its title, as new strings.
    virtual HRESULT get_DisplayName(BSTR* name) = 0;
    virtual HRESULT get_Title(BSTR* title) = 0;

protected:
    ~IHestrinMonitor() = default;
};

// The library that declares it.
inline constexpr GUID LIBID_HestrinLib = "{6184E953-2862-42F5-903F-17F6641FFE19}"_guid;

template <>
const quor::com::DispatchTable& quor::com::dispatch_table<IHestrinMonitor>();

// Viewers read it from their own processes.
inline const quor::com::MarshalledInterfaces<IHestrinMonitor> kMarshalledHestrin;
