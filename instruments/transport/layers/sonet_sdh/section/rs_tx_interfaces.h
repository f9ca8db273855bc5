/*
 * Declares the COM contract through which clients control regenerator section injection and
 * overhead bytes. Calls return an HRESULT and deliver results through pointer parameters. Each
 * interface has a dispatch table, declared here and defined in the source file, which maps ids to
 * its methods. The closing object names all four interfaces for marshalling, so a new interface
 * needs a table declaration and a place in that list.
 */
#pragma once
// The regenerator section transmitter's interfaces: the injection with its
// J0 trace, and the overhead bytes of one timeslot; their (empty) own event
// interfaces, enumerations and classes.
#include "instruments/transport/database/path_types.h"
#include "instruments/transport/framework/com/com_collection_interfaces.h"
#include "instruments/transport/framework/com/object_model_interfaces.h"
#include "platform/com/dispatch.h"
#include "platform/com/marshal_table.h"

enum ERegeneratorSectionErrorType : LONG { RegSectionErrorTypeB1 = 0 };
// The numbers are repeated by position in kEnumerations of the source file and are the alarm keys
// of the receiver's statistic record, so a change has to be made in all of them.
enum ERegeneratorSectionAlarmType : LONG {
    RegSectionAlarmTypeLof = 0,
    RegSectionAlarmTypeSef = 1,
    RegSectionAlarmTypeTim = 2
};
// Has no enumerators, yet its fixed underlying type lets it hold any LONG, so a key such as 2 can
// be cast to it. The names for clients come from kEnumerations.
enum ERegeneratorSectionOhByte : LONG {};
enum EErrorGenerationMode : LONG { ErrorGenerationModeManual = 0, ErrorGenerationModeAutomated = 1 };

// Clients create the classes by these ids, so they must stay as they are once in use.
inline constexpr CLSID CLSID_ComRegeneratorSectionInjection = "{BA266833-B88D-4D3D-8219-0455FE2CD585}"_guid;
inline constexpr CLSID CLSID_ComRegeneratorSectionOhInjection = "{DA247DDA-F421-4413-9233-D8D9C7BD0222}"_guid;

// The order of the virtual methods is the binary layout that clients call through. Inserting,
// removing or reordering one breaks clients already built against this IID.
struct IRegeneratorSectionInjection : IBaseInjection {
    static constexpr IID iid = "{C4949C61-027D-4D66-8F7C-99417ACCA08C}"_guid;
    using base = IBaseInjection;
    virtual HRESULT GetAvailableAlarmTypes(IAlarmTypeList** types) = 0;
    virtual HRESULT GetAvailableErrorTypes(EErrorGenerationMode mode, IErrorTypeList** types) = 0;
    // The mode goes with both the read and the write, so a caller has to name the generation mode
    // whose type it means.
    virtual HRESULT GetErrorType(EErrorGenerationMode mode, ERegeneratorSectionErrorType* type) = 0;
    virtual HRESULT SetErrorType(EErrorGenerationMode mode, ERegeneratorSectionErrorType type) = 0;
    virtual HRESULT get_AlarmType(ERegeneratorSectionAlarmType* type) = 0;
    virtual HRESULT put_AlarmType(ERegeneratorSectionAlarmType type) = 0;
    virtual HRESULT get_TraceFormat(ETraceFormat* format) = 0;
    virtual HRESULT put_TraceFormat(ETraceFormat format) = 0;
    virtual HRESULT GetAvailableTraceFormats(ITraceFormatList** formats) = 0;
    // By COM convention the caller owns the returned string and frees it with SysFreeString.
    virtual HRESULT GetTrace(ETraceFormat format, BSTR* trace) = 0;
    virtual HRESULT SetTrace(ETraceFormat format, BSTR trace) = 0;
    // VARIANT_BOOL uses -1 for true, so compare with VARIANT_FALSE rather than with 1.
    virtual HRESULT get_TraceStatus(VARIANT_BOOL* on) = 0;
    virtual HRESULT put_TraceStatus(VARIANT_BOOL on) = 0;

protected:
    // Protected, so nobody can delete an object through the interface; its lifetime follows the
    // reference count. Not virtual, so it adds no slot to the method table.
    ~IRegeneratorSectionInjection() = default;
};

struct IRegeneratorSectionInjectionEvents : quor::com::DispInterface {
    static constexpr IID iid = "{6214B538-6C4F-43C3-B3DD-389C941E04B3}"_guid;

protected:
    ~IRegeneratorSectionInjectionEvents() = default;
};

struct IRegeneratorSectionOhInjection : IBaseObject {
    static constexpr IID iid = "{8E8C07B6-FB6D-4799-8B3F-3DC4D0824ED3}"_guid;
    using base = IBaseObject;
    // The value travels as a LONG, though the record keeps a single byte from 0 to 255.
    virtual HRESULT GetOhByte(ERegeneratorSectionOhByte key, LONG* value) = 0;
    virtual HRESULT SetOhByte(ERegeneratorSectionOhByte key, LONG value) = 0;
    virtual HRESULT RestoreDefaultOhBytes() = 0;

protected:
    ~IRegeneratorSectionOhInjection() = default;
};

struct IRegeneratorSectionOhInjectionEvents : quor::com::DispInterface {
    static constexpr IID iid = "{3F478BA2-A850-46AA-96D5-35098F4FA5DC}"_guid;

protected:
    ~IRegeneratorSectionOhInjectionEvents() = default;
};

// These specializations must be declared before anything uses the tables, or the compiler could
// instantiate the general template instead. They therefore stand ahead of kRsTxInterfaces.
template <>
const quor::com::DispatchTable& quor::com::dispatch_table<IRegeneratorSectionInjection>();
template <>
const quor::com::DispatchTable& quor::com::dispatch_table<IRegeneratorSectionInjectionEvents>();
template <>
const quor::com::DispatchTable& quor::com::dispatch_table<IRegeneratorSectionOhInjection>();
template <>
const quor::com::DispatchTable& quor::com::dispatch_table<IRegeneratorSectionOhInjectionEvents>();

// Being inline, this is one object for the whole program, however many source files include the
// header.
inline const quor::com::MarshalledInterfaces<IRegeneratorSectionInjection, IRegeneratorSectionInjectionEvents,
                                             IRegeneratorSectionOhInjection, IRegeneratorSectionOhInjectionEvents>
    kRsTxInterfaces;
