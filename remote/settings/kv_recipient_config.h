#pragma once
// KvRecipientConfig: one recipient record (an instrument server's class
// identifier text, suffix, sub-suffixes, name, kind and auto-start flag),
// persisted as a "Recipient" element. Its members are checked against
// nothing. One lock per record serialises calls from several threads.
#include <mutex>
#include <vector>

#include "platform/com/object.h"
#include "remote/settings/own_dispatch.h"
#include "remote/settings/record_interfaces.h"
#include "remote/settings/xml_values.h"

namespace quor::lindrel {

// The record's members. Suffix, type and flag are not set by the original;
// here they start at 0 (RECIPIENT_UNDEFINED, VARIANT_FALSE).
struct RecipientValues {
    LONG m_eType = LINDRELLib::RECIPIENT_UNDEFINED;
    CComBSTR m_bstrDefinedName;
    std::vector<LONG> m_SubSuffixes;
    VARIANT_BOOL m_bAutoStart = VARIANT_FALSE;
    LONG m_nSuffix = 0;
    CComBSTR m_bstrClassId;
};

class KvRecipientConfig
    : public com::ComObject<KvRecipientConfig, OwnDispatch, Dual<LINDRELLib::IKvRecipientConfig>,
                            Dual<LINDRELLib::IKvPersistObject>, ISupportErrorInfo> {
public:
    static constexpr CLSID clsid = LINDRELLib::KvRecipientConfig::clsid;

    KvRecipientConfig() = default;

    HRESULT InterfaceSupportsErrorInfo(REFIID riid) override;

    // IKvRecipientConfig
    HRESULT get_ClassId(BSTR* pVal) override { return GetText(&RecipientValues::m_bstrClassId, pVal); }
    HRESULT put_ClassId(BSTR newVal) override { return PutText(&RecipientValues::m_bstrClassId, newVal); }
    HRESULT get_Suffix(LONG* pVal) override { return Get(&RecipientValues::m_nSuffix, pVal); }
    HRESULT put_Suffix(LONG newVal) override { return Put(&RecipientValues::m_nSuffix, newVal); }
    HRESULT get_SubSuffixList(VARIANT* pVal) override;
    HRESULT put_SubSuffixList(VARIANT newVal) override;
    HRESULT get_DefinedName(BSTR* pVal) override { return GetText(&RecipientValues::m_bstrDefinedName, pVal); }
    HRESULT put_DefinedName(BSTR newVal) override { return PutText(&RecipientValues::m_bstrDefinedName, newVal); }
    HRESULT get_RecipientType(LINDRELLib::ERecipientType* pVal) override { return Get(&RecipientValues::m_eType, pVal); }
    HRESULT put_RecipientType(LINDRELLib::ERecipientType newVal) override {
        return Put(&RecipientValues::m_eType, newVal);
    }
    HRESULT get_AutoStart(VARIANT_BOOL* pVal) override { return Get(&RecipientValues::m_bAutoStart, pVal); }
    HRESULT put_AutoStart(VARIANT_BOOL newVal) override { return Put(&RecipientValues::m_bAutoStart, newVal); }

    // IKvPersistObject
    HRESULT Load(IUnknown* pUnkParent) override;
    HRESULT Save(IUnknown* pUnkDoc, IUnknown* pUnkParent) override;

private:
    using Lock = std::lock_guard<std::recursive_mutex>;

    template <class M, class V>
    HRESULT Get(M RecipientValues::*member, V* out) {
        if (!out) return E_POINTER;
        Lock lock(m_lock);
        *out = static_cast<V>(m_values.*member);
        return S_OK;
    }
    template <class M, class V>
    HRESULT Put(M RecipientValues::*member, V value) {
        Lock lock(m_lock);
        m_values.*member = static_cast<M>(value);
        return S_OK;
    }
    HRESULT GetText(CComBSTR RecipientValues::*member, BSTR* out);
    HRESULT PutText(CComBSTR RecipientValues::*member, BSTR text);

    std::recursive_mutex m_lock;
    RecipientValues m_values;
};

}  // namespace quor::lindrel
