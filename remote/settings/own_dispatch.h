#pragma once
// IDispatch per dual interface. The settings object and the records expose
// several dual interfaces, and a late-bound client that calls Invoke
// through one of those pointers must reach that interface's members by its
// own DISPIDs (DISPID 3 is ActiveType through IKvCommConfig, Save through
// IKvSubsystemConfig). ComObject's one IDispatch tries every table in turn,
// which would answer the default interface's member instead.
//
// A class opts in by listing OwnDispatch first and each dual interface as
// Dual<I>:
//
//     class LindrelObject : public ComObject<LindrelObject, OwnDispatch, Dual<IKvSubsystemConfig>,
//                                            ISupportErrorInfo, Dual<IKvCommConfig>> { ... };
//
// QueryInterface for IDispatch still answers the first dual interface.
#include "platform/com/dispatch.h"

namespace quor::lindrel {

// The marker: answers no interface of its own.
struct OwnDispatch {
    using com_interfaces = com::interfaces<>;

protected:
    ~OwnDispatch() = default;
};

// Dual interface I with IDispatch served from I's own table.
template <class I>
struct Dual : I {
    using com_interfaces = com::interfaces<I>;

    HRESULT GetTypeInfoCount(UINT* count) final {
        if (!count) return E_INVALIDARG;
        *count = 1;
        return S_OK;
    }
    HRESULT GetTypeInfo(UINT index, LCID, ITypeInfo** info) final {
        if (!info) return E_POINTER;
        *info = nullptr;
        if (index != 0) return DISP_E_BADINDEX;
        ITypeInfo* found = com::interface_type_info<I>();
        if (!found) return E_OUTOFMEMORY;
        found->AddRef();
        *info = found;
        return S_OK;
    }
    HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID, DISPID* ids) final {
        if (riid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
        return com::dispatch_table<I>().GetIDsOfNames(names, count, ids);
    }
    HRESULT Invoke(DISPID id, REFIID riid, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                   EXCEPINFO* exception, UINT* arg_error) final {
        if (riid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
        return com::dispatch_table<I>().Invoke(static_cast<I*>(this), id, flags, params, result, exception,
                                               arg_error);
    }

protected:
    ~Dual() = default;
};

}  // namespace quor::lindrel

namespace quor::com {

// Objects that list OwnDispatch first get no shared IDispatch: their Dual<I>
// bases serve it.
template <class... Entries, class D0, class... Ds>
struct DispatchLayer<detail::Inherit<lindrel::OwnDispatch, Entries...>, interfaces<D0, Ds...>>
    : detail::Inherit<lindrel::OwnDispatch, Entries...> {
protected:
    ~DispatchLayer() = default;
};

}  // namespace quor::com
