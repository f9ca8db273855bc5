/*
 * Declares the two root COM interfaces as abstract classes that carry their own IIDs, so that code
 * can ask an object for an interface by pointer type alone.
 */
#pragma once
// IUnknown and IDispatch, and the Automation structures their calls carry.
#include "platform/com/guid.h"
#include "platform/com/hresult.h"
#include "platform/com/automation_types.h"

struct IUnknown {
    static constexpr IID iid = "{00000000-0000-0000-C000-000000000046}"_guid;
    virtual HRESULT QueryInterface(REFIID riid, void** object) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

    // Takes the IID from the pointer's type, so the two cannot disagree. On success the caller
    // owns a reference.
    template <class Q>
    HRESULT QueryInterface(Q** object) {
        return QueryInterface(Q::iid, reinterpret_cast<void**>(object));
    }

protected:
    // Protected, so an object cannot be deleted through an interface pointer; and not virtual, so
    // it adds no slot to the vtable.
    ~IUnknown() = default;
};
using LPUNKNOWN = IUnknown*;

struct ITypeInfo;

struct IDispatch : IUnknown {
    static constexpr IID iid = "{00020400-0000-0000-C000-000000000046}"_guid;
    virtual HRESULT GetTypeInfoCount(UINT* count) = 0;
    virtual HRESULT GetTypeInfo(UINT index, LCID lcid, ITypeInfo** info) = 0;
    virtual HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID lcid, DISPID* ids) = 0;
    virtual HRESULT Invoke(DISPID member, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params,
                           VARIANT* result, EXCEPINFO* exception, UINT* arg_error) = 0;

protected:
    ~IDispatch() = default;
};
using LPDISPATCH = IDispatch*;

inline constexpr const IID& IID_IUnknown = IUnknown::iid;
inline constexpr const IID& IID_IDispatch = IDispatch::iid;
