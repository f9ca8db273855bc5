/*
 * Declares the COM contract through which other programs read and change the remote-control
 * settings: one interface per settings group, plus one for loading, saving and restoring them all.
 * The enumerations give the numeric codes that the properties carry, and the same numbers go into
 * the settings file. Clients can call through the virtual slots or through the dispatch tables
 * declared at the end, so slot order, dispatch identifiers, GUIDs and enumeration values are all
 * binding. The last declaration lists the interfaces for use across processes.
 */
#pragma once
// The remote-control settings object LindrelObject: its settings interfaces
// and enumerations (type library LINDRELLib), in slot order with their
// dispatch identifiers. The executive reads them; the settings object
// implements them.
//
// Getters return E_POINTER for a null out pointer; putters store what they
// are given unchanged. The restore operations change the object in memory
// only: Save makes a change lasting.
#include "platform/com/dispatch.h"
#include "platform/com/marshal_table.h"
#include "remote/settings/record_interfaces.h"

namespace LINDRELLib {

inline constexpr GUID LIBID_LINDRELLib = "{87542186-E515-4699-8A92-BF77640FF3A6}"_guid;

// ---- enumerations (32-bit) --------------------------------------------------

enum ECommType : LONG {
    COMM_DEBUG = 0,
    COMM_GPIB = 1,
    COMM_RS232 = 2,
    COMM_ACTIVEX = 3,
    COMM_DATASOCKET = 4,
};

// A smaller number means a higher priority, the reverse of the Win32 thread priority values, so
// these codes cannot be passed to SetThreadPriority as they are. Both the communication and the
// message-exchange group use this type.
enum EThreadPriorityLevel : LONG {
    PRIORITY_REALTIME = 0,
    PRIORITY_HIGH = 1,
    PRIORITY_ABOVE_NORMAL = 2,
    PRIORITY_NORMAL = 3,
    PRIORITY_BELOW_NORMAL = 4,
    PRIORITY_LOW = 5,
};

// The values are codes, not rates: 9600 baud is held and saved as 3. The file reader takes the
// code as one byte, so a rate written there in full, such as 9600, does not convert.
enum EBaudRate : LONG {
    BAUD_RATE_1200 = 0,
    BAUD_RATE_2400 = 1,
    BAUD_RATE_4800 = 2,
    BAUD_RATE_9600 = 3,
    BAUD_RATE_14400 = 4,
    BAUD_RATE_19200 = 5,
    BAUD_RATE_38400 = 6,
    BAUD_RATE_57600 = 7,
    BAUD_RATE_115200 = 8,
};

// The numbers agree with the Win32 parity constants, NOPARITY 0 to SPACEPARITY 4.
enum EParity : LONG {
    NONE_PARITY = 0,
    ODD_PARITY = 1,
    EVEN_PARITY = 2,
    MARK_PARITY = 3,
    SPACE_PARITY = 4,
};

// The numbers agree with the Win32 constants ONESTOPBIT, ONE5STOPBITS and TWOSTOPBITS, so
// STOP_BITS_TWO is 2 and does not stand for a count of one more than its neighbour.
enum EStopBits : LONG {
    STOP_BITS_ONE = 0,
    STOP_BITS_ONE_HALF = 1,
    STOP_BITS_TWO = 2,
};

// One choice only can be active; the values are not flags to be combined.
enum EFlowControlType : LONG {
    FLOW_CONTROL_NONE = 0,
    FLOW_CONTROL_RTS_CTS = 1,
    FLOW_CONTROL_DTR_DSR = 2,
    FLOW_CONTROL_XON_XOFF = 3,
};

// {43170B3F-96E4-4A6D-9178-E692394DBBC1}: the bytes written after each response.
enum EEosSequence : LONG {
    EOS_LF = 0,
    EOS_CR_LF = 1,
};

// Codes in steps of about three, not durations: one second is 11, ten seconds 13. TIMEOUT_NONE is
// 0, so a zero means no timeout at all rather than the shortest one.
enum EBusTimeout : LONG {
    TIMEOUT_NONE = 0,
    TIMEOUT_10us = 1,
    TIMEOUT_30us = 2,
    TIMEOUT_100us = 3,
    TIMEOUT_300us = 4,
    TIMEOUT_1ms = 5,
    TIMEOUT_3ms = 6,
    TIMEOUT_10ms = 7,
    TIMEOUT_30ms = 8,
    TIMEOUT_100ms = 9,
    TIMEOUT_300ms = 10,
    TIMEOUT_1s = 11,
    TIMEOUT_3s = 12,
    TIMEOUT_10s = 13,
    TIMEOUT_30s = 14,
    TIMEOUT_100s = 15,
    TIMEOUT_300s = 16,
    TIMEOUT_1000s = 17,
};

// Also codes: 0 stands for 350 ns and 2 for 1100 ns. A smaller code is the shorter delay.
enum EBusTiming : LONG {
    DELAY_350NS = 0,
    DELAY_500NS = 1,
    DELAY_1100NS = 2,
};

// {89825B75-9FE5-4942-9134-9B38116E9A8C}: EOS_EOI sends a line feed with END
// after each response, EOI puts END on the response's own last byte.
enum EGpibWriteEnd : LONG {
    LAST_WRITE_EOS_EOI = 0,
    LAST_WRITE_EOI = 1,
};

// {6DF13B5B-419E-4DAA-9527-464F5363A140}
enum EGpibReadEnd : LONG {
    LAST_READ_EOS = 0,
    LAST_READ_EOI = 1,
};

// ---- the settings object ------------------------------------------------------

struct LindrelObject {
    // The iid repeats the class identifier, so either name gives the same GUID.
    static constexpr CLSID clsid = "{620E5052-020D-4F15-B1CC-9F2D218D9963}"_guid;
    static constexpr CLSID iid = clsid;
};

// The default interface: the settings file and the configuration store's paths.
struct IKvSubsystemConfig : IDispatch {
    // The settings object also gives this identifier as its error source, whichever group a
    // failure came from.
    static constexpr IID iid = "{E8B6962E-9F8C-49DB-B44F-97C11F7802A7}"_guid;
    using base = IDispatch;
    virtual HRESULT RestoreAllDefaults() = 0;
    // May answer S_FALSE, which the SUCCEEDED macro accepts: at least one group could not be read
    // in full and holds defaults. A caller that cares must compare with S_OK.
    virtual HRESULT Load() = 0;
    // Writes to the path found by the last Load and fails with E_INVALIDARG when there is none.
    virtual HRESULT Save() = 0;
    // As usual in COM, the caller frees the returned string with SysFreeString; this holds for the
    // other BSTR getters too.
    virtual HRESULT get_HelpFileName(BSTR* pVal) = 0;
    virtual HRESULT get_CommandTreeDirectory(BSTR* pVal) = 0;
    virtual HRESULT get_CommonCommandFile(BSTR* pVal) = 0;
    virtual HRESULT get_PlatformCommandFile(BSTR* pVal) = 0;

protected:
    // Protected and not virtual, here and in the other interfaces: nobody can delete the object
    // through an interface pointer, only Release it, and no destructor takes up a slot between the
    // methods.
    ~IKvSubsystemConfig() = default;
};

struct IKvMonitoringConfig : IDispatch {
    static constexpr IID iid = "{073AFFD2-6086-44D0-AA20-FE2B72199792}"_guid;
    using base = IDispatch;
    // Restores this group alone; reading the group from the file starts with the same call.
    virtual HRESULT RestoreMonitoringDefaults() = 0;
    virtual HRESULT get_ActiveLog(VARIANT_BOOL* pVal) = 0;
    virtual HRESULT put_ActiveLog(VARIANT_BOOL newVal) = 0;
    virtual HRESULT get_ActiveDebugLog(VARIANT_BOOL* pVal) = 0;
    virtual HRESULT put_ActiveDebugLog(VARIANT_BOOL newVal) = 0;
    virtual HRESULT get_ActiveMonitor(VARIANT_BOOL* pVal) = 0;
    virtual HRESULT put_ActiveMonitor(VARIANT_BOOL newVal) = 0;
    // The monitor viewer's class identifier ("QuorWendril.QuorMonitor").
    virtual HRESULT get_MonitorClassId(BSTR* pVal) = 0;
    virtual HRESULT put_MonitorClassId(BSTR newVal) = 0;

protected:
    ~IKvMonitoringConfig() = default;
};

// The records of the resource provider. The settings object holds no
// collection: both gets answer S_OK with a null pointer.
struct IKvResProviderConfig : IDispatch {
    static constexpr IID iid = "{0957ABD4-2BFE-4A80-8A33-5EB6AD402312}"_guid;
    using base = IDispatch;
    // Test the returned pointer before use, as S_OK comes with a null one.
    virtual HRESULT get_RecipientCollection(IKvRecipientConfigCollection** pVal) = 0;
    virtual HRESULT get_MacroCollection(IKvMacroCollection** pVal) = 0;

protected:
    ~IKvResProviderConfig() = default;
};

struct IKvCommConfig : IDispatch {
    static constexpr IID iid = "{23B11C58-6709-4FF4-BC6F-38A054BC1452}"_guid;
    using base = IDispatch;
    virtual HRESULT RestoreCommDefaults() = 0;
    // Takes effect at the next start of message control.
    virtual HRESULT get_ActiveType(ECommType* pVal) = 0;
    // Since nothing is checked, a type without a description is accepted here and shows only
    // later, in get_CommDescription.
    virtual HRESULT put_ActiveType(ECommType newVal) = 0;
    virtual HRESULT get_CommPriorityLevel(EThreadPriorityLevel* pVal) = 0;
    virtual HRESULT put_CommPriorityLevel(EThreadPriorityLevel newVal) = 0;
    // "GPIB access", "RS232 access" or "ActiveX access"; E_FAIL for another type.
    virtual HRESULT get_CommDescription(BSTR* pVal) = 0;
    // Whether message control starts with the subsystem.
    virtual HRESULT get_AutoStart(VARIANT_BOOL* pVal) = 0;
    virtual HRESULT put_AutoStart(VARIANT_BOOL newVal) = 0;

protected:
    ~IKvCommConfig() = default;
};

struct IKvMsgExchangeConfig : IDispatch {
    static constexpr IID iid = "{936AFB83-2FEB-4A0C-8720-6EB748A0D8A0}"_guid;
    using base = IDispatch;
    virtual HRESULT RestoreMsgExchangeDefaults() = 0;
    // The three limits are signed, and the putters accept zero and negative numbers like any
    // other.
    virtual HRESULT get_InputBufferMaxSize(LONG* pVal) = 0;
    virtual HRESULT put_InputBufferMaxSize(LONG newVal) = 0;
    virtual HRESULT get_OutputQueueMaxSize(LONG* pVal) = 0;
    virtual HRESULT put_OutputQueueMaxSize(LONG newVal) = 0;
    virtual HRESULT get_ErrorBufferMaxSize(LONG* pVal) = 0;
    virtual HRESULT put_ErrorBufferMaxSize(LONG newVal) = 0;
    virtual HRESULT get_EnableRegsClearedAtPon(VARIANT_BOOL* pVal) = 0;
    virtual HRESULT put_EnableRegsClearedAtPon(VARIANT_BOOL newVal) = 0;
    // A plain number, unlike the GPIB group's bus timeout, which is one of the EBusTimeout codes.
    virtual HRESULT get_ExecutionTimeout(LONG* pVal) = 0;
    virtual HRESULT put_ExecutionTimeout(LONG newVal) = 0;
    virtual HRESULT get_LongFormAllowed(VARIANT_BOOL* pVal) = 0;
    virtual HRESULT put_LongFormAllowed(VARIANT_BOOL newVal) = 0;
    virtual HRESULT get_LegacyCommands(VARIANT_BOOL* pVal) = 0;
    virtual HRESULT put_LegacyCommands(VARIANT_BOOL newVal) = 0;
    virtual HRESULT get_ExchPriorityLevel(EThreadPriorityLevel* pVal) = 0;
    virtual HRESULT put_ExchPriorityLevel(EThreadPriorityLevel newVal) = 0;
    // Has no matching put, so clients can ask for this but not change it.
    virtual HRESULT get_IndefiniteBlockAllowed(VARIANT_BOOL* pVal) = 0;
    virtual HRESULT get_AuxiliaryFormAllowed(VARIANT_BOOL* pVal) = 0;
    virtual HRESULT put_AuxiliaryFormAllowed(VARIANT_BOOL newVal) = 0;

protected:
    ~IKvMsgExchangeConfig() = default;
};

struct IKvRs232Config : IDispatch {
    static constexpr IID iid = "{30FCCA18-4BED-4B31-BB63-7C331FD45859}"_guid;
    using base = IDispatch;
    virtual HRESULT RestoreRs232Defaults() = 0;
    // The port number n of "COM<n>".
    virtual HRESULT get_ComPort(BYTE* pVal) = 0;
    virtual HRESULT put_ComPort(BYTE newVal) = 0;
    // A BYTE, like the port number, which matches the 0 to 255 that the file reader accepts for
    // both.
    virtual HRESULT get_DataBits(BYTE* pVal) = 0;
    virtual HRESULT put_DataBits(BYTE newVal) = 0;
    virtual HRESULT get_FlowControlType(EFlowControlType* pVal) = 0;
    virtual HRESULT put_FlowControlType(EFlowControlType newVal) = 0;
    virtual HRESULT get_BaudRate(EBaudRate* pVal) = 0;
    virtual HRESULT put_BaudRate(EBaudRate newVal) = 0;
    virtual HRESULT get_StopBits(EStopBits* pVal) = 0;
    virtual HRESULT put_StopBits(EStopBits newVal) = 0;
    virtual HRESULT get_Parity(EParity* pVal) = 0;
    virtual HRESULT put_Parity(EParity newVal) = 0;
    virtual HRESULT get_EosSequence(EEosSequence* pVal) = 0;
    virtual HRESULT put_EosSequence(EEosSequence newVal) = 0;

protected:
    ~IKvRs232Config() = default;
};

struct IKvGpibConfig : IDispatch {
    static constexpr IID iid = "{A6E68581-19E1-443E-A09C-65CBA87D9E45}"_guid;
    using base = IDispatch;
    virtual HRESULT RestoreGpibDefaults() = 0;
    virtual HRESULT get_SystemController(VARIANT_BOOL* pVal) = 0;
    virtual HRESULT put_SystemController(VARIANT_BOOL newVal) = 0;
    // Writing and reading have separate types whose numbers overlap: 0 is LAST_WRITE_EOS_EOI here
    // but LAST_READ_EOS for the reading side.
    virtual HRESULT get_EndSequenceOnWrite(EGpibWriteEnd* pVal) = 0;
    virtual HRESULT put_EndSequenceOnWrite(EGpibWriteEnd newVal) = 0;
    virtual HRESULT get_EndSequenceOnRead(EGpibReadEnd* pVal) = 0;
    virtual HRESULT put_EndSequenceOnRead(EGpibReadEnd newVal) = 0;
    virtual HRESULT get_HighSpeed488(VARIANT_BOOL* pVal) = 0;
    virtual HRESULT put_HighSpeed488(VARIANT_BOOL newVal) = 0;
    virtual HRESULT get_PrimaryAddress(LONG* pVal) = 0;
    virtual HRESULT put_PrimaryAddress(LONG newVal) = 0;
    virtual HRESULT get_SecondaryAddress(LONG* pVal) = 0;
    virtual HRESULT put_SecondaryAddress(LONG newVal) = 0;
    virtual HRESULT get_BoardIndex(LONG* pVal) = 0;
    virtual HRESULT put_BoardIndex(LONG newVal) = 0;
    // Carries a code, not a time: TIMEOUT_1s is passed as 11.
    virtual HRESULT get_BusTimeout(EBusTimeout* pVal) = 0;
    virtual HRESULT put_BusTimeout(EBusTimeout newVal) = 0;
    virtual HRESULT get_BusTiming(EBusTiming* pVal) = 0;
    virtual HRESULT put_BusTiming(EBusTiming newVal) = 0;

protected:
    ~IKvGpibConfig() = default;
};

// The object's events; it declares ConfigChanged (DISPID 1) and never fires it.
struct _ILindrelObjectEvents : quor::com::DispInterface {
    // Clients receive events through IDispatch::Invoke alone, so no virtual methods are declared.
    static constexpr IID iid = "{22281A87-FBF0-4565-AAEC-5E6FD0DFB58C}"_guid;

protected:
    ~_ILindrelObjectEvents() = default;
};
// Used by the event's dispatch table; clients match on this number.
inline constexpr DISPID DISPID_ConfigChanged = 1;

}  // namespace LINDRELLib

// ---- dispatch tables ------------------------------------------------------------

template <>
const quor::com::DispatchTable& quor::com::dispatch_table<LINDRELLib::IKvSubsystemConfig>();

// Every file that uses one of these tables must see its declaration first. Without it the compiler
// could instantiate the general template there, in conflict with the definition in
// settings_interfaces.cpp.
template <>
const quor::com::DispatchTable& quor::com::dispatch_table<LINDRELLib::IKvMonitoringConfig>();

template <>
const quor::com::DispatchTable& quor::com::dispatch_table<LINDRELLib::IKvResProviderConfig>();

template <>
const quor::com::DispatchTable& quor::com::dispatch_table<LINDRELLib::IKvCommConfig>();

template <>
const quor::com::DispatchTable& quor::com::dispatch_table<LINDRELLib::IKvMsgExchangeConfig>();

template <>
const quor::com::DispatchTable& quor::com::dispatch_table<LINDRELLib::IKvRs232Config>();

template <>
const quor::com::DispatchTable& quor::com::dispatch_table<LINDRELLib::IKvGpibConfig>();

template <>
const quor::com::DispatchTable& quor::com::dispatch_table<LINDRELLib::_ILindrelObjectEvents>();

// The settings object crosses processes: the executive's clients and the
// configuration utility read and write it from their own.
namespace LINDRELLib {
// Names all eight interfaces above. One added later has to join this list, besides getting a
// dispatch table, if it is to be used from another process. Being inline, the object exists once
// in a program however many files include this header.
inline const quor::com::MarshalledInterfaces<IKvSubsystemConfig, IKvMonitoringConfig, IKvResProviderConfig,
                                             IKvCommConfig, IKvMsgExchangeConfig, IKvRs232Config, IKvGpibConfig,
                                             _ILindrelObjectEvents>
    kMarshalledSettings;
}
