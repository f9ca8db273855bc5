/*
 * Turns the configuration and the platform's module list into what the parser needs to resolve a
 * header: one command map for common commands, one for the platform, and one per instrument
 * server, keyed by logical index. Initialize reads the two fixed maps, collects the mono
 * instruments as server entries, runs their startup and loads the tree file of those that became
 * active. For an instrument without a map, GetCommandMap activates the server and loads its file
 * on demand. Maps and servers are guarded by one lock, which nested calls take again.
 */
#include "remote/executive/kv_res_provider.h"

#include "ErrorHandling/Common/contract.h"
#include "ErrorHandling/Common/log_adaptors.h"
#include "outside/drummel/drummel_lib.h"
#include "outside/vesk/vesk.h"
#include "platform/com/bstr.h"
#include "platform/com/com_error.h"
#include "platform/com/enumerator.h"
#include "platform/win/file.h"
#include "remote/executive/internal_com_creator.h"
#include "remote/executive/kv_mono_server_ex.h"
#include "remote/parser/central_log_trace.h"
#include "remote/settings/settings_interfaces.h"

using DrummelLib::IKvRemoteServer;
using MorvaneLib::IKvServerEx;
using MorvaneLib::IKvServers;
using MorvaneLib::IKvServerSetup;

namespace quor::remote {
namespace {

// The level is read at each call, so the same trace line is written at level 2 while Initialize
// runs and at level 0 at other times.
#define TRACE(...) CentralLogMessageFmt(TraceLevel().load(), 1, __VA_ARGS__)

// A call read "through an interface wrapper": its failure is a COM error.
void Wrapped(HRESULT hr) {
    if (FAILED(hr)) _com_issue_error(hr);
}

// The HRESULT is dropped: a null object and an interface the object does not support both come
// back as a null pointer, so the pointer is the only sign of failure.
template <class Q>
CComPtr<Q> Query(IUnknown* object) {
    CComPtr<Q> result;
    if (object) object->QueryInterface(Q::iid, reinterpret_cast<void**>(&result));
    return result;
}

// No separator is put between the parts, so the directory must end in one: "trees\" and "a.xml"
// give "trees\a.xml", but "trees" would give "treesa.xml".
CComBSTR Join(const CComBSTR& directory, BSTR name) {
    CComBSTR path(directory);
    path.Append(name);
    return path;
}

// Class identifiers name a file of the command-tree directory only when they
// are a plain file name.
bool PlainFileName(const CComBSTR& name) {
    // An empty identifier would otherwise become the bare name ".xml" once CommandTreeFile adds
    // the extension.
    if (name.Length() == 0) return false;
    const std::u16string text(name.m_str, name.Length());
    // "A.B" passes, while "A\B", "C:A" and "A..B" are refused, so the joined path cannot leave the
    // directory.
    return text.find_first_of(u"\\/:") == std::u16string::npos && text.find(u"..") == std::u16string::npos;
}

// Trace level 2 for the run of Initialize, 0 again on every way out.
struct TraceLevelScope {
    TraceLevelScope() { TraceLevel() = 2; }
    ~TraceLevelScope() { TraceLevel() = 0; }
};

}  // namespace

CKvResProvider::CKvResProvider() = default;

// The releases are written out to fix their order: the server collection goes before the platform
// object its entries were discovered through, whatever order the members are declared in.
CKvResProvider::~CKvResProvider() {
    m_pCommonCmdMap.reset();
    m_pPlatformCmdMap.reset();
    m_pServerCollObject.Release();
    m_pBasicPlatform.Release();
    m_mapRecipients.clear();
}

HRESULT CKvResProvider::QueryInterface(REFIID riid, void** object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (riid != IUnknown::iid) return E_NOINTERFACE;
    *object = static_cast<IUnknown*>(this);
    AddRef();
    return S_OK;
}

ULONG CKvResProvider::AddRef() { return static_cast<ULONG>(++refs_); }
// Reaching zero deletes nothing. The count is only reported, and the lifetime of the provider is
// up to whoever holds the object.
ULONG CKvResProvider::Release() { return static_cast<ULONG>(--refs_); }

HRESULT CKvResProvider::Initialize(IUnknown* pConfig, IUnknown* pVESK) {
    // InitializeStartupServers and InsertRecipient lock this mutex again on the same thread
    // further down, so it has to be a recursive one.
    std::lock_guard guard(m_csLock);
    TraceLevelScope level;
    try {
        DBC_PRECONDITION(pConfig != NULL, "pConfig pointer must be non null.", E_POINTER);
        DBC_PRECONDITION(pVESK != NULL, "pVESK pointer must be non null.", E_POINTER);
        TRACE("KvResProv::Initialize() Begin.");
        m_pConfig = pConfig;
        auto pSsCfg = Query<LINDRELLib::IKvSubsystemConfig>(m_pConfig);
        DBC_CHECK(pSsCfg != NULL, E_POINTER);

        TRACE("KvResProv getting command tree local dir.");
        // The getter writes through the address of the raw string, so a directory left from an
        // earlier run is freed first. The temporary file name is emptied before its second use for
        // the same reason.
        m_bstrCmdTreeDir.Empty();
        DBC_CHECK_HRESULT(pSsCfg->get_CommandTreeDirectory(&m_bstrCmdTreeDir));
        DBC_CHECK_TEXT(m_bstrCmdTreeDir.m_str != nullptr, E_POINTER, "m_bstrCmdTreeDir != NULL");

        TRACE("KvResProv getting common command file name.");
        CComBSTR bstrTempFile;
        DBC_CHECK_HRESULT(pSsCfg->get_CommonCommandFile(&bstrTempFile));
        DBC_CHECK_TEXT(bstrTempFile.m_str != nullptr, E_POINTER, "bstrTempFile != NULL");
        m_bstrCommonCmdFile = Join(m_bstrCmdTreeDir, bstrTempFile);

        TRACE("KvResProv creating new dispatch map from common file.");
        m_pCommonCmdMap = std::make_unique<CKvCommandMap>();
        DBC_CHECK(m_pCommonCmdMap != NULL, E_OUTOFMEMORY);
        TRACE("KvResProv - common cmd file = '%s'", quor::com::to_utf8(m_bstrCommonCmdFile.m_str).c_str());
        DBC_CHECK_HRESULT(m_pCommonCmdMap->ReadFile(m_bstrCommonCmdFile));

        TRACE("KvResProv getting platform command file name.");
        bstrTempFile.Empty();
        DBC_CHECK_HRESULT(pSsCfg->get_PlatformCommandFile(&bstrTempFile));
        DBC_CHECK_TEXT(bstrTempFile.m_str != nullptr, E_POINTER, "bstrTempFile != NULL");
        m_bstrPlatformCmdFile = Join(m_bstrCmdTreeDir, bstrTempFile);

        TRACE("KvResProv creating new dispatch map from platform file.");
        m_pPlatformCmdMap = std::make_unique<CKvCommandMap>();
        DBC_CHECK(m_pPlatformCmdMap != NULL, E_OUTOFMEMORY);
        DBC_CHECK_HRESULT(m_pPlatformCmdMap->ReadFile(m_bstrPlatformCmdFile));

        DBC_CHECK_HRESULT_TEXT(
            pVESK->QueryInterface(IBasicPlatform::iid, reinterpret_cast<void**>(&m_pBasicPlatform)),
            "pVESK->QueryInterface( __uuidof(IBasicPlatform), (void**)&m_pBasicPlatform)");

        TRACE("KvResProv getting platform module coll.");
        CComPtr<IModuleCollection> pModules;
        DBC_CHECK_HRESULT(m_pBasicPlatform->get_Modules(&pModules));
        DBC_CHECK(pModules != NULL, E_POINTER);

        TRACE("KvResProv creating Kv server coll.");
        m_pServerCollObject = InternalComCreator<KvServers>::Create();
        DBC_CHECK(m_pServerCollObject != NULL, E_OUTOFMEMORY);
        // Set while the collection is still empty, before discovery adds the first server and
        // startup runs.
        m_pServerCollObject->SetClearWaits(clear_waits_);

        // Discovery has to come first, because startup walks the collection that it fills.
        // Discovery reports failure by throwing, startup by its result, since it catches its own
        // exceptions.
        DiscoverInstruments(pModules);
        DBC_CHECK_HRESULT(InitializeStartupServers());
        TRACE("KvResProv::Initialize() End.");
        return S_OK;
    } catch (const QuorError::ECOMError& error) {
        QuorError::LogException(&error, "CCOMException - Error in subsystem initialization.", __FILE__, __LINE__, 0);
        return error.GetHResult();
    } catch (const _com_error& error) {
        QuorError::LogException(error, "_com_error - Error in subsystem initialization.", __FILE__, __LINE__, 0);
        return error.Error();
    } catch (...) {
        TRACE("UNEXPECTED in KvResProv::Initialize()");
        return E_UNEXPECTED;
    }
}

void CKvResProvider::DiscoverInstruments(IUnknown* modules_unknown) {
    auto pModules = Query<IModuleCollection>(modules_unknown);
    LONG count = 0;
    Wrapped(pModules->get_Count(&count));
    // With no modules, neither the enumerator nor the communication settings are asked for, so
    // their absence is not an error then.
    if (count <= 0) return;
    CComPtr<IUnknown> pUnkEnum;
    Wrapped(pModules->get__NewEnum(&pUnkEnum));
    auto pEnum = Query<IEnumVARIANT>(pUnkEnum);
    DBC_CHECK(pEnum != NULL, E_POINTER);
    DBC_CHECK_HRESULT(pEnum->Reset());
    auto pCommCfg = Query<LINDRELLib::IKvCommConfig>(m_pConfig);
    DBC_CHECK(pCommCfg != NULL, E_NOINTERFACE);

    TRACE("KV looking for known mono instruments.");
    for (;;) {
        CComVariant varItem;
        // Items are fetched one at a time, and any result but S_OK ends the walk, a failure as
        // well as the end of the list.
        if (pEnum->Next(1, &varItem, nullptr) != S_OK) break;
        DBC_CHECK(varItem.punkVal, E_POINTER);
        // The pointer takes its own reference here, before the variant gives up the one it holds.
        CComPtr<IUnknown> module(varItem.punkVal);
        varItem.Clear();
        AddServer(module, pCommCfg);
    }
}

// Builds one server entry from a module and adds it to the collection. A module without an
// instrument, or with one that is not mono, is passed over without an error; a failed read of a
// property throws and so ends the whole discovery.
void CKvResProvider::AddServer(IUnknown* module, IUnknown* comm_config) {
    auto pModuleEx2 = Query<IModuleEx2>(module);
    DBC_CHECK(pModuleEx2 != NULL, E_NOINTERFACE);
    CComPtr<IInstrumentEx> pInstEx;
    Wrapped(pModuleEx2->get_InstrumentEx(&pInstEx));
    if (!pInstEx) return;
    VARIANT_BOOL mono = VARIANT_FALSE;
    Wrapped(pInstEx->get_IsMonoInstrument(&mono));
    if (mono == VARIANT_FALSE) return;

    CComPtr<CKvMonoServerEx> pNewServer(InternalComCreator<CKvMonoServerEx>::Create());
    DBC_CHECK(pNewServer != NULL, E_OUTOFMEMORY);
    CComBSTR class_id, name, user_name;
    LONG identifier = 0;
    VARIANT_BOOL enable = VARIANT_FALSE, adapter = VARIANT_FALSE, auto_start = VARIANT_FALSE;
    Wrapped(pInstEx->get_ClassId(&class_id));
    DBC_CHECK_HRESULT_TEXT(pNewServer->InternalSetClassId(class_id), "pNewServer->InternalSetClassId( pInstEx->ClassId )");
    Wrapped(pInstEx->get_Identifier(&identifier));
    DBC_CHECK_HRESULT_TEXT(pNewServer->InternalSetIdentifier(identifier),
                           "pNewServer->InternalSetIdentifier( pInstEx->Identifier )");
    Wrapped(pInstEx->get_Enable(&enable));
    DBC_CHECK_HRESULT_TEXT(pNewServer->InternalSetAvailable(enable), "pNewServer->InternalSetAvailable( pInstEx->Enable )");
    Wrapped(pInstEx->get_Name(&name));
    DBC_CHECK_HRESULT_TEXT(pNewServer->InternalSetOriginalName(name), "pNewServer->InternalSetOriginalName( pInstEx->Name )");
    // Auto start stays off while the entry is only half filled. The configured value replaces it
    // further down, once the names, the index and the server type are set.
    DBC_CHECK_HRESULT_TEXT(pNewServer->put_AutoStart(VARIANT_FALSE), "pNewServer->put_AutoStart( V_FALSE )");
    // The defined name starts out equal to the original name. Unlike the original name, it can be
    // changed later through the entry's public interface.
    DBC_CHECK_HRESULT_TEXT(pNewServer->put_DefinedName(name), "pNewServer->put_DefinedName( pInstEx->Name )");
    Wrapped(pModuleEx2->get_UserGivenName(&user_name));
    DBC_CHECK_HRESULT_TEXT(pNewServer->put_UserGivenName(user_name),
                           "pNewServer->put_UserGivenName( pModuleEx2->GetUserGivenName() )");
    // -1 is also the index a new entry starts with, and the number by which the parser means the
    // platform itself, so it never selects an instrument's map there.
    LONG nLogicIndex = -1;
    DBC_CHECK_HRESULT(pModuleEx2->get_LogicalNumber(&nLogicIndex));
    DBC_CHECK_HRESULT(pNewServer->put_LogicalIndex(nLogicIndex));
    Wrapped(pInstEx->get_IsExecAdapter(&adapter));
    pNewServer->InternalSetServerType(adapter == VARIANT_FALSE ? MorvaneLib::RST_MODULE_INSTRUMENT
                                                               : MorvaneLib::RST_EXEC_ADAPTER);
    // The setting comes from the communication configuration and not from the module, so the
    // discovered instruments all get the same value.
    Wrapped(Query<LINDRELLib::IKvCommConfig>(comm_config)->get_AutoStart(&auto_start));
    DBC_CHECK_HRESULT_TEXT(pNewServer->put_AutoStart(auto_start), "pNewServer->put_AutoStart( pCommCfg->AutoStart )");
    CComPtr<IKvServerEx> pIServerEx;
    DBC_CHECK_HRESULT_TEXT(pNewServer->QueryInterface(IKvServerEx::iid, reinterpret_cast<void**>(&pIServerEx)),
                           "pNewServer->QueryInterface( &pIServerEx )");
    m_pServerCollObject->Add(pIServerEx);
}

// Gives a file name relative to the command tree directory, which InsertRecipient joins on. The
// entry must already be bound: without a dispatch object, or with one that is not a remote server,
// this throws instead of returning an empty name.
CComBSTR CKvResProvider::CommandTreeFile(IUnknown* entry) {
    auto pSetup = Query<IKvServerSetup>(entry);
    DBC_CHECK(pSetup != NULL, E_NOINTERFACE);
    CComPtr<IDispatch> pDispatch;
    pSetup->get_DispatchObject(&pDispatch);
    DBC_CHECK(pDispatch != NULL, E_NOINTERFACE);
    auto pRemote = Query<IKvRemoteServer>(pDispatch);
    DBC_CHECK(pRemote != NULL, E_NOINTERFACE);
    CComBSTR bstrFile;
    const HRESULT hr = pRemote->get_CommandTreeFile(&bstrFile);
    // Only E_NOTIMPL opens the fallback. Another failure means the server has the property but
    // could not give it, and goes to the check below.
    if (hr == E_NOTIMPL) {
        // No file of the server's own: the one named after its class, if present.
        CComBSTR class_id;
        Query<IKvServerEx>(entry)->get_ClassId(&class_id);
        if (PlainFileName(class_id)) {
            CComBSTR name(class_id);
            name.Append(u".xml");
            const CComBSTR path = Join(m_bstrCmdTreeDir, name);
            // The full path serves only to test that the file exists. Class identifier "AB" yields
            // "AB.xml", because returning the path would make InsertRecipient put the directory in
            // front twice.
            if (GetFileAttributesW(path.m_str) != INVALID_FILE_ATTRIBUTES) return name;
        }
    }
    // When the fallback found no file, hr is still E_NOTIMPL, and that is the error the caller
    // sees.
    DBC_CHECK_HRESULT_TEXT(hr, "pRemote->get_CommandTreeFile( &bstrFile )");
    return bstrFile;
}

// Runs the startup of each entry and loads the maps of those that are active afterwards. S_FALSE
// means the walk was completed but at least one tree file could not be loaded; an error code means
// the walk was broken off.
HRESULT CKvResProvider::InitializeStartupServers() {
    std::lock_guard guard(m_csLock);
    try {
        TRACE("KvResProv::InitializeStartupServers begin.");
        HRESULT result = S_OK;
        DBC_CHECK(m_pServerCollObject != NULL, E_POINTER);
        CComPtr<IKvServers> pServers = m_pServerCollObject.p;
        DBC_CHECK(pServers != NULL, E_NOINTERFACE);
        LONG count = 0;
        pServers->get_Count(&count);
        if (count > 0) {
            CComPtr<IUnknown> pUnkEnum;
            DBC_CHECK_HRESULT(pServers->get__NewEnum(&pUnkEnum));
            auto pEnum = Query<IEnumVARIANT>(pUnkEnum);
            DBC_CHECK(pEnum != NULL, E_POINTER);
            DBC_CHECK_HRESULT(pEnum->Reset());
            for (;;) {
                CComVariant varItem;
                if (pEnum->Next(1, &varItem, nullptr) != S_OK) break;
                DBC_CHECK(varItem.punkVal, E_POINTER);
                auto pSetup = Query<IKvServerSetup>(varItem.punkVal);
                varItem.Clear();
                DBC_CHECK(pSetup != NULL, E_NOINTERFACE);
                // Success here does not mean that the server is running, which is why the active
                // state is read back. An entry left inactive gets no map now; GetCommandMap can
                // still activate it later.
                DBC_CHECK_HRESULT(pSetup->PerformStartup());
                auto pServerEx = Query<IKvServerEx>(pSetup);
                DBC_CHECK(pServerEx != NULL, E_NOINTERFACE);
                VARIANT_BOOL vbState = VARIANT_FALSE;
                DBC_CHECK_HRESULT(pServerEx->get_ActiveState(&vbState));
                if (vbState != VARIANT_TRUE) continue;
                LONG nLogicIndex = -1;
                DBC_CHECK_HRESULT(pServerEx->get_LogicalIndex(&nLogicIndex));
                CComBSTR bstrFile = CommandTreeFile(pServerEx);
                // An unreadable tree file costs only its own instrument its map, and the walk goes
                // on to the next entry.
                if (FAILED(InsertRecipient(nLogicIndex, bstrFile))) result = S_FALSE;
            }
        }
        TRACE("KvResProv::InitializeStartupServers end.");
        return result;
    } catch (const QuorError::ECOMError& error) {
        QuorError::LogException(&error, "Error in startup servers initialization.", __FILE__, __LINE__, 0);
        return error.GetHResult();
    } catch (...) {
        TRACE("UNEXPECTED in KvResProv::InitializeStartupServers()");
        return E_UNEXPECTED;
    }
}

HRESULT CKvResProvider::InsertRecipient(LONG logical_index, BSTR file_name) {
    std::lock_guard guard(m_csLock);
    try {
        // The old map goes before the new file is read, so a failed read leaves the index without
        // a map and not with an outdated one. Pointers that GetCommandMap gave out earlier for
        // this index are invalid from here on.
        m_mapRecipients.erase(logical_index);
        auto pMap = std::make_unique<CKvCommandMap>();
        DBC_CHECK(pMap != NULL, E_OUTOFMEMORY);
        const CComBSTR bstrFilePath = Join(m_bstrCmdTreeDir, file_name);
        DBC_CHECK_HRESULT(pMap->ReadFile(bstrFilePath));
        // Stored only after the file was read, so a map found under an index is a loaded one.
        // GetCommandMap relies on this.
        m_mapRecipients[logical_index] = std::move(pMap);
        return S_OK;
    } catch (const QuorError::ECOMError& error) {
        QuorError::LogException(&error, "Error inserting recipient into dispatch map.", __FILE__, __LINE__, 0);
        return error.GetHResult();
    } catch (...) {
        TRACE("UNEXPECTED in KvResProv::InsertRecipient()");
        return E_UNEXPECTED;
    }
}

// The map stays owned by the provider, and the pointer is good until the index is inserted again
// or the provider is destroyed. Null means there is no tree for this index, which the parser
// reports as such; a server that is active but unusable raises a COM error instead.
CKvCommandMap* CKvResProvider::GetCommandMap(LONG logical_index) {
    std::lock_guard guard(m_csLock);
    if (auto found = m_mapRecipients.find(logical_index); found != m_mapRecipients.end()) return found->second.get();
    if (!m_pServerCollObject) return nullptr;
    CComPtr<IKvServerEx> entry;
    m_pServerCollObject->FindByLogicalIndex(logical_index, &entry);
    if (!entry) return nullptr;
    // The result of the request is not looked at: the state read back decides whether the server
    // runs.
    entry->put_ActiveState(VARIANT_TRUE);
    VARIANT_BOOL active = VARIANT_FALSE;
    entry->get_ActiveState(&active);
    if (active == VARIANT_FALSE) return nullptr;

    auto setup = Query<IKvServerSetup>(entry);
    if (!setup) _com_issue_error(E_POINTER);
    CComPtr<IDispatch> dispatch;
    Wrapped(setup->get_DispatchObject(&dispatch));
    // Tested ahead of CommandTreeFile, which would report the same lack as E_NOINTERFACE and not
    // as E_POINTER.
    if (!Query<IKvRemoteServer>(dispatch)) _com_issue_error(E_POINTER);
    CComBSTR file;
    try {
        file = CommandTreeFile(entry);
    } catch (const QuorError::ECOMError& error) {
        // The other failures in this method are COM errors, so the error library's exception is
        // turned into one with the same HRESULT.
        _com_issue_error(error.GetHResult());
    }
    // The lookup that follows shows whether this worked. After a failed load nothing is stored, so
    // the next call for the index tries the file again.
    InsertRecipient(logical_index, file);
    auto found = m_mapRecipients.find(logical_index);
    return found == m_mapRecipients.end() ? nullptr : found->second.get();
}

// Does not start a server: an unknown or inactive one gives null. The parser therefore asks for
// the command map first, since that call can activate the server.
IDispatch* CKvResProvider::GetServerDispatch(LONG logical_index) {
    std::lock_guard guard(m_csLock);
    if (!m_pServerCollObject) return nullptr;
    CComPtr<IKvServerEx> entry;
    m_pServerCollObject->FindByLogicalIndex(logical_index, &entry);
    if (!entry) return nullptr;
    VARIANT_BOOL active = VARIANT_FALSE;
    entry->get_ActiveState(&active);
    if (active == VARIANT_FALSE) return nullptr;
    auto pSetup = Query<IKvServerSetup>(entry);
    DBC_CHECK(pSetup != NULL, E_NOINTERFACE);
    CComPtr<IDispatch> pDispatch;
    pSetup->get_DispatchObject(&pDispatch);
    DBC_CHECK(pDispatch != NULL, E_NOINTERFACE);
    // The reference passes to the caller, who must release it; the parser does so by attaching the
    // result to a smart pointer.
    return pDispatch.Detach();
}

// Null until Initialize has created the map. The provider keeps ownership and UnInitialize
// destroys the map, so the pointer must not be used after that; the same holds for the platform
// map.
CKvCommandMap* CKvResProvider::GetCommonCmdMap() {
    std::lock_guard guard(m_csLock);
    return m_pCommonCmdMap.get();
}

CKvCommandMap* CKvResProvider::GetPlatformCmdMap() {
    std::lock_guard guard(m_csLock);
    return m_pPlatformCmdMap.get();
}

// The caller receives a reference of its own and must release it.
IKvServers* CKvResProvider::GetServers() {
    std::lock_guard guard(m_csLock);
    if (!m_pServerCollObject) return nullptr;
    IKvServers* servers = m_pServerCollObject.p;
    servers->AddRef();
    return servers;
}

void CKvResProvider::ResetLocalProperties() {
    std::lock_guard guard(m_csLock);
    // Reaches only the instrument maps loaded so far; the common and platform maps are left as
    // they are.
    for (auto& [index, map] : m_mapRecipients) map->ResetLocalProperties();
}

HRESULT CKvResProvider::UnInitialize() {
    std::lock_guard guard(m_csLock);
    try {
        // The platform pointer doubles as the mark of an initialized provider: it is released
        // below, so a second call without a new Initialize fails here.
        DBC_PRECONDITION(m_pBasicPlatform != NULL, "KvResProv:: pVESK pointer must be non null.", E_POINTER);
        // The servers are cleared while the platform object and the configuration are still held.
        if (m_pServerCollObject) m_pServerCollObject->Clear();
        m_pBasicPlatform.Release();
        m_pCommonCmdMap.reset();
        m_pPlatformCmdMap.reset();
        m_pConfig.Release();
        return S_OK;
    } catch (const QuorError::ECOMError& error) {
        QuorError::LogException(&error, "Error in CKvResProvider::UnInitialize().", __FILE__, __LINE__, 0);
        return error.GetHResult();
    } catch (...) {
        return E_UNEXPECTED;
    }
}

// Adds a reference for the caller, which the parser takes over with Attach. Null if no monitor was
// set.
IUnknown* CKvResProvider::GetMonitor() const {
    if (m_pMonitor) m_pMonitor->AddRef();
    return m_pMonitor;
}

// Unlike GetMonitor, this adds no reference: the pointer is borrowed and is not to be released by
// the caller or kept past UnInitialize.
IBasicPlatform* CKvResProvider::GetPlatform() const { return m_pBasicPlatform; }

// The parser fetches the monitor once, in its own Initialize, so a monitor set after that does not
// reach it.
void CKvResProvider::SetMonitor(IUnknown* monitor) { m_pMonitor = monitor; }

void CKvResProvider::SetMonitorDisplayName(LPCOLESTR name) { m_bstrMonitorName = name; }

}  // namespace quor::remote
