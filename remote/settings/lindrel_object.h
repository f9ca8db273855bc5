/*
 * Declares the settings object and the block of values it guards. A client's call arrives through
 * one of the Dual bases and, for a plain property, goes straight to Get or Put, which lock,
 * convert between the interface's type and the stored one, and touch a single member of
 * SettingsValues. Properties that allocate text, check it or derive their answer from other
 * members are defined out of line. SettingsGroup describes a group as data for the settings file,
 * and m_bKeepAside carries the outcome of one Load to the following Save.
 */
#pragma once
// LindrelObject: every remote-control setting in one object, five groups
// behind their own dual interfaces, four paths read from the configuration
// store, and the XML settings file that Load reads and Save writes.
//
// The object was apartment-threaded: here it may be called from any thread,
// and one recursive lock per object serialises its methods.
#include <mutex>
#include <span>

#include "platform/com/connection_point.h"
#include "platform/com/object.h"
#include "remote/settings/own_dispatch.h"
#include "remote/settings/settings_interfaces.h"
#include "remote/settings/xml_values.h"

namespace quor::lindrel {

// The members of the five groups, with their values at construction (some
// differ from what the restore methods set: m_bMonitor, m_eFlowControl,
// m_eEosSeq). Enumerated members are held as their 32-bit values.
struct SettingsValues {
    // Monitoring.
    VARIANT_BOOL m_bLog = 0;
    VARIANT_BOOL m_bDebugLog = 0;
    // Starts as 1, while RestoreMonitoringDefaults stores VARIANT_TRUE, which is -1. Both mean on,
    // so test this member against zero and never for equality with VARIANT_TRUE.
    VARIANT_BOOL m_bMonitor = 1;
    // The same text as kDefaultMonitor in lindrel_object.cpp, which the restore uses; keep the two
    // alike.
    CComBSTR m_bstrMonitorClsid{u"QuorWendril.QuorMonitor"};
    // Communication.
    LONG m_eCommType = LINDRELLib::COMM_GPIB;
    // Separate from m_eExchPriority, although both take values of EThreadPriorityLevel: setting
    // one leaves the other alone.
    LONG m_eCommPriority = LINDRELLib::PRIORITY_NORMAL;
    VARIANT_BOOL m_bAutoStart = 0;
    // Message exchange.
    VARIANT_BOOL m_bLongForm = 0;
    VARIANT_BOOL m_bAuxForm = 0;
    VARIANT_BOOL m_bLegacyCommands = 0;
    // The sizes and the timeout are kept exactly as given: Put has no range check, so zero and
    // negative numbers are stored too.
    LONG m_nInputBufferMaxSize = 128;
    LONG m_nOutputQueueMaxSize = 256;
    LONG m_nErrorBufferMaxSize = 20;
    VARIANT_BOOL m_bPonClearRegs = 0;
    LONG m_nExecTimeout = 10000;
    LONG m_eExchPriority = LINDRELLib::PRIORITY_NORMAL;
    // RS-232.
    LONG m_eParity = LINDRELLib::NONE_PARITY;
    LONG m_eStopBits = LINDRELLib::STOP_BITS_ONE;
    LONG m_eBaudRate = LINDRELLib::BAUD_RATE_115200;
    // A new object starts with RTS/CTS; after RestoreRs232Defaults it has FLOW_CONTROL_NONE.
    // Calling a restore on a fresh object is therefore not without effect.
    LONG m_eFlowControl = LINDRELLib::FLOW_CONTROL_RTS_CTS;
    // A byte on the interface as well, so no conversion takes place; any value from 0 to 255 is
    // stored.
    BYTE m_byDataBits = 8;
    BYTE m_byComPort = 1;
    // A new object ends strings with LF, a restored one with CR LF.
    LONG m_eEosSeq = LINDRELLib::EOS_LF;
    // GPIB.
    LONG m_eBusTimeout = LINDRELLib::TIMEOUT_300us;
    LONG m_eBusTiming = LINDRELLib::DELAY_500NS;
    LONG m_eWriteEnd = LINDRELLib::LAST_WRITE_EOI;
    // Also decides get_IndefiniteBlockAllowed while m_eCommType is COMM_GPIB; for other
    // communication types it plays no part there.
    LONG m_eReadEnd = LINDRELLib::LAST_READ_EOI;
    VARIANT_BOOL m_bHs488 = 0;
    VARIANT_BOOL m_bSysCtrl = 0;
    LONG m_nBoardIndex = 0;
    // Reached as PrimaryAddress. IEEE 488 gives devices the addresses 0 to 30; the accessor stores
    // whatever it is handed.
    LONG m_nPad = 12;
    // Reached as SecondaryAddress, and stored without a check as well.
    LONG m_nSad = 0;
};

// Declared ahead because SettingsGroup holds a pointer to one of its member functions.
class LindrelObject;
// Defined in lindrel_object.cpp. GetStorePath takes it by reference, so the incomplete type is
// enough here; the definition must stay outside the unnamed namespace to be this same type.
struct StorePath;

// One settings group as the settings file holds it.
struct SettingsGroup {
    const OLECHAR* element;                             // "Monitoring", ...
    // A span does not own its elements: the array behind it must outlive the group.
    std::span<const Field<SettingsValues>> fields;      // in writing order
    // Each index is one byte and must be below fields.size(), so a group can address at most 256
    // fields. A field added to or moved within fields shifts the indices, and this table has to
    // follow.
    std::span<const unsigned char> reading_order;       // indices into fields
    // Called on an object, as in (this->*restore)(). The restore methods are virtual, so the call
    // goes to the object's final override.
    HRESULT (LindrelObject::*restore)();                // the group's own restore
};

// The order of the bases matters. OwnDispatch must come first to select the DispatchLayer that
// adds no shared IDispatch, and IKvSubsystemConfig is the first Dual, so a query for plain
// IDispatch answers it. Put IKvCommConfig ahead of it, and a client invoking DISPID 3 through that
// pointer would set or read ActiveType where it meant Save.
class LindrelObject
    : public com::ComObject<LindrelObject, OwnDispatch, Dual<LINDRELLib::IKvSubsystemConfig>, ISupportErrorInfo,
                            com::ConnectionPoints<LINDRELLib::_ILindrelObjectEvents>,
                            Dual<LINDRELLib::IKvMonitoringConfig>, Dual<LINDRELLib::IKvResProviderConfig>,
                            Dual<LINDRELLib::IKvCommConfig>, Dual<LINDRELLib::IKvMsgExchangeConfig>,
                            Dual<LINDRELLib::IKvRs232Config>, Dual<LINDRELLib::IKvGpibConfig>> {
public:
    static constexpr CLSID clsid = LINDRELLib::LindrelObject::clsid;

    LindrelObject() = default;

    // Taking the central log can throw; done here and not in the constructor, its failure leaves
    // as an HRESULT.
    HRESULT FinalConstruct();
    void FinalRelease();

    HRESULT InterfaceSupportsErrorInfo(REFIID riid) override;

    // IKvSubsystemConfig
    HRESULT RestoreAllDefaults() override;
    HRESULT Load() override;
    HRESULT Save() override;
    // The four paths have no put and no member behind them: a change in the configuration store
    // shows at the next call. An empty value is a failure, not an empty string.
    HRESULT get_HelpFileName(BSTR* pVal) override;
    HRESULT get_CommandTreeDirectory(BSTR* pVal) override;
    HRESULT get_CommonCommandFile(BSTR* pVal) override;
    HRESULT get_PlatformCommandFile(BSTR* pVal) override;

    // IKvMonitoringConfig
    HRESULT RestoreMonitoringDefaults() override;
    // Each accessor locks for its own call only. A client that reads a value and then writes it
    // back can be interleaved with another thread; the restore methods avoid this by holding the
    // lock over the whole group.
    HRESULT get_ActiveLog(VARIANT_BOOL* pVal) override { return Get(&SettingsValues::m_bLog, pVal); }
    HRESULT put_ActiveLog(VARIANT_BOOL newVal) override { return Put(&SettingsValues::m_bLog, newVal); }
    HRESULT get_ActiveDebugLog(VARIANT_BOOL* pVal) override { return Get(&SettingsValues::m_bDebugLog, pVal); }
    HRESULT put_ActiveDebugLog(VARIANT_BOOL newVal) override { return Put(&SettingsValues::m_bDebugLog, newVal); }
    HRESULT get_ActiveMonitor(VARIANT_BOOL* pVal) override { return Get(&SettingsValues::m_bMonitor, pVal); }
    HRESULT put_ActiveMonitor(VARIANT_BOOL newVal) override { return Put(&SettingsValues::m_bMonitor, newVal); }
    // A member without text is returned as an empty string, so after success the caller has a BSTR
    // to free.
    HRESULT get_MonitorClassId(BSTR* pVal) override;
    HRESULT put_MonitorClassId(BSTR newVal) override;

    // IKvResProviderConfig
    HRESULT get_RecipientCollection(LINDRELLib::IKvRecipientConfigCollection** pVal) override;
    HRESULT get_MacroCollection(LINDRELLib::IKvMacroCollection** pVal) override;

    // IKvCommConfig
    HRESULT RestoreCommDefaults() override;
    // Here M is LONG and V is ECommType: the value is stored as a 32-bit number and cast back on
    // reading, without a test that it names an enumerator.
    HRESULT get_ActiveType(LINDRELLib::ECommType* pVal) override { return Get(&SettingsValues::m_eCommType, pVal); }
    // Besides the type itself, this changes what get_CommDescription and
    // get_IndefiniteBlockAllowed answer.
    HRESULT put_ActiveType(LINDRELLib::ECommType newVal) override { return Put(&SettingsValues::m_eCommType, newVal); }
    HRESULT get_CommPriorityLevel(LINDRELLib::EThreadPriorityLevel* pVal) override {
        return Get(&SettingsValues::m_eCommPriority, pVal);
    }
    HRESULT put_CommPriorityLevel(LINDRELLib::EThreadPriorityLevel newVal) override {
        return Put(&SettingsValues::m_eCommPriority, newVal);
    }
    // Derived from m_eCommType at each call, so there is no put. A type without a description
    // gives E_FAIL.
    HRESULT get_CommDescription(BSTR* pVal) override;
    HRESULT get_AutoStart(VARIANT_BOOL* pVal) override { return Get(&SettingsValues::m_bAutoStart, pVal); }
    HRESULT put_AutoStart(VARIANT_BOOL newVal) override { return Put(&SettingsValues::m_bAutoStart, newVal); }

    // IKvMsgExchangeConfig
    HRESULT RestoreMsgExchangeDefaults() override;
    HRESULT get_InputBufferMaxSize(LONG* pVal) override { return Get(&SettingsValues::m_nInputBufferMaxSize, pVal); }
    HRESULT put_InputBufferMaxSize(LONG newVal) override { return Put(&SettingsValues::m_nInputBufferMaxSize, newVal); }
    HRESULT get_OutputQueueMaxSize(LONG* pVal) override { return Get(&SettingsValues::m_nOutputQueueMaxSize, pVal); }
    HRESULT put_OutputQueueMaxSize(LONG newVal) override {
        return Put(&SettingsValues::m_nOutputQueueMaxSize, newVal);
    }
    HRESULT get_ErrorBufferMaxSize(LONG* pVal) override { return Get(&SettingsValues::m_nErrorBufferMaxSize, pVal); }
    HRESULT put_ErrorBufferMaxSize(LONG newVal) override {
        return Put(&SettingsValues::m_nErrorBufferMaxSize, newVal);
    }
    HRESULT get_EnableRegsClearedAtPon(VARIANT_BOOL* pVal) override { return Get(&SettingsValues::m_bPonClearRegs, pVal); }
    HRESULT put_EnableRegsClearedAtPon(VARIANT_BOOL newVal) override {
        return Put(&SettingsValues::m_bPonClearRegs, newVal);
    }
    HRESULT get_ExecutionTimeout(LONG* pVal) override { return Get(&SettingsValues::m_nExecTimeout, pVal); }
    HRESULT put_ExecutionTimeout(LONG newVal) override { return Put(&SettingsValues::m_nExecTimeout, newVal); }
    HRESULT get_LongFormAllowed(VARIANT_BOOL* pVal) override { return Get(&SettingsValues::m_bLongForm, pVal); }
    HRESULT put_LongFormAllowed(VARIANT_BOOL newVal) override { return Put(&SettingsValues::m_bLongForm, newVal); }
    HRESULT get_LegacyCommands(VARIANT_BOOL* pVal) override { return Get(&SettingsValues::m_bLegacyCommands, pVal); }
    HRESULT put_LegacyCommands(VARIANT_BOOL newVal) override { return Put(&SettingsValues::m_bLegacyCommands, newVal); }
    HRESULT get_ExchPriorityLevel(LINDRELLib::EThreadPriorityLevel* pVal) override {
        return Get(&SettingsValues::m_eExchPriority, pVal);
    }
    HRESULT put_ExchPriorityLevel(LINDRELLib::EThreadPriorityLevel newVal) override {
        return Put(&SettingsValues::m_eExchPriority, newVal);
    }
    // Derived from m_eCommType and, for GPIB, from m_eReadEnd; it has no member of its own.
    HRESULT get_IndefiniteBlockAllowed(VARIANT_BOOL* pVal) override;
    HRESULT get_AuxiliaryFormAllowed(VARIANT_BOOL* pVal) override { return Get(&SettingsValues::m_bAuxForm, pVal); }
    HRESULT put_AuxiliaryFormAllowed(VARIANT_BOOL newVal) override { return Put(&SettingsValues::m_bAuxForm, newVal); }

    // IKvRs232Config
    HRESULT RestoreRs232Defaults() override;
    HRESULT get_ComPort(BYTE* pVal) override { return Get(&SettingsValues::m_byComPort, pVal); }
    HRESULT put_ComPort(BYTE newVal) override { return Put(&SettingsValues::m_byComPort, newVal); }
    HRESULT get_DataBits(BYTE* pVal) override { return Get(&SettingsValues::m_byDataBits, pVal); }
    HRESULT put_DataBits(BYTE newVal) override { return Put(&SettingsValues::m_byDataBits, newVal); }
    HRESULT get_FlowControlType(LINDRELLib::EFlowControlType* pVal) override {
        return Get(&SettingsValues::m_eFlowControl, pVal);
    }
    HRESULT put_FlowControlType(LINDRELLib::EFlowControlType newVal) override {
        return Put(&SettingsValues::m_eFlowControl, newVal);
    }
    HRESULT get_BaudRate(LINDRELLib::EBaudRate* pVal) override { return Get(&SettingsValues::m_eBaudRate, pVal); }
    HRESULT put_BaudRate(LINDRELLib::EBaudRate newVal) override { return Put(&SettingsValues::m_eBaudRate, newVal); }
    HRESULT get_StopBits(LINDRELLib::EStopBits* pVal) override { return Get(&SettingsValues::m_eStopBits, pVal); }
    HRESULT put_StopBits(LINDRELLib::EStopBits newVal) override { return Put(&SettingsValues::m_eStopBits, newVal); }
    HRESULT get_Parity(LINDRELLib::EParity* pVal) override { return Get(&SettingsValues::m_eParity, pVal); }
    HRESULT put_Parity(LINDRELLib::EParity newVal) override { return Put(&SettingsValues::m_eParity, newVal); }
    HRESULT get_EosSequence(LINDRELLib::EEosSequence* pVal) override { return Get(&SettingsValues::m_eEosSeq, pVal); }
    HRESULT put_EosSequence(LINDRELLib::EEosSequence newVal) override { return Put(&SettingsValues::m_eEosSeq, newVal); }

    // IKvGpibConfig
    HRESULT RestoreGpibDefaults() override;
    HRESULT get_SystemController(VARIANT_BOOL* pVal) override { return Get(&SettingsValues::m_bSysCtrl, pVal); }
    HRESULT put_SystemController(VARIANT_BOOL newVal) override { return Put(&SettingsValues::m_bSysCtrl, newVal); }
    HRESULT get_EndSequenceOnWrite(LINDRELLib::EGpibWriteEnd* pVal) override {
        return Get(&SettingsValues::m_eWriteEnd, pVal);
    }
    HRESULT put_EndSequenceOnWrite(LINDRELLib::EGpibWriteEnd newVal) override {
        return Put(&SettingsValues::m_eWriteEnd, newVal);
    }
    HRESULT get_EndSequenceOnRead(LINDRELLib::EGpibReadEnd* pVal) override { return Get(&SettingsValues::m_eReadEnd, pVal); }
    HRESULT put_EndSequenceOnRead(LINDRELLib::EGpibReadEnd newVal) override {
        return Put(&SettingsValues::m_eReadEnd, newVal);
    }
    HRESULT get_HighSpeed488(VARIANT_BOOL* pVal) override { return Get(&SettingsValues::m_bHs488, pVal); }
    HRESULT put_HighSpeed488(VARIANT_BOOL newVal) override { return Put(&SettingsValues::m_bHs488, newVal); }
    HRESULT get_PrimaryAddress(LONG* pVal) override { return Get(&SettingsValues::m_nPad, pVal); }
    HRESULT put_PrimaryAddress(LONG newVal) override { return Put(&SettingsValues::m_nPad, newVal); }
    HRESULT get_SecondaryAddress(LONG* pVal) override { return Get(&SettingsValues::m_nSad, pVal); }
    HRESULT put_SecondaryAddress(LONG newVal) override { return Put(&SettingsValues::m_nSad, newVal); }
    HRESULT get_BoardIndex(LONG* pVal) override { return Get(&SettingsValues::m_nBoardIndex, pVal); }
    HRESULT put_BoardIndex(LONG newVal) override { return Put(&SettingsValues::m_nBoardIndex, newVal); }
    HRESULT get_BusTimeout(LINDRELLib::EBusTimeout* pVal) override { return Get(&SettingsValues::m_eBusTimeout, pVal); }
    HRESULT put_BusTimeout(LINDRELLib::EBusTimeout newVal) override { return Put(&SettingsValues::m_eBusTimeout, newVal); }
    HRESULT get_BusTiming(LINDRELLib::EBusTiming* pVal) override { return Get(&SettingsValues::m_eBusTiming, pVal); }
    HRESULT put_BusTiming(LINDRELLib::EBusTiming newVal) override { return Put(&SettingsValues::m_eBusTiming, newVal); }

    // The group readers and writers of the settings file, on no interface.
    HRESULT LoadMonitoringConfig(CComPtr<IXMLDOMNode> pParentNode);
    // The pointers are passed by value, so each call holds its own reference to the node until it
    // returns.
    HRESULT LoadCommConfig(CComPtr<IXMLDOMNode> pParentNode);
    HRESULT LoadGpibConfig(CComPtr<IXMLDOMNode> pParentNode);
    HRESULT LoadMsgExchangeConfig(CComPtr<IXMLDOMNode> pParentNode);
    HRESULT LoadRs232Config(CComPtr<IXMLDOMNode> pParentNode);
    // Saving takes the document as well as the node, because in the XML DOM new nodes are created
    // by a document and then appended to their parent.
    HRESULT SaveMonitoringConfig(CComPtr<IXMLDOMDocument> pDOMDoc, CComPtr<IXMLDOMNode> pDocNode);
    HRESULT SaveCommConfig(CComPtr<IXMLDOMDocument> pDOMDoc, CComPtr<IXMLDOMNode> pDocNode);
    HRESULT SaveGpibConfig(CComPtr<IXMLDOMDocument> pDOMDoc, CComPtr<IXMLDOMNode> pDocNode);
    HRESULT SaveMsgExchangeConfig(CComPtr<IXMLDOMDocument> pDOMDoc, CComPtr<IXMLDOMNode> pDocNode);
    HRESULT SaveRs232Config(CComPtr<IXMLDOMDocument> pDOMDoc, CComPtr<IXMLDOMNode> pDocNode);
    // Appends one value element with its text.
    HRESULT SaveNode(CComPtr<IXMLDOMDocument> pDOMDoc, CComPtr<IXMLDOMNode> pParentNode, const char* name,
                     const VARIANT& value);

private:
    using Lock = std::lock_guard<std::recursive_mutex>;

    // The accessors of one member: a get refuses only a null out pointer
    // (without error information), a put stores the value unchanged.
    template <class M, class V>
    HRESULT Get(M SettingsValues::*member, V* out) {
        // Tested before locking, as it touches no shared state.
        if (!out) return E_POINTER;
        Lock lock(m_lock);
        *out = static_cast<V>(m_values.*member);
        return S_OK;
    }
    template <class M, class V>
    HRESULT Put(M SettingsValues::*member, V value) {
        Lock lock(m_lock);
        // The cast accepts any pair of types. No present accessor narrows its value, but one
        // passing a LONG to a BYTE member would compile and store 300 as 44.
        m_values.*member = static_cast<M>(value);
        return S_OK;
    }

    HRESULT GetStorePath(BSTR* pVal, const StorePath& path);
    // The raw pointers are borrowed: the caller must keep the nodes alive for the length of the
    // call.
    HRESULT LoadGroup(const SettingsGroup& group, IXMLDOMNode* document_node);
    HRESULT SaveGroup(const SettingsGroup& group, IXMLDOMDocument* document, IXMLDOMNode* document_node);
    HRESULT LoadFile();
    HRESULT SaveFile();
    // Returns nothing, so a caller cannot learn from the call itself whether the file was moved.
    void KeepAsideUnusableFile();

    // Recursive because the methods call one another under the lock: RestoreAllDefaults,
    // RestoreMonitoringDefaults and Put each take it, three deep on one thread. A plain std::mutex
    // would not allow the second.
    std::recursive_mutex m_lock;
    SettingsValues m_values;
    // Starts out null; neither the constructor nor FinalConstruct gives it a name.
    CComBSTR m_bstrFileName;
    // The last Load found a file at m_bstrFileName that it could not use: the
    // next Save moves it aside first, so that the operator's file survives.
    bool m_bKeepAside = false;
    // True from a successful FinalConstruct on; it pairs each TakeCentralLog with one
    // GiveBackCentralLog in FinalRelease.
    bool m_bUsesCentralLog = false;
};

}  // namespace quor::lindrel
