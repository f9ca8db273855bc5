/*
 * Fixes the contract between the alarm summary's COM objects and their clients: the summary hands
 * out alarms, lists and layer snapshots, and a snapshot answers for one layer. Interface ids and
 * the order of the virtual methods are binary layout, so changing either breaks clients built
 * against them.
 */
#pragma once
// The alarm summary's interfaces: the summary of the test with its events
// interface, and one layer's snapshot.
#include "instruments/transport/object_model/com_collection_interfaces.h"
#include "instruments/transport/object_model/com_item_interfaces.h"
#include "instruments/transport/object_model/object_model_interfaces.h"
#include "platform/com/dispatch.h"
#include "platform/com/marshal_table.h"

// Has no enumerators here; the names stand only in the type library. The fixed LONG base makes
// every LONG a valid value, so a stored layer number can be cast to it.
enum EAlarmSummaryLayer : LONG {};

inline constexpr CLSID CLSID_ComAlarmSummary = "{16C1179E-6C51-4A54-B183-BB38E1F0FEE3}"_guid;
inline constexpr CLSID CLSID_ComAlarmSummaryLayer = "{1719E93B-F333-43B3-9FEE-F7CCB30065B8}"_guid;

struct IAlarmSummaryLayer : IDispatch {
    static constexpr IID iid = "{2E0B48DF-50DA-4284-AACC-A1C3200623EB}"_guid;
    virtual HRESULT get_Current(EAlarmState* state) = 0;
    virtual HRESULT get_History(EAlarmState* state) = 0;
    virtual HRESULT get_LayerId(EAlarmSummaryLayer* layer) = 0;

protected:
    // Protected, so that a client cannot delete the object through the interface and has to
    // release it.
    ~IAlarmSummaryLayer() = default;
};

struct IAlarmSummary : IBaseObject {
    static constexpr IID iid = "{75B8C3E7-FC40-49E5-A211-A70956E239B7}"_guid;
    using base = IBaseObject;
    virtual HRESULT GetAvailableAlarmSummaryLayers(IAlarmSummaryLayerIdList** layers) = 0;
    virtual HRESULT GetAlarmSummaryLayer(EAlarmSummaryLayer layer, IAlarmSummaryLayer** snapshot) = 0;
    virtual HRESULT GetGlobalAlarm(IAlarm** alarm) = 0;
    virtual HRESULT GetSdtAlarm(IAlarm** alarm) = 0;
    virtual HRESULT GetLogFullAlarm(IAlarm** alarm) = 0;
    virtual HRESULT GetLocAlarm(IAlarm** alarm) = 0;
    virtual HRESULT GetAlarmSummaryLayerList(IAlarmSummaryLayerList** layers) = 0;

protected:
    ~IAlarmSummary() = default;
};

struct IAlarmSummaryEvents : quor::com::DispInterface {
    static constexpr IID iid = "{69FECA3A-9E3F-4035-94FD-0E9DA80E904A}"_guid;

protected:
    ~IAlarmSummaryEvents() = default;
};

// Declared here because a specialization must be known before its first use in each file that
// needs it.
template <>
const quor::com::DispatchTable& quor::com::dispatch_table<IAlarmSummaryLayer>();
template <>
const quor::com::DispatchTable& quor::com::dispatch_table<IAlarmSummary>();
template <>
const quor::com::DispatchTable& quor::com::dispatch_table<IAlarmSummaryEvents>();

// Being inline, this is one object for the whole module, however many files include the header.
inline const quor::com::MarshalledInterfaces<IAlarmSummaryLayer, IAlarmSummary, IAlarmSummaryEvents>
    kAlarmSummaryInterfaces;
