#include "remote/settings/kv_recipient_config.h"

#include <cstring>

#include "remote/settings/method_frame.h"
#include "remote/settings/record_persistence.h"

namespace quor::lindrel {

using namespace LINDRELLib;

namespace {

constexpr char kSourceFile[] = "Lindrel\\Src\\KvRecipientConfig";
// Both interfaces report as the record's default interface.
const ErrorSource kRecipient{u"Lindrel.KvRecipientConfig.1", IKvRecipientConfig::iid};

using F = Field<RecipientValues>;
using V = RecipientValues;

// In writing order; Load reads the flag before the type.
const F kFields[] = {
    {u"ClassId", VT_BSTR, VT_BSTR, &V::m_bstrClassId, true},
    {u"Suffix", VT_I4, VT_I4, &V::m_nSuffix},
    {u"Type", VT_UI1, VT_I2, &V::m_eType},
    {u"AutoStart", VT_I2, VT_I2, &V::m_bAutoStart},
    {u"DefinedName", VT_BSTR, VT_BSTR, &V::m_bstrDefinedName, true},
};
constexpr unsigned char kReading[] = {0, 1, 3, 2, 4};
const RecordLayout<RecipientValues> kLayout{u"Recipient", "pRecipNode != NULL", kFields, kReading, kSourceFile};

// Unlocks an array's data when it goes.
struct ArrayAccess {
    SAFEARRAY* array;
    void* data = nullptr;
    explicit ArrayAccess(SAFEARRAY* a) : array(a) {
        ThrowIfFailed(SafeArrayAccessData(array, &data));
        if (!data) {
            SafeArrayUnaccessData(array);
            _com_issue_error(E_UNEXPECTED);
        }
    }
    ~ArrayAccess() { SafeArrayUnaccessData(array); }
    ArrayAccess(const ArrayAccess&) = delete;
    ArrayAccess& operator=(const ArrayAccess&) = delete;
};

// The elements the array holds in all its dimensions.
std::uint64_t ElementCount(const SAFEARRAY* array) {
    std::uint64_t count = 1;
    for (USHORT d = 0; d < array->cDims; ++d) count *= array->rgsabound[d].cElements;
    return count;
}

// The sub-suffixes under "SubSuffixes": its "Suffix" elements with content,
// appended to `list` one by one, so that those before a failure stay.
void AppendSubSuffixes(IXMLDOMNode* record, std::vector<LONG>& list) {
    const CComPtr<IXMLDOMNode> element = SelectChild(record, u"SubSuffixes");
    LINDREL_CHECK(element != nullptr, E_POINTER, "pNode != NULL");
    CComPtr<IXMLDOMNodeList> children;
    ThrowIfFailed(element->get_childNodes(&children));
    LINDREL_CHECK(children != nullptr, E_POINTER, "pChNodeList != NULL");
    ThrowIfFailed(children->reset());
    for (;;) {
        CComPtr<IXMLDOMNode> node;
        ThrowIfFailed(children->nextNode(&node));
        if (!node) return;
        if (!IsElementNamed(node, u"Suffix")) continue;
        const CComPtr<IXMLDOMNode> content = FirstChild(node);
        if (!content) continue;
        list.push_back(NodeValueAs(content, VT_I4).lVal);
    }
}

}  // namespace

HRESULT KvRecipientConfig::InterfaceSupportsErrorInfo(REFIID riid) {
    return riid == IKvRecipientConfig::iid ? S_OK : S_FALSE;
}

// A string never set reads as an empty one.
HRESULT KvRecipientConfig::GetText(CComBSTR RecipientValues::*member, BSTR* out) {
    if (!out) return E_POINTER;
    Lock lock(m_lock);
    const CComBSTR& text = m_values.*member;
    BSTR copy = text.m_str ? text.Copy() : SysAllocString(u"");
    if (!copy) return E_OUTOFMEMORY;
    *out = copy;
    return S_OK;
}

// The copy ends at the first zero character; a null string is refused.
HRESULT KvRecipientConfig::PutText(CComBSTR RecipientValues::*member, BSTR text) {
    if (!text) return E_POINTER;
    CComBSTR copy(static_cast<LPCOLESTR>(text));
    if (!copy) return E_OUTOFMEMORY;
    Lock lock(m_lock);
    m_values.*member = std::move(copy);
    return S_OK;
}

HRESULT KvRecipientConfig::get_SubSuffixList(VARIANT* pVal) {
    if (!pVal) return E_POINTER;
    Lock lock(m_lock);
    return Guarded(kRecipient, [&] {
        const std::vector<LONG>& list = m_values.m_SubSuffixes;
        SAFEARRAY* array = SafeArrayCreateVector(VT_I4, 0, static_cast<ULONG>(list.size()));
        if (!array) _com_issue_error(E_OUTOFMEMORY);
        if (!list.empty()) {
            try {
                ArrayAccess access(array);
                std::memcpy(access.data, list.data(), list.size() * sizeof(LONG));
            } catch (...) {
                SafeArrayDestroy(array);
                throw;
            }
        }
        VariantInit(pVal);
        pVal->vt = VT_ARRAY | VT_I4;
        pVal->parray = array;
        return S_OK;
    });
}

// Replaces the list with the array's first-dimension count of elements, read
// from the start of its data; the caller's array is only read.
HRESULT KvRecipientConfig::put_SubSuffixList(VARIANT vArray) {
    Lock lock(m_lock);
    return Guarded(kRecipient, [&] {
        LINDREL_CHECK(vArray.vt == (VT_ARRAY | VT_I4), E_INVALIDARG, "vArray.vt == (VT_ARRAY | VT_I4)");
        SAFEARRAY* array = vArray.parray;
        ULONG count = 0;
        if (array) {
            VARTYPE type = VT_EMPTY;
            const bool typed = (array->fFeatures & FADF_HAVEVARTYPE) != 0;
            if (typed ? FAILED(SafeArrayGetVartype(array, &type)) || type != VT_I4 : array->cbElements != sizeof(LONG))
                _com_issue_error(E_UNEXPECTED);
            if (array->cDims > 0) count = array->rgsabound[0].cElements;
            // A count beyond what the array holds is never read.
            if (count > ElementCount(array)) _com_issue_error(E_UNEXPECTED);
        }
        LINDREL_CHECK(count != 0, E_INVALIDARG, "Array.size() != 0");
        std::vector<LONG> list(count);
        {
            ArrayAccess access(array);
            std::memcpy(list.data(), access.data, count * sizeof(LONG));
        }
        m_values.m_SubSuffixes.swap(list);
        return S_OK;
    });
}

// The sub-suffixes read are appended to those the record holds; every other
// member is replaced.
HRESULT KvRecipientConfig::Load(IUnknown* pUnkParent) {
    Lock lock(m_lock);
    return Guarded(kRecipient, [&] {
        const CComPtr<IXMLDOMNode> element = ElementToLoad(pUnkParent, kSourceFile);
        LoadFields(kLayout, m_values, element);
        AppendSubSuffixes(element, m_values.m_SubSuffixes);
        return S_OK;
    });
}

HRESULT KvRecipientConfig::Save(IUnknown* pUnkDoc, IUnknown* pUnkParent) {
    Lock lock(m_lock);
    return Guarded(kRecipient, [&] {
        const SaveTarget target = BeginSave(pUnkDoc, pUnkParent, kLayout.element, kLayout.element_check, kSourceFile);
        SaveFields(kLayout, m_values, target);
        const CComPtr<IXMLDOMNode> list = NewElement(target.document, u"SubSuffixes");
        LINDREL_CHECK(list != nullptr, E_POINTER, "pNode != NULL");
        for (const LONG suffix : m_values.m_SubSuffixes)
            AppendValueElement(target.document, list, u"Suffix", CComVariant(suffix), kSourceFile);
        AppendChild(target.element, list);
        return S_OK;
    });
}

}  // namespace quor::lindrel
