#pragma once
// A server entry (KvMonoServerEx): the identity and state of one instrument
// server, which it binds through the platform's module broker and instrument
// moniker when it starts, handing the bound object's IDispatch to whoever
// executes instrument commands. Every member holds the entry's lock.
#include <mutex>

#include "platform/com/ccombstr.h"
#include "platform/com/object.h"
#include "remote/executive/executive_interfaces.h"

namespace quor::remote {

// An entry with this name starts without binding anything.
inline constexpr const char16_t* kFakeInstrumentName = u"Fake Instrument MonoModule";

class CKvMonoServerEx
    : public quor::com::ComObject<CKvMonoServerEx, MorvaneLib::IKvServerEx, MorvaneLib::IKvServerSetup,
                                  ISupportErrorInfo> {
public:
    static constexpr CLSID clsid = MorvaneLib::CLSID_KvMonoServerEx;

    void FinalRelease();
    HRESULT InterfaceSupportsErrorInfo(REFIID riid) override;

    // IKvServerEx
    HRESULT get_ClassId(BSTR* value) override;
    HRESULT get_LogicalIndex(LONG* value) override;
    HRESULT put_LogicalIndex(LONG value) override;
    HRESULT get_DefinedName(BSTR* value) override;
    HRESULT put_DefinedName(BSTR value) override;
    HRESULT get_AutoStart(VARIANT_BOOL* value) override;
    HRESULT put_AutoStart(VARIANT_BOOL value) override;
    HRESULT get_ActiveState(VARIANT_BOOL* value) override;
    HRESULT put_ActiveState(VARIANT_BOOL value) override;
    HRESULT get_ServerType(LONG* value) override;
    HRESULT get_CanBeRemoved(VARIANT_BOOL* value) override;
    HRESULT get_Identifier(LONG* value) override;
    HRESULT get_Available(VARIANT_BOOL* value) override;
    HRESULT get_OriginalName(BSTR* value) override;
    HRESULT put_FakeDispatch(IDispatch* value) override;
    HRESULT get_UserGivenName(BSTR* value) override;
    HRESULT put_UserGivenName(BSTR value) override;

    // IKvServerSetup
    HRESULT PerformStartup() override;
    HRESULT ResetLocalProperties() override;
    HRESULT get_DispatchObject(IDispatch** value) override;
    HRESULT get_LocalProperty(LONG id, LONG* value) override;
    HRESULT put_LocalProperty(LONG id, LONG value) override;

    // Filled by the resource provider while it builds the entry.
    HRESULT InternalSetClassId(BSTR class_id);
    HRESULT InternalSetOriginalName(BSTR name);
    HRESULT InternalSetIdentifier(LONG identifier);
    HRESULT InternalSetAvailable(VARIANT_BOOL available);
    HRESULT InternalSetServerType(LONG type);
    HRESULT ReleaseServerInstance();

private:
    // Binds the instrument at the module's physical address.
    void Bind();

    std::recursive_mutex lock_;
    CComPtr<IDispatch> m_pIDispatch;
    CComBSTR class_id_;
    CComBSTR defined_name_;
    CComBSTR original_name_;
    CComBSTR user_given_name_;
    LONG logical_index_ = -1;
    LONG identifier_ = -1;
    VARIANT_BOOL auto_start_ = VARIANT_FALSE;
    VARIANT_BOOL active_state_ = VARIANT_FALSE;
    VARIANT_BOOL start_requested_ = VARIANT_FALSE;
    VARIANT_BOOL available_ = VARIANT_FALSE;
    LONG server_type_ = MorvaneLib::RST_MODULE_INSTRUMENT;
};

}  // namespace quor::remote
