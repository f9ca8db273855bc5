#pragma once
// The loss test set server's own types (type library Ferrick): the class,
// its interface and dual interface, both of which hand out the module
// controller, and its events.
#include "platform/com/dispatch.h"
#include "platform/com/object.h"

namespace Ferrick {

inline constexpr CLSID CLSID_Ferrick = "{71E18DD2-D227-48C4-83B1-C87D943D25D2}"_guid;
inline constexpr GUID LIBID_Ferrick = "{15B07520-F096-4B08-BC1E-7F039FA9831C}"_guid;
inline constexpr GUID kInstrumentStateEnum = "{7F98DE92-9976-4DBC-8F19-EF77E902C238}"_guid;
inline constexpr DISPID DISPID_Controller = 0x60020000;
inline constexpr DISPID DISPID_InitializationCompleted = 0x14;

struct IFerrick : IUnknown {
    static constexpr IID iid = "{62545E2B-85B8-4DA8-9FD1-2D16C9B9CD92}"_guid;
    virtual HRESULT get_Controller(IUnknown** pController) = 0;

protected:
    ~IFerrick() = default;
};

struct IFerrickDispatch : IDispatch {
    static constexpr IID iid = "{652CDB6B-0CDE-4C1B-AB63-CC83BB2408C4}"_guid;
    virtual HRESULT get_Controller(IUnknown** pController) = 0;

protected:
    ~IFerrickDispatch() = default;
};

struct _IFerrickEvents : quor::com::DispInterface {
    static constexpr IID iid = "{6446FA1B-D627-4D6B-B814-7FB7DB9E5651}"_guid;
};

}  // namespace Ferrick

template <>
const quor::com::DispatchTable& quor::com::dispatch_table<Ferrick::IFerrick>();
template <>
const quor::com::DispatchTable& quor::com::dispatch_table<Ferrick::IFerrickDispatch>();
template <>
const quor::com::DispatchTable& quor::com::dispatch_table<Ferrick::_IFerrickEvents>();
