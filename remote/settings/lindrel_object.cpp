// The settings object: life cycle, defaults, the configuration store's
// paths and the derived values. The settings file is settings_file.cpp.
#include "remote/settings/lindrel_object.h"

#include <algorithm>
#include <array>

#include "ErrorHandling/Common/central_log.h"
#include "remote/settings/central_log_use.h"
#include "remote/settings/method_frame.h"
#include "remote/settings/settings_store.h"

namespace quor::lindrel {

using namespace LINDRELLib;

namespace {

// Creates, resets and queries the settings object, whose values all sit in m_values. The restore
// methods write their group through the object's own put accessors and hold the recursive lock
// throughout, so other threads see a group change as a whole. The four path getters share
// GetStorePath, which reads the configuration store afresh on each call and caches nothing.
// Methods that run inside Guarded turn a failed check into an HRESULT with COM error information;
// the others return bare codes. FinalRelease gives the central log back only if FinalConstruct
// managed to take it.
constexpr char kSourceFile[] = "Lindrel\\Src\\LindrelObject";
constexpr OLECHAR kProgId[] = u"QUOR.Lindrel.LindrelObject.1";
constexpr OLECHAR kDefaultMonitor[] = u"QuorWendril.QuorMonitor";

const ErrorSource kSubsystem{kProgId, IKvSubsystemConfig::iid};
const ErrorSource kMonitoring{kProgId, IKvMonitoringConfig::iid};

}  // namespace

// One path of the configuration store: its value name and the check of an
// empty value.
struct StorePath {
    const OLECHAR* value_name;
    // Only quoted in the exception record when the value is empty; the text is never evaluated.
    const char* empty_check;
};

namespace {

constexpr StorePath kHelpFile{u"HelpFilePath", "bstrHelpFile.Length() > 0"};
constexpr StorePath kTreeDirectory{u"CmdTreeDir", "bstrTreeDir.Length() > 0"};
constexpr StorePath kCommonFile{u"CommonCommandFile", "bstrFile.length()"};
constexpr StorePath kPlatformFile{u"PlatformCommandFile", "bstrFile.length()"};

}  // namespace

// ---- life cycle --------------------------------------------------------------

HRESULT LindrelObject::FinalConstruct() {
    try {
        TakeCentralLog();
        // Set only once TakeCentralLog has returned: if it throws, the flag stays false and
        // FinalRelease gives back nothing.
        m_bUsesCentralLog = true;
        return S_OK;
    } catch (...) {
        QuorError::CentralLogWrite(1, "UNEXPECTED in LindrelObject::FinalConstruct().");
        return E_UNEXPECTED;
    }
}

void LindrelObject::FinalRelease() {
    if (m_bUsesCentralLog) GiveBackCentralLog();
}

HRESULT LindrelObject::InterfaceSupportsErrorInfo(REFIID riid) {
    // The size is written out. With fewer than seven entries the rest would be null pointers,
    // which the comparison below would dereference.
    static constexpr std::array<const IID*, 7> kReporting{
        &IKvSubsystemConfig::iid, &IKvMonitoringConfig::iid,  &IKvResProviderConfig::iid, &IKvCommConfig::iid,
        &IKvMsgExchangeConfig::iid, &IKvGpibConfig::iid, &IKvRs232Config::iid,
    };
    return std::any_of(kReporting.begin(), kReporting.end(), [&](const IID* iid) { return *iid == riid; }) ? S_OK
                                                                                                          : S_FALSE;
}

// ---- defaults ----------------------------------------------------------------

HRESULT LindrelObject::RestoreAllDefaults() {
    // Held across all five groups, so no other thread sees a half-restored object. Each restore
    // locks again, which the recursive mutex permits.
    Lock lock(m_lock);
    constexpr HRESULT (LindrelObject::*kRestores[])() = {
        &LindrelObject::RestoreMonitoringDefaults, &LindrelObject::RestoreMsgExchangeDefaults,
        &LindrelObject::RestoreCommDefaults,       &LindrelObject::RestoreGpibDefaults,
        &LindrelObject::RestoreRs232Defaults,
    };
    bool failed = false;
    // The call stands left of the ||, so every group is restored even after one has failed; the
    // other way round, the first failure would skip the rest.
    for (auto restore : kRestores) failed = FAILED((this->*restore)()) || failed;
    // S_FALSE is a success code: a caller that tests only with FAILED() does not notice a partial
    // restore.
    return failed ? S_FALSE : S_OK;
}

HRESULT LindrelObject::RestoreMonitoringDefaults() {
    Lock lock(m_lock);
    return Guarded(kSubsystem, [&] {
        // Nothing is rolled back. If put_MonitorClassId runs out of memory, both logs are already
        // off and the monitor on, while the old class stays.
        LINDREL_CHECK_HRESULT(put_ActiveLog(VARIANT_FALSE), "put_ActiveLog( V_FALSE )");
        LINDREL_CHECK_HRESULT(put_ActiveDebugLog(VARIANT_FALSE), "put_ActiveDebugLog( V_FALSE )");
        LINDREL_CHECK_HRESULT(put_ActiveMonitor(VARIANT_TRUE), "put_ActiveMonitor( V_TRUE )");
        CComBSTR monitor(kDefaultMonitor);
        // put_MonitorClassId has its own frame and returns an HRESULT; the check throws that
        // again, so the error information finally names IKvSubsystemConfig.
        LINDREL_CHECK_HRESULT(put_MonitorClassId(monitor),
                              "put_MonitorClassId( _bstr_t(\"QuorWendril.QuorMonitor\") )");
        return S_OK;
    });
}

HRESULT LindrelObject::RestoreCommDefaults() {
    Lock lock(m_lock);
    // The results can be ignored, as these accessors end in Put, which returns S_OK.
    put_ActiveType(COMM_GPIB);
    put_CommPriorityLevel(PRIORITY_NORMAL);
    put_AutoStart(VARIANT_FALSE);
    return S_OK;
}

HRESULT LindrelObject::RestoreMsgExchangeDefaults() {
    Lock lock(m_lock);
    put_LongFormAllowed(VARIANT_FALSE);
    put_AuxiliaryFormAllowed(VARIANT_FALSE);
    put_LegacyCommands(VARIANT_FALSE);
    // These values repeat the initialisers in SettingsValues; change both together, or a new
    // object and a restored one will differ.
    put_InputBufferMaxSize(128);
    put_OutputQueueMaxSize(256);
    put_ErrorBufferMaxSize(20);
    put_EnableRegsClearedAtPon(VARIANT_FALSE);
    put_ExecutionTimeout(10000);
    put_ExchPriorityLevel(PRIORITY_NORMAL);
    return S_OK;
}

// Restored, flow control and the end-of-string sequence differ from a new object's.
HRESULT LindrelObject::RestoreRs232Defaults() {
    Lock lock(m_lock);
    put_ComPort(1);
    put_FlowControlType(FLOW_CONTROL_NONE);
    put_DataBits(8);
    put_StopBits(STOP_BITS_ONE);
    put_BaudRate(BAUD_RATE_115200);
    put_Parity(NONE_PARITY);
    put_EosSequence(EOS_CR_LF);
    return S_OK;
}

HRESULT LindrelObject::RestoreGpibDefaults() {
    Lock lock(m_lock);
    put_PrimaryAddress(12);
    put_SecondaryAddress(0);
    put_SystemController(VARIANT_FALSE);
    put_BusTimeout(TIMEOUT_300us);
    put_BusTiming(DELAY_500NS);
    put_EndSequenceOnWrite(LAST_WRITE_EOI);
    // With this value get_IndefiniteBlockAllowed answers true while the active type is COMM_GPIB.
    put_EndSequenceOnRead(LAST_READ_EOI);
    put_HighSpeed488(VARIANT_FALSE);
    put_BoardIndex(0);
    return S_OK;
}

// ---- the configuration store's paths -------------------------------------------

HRESULT LindrelObject::GetStorePath(BSTR* pVal, const StorePath& path) {
    Lock lock(m_lock);
    return Guarded(kSubsystem, [&] {
        // A null pointer gives E_INVALIDARG here, but E_POINTER in the accessors of plain values.
        LINDREL_CHECK(pVal != nullptr, E_INVALIDARG, "pVal != NULL");
        const CComBSTR text = ReadStoreText(path.value_name, kSourceFile);
        LINDREL_CHECK(text.Length() > 0, E_FAIL, path.empty_check);
        // The caller owns this copy and frees it with SysFreeString. *pVal is written only on
        // success, so after a failure it still holds what the caller put there.
        BSTR copy = text.Copy();
        if (!copy) return E_OUTOFMEMORY;
        *pVal = copy;
        return S_OK;
    });
}

HRESULT LindrelObject::get_HelpFileName(BSTR* pVal) { return GetStorePath(pVal, kHelpFile); }
HRESULT LindrelObject::get_CommandTreeDirectory(BSTR* pVal) { return GetStorePath(pVal, kTreeDirectory); }
HRESULT LindrelObject::get_CommonCommandFile(BSTR* pVal) { return GetStorePath(pVal, kCommonFile); }
HRESULT LindrelObject::get_PlatformCommandFile(BSTR* pVal) { return GetStorePath(pVal, kPlatformFile); }

// ---- monitoring ------------------------------------------------------------------

HRESULT LindrelObject::get_MonitorClassId(BSTR* pVal) {
    Lock lock(m_lock);
    return Guarded(kMonitoring, [&] {
        LINDREL_CHECK(pVal != nullptr, E_POINTER, "pVal != NULL");
        *pVal = m_values.m_bstrMonitorClsid.m_str ? m_values.m_bstrMonitorClsid.Copy() : SysAllocString(u"");
        // Catches a failed allocation: the caller then finds null in *pVal.
        LINDREL_CHECK(*pVal != nullptr, E_POINTER, "*pVal != NULL");
        return S_OK;
    });
}

// A null text is refused (an empty one is taken); the copy ends at the
// first zero character. A copy that cannot be made keeps the old class.
HRESULT LindrelObject::put_MonitorClassId(BSTR newVal) {
    Lock lock(m_lock);
    return Guarded(kMonitoring, [&] {
        // The text is not tested to name a registered class; any non-null string is stored.
        LINDREL_CHECK(newVal != nullptr, E_POINTER, "newVal != NULL");
        CComBSTR copy(static_cast<LPCOLESTR>(newVal));
        if (!copy) return E_OUTOFMEMORY;
        m_values.m_bstrMonitorClsid = std::move(copy);
        return S_OK;
    });
}

// ---- communication and message exchange --------------------------------------

HRESULT LindrelObject::get_CommDescription(BSTR* pVal) {
    if (!pVal) return E_POINTER;
    // Indexed by the communication type, so COMM_GPIB to COMM_ACTIVEX must keep matching slots 1
    // to 3. Slot 0 has no text.
    static constexpr const OLECHAR* kDescriptions[] = {nullptr, u"GPIB access", u"RS232 access", u"ActiveX access"};
    Lock lock(m_lock);
    const LONG type = m_values.m_eCommType;
    // put_ActiveType stores any value, so this check is what keeps the index inside the table.
    if (type < COMM_GPIB || type > COMM_ACTIVEX) return E_FAIL;
    BSTR text = SysAllocString(kDescriptions[type]);
    if (!text) return E_OUTOFMEMORY;
    *pVal = text;
    return S_OK;
}

HRESULT LindrelObject::get_IndefiniteBlockAllowed(VARIANT_BOOL* pVal) {
    if (!pVal) return E_POINTER;
    Lock lock(m_lock);
    bool allowed = false;
    // An indefinite block carries no length, so its end must be signalled outside the data. On
    // GPIB the EOI line does that, hence the test of m_eReadEnd; RS-232 falls to the default and
    // answers false.
    switch (m_values.m_eCommType) {
        case COMM_DEBUG:
        case COMM_ACTIVEX:
            allowed = true;
            break;
        case COMM_GPIB:
            allowed = m_values.m_eReadEnd == LAST_READ_EOI;
            break;
        default:
            break;
    }
    *pVal = allowed ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

// ---- the resource provider's records ----------------------------------------------

// The object holds no collection of either kind; nothing in the system asks.
HRESULT LindrelObject::get_RecipientCollection(IKvRecipientConfigCollection** pVal) {
    // Even a null pVal gives S_OK, so callers must test the returned pointer and not the HRESULT.
    if (pVal) *pVal = nullptr;
    return S_OK;
}

HRESULT LindrelObject::get_MacroCollection(IKvMacroCollection** pVal) {
    if (pVal) *pVal = nullptr;
    return S_OK;
}

}  // namespace quor::lindrel
