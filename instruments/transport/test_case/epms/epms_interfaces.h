/*
 * Fixes the contract a COM client binds to: the ids, the method order and the dispatch tables for
 * late binding. The tables are only declared here and defined in the source file; kEpmsInterfaces
 * names both interfaces for marshalling.
 */
#pragma once
// The interface of the error performance counters of one standard and end
// of a receive layer, read-only, with its (empty) own event interface and
// the class that implements them.
#include "instruments/transport/framework/com/object_model_interfaces.h"
#include "platform/com/dispatch.h"
#include "platform/com/marshal_table.h"

inline constexpr CLSID CLSID_ComEpmsStatisticRx = "{CDC64324-A3BA-4BFC-8EEA-15987A9E996D}"_guid;

// The method order is the vtable layout: adding, removing or moving a method breaks clients
// compiled against this iid.
struct IEpmsStatisticRx : IBaseObject {
    static constexpr IID iid = "{8C3C2716-11FB-4B69-AC1A-C39D5C73481D}"_guid;
    using base = IBaseObject;
    // A VARIANT, as the record counts in 64 bits and a LONG has 32.
    virtual HRESULT get_Ec(VARIANT* count) = 0;
    virtual HRESULT get_Es(LONG* seconds) = 0;
    virtual HRESULT get_Ses(LONG* seconds) = 0;
    virtual HRESULT get_Efs(LONG* seconds) = 0;
    virtual HRESULT get_As(LONG* seconds) = 0;
    virtual HRESULT get_Uas(LONG* seconds) = 0;
    virtual HRESULT get_Esr(double* ratio) = 0;
    virtual HRESULT get_Sesr(double* ratio) = 0;
    virtual HRESULT get_Bbe(VARIANT* count) = 0;
    virtual HRESULT get_Bber(double* ratio) = 0;
    virtual HRESULT get_Sep(LONG* periods) = 0;
    virtual HRESULT get_Sepi(double* intensity) = 0;
    virtual HRESULT get_Dm(LONG* minutes) = 0;

protected:
    // Protected, so nobody deletes through the interface pointer; the reference count ends the
    // object.
    ~IEpmsStatisticRx() = default;
};

struct IEpmsStatisticRxEvents : quor::com::DispInterface {
    static constexpr IID iid = "{F7DA28A2-BDC3-480E-B967-CD0CEE8E28A3}"_guid;

protected:
    ~IEpmsStatisticRxEvents() = default;
};

// Declared ahead of any use, so that the primary template is not instantiated for these
// interfaces.
template <>
const quor::com::DispatchTable& quor::com::dispatch_table<IEpmsStatisticRx>();
template <>
const quor::com::DispatchTable& quor::com::dispatch_table<IEpmsStatisticRxEvents>();

inline const quor::com::MarshalledInterfaces<IEpmsStatisticRx, IEpmsStatisticRxEvents> kEpmsInterfaces;
