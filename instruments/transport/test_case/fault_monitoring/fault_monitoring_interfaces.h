/*
 * Declares the contract between the COM object and its clients: one callable interface, one event
 * interface without methods, and the dispatch tables and marshalling object that serve both.
 */
#pragma once
// The fault monitoring interface: the module's high temperature alarm.
#include "instruments/transport/object_model/com_item_interfaces.h"
#include "instruments/transport/object_model/object_model_interfaces.h"
#include "platform/com/dispatch.h"
#include "platform/com/marshal_table.h"

// The fixed underlying type makes each LONG a valid value, so a client's unknown type can be
// passed on to the record.
enum EFaultMonitoringAlarmType : LONG {};

inline constexpr CLSID CLSID_ComFaultMonitoringStatistic = "{1B314A8D-DE64-448A-AC34-5BFEB4A66CDF}"_guid;

struct IFaultMonitoringStatistic : IBaseObject {
    static constexpr IID iid = "{A2F27E25-6DE7-4878-911E-CFF0027C79E7}"_guid;
    using base = IBaseObject;
    virtual HRESULT GetAlarm(EFaultMonitoringAlarmType type, IAlarm** alarm) = 0;

protected:
    // Protected, so that a client cannot delete through the interface and has to use Release.
    ~IFaultMonitoringStatistic() = default;
};

struct IFaultMonitoringStatisticEvents : quor::com::DispInterface {
    static constexpr IID iid = "{14BE07E7-E38A-4284-8BFA-16D32510F793}"_guid;

protected:
    ~IFaultMonitoringStatisticEvents() = default;
};

// Declared here so that users of the header pick the specialization defined in the source file.
template <>
const quor::com::DispatchTable& quor::com::dispatch_table<IFaultMonitoringStatistic>();
template <>
const quor::com::DispatchTable& quor::com::dispatch_table<IFaultMonitoringStatisticEvents>();

inline const quor::com::MarshalledInterfaces<IFaultMonitoringStatistic, IFaultMonitoringStatisticEvents>
    kFaultMonitoringInterfaces;
