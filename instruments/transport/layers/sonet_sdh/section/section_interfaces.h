#pragma once
// The section layers' interfaces: the regenerator section's injection with
// its J0 trace and the overhead bytes of one timeslot, the multiplex
// section's injection; their (empty) own event interfaces, enumerations
// and classes.
#include "instruments/transport/database/path_types.h"
#include "instruments/transport/framework/com/com_collection_interfaces.h"
#include "instruments/transport/framework/com/object_model_interfaces.h"
#include "platform/com/dispatch.h"
#include "platform/com/marshal_table.h"

enum EErrorGenerationMode : LONG { ErrorGenerationModeManual = 0, ErrorGenerationModeAutomated = 1 };

enum ERegeneratorSectionErrorType : LONG { RegSectionErrorTypeB1 = 0 };
enum ERegeneratorSectionAlarmType : LONG {
    RegSectionAlarmTypeLof = 0,
    RegSectionAlarmTypeSef = 1,
    RegSectionAlarmTypeTim = 2
};
enum ERegeneratorSectionOhByte : LONG {};

inline constexpr CLSID CLSID_ComRegeneratorSectionInjection = "{BA266833-B88D-4D3D-8219-0455FE2CD585}"_guid;
inline constexpr CLSID CLSID_ComRegeneratorSectionOhInjection = "{DA247DDA-F421-4413-9233-D8D9C7BD0222}"_guid;

struct IRegeneratorSectionInjection : IBaseInjection {
    static constexpr IID iid = "{C4949C61-027D-4D66-8F7C-99417ACCA08C}"_guid;
    using base = IBaseInjection;
    virtual HRESULT GetAvailableAlarmTypes(IAlarmTypeList** types) = 0;
    virtual HRESULT GetAvailableErrorTypes(EErrorGenerationMode mode, IErrorTypeList** types) = 0;
    virtual HRESULT GetErrorType(EErrorGenerationMode mode, ERegeneratorSectionErrorType* type) = 0;
    virtual HRESULT SetErrorType(EErrorGenerationMode mode, ERegeneratorSectionErrorType type) = 0;
    virtual HRESULT get_AlarmType(ERegeneratorSectionAlarmType* type) = 0;
    virtual HRESULT put_AlarmType(ERegeneratorSectionAlarmType type) = 0;
    virtual HRESULT get_TraceFormat(ETraceFormat* format) = 0;
    virtual HRESULT put_TraceFormat(ETraceFormat format) = 0;
    virtual HRESULT GetAvailableTraceFormats(ITraceFormatList** formats) = 0;
    virtual HRESULT GetTrace(ETraceFormat format, BSTR* trace) = 0;
    virtual HRESULT SetTrace(ETraceFormat format, BSTR trace) = 0;
    virtual HRESULT get_TraceStatus(VARIANT_BOOL* on) = 0;
    virtual HRESULT put_TraceStatus(VARIANT_BOOL on) = 0;

protected:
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

template <>
const quor::com::DispatchTable& quor::com::dispatch_table<IRegeneratorSectionInjection>();
template <>
const quor::com::DispatchTable& quor::com::dispatch_table<IRegeneratorSectionInjectionEvents>();
template <>
const quor::com::DispatchTable& quor::com::dispatch_table<IRegeneratorSectionOhInjection>();
template <>
const quor::com::DispatchTable& quor::com::dispatch_table<IRegeneratorSectionOhInjectionEvents>();

enum EMultiplexSectionErrorType : LONG { MultSectionErrorTypeB2 = 0, MultSectionErrorTypeRei = 1 };
enum EMultiplexSectionAlarmType : LONG { MultSectionAlarmTypeAis = 0, MultSectionAlarmTypeRdi = 1 };

inline constexpr CLSID CLSID_ComMultiplexSectionInjection = "{C161C994-C59E-46D0-BAE2-3B0D66A23756}"_guid;

struct IMultiplexSectionInjection : IBaseInjection {
    static constexpr IID iid = "{7A3782B3-B931-45DC-B135-5597DA35F14C}"_guid;
    using base = IBaseInjection;
    virtual HRESULT GetAvailableAlarmTypes(IAlarmTypeList** types) = 0;
    virtual HRESULT GetAvailableErrorTypes(EErrorGenerationMode mode, IErrorTypeList** types) = 0;
    virtual HRESULT GetErrorType(EErrorGenerationMode mode, EMultiplexSectionErrorType* type) = 0;
    virtual HRESULT SetErrorType(EErrorGenerationMode mode, EMultiplexSectionErrorType type) = 0;
    virtual HRESULT get_AlarmType(EMultiplexSectionAlarmType* type) = 0;
    virtual HRESULT put_AlarmType(EMultiplexSectionAlarmType type) = 0;

protected:
    ~IMultiplexSectionInjection() = default;
};

struct IMultiplexSectionInjectionEvents : quor::com::DispInterface {
    static constexpr IID iid = "{B874526A-F2D5-462D-9572-042BDFCDE470}"_guid;

protected:
    ~IMultiplexSectionInjectionEvents() = default;
};

template <>
const quor::com::DispatchTable& quor::com::dispatch_table<IMultiplexSectionInjection>();
template <>
const quor::com::DispatchTable& quor::com::dispatch_table<IMultiplexSectionInjectionEvents>();

inline const quor::com::MarshalledInterfaces<IRegeneratorSectionInjection, IRegeneratorSectionInjectionEvents,
                                             IRegeneratorSectionOhInjection, IRegeneratorSectionOhInjectionEvents,
                                             IMultiplexSectionInjection, IMultiplexSectionInjectionEvents>
    kSectionInterfaces;
