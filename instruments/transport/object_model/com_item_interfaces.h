/*
 * Declares the COM interfaces through which clients read alarm, error and counter records. Each
 * derives from IDispatch, so a getter can be called directly or by dispatch ID through its table.
 */
#pragma once
// The statistic items' interfaces: read-only snapshots of one alarm, error
// or counter record. 64-bit counts travel as VT_CY whose 64-bit integer is
// the count itself, not scaled by 10000.
#include "platform/com/dispatch.h"
#include "platform/com/marshal_table.h"

// {F0C871EC-4D24-4CCD-82AE-4176948017B9}
enum class EAlarmState : LONG {
    // ComStatisticItem casts a record's numeric state straight to this enum, so the values must
    // match the record's.
    AlarmStateInactive = 0,
    AlarmStateAbsent = 1,
    AlarmStatePresent = 2,
};

struct IAlarm : IDispatch {
    static constexpr IID iid = "{E6E75624-4756-4E07-9540-36A4DDCC2361}"_guid;
    virtual HRESULT get_CurrentState(EAlarmState* state) = 0;
    virtual HRESULT get_HistoryState(EAlarmState* state) = 0;
    virtual HRESULT get_AlarmedSeconds(LONG* seconds) = 0;

protected:
    // Protected, so nobody can delete an object through the interface; its lifetime runs through
    // Release.
    ~IAlarm() = default;
};

struct IError : IDispatch {
    static constexpr IID iid = "{08B81738-2668-4981-A5C5-C7B0A93A48F2}"_guid;
    virtual HRESULT get_CurrentState(EAlarmState* state) = 0;
    virtual HRESULT get_HistoryState(EAlarmState* state) = 0;
    virtual HRESULT get_ErroredSeconds(LONG* seconds) = 0;
    // A count of 25000 arrives as the integer 25000; a client reading it as currency sees 2.5.
    virtual HRESULT get_Count(VARIANT* count) = 0;
    virtual HRESULT get_Rate(DOUBLE* rate) = 0;

protected:
    ~IError() = default;
};

struct ICounter : IDispatch {
    static constexpr IID iid = "{9D05EFFB-56C9-4AF3-BB82-10AF55E40D31}"_guid;
    virtual HRESULT get_TotalCount(VARIANT* count) = 0;
    virtual HRESULT get_LastSecondCount(VARIANT* count) = 0;

protected:
    ~ICounter() = default;
};

// Declared here so that including files use the one definition in the .cpp.
template <>
const quor::com::DispatchTable& quor::com::dispatch_table<IAlarm>();

template <>
const quor::com::DispatchTable& quor::com::dispatch_table<IError>();

template <>
const quor::com::DispatchTable& quor::com::dispatch_table<ICounter>();

inline const quor::com::MarshalledInterfaces<IAlarm, IError, ICounter> kItemInterfaces;
