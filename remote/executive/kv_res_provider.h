#pragma once
// The resource provider: everything a program message can be addressed to.
// It reads the common and platform command files named by the settings,
// discovers the platform's mono-module instruments (one server entry each),
// starts the servers marked to start and keeps one command map per
// recipient, keyed by the entry's logical index (-1 is the platform map).
//
// A server that keeps no command-tree file of its own (get_CommandTreeFile
// answers E_NOTIMPL) gets the file "<ClassId>.xml" of the command-tree
// directory when that file exists.
#include <map>
#include <memory>
#include <mutex>

#include "platform/com/ccombstr.h"
#include "platform/com/object.h"
#include "platform/win/recursive_section.h"
#include "remote/executive/kv_servers.h"
#include "remote/parser/command_map.h"

struct IBasicPlatform;

namespace quor::remote {

class CKv4882CommExch;
class CKv4882MsgExch;

class CKvResProvider : public IUnknown {
public:
    CKvResProvider();
    virtual ~CKvResProvider();
    CKvResProvider(const CKvResProvider&) = delete;
    CKvResProvider& operator=(const CKvResProvider&) = delete;

    // Only IUnknown; the count is never relied on (the owner deletes).
    HRESULT QueryInterface(REFIID riid, void** object) override;
    ULONG AddRef() override;
    ULONG Release() override;

    HRESULT Initialize(IUnknown* pConfig, IUnknown* pVESK);
    HRESULT InitializeStartupServers();
    HRESULT InsertRecipient(LONG logical_index, BSTR file_name);
    // The map of a recipient, binding its server on first use; null when no
    // entry has the index. A failing server call throws _com_error.
    CKvCommandMap* GetCommandMap(LONG logical_index);
    // The started server's IDispatch with a reference added, or null.
    IDispatch* GetServerDispatch(LONG logical_index);
    CKvCommandMap* GetCommonCmdMap();
    CKvCommandMap* GetPlatformCmdMap();
    // The collection with a reference added, or null before Initialize made it.
    MorvaneLib::IKvServers* GetServers();
    void ResetLocalProperties();
    HRESULT UnInitialize();

    IUnknown* GetConfig() const { return m_pConfig; }
    IUnknown* GetMonitor() const;
    IBasicPlatform* GetPlatform() const;
    void SetMonitor(IUnknown* monitor);
    void SetMonitorDisplayName(LPCOLESTR name);
    HRESULT UpdateConfig() { return S_OK; }
    void SetComm(CKv4882CommExch* comm) { m_pComm = comm; }
    CKv4882CommExch* GetComm() const { return m_pComm; }
    void SetMsgExch(CKv4882MsgExch* exchange) { m_pMsgExch = exchange; }
    CKv4882MsgExch* GetMsgExch() const { return m_pMsgExch; }

    // The waits of the collection's Clear, for the collection made next.
    void SetClearWaits(const ClearWaits& waits) { clear_waits_ = waits; }

private:
    void DiscoverInstruments(IUnknown* modules_unknown);
    void AddServer(IUnknown* module, IUnknown* comm_config);
    // The command-tree file a started entry's server names, or "<ClassId>.xml".
    CComBSTR CommandTreeFile(IUnknown* entry);

    std::atomic<LONG> refs_{0};
    CComPtr<IUnknown> m_pConfig;
    CComPtr<IUnknown> m_pMonitor;
    CComBSTR m_bstrMonitorName;
    CComPtr<IBasicPlatform> m_pBasicPlatform;
    CComBSTR m_bstrCmdTreeDir;
    CComBSTR m_bstrCommonCmdFile;
    CComBSTR m_bstrPlatformCmdFile;
    CComPtr<KvServers> m_pServerCollObject;
    std::unique_ptr<CKvCommandMap> m_pCommonCmdMap;
    std::unique_ptr<CKvCommandMap> m_pPlatformCmdMap;
    std::map<LONG, std::unique_ptr<CKvCommandMap>> m_mapRecipients;
    CKv4882CommExch* m_pComm = nullptr;
    CKv4882MsgExch* m_pMsgExch = nullptr;
    quor::win::RecursiveSection m_csLock;
    ClearWaits clear_waits_;
};

}  // namespace quor::remote
