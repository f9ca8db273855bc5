#pragma once
// KvMacro: one SCPI macro (label, command text, argument count), persisted
// as a "Macro" element. One lock per macro serialises calls from several
// threads.
#include <mutex>

#include "platform/com/object.h"
#include "remote/settings/own_dispatch.h"
#include "remote/settings/record_interfaces.h"
#include "remote/settings/xml_values.h"

namespace quor::lindrel {

// The argument count is not set by the original; here it starts at 0.
struct MacroValues {
    CComBSTR m_bstrLabel;
    CComBSTR m_bstrCommand;
    LONG m_nArgCount = 0;
};

class KvMacro : public com::ComObject<KvMacro, OwnDispatch, Dual<LINDRELLib::IKvMacro>,
                                      Dual<LINDRELLib::IKvPersistObject>, ISupportErrorInfo> {
public:
    static constexpr CLSID clsid = LINDRELLib::KvMacro::clsid;

    KvMacro() = default;

    HRESULT InterfaceSupportsErrorInfo(REFIID riid) override;

    // IKvMacro
    HRESULT get_Label(BSTR* pVal) override { return GetText(&MacroValues::m_bstrLabel, pVal); }
    HRESULT put_Label(BSTR newVal) override { return PutText(&MacroValues::m_bstrLabel, newVal); }
    HRESULT get_Command(BSTR* pVal) override { return GetText(&MacroValues::m_bstrCommand, pVal); }
    HRESULT put_Command(BSTR newVal) override { return PutText(&MacroValues::m_bstrCommand, newVal); }
    HRESULT get_ArgumentCount(LONG* pVal) override;
    HRESULT put_ArgumentCount(LONG newVal) override;

    // IKvPersistObject
    HRESULT Load(IUnknown* pUnkParent) override;
    HRESULT Save(IUnknown* pUnkDoc, IUnknown* pUnkParent) override;

private:
    using Lock = std::lock_guard<std::recursive_mutex>;

    HRESULT GetText(CComBSTR MacroValues::*member, BSTR* out);
    HRESULT PutText(CComBSTR MacroValues::*member, BSTR text);

    std::recursive_mutex m_lock;
    MacroValues m_values;
};

}  // namespace quor::lindrel
