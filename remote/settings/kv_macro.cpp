/*
 * Keeps a macro's two texts and its argument count under one lock and moves them to and from an
 * XML element. Load and Save share one layout, so the field table decides what is stored and under
 * which name. Bodies that can fail run inside Guarded with kMacro as their error source, after the
 * lock is taken.
 */
#include "remote/settings/kv_macro.h"

#include "remote/settings/method_frame.h"
#include "remote/settings/record_persistence.h"

namespace quor::lindrel {

using namespace LINDRELLib;

namespace {

constexpr char kSourceFile[] = "Lindrel\\Src\\KvMacro";
// Both interfaces report as the macro's default interface.
const ErrorSource kMacro{u"QUOR.Lindrel.KvMacro.1", IKvMacro::iid};

using F = Field<MacroValues>;
using V = MacroValues;

// The command text is stored as "Message", not "Command"; changing a name here changes the stored
// form.
const F kFields[] = {
    {u"Label", VT_BSTR, VT_BSTR, &V::m_bstrLabel},
    {u"Message", VT_BSTR, VT_BSTR, &V::m_bstrCommand},
    {u"ArgCount", VT_I4, VT_I4, &V::m_nArgCount},
};
// Indices into kFields in reading order; a field added there needs its index here too.
constexpr unsigned char kReading[] = {0, 1, 2};
const RecordLayout<MacroValues> kLayout{u"Macro", "pMacroNode != NULL", kFields, kReading, kSourceFile};

}  // namespace

HRESULT KvMacro::InterfaceSupportsErrorInfo(REFIID riid) { return riid == IKvMacro::iid ? S_OK : S_FALSE; }

// A string never set reads as an empty one.
HRESULT KvMacro::GetText(CComBSTR MacroValues::*member, BSTR* out) {
    Lock lock(m_lock);
    return Guarded(kMacro, [&] {
        LINDREL_CHECK(out != nullptr, E_INVALIDARG, "pVal != NULL");
        const CComBSTR& text = m_values.*member;
        // Copying a null string gives null, which the next line would report as lack of memory,
        // hence the allocated empty string.
        BSTR copy = text.m_str ? text.Copy() : SysAllocString(u"");
        if (!copy) return E_OUTOFMEMORY;
        *out = copy;
        return S_OK;
    });
}

// The copy ends at the first zero character; a null string is refused.
HRESULT KvMacro::PutText(CComBSTR MacroValues::*member, BSTR text) {
    Lock lock(m_lock);
    return Guarded(kMacro, [&] {
        LINDREL_CHECK(text != nullptr, E_INVALIDARG, "newVal != NULL");
        CComBSTR copy(static_cast<LPCOLESTR>(text));
        if (!copy) return E_OUTOFMEMORY;
        // Reached only once the copy exists, so a failed allocation keeps the old text.
        m_values.*member = std::move(copy);
        return S_OK;
    });
}

HRESULT KvMacro::get_ArgumentCount(LONG* pVal) {
    Lock lock(m_lock);
    return Guarded(kMacro, [&] {
        LINDREL_CHECK(pVal != nullptr, E_INVALIDARG, "pVal != NULL");
        *pVal = m_values.m_nArgCount;
        return S_OK;
    });
}

HRESULT KvMacro::put_ArgumentCount(LONG newVal) {
    Lock lock(m_lock);
    // Any count is taken, negative ones included.
    m_values.m_nArgCount = newVal;
    return S_OK;
}

HRESULT KvMacro::Load(IUnknown* pUnkParent) {
    Lock lock(m_lock);
    return Guarded(kMacro, [&] {
        // The element is found before LoadFields starts, so a throw from that lookup leaves the
        // values unchanged.
        LoadFields(kLayout, m_values, ElementToLoad(pUnkParent, kSourceFile));
        return S_OK;
    });
}

HRESULT KvMacro::Save(IUnknown* pUnkDoc, IUnknown* pUnkParent) {
    Lock lock(m_lock);
    return Guarded(kMacro, [&] {
        SaveFields(kLayout, m_values, BeginSave(pUnkDoc, pUnkParent, kLayout.element, kLayout.element_check, kSourceFile));
        return S_OK;
    });
}

}  // namespace quor::lindrel
