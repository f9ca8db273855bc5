#pragma once
// The section layers' interfaces: the regenerator section's injection with
// its J0 trace and the overhead bytes of one timeslot, the multiplex
// section's injection; their (empty) own event interfaces, enumerations
// and classes.
#include <string_view>

#include "instruments/transport/database/path_types.h"
#include "instruments/transport/framework/com/com_collection_interfaces.h"
#include "instruments/transport/framework/com/com_item_interfaces.h"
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

// The multiplex section overhead bytes, in the order of their index.
enum EMultiplexSectionOhByte : LONG {
    MultSectionOhByteH1 = 0,
    MultSectionOhByteK1 = 4,
    MultSectionOhByteK2 = 5,
    MultSectionOhByteZ1S1 = 15,
    MultSectionOhByteE2 = 17
};
enum ESsBits : LONG { SsBits_00 = 0, SsBits_01 = 1, SsBits_10 = 2, SsBits_11 = 3 };
enum EApsSwitchingMode : LONG { ApsSwitchingModeLinear = 0, ApsSwitchingModeRing = 1 };
// Codes the module carries as they come: synchronisation status (S1) and
// the APS fields of K1 and K2.
enum ESynchStatusMessage : LONG {};
enum EApsLinearRequest : LONG {};
enum EApsRingRequest : LONG {};
enum EApsLinearChannelId : LONG {};
enum EApsRingNodeId : LONG {};
enum EApsLinearArchitecture : LONG {};
enum EApsRingBridgeRequest : LONG {};
enum EApsLinearOperationMode : LONG {};
enum EApsRingOperationMode : LONG {};

inline constexpr CLSID CLSID_ComMultiplexSectionOhInjection = "{1F38F365-43C1-4EE5-84D6-D160DD2D668D}"_guid;
inline constexpr CLSID CLSID_ComMultiplexSectionStatisticRx = "{4DC63FC9-8995-42DF-A9EF-8437C6F5613C}"_guid;
inline constexpr CLSID CLSID_ComMultiplexSectionOhInjectionRx = "{5924A175-3C3A-448D-8136-5801B964911F}"_guid;
inline constexpr CLSID CLSID_ComMultiplexSectionOhStatisticRx = "{6CE33CAD-9C71-40C3-8B16-5D71EDA3FC2D}"_guid;

// The overhead of one timeslot; the S1, SS-bit and APS members are
// timeslot 1's alone.
struct IMultiplexSectionOhInjection : IBaseObject {
    static constexpr IID iid = "{01DE4BA4-40BF-48C7-A379-D4576EDAE28D}"_guid;
    using base = IBaseObject;
    virtual HRESULT get_SynchStatusMessage(ESynchStatusMessage* value) = 0;
    virtual HRESULT put_SynchStatusMessage(ESynchStatusMessage value) = 0;
    virtual HRESULT get_SsBits(ESsBits* value) = 0;
    virtual HRESULT put_SsBits(ESsBits value) = 0;
    virtual HRESULT get_ApsSwitchingMode(EApsSwitchingMode* value) = 0;
    virtual HRESULT get_ApsLinearRequest(EApsLinearRequest* value) = 0;
    virtual HRESULT get_ApsRingRequest(EApsRingRequest* value) = 0;
    virtual HRESULT get_ApsChannel(EApsLinearChannelId* value) = 0;
    virtual HRESULT get_ApsDestinationNodeId(EApsRingNodeId* value) = 0;
    virtual HRESULT get_ApsProtectedChannel(EApsLinearChannelId* value) = 0;
    virtual HRESULT get_ApsSourceNodeId(EApsRingNodeId* value) = 0;
    virtual HRESULT get_ApsArchitecture(EApsLinearArchitecture* value) = 0;
    virtual HRESULT get_ApsBridgeRequest(EApsRingBridgeRequest* value) = 0;
    virtual HRESULT get_ApsLinearOperationMode(EApsLinearOperationMode* value) = 0;
    virtual HRESULT get_ApsRingOperationMode(EApsRingOperationMode* value) = 0;
    virtual HRESULT GetOhByte(EMultiplexSectionOhByte ohByte, LONG* value) = 0;
    virtual HRESULT SetOhByte(EMultiplexSectionOhByte ohByte, LONG value) = 0;
    virtual HRESULT GetAvailableSynchStatusMessages(ISynchStatusMessageList** list) = 0;
    virtual HRESULT GetAvailableSsBits(ISsBitsList** list) = 0;
    virtual HRESULT GetAvailableApsSwitchingModes(IApsSwitchingModeList** list) = 0;
    virtual HRESULT GetAvailableApsLinearRequests(IApsRequestList** list) = 0;
    virtual HRESULT GetAvailableApsRingRequests(IApsRequestList** list) = 0;
    virtual HRESULT GetAvailableApsChannels(IApsChannelList** list) = 0;
    virtual HRESULT GetAvailableApsDestinationNodeIds(IApsNodeIdList** list) = 0;
    virtual HRESULT GetAvailableApsProtectedChannels(IApsChannelList** list) = 0;
    virtual HRESULT GetAvailableApsSourceNodeIds(IApsNodeIdList** list) = 0;
    virtual HRESULT GetAvailableApsArchitectures(IApsArchitectureList** list) = 0;
    virtual HRESULT GetAvailableApsBridgeRequests(IApsBridgeRequestList** list) = 0;
    virtual HRESULT GetAvailableApsLinearOperationModes(IApsOperationModeList** list) = 0;
    virtual HRESULT GetAvailableApsRingOperationModes(IApsOperationModeList** list) = 0;
    virtual HRESULT SetLinearAps(EApsLinearRequest request, EApsLinearChannelId channel,
                                 EApsLinearChannelId protectedChannel, EApsLinearArchitecture architecture,
                                 EApsLinearOperationMode operationMode) = 0;
    virtual HRESULT SetRingAps(EApsRingRequest request, EApsRingNodeId destinationNode, EApsRingNodeId sourceNode,
                               EApsRingBridgeRequest bridgeRequest, EApsRingOperationMode operationMode) = 0;
    virtual HRESULT RestoreDefaultOhBytes() = 0;

protected:
    ~IMultiplexSectionOhInjection() = default;
};

struct IMultiplexSectionStatisticRx : IBaseObject {
    static constexpr IID iid = "{E2053412-3DFA-47F0-9D25-00B098468E3B}"_guid;
    using base = IBaseObject;
    virtual HRESULT GetAlarm(EMultiplexSectionAlarmType type, IAlarm** alarm) = 0;
    virtual HRESULT GetError(EMultiplexSectionErrorType type, IError** error) = 0;

protected:
    ~IMultiplexSectionStatisticRx() = default;
};

struct IMultiplexSectionOhInjectionRx : IBaseObject {
    static constexpr IID iid = "{AB7C9805-5083-44FC-BC98-DECE33734627}"_guid;
    using base = IBaseObject;
    virtual HRESULT GetAvailableApsSwitchingModes(IApsSwitchingModeList** list) = 0;
    virtual HRESULT get_ApsSwitchingMode(EApsSwitchingMode* mode) = 0;
    virtual HRESULT put_ApsSwitchingMode(EApsSwitchingMode mode) = 0;

protected:
    ~IMultiplexSectionOhInjectionRx() = default;
};

// The received overhead of one timeslot; the decoded fields are timeslot 1's alone.
struct IMultiplexSectionOhStatisticRx : IBaseObject {
    static constexpr IID iid = "{69CB9D6E-98F0-4FDB-8D37-B68ED6AE7722}"_guid;
    using base = IBaseObject;
    virtual HRESULT GetOhByte(EMultiplexSectionOhByte ohByte, LONG* value) = 0;
    virtual HRESULT get_SynchStatusMessage(ESynchStatusMessage* value) = 0;
    virtual HRESULT get_SsBits(ESsBits* value) = 0;
    virtual HRESULT get_ApsLinearRequest(EApsLinearRequest* value) = 0;
    virtual HRESULT get_ApsRingRequest(EApsRingRequest* value) = 0;
    virtual HRESULT get_ApsChannel(EApsLinearChannelId* value) = 0;
    virtual HRESULT get_ApsDestinationNodeId(EApsRingNodeId* value) = 0;
    virtual HRESULT get_ApsProtectedChannel(EApsLinearChannelId* value) = 0;
    virtual HRESULT get_ApsSourceNodeId(EApsRingNodeId* value) = 0;
    virtual HRESULT get_ApsArchitecture(EApsLinearArchitecture* value) = 0;
    virtual HRESULT get_ApsBridgeRequest(EApsRingBridgeRequest* value) = 0;
    virtual HRESULT get_ApsLinearOperationMode(EApsLinearOperationMode* value) = 0;
    virtual HRESULT get_ApsRingOperationMode(EApsRingOperationMode* value) = 0;

protected:
    ~IMultiplexSectionOhStatisticRx() = default;
};

// Their own event interfaces, without methods.
struct ISectionEvents : quor::com::DispInterface {
    static quor::com::DispatchTable family_table() { return {}; }

protected:
    ~ISectionEvents() = default;
};
#define QUOR_SECTION_EVENTS(itf, iid_value)                   \
    struct itf : ISectionEvents {                             \
        static constexpr IID iid = iid_value;                 \
        static constexpr std::string_view interface_name = #itf; \
    };
QUOR_SECTION_EVENTS(IMultiplexSectionOhInjectionEvents, "{2CDA4F39-1600-4B55-9886-A7713CAF563B}"_guid)
QUOR_SECTION_EVENTS(IMultiplexSectionStatisticRxEvents, "{2A91C1A2-5965-47E7-AB97-B67508765529}"_guid)
QUOR_SECTION_EVENTS(IMultiplexSectionOhInjectionRxEvents, "{69B70312-8D3B-45B4-9018-238604F82543}"_guid)
QUOR_SECTION_EVENTS(IMultiplexSectionOhStatisticRxEvents, "{436549E2-DE4B-43D7-AD3E-A7066D1E7D7B}"_guid)
#undef QUOR_SECTION_EVENTS

template <>
const quor::com::DispatchTable& quor::com::dispatch_table<IMultiplexSectionInjection>();
template <>
const quor::com::DispatchTable& quor::com::dispatch_table<IMultiplexSectionInjectionEvents>();
template <>
const quor::com::DispatchTable& quor::com::dispatch_table<IMultiplexSectionOhInjection>();
template <>
const quor::com::DispatchTable& quor::com::dispatch_table<IMultiplexSectionStatisticRx>();
template <>
const quor::com::DispatchTable& quor::com::dispatch_table<IMultiplexSectionOhInjectionRx>();
template <>
const quor::com::DispatchTable& quor::com::dispatch_table<IMultiplexSectionOhStatisticRx>();

inline const quor::com::MarshalledInterfaces<
    IRegeneratorSectionInjection, IRegeneratorSectionInjectionEvents, IRegeneratorSectionOhInjection,
    IRegeneratorSectionOhInjectionEvents, IMultiplexSectionInjection, IMultiplexSectionInjectionEvents,
    IMultiplexSectionOhInjection, IMultiplexSectionOhInjectionEvents, IMultiplexSectionStatisticRx,
    IMultiplexSectionStatisticRxEvents, IMultiplexSectionOhInjectionRx, IMultiplexSectionOhInjectionRxEvents,
    IMultiplexSectionOhStatisticRx, IMultiplexSectionOhStatisticRxEvents>
    kSectionInterfaces;
