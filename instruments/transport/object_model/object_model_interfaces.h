/*
 * Sets the binary contract between the server's layer objects and their clients. The configuration
 * and injection interfaces extend IBaseObject, so a client holding either can also ask for states
 * and bounds, while notifications travel the other way through the event interface. The
 * dispatch_table specialisations declared here describe the same interfaces to late-bound callers.
 */
#pragma once
// The interfaces that every layer object of the server answers: IBaseObject
// (states, bounds and member names of its database object), IBaseConfiguration
// (the base of the configuration interfaces), IBaseInjection (error and alarm
// injection) and the outgoing IBaseObjectEvents.
#include "instruments/transport/object_model/com_collection_interfaces.h"
#include "platform/com/dispatch.h"
#include "platform/com/marshal_table.h"

// {B4057F10-7B4A-42B1-9D86-05197B191169}; the values are the state codes of
// database objects and members (ObjectStateUnsupported 0 ... ObjectStatePending 4).
enum EObjectState : LONG {};

// Virtual methods take vtable slots in declaration order: IDispatch fills 0 to 6, so
// GetObjectState is 7 and GetAvailableMembers 11. Reordering or inserting one breaks clients
// compiled against this layout.
struct IBaseObject : IDispatch {
    static constexpr IID iid = "{660790FD-2C21-422A-BC1A-1043AC18A9B9}"_guid;
    virtual HRESULT GetObjectState(EObjectState* state) = 0;
    virtual HRESULT GetMemberState(BSTR memberId, EObjectState* state) = 0;
    // A VARIANT, since the type follows the member: VT_I4, VT_R8 or VT_CY, and VT_ERROR without
    // bounds.
    virtual HRESULT GetMemberMinValue(BSTR memberId, VARIANT* value) = 0;
    virtual HRESULT GetMemberMaxValue(BSTR memberId, VARIANT* value) = 0;
    virtual HRESULT GetAvailableMembers(IMemberList** members) = 0;

protected:
    // Protected and non-virtual: a client ends its use with Release, not delete, and no destructor
    // takes a vtable slot.
    ~IBaseObject() = default;
};

struct IBaseConfiguration : IBaseObject {
    static constexpr IID iid = "{FE2EEC99-2C2B-4F47-8346-37EB4F6FCB50}"_guid;
    using base = IBaseObject;

protected:
    ~IBaseConfiguration() = default;
};

struct IBaseInjection : IBaseObject {
    static constexpr IID iid = "{943E2612-2D7D-4CA2-BB9A-530CE041B10B}"_guid;
    using base = IBaseObject;
    virtual HRESULT SendManualError() = 0;
    virtual HRESULT get_AlarmGenerationStatus(VARIANT_BOOL* on) = 0;
    virtual HRESULT put_AlarmGenerationStatus(VARIANT_BOOL on) = 0;
    virtual HRESULT get_AutomatedErrorGenerationStatus(VARIANT_BOOL* on) = 0;
    virtual HRESULT put_AutomatedErrorGenerationStatus(VARIANT_BOOL on) = 0;
    virtual HRESULT get_AutomatedErrorContinuousModeStatus(VARIANT_BOOL* on) = 0;
    virtual HRESULT put_AutomatedErrorContinuousModeStatus(VARIANT_BOOL on) = 0;
    virtual HRESULT get_AmountOfManualErrors(LONG* amount) = 0;
    virtual HRESULT put_AmountOfManualErrors(LONG amount) = 0;
    virtual HRESULT get_AutomatedErrorRate(DOUBLE* rate) = 0;
    virtual HRESULT put_AutomatedErrorRate(DOUBLE rate) = 0;

protected:
    ~IBaseInjection() = default;
};

// Declares no methods of its own; its event exists as a dispatch ID.
struct IBaseObjectEvents : quor::com::DispInterface {
    static constexpr IID iid = "{2A5E0CFE-D161-4FF5-B538-08AA6CE82CC6}"_guid;

protected:
    ~IBaseObjectEvents() = default;
};

inline constexpr GUID GUID_EObjectState = "{B4057F10-7B4A-42B1-9D86-05197B191169}"_guid;
inline constexpr DISPID DISPID_NotifyUpdate = 1;

// C++ requires an explicit specialisation to be declared before any use that would otherwise
// instantiate the general template.
template <>
const quor::com::DispatchTable& quor::com::dispatch_table<IBaseObject>();
template <>
const quor::com::DispatchTable& quor::com::dispatch_table<IBaseConfiguration>();
template <>
const quor::com::DispatchTable& quor::com::dispatch_table<IBaseInjection>();
template <>
const quor::com::DispatchTable& quor::com::dispatch_table<IBaseObjectEvents>();

inline const quor::com::MarshalledInterfaces<IBaseObject, IBaseConfiguration, IBaseInjection, IBaseObjectEvents>
    kBaseObjectInterfaces;
