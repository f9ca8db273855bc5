// The dispatch tables of test_logger_interfaces.h, and the types they add
// to the server's type library.
#include "instruments/transport/server/test_case_host/test_logger_interfaces.h"

#include "instruments/transport/object_model/pirrow_type_library.h"

using namespace quor::com;

// The record is read-only through dispatch: there are getters and no setters. Ids run from 0x1 to
// 0x9, reading across each row and then down.
template <>
const DispatchTable& quor::com::dispatch_table<ILogRecord>() {
    using I = ILogRecord;
    static const DispatchTable table{
        prop_get(0x1, "Identifier", &I::get_Identifier), prop_get(0x2, "Status", &I::get_Status),
        prop_get(0x3, "Time", &I::get_Time),             prop_get(0x4, "Type", &I::get_Type),
        prop_get(0x5, "Field", &I::get_Field),           prop_get(0x6, "Source", &I::get_Source),
        prop_get(0x7, "Count", &I::get_Count),           prop_get(0x8, "Rate", &I::get_Rate),
        prop_get(0x9, "Duration", &I::get_Duration),
    };
    return table;
}

template <>
const DispatchTable& quor::com::dispatch_table<ITestLogger>() {
    using I = ITestLogger;
    // LogFullStatus names VT_BOOL explicitly, so clients are offered an Automation boolean
    // whatever integer type the C++ signature uses for it.
    static const DispatchTable table{
        method(0x19, "GetRecordsInRange", &I::GetRecordsInRange).help({}, "beginID, endID, pVal"),
        prop_get(0x1A, "LogRecordList", &I::get_LogRecordList).help({}, "pVal"),
        prop_get(0x1B, "Count", &I::get_Count).help({}, "pVal"),
        prop_get(0x1C, "LogFullStatus", &I::get_LogFullStatus, {VT_BOOL}).help({}, "pVal"),
    };
    return table;
}

template <>
const DispatchTable& quor::com::dispatch_table<ITestLoggerEvents>() {
    using I = ITestLoggerEvents;
    // The added and updated events carry the record itself, so a listener need not fetch it. The
    // cleared and created events take no arguments, hence the empty template list and no parameter
    // names.
    static const DispatchTable table{
        event<ILogRecord*>(I::DISPID_LogRecordAdded, "LogRecordAdded").help({}, "newLogRecord"),
        event<ILogRecord*>(I::DISPID_LogRecordUpdated, "LogRecordUpdated").help({}, "updatedLogRecord"),
        event<>(I::DISPID_LogCleared, "LogCleared"),
        event<>(I::DISPID_LogCreated, "LogCreated"),
    };
    return table;
}

namespace {

// Contributes the logger's part of the type library: the record type enumeration, then the
// interfaces, then the coclasses. It appends without looking for existing entries, so it should
// run once per library.
void AddTestLoggerTypes(TypeLibrary& library) {
    EnumDescription type{.name = "ELogRecordType"};
    // A value is the number of names stored before it: Counter is 0, Alarm 1 and Instant 2.
    // Reordering the strings would change what existing clients read.
    for (const char* value : {"ELogRecordTypeCounter", "ELogRecordTypeAlarm", "ELogRecordTypeInstant"})
        type.values.push_back({value, static_cast<LONG>(type.values.size())});
    library.enumerations.push_back(std::move(type));
    using quor::transport::DescribeInterface;
    library.interfaces.push_back(DescribeInterface<ILogRecord>());
    library.interfaces.push_back(DescribeInterface<ILogRecordList>());
    library.interfaces.push_back(DescribeInterface<ITestLogger>());
    library.interfaces.push_back(DescribeInterface<ITestLoggerEvents>(true));
    // The logger's own events are a source but not the default one, so a client must connect to
    // ITestLoggerEvents by its IID to hear of new records.
    library.coclasses.push_back({.clsid = CLSID_ComTestLogger,
                                 .name = "ComTestLogger",
                                 .interfaces = {{ITestLogger::iid, IMPLTYPEFLAG_FDEFAULT},
                                                {IBaseObjectEvents::iid, IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE},
                                                {ITestLoggerEvents::iid, IMPLTYPEFLAG_FSOURCE}}});
    // Records and record lists have a default interface and no event source; changes to a record
    // are announced by the logger's LogRecordUpdated.
    library.coclasses.push_back({.clsid = CLSID_ComLogRecord,
                                 .name = "ComLogRecord",
                                 .interfaces = {{ILogRecord::iid, IMPLTYPEFLAG_FDEFAULT}}});
    library.coclasses.push_back({.clsid = CLSID_ComLogRecordList,
                                 .name = "ComLogRecordList",
                                 .interfaces = {{ILogRecordList::iid, IMPLTYPEFLAG_FDEFAULT}}});
}

// Constructing this object at namespace scope hands the function over during static
// initialization, without a call from elsewhere in this file.
const quor::transport::PirrowTypeLibraryPart kTestLoggerTypes{AddTestLoggerTypes};

}  // namespace
