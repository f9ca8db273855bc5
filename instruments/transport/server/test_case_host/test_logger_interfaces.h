/*
 * Gives COM clients a read-only view of a log: ITestLogger hands out an ILogRecordList, whose
 * items are ILogRecord snapshots, and ITestLoggerEvents tells a connected sink when the log
 * changes. The dispatch tables are only declared here, while kTestLoggerInterfaces names all four
 * interfaces for marshalling.
 */
#pragma once
// The test logger's interfaces: the logger itself with its events, one
// record's snapshot and a 1-based list of snapshots.
#include "instruments/transport/object_model/com_collection_interfaces.h"
#include "instruments/transport/object_model/com_item_interfaces.h"
#include "instruments/transport/object_model/object_model_interfaces.h"
#include "platform/com/dispatch.h"
#include "platform/com/marshal_table.h"

// A record may carry a number outside these three; get_Type then answers E_INVALIDARG, as it does
// for a record stored with type 7.
enum ELogRecordType : LONG { ELogRecordTypeCounter = 0, ELogRecordTypeAlarm = 1, ELogRecordTypeInstant = 2 };

inline constexpr CLSID CLSID_ComTestLogger = "{5D93FA52-2D5A-47E3-9BD1-9014A1144402}"_guid;
inline constexpr CLSID CLSID_ComLogRecord = "{D9EAB693-177B-4389-BCC2-6E3865C0270A}"_guid;
inline constexpr CLSID CLSID_ComLogRecordList = "{025E1D0D-57B0-41EE-9FBE-29F3A991AE44}"_guid;

struct ILogRecord : IDispatch {
    static constexpr IID iid = "{976F533A-B046-498E-9635-E68CD90F2747}"_guid;
    virtual HRESULT get_Identifier(LONG* identifier) = 0;
    virtual HRESULT get_Status(EAlarmState* status) = 0;
    virtual HRESULT get_Time(LONG* time) = 0;
    virtual HRESULT get_Type(ELogRecordType* type) = 0;
    virtual HRESULT get_Field(BSTR* field) = 0;
    virtual HRESULT get_Source(BSTR* source) = 0;
    // Travels as VT_CY with the unscaled count in cyVal.int64: a count of 50 is int64 50, which a
    // client formatting it as currency would show as 0.005.
    virtual HRESULT get_Count(VARIANT* count) = 0;
    virtual HRESULT get_Rate(double* rate) = 0;
    virtual HRESULT get_Duration(LONG* duration) = 0;

protected:
    ~ILogRecord() = default;
};

struct ILogRecordList : ICollectionOf<ILogRecord*> {
    static constexpr IID iid = "{79F110EC-7C01-4C3E-B1C3-00243FB5297F}"_guid;
    static constexpr std::string_view interface_name = "ILogRecordList";

protected:
    ~ILogRecordList() = default;
};

struct ITestLogger : IBaseObject {
    static constexpr IID iid = "{EB1DBFEB-DA5C-4C95-8F0D-860F7F91EF81}"_guid;
    using base = IBaseObject;
    // Both ends are inclusive, and identifiers start at 1. A range that is reversed or reaches
    // outside the log answers E_INVALIDARG rather than being clipped.
    virtual HRESULT GetRecordsInRange(LONG beginID, LONG endID, ILogRecordList** records) = 0;
    virtual HRESULT get_LogRecordList(ILogRecordList** records) = 0;
    virtual HRESULT get_Count(LONG* count) = 0;
    virtual HRESULT get_LogFullStatus(VARIANT_BOOL* full) = 0;

protected:
    ~ITestLogger() = default;
};

struct ITestLoggerEvents : quor::com::DispInterface {
    static constexpr IID iid = "{7FFDA3C5-C273-4432-8FA1-537908D8172B}"_guid;
    // Sinks receive these numbers in Invoke, so they are part of the contract and can't be
    // renumbered.
    enum : DISPID {
        DISPID_LogRecordAdded = 0x19,
        DISPID_LogRecordUpdated = 0x1A,
        DISPID_LogCleared = 0x1B,
        DISPID_LogCreated = 0x1C
    };

protected:
    ~ITestLoggerEvents() = default;
};

// An explicit specialisation must be declared before any use that would instantiate the template,
// so these declarations belong in the header.
template <>
const quor::com::DispatchTable& quor::com::dispatch_table<ILogRecord>();
template <>
const quor::com::DispatchTable& quor::com::dispatch_table<ITestLogger>();
template <>
const quor::com::DispatchTable& quor::com::dispatch_table<ITestLoggerEvents>();

inline const quor::com::MarshalledInterfaces<ILogRecord, ILogRecordList, ITestLogger, ITestLoggerEvents>
    kTestLoggerInterfaces;
