/*
 * Implements the two record collections, mostly once as a template over a traits type, and
 * instantiates it for recipients and macros. The entries are owning pointers in one vector, in
 * insertion order, and each operation that touches it takes the collection's recursive lock first.
 * Add, Load, Save and FindBySuffix run inside Guarded, so a failed check leaves as an HRESULT with
 * error information; the others return bare codes. Load and Save move records between that vector
 * and a collection element beneath the caller's node.
 */
#include "remote/settings/record_collections.h"

#include "platform/com/enumerator.h"
#include "remote/settings/kv_macro.h"
#include "remote/settings/kv_recipient_config.h"
#include "remote/settings/method_frame.h"
#include "remote/settings/xml_values.h"

namespace quor::lindrel {

namespace {

template <class Traits>
ErrorSource SourceOf() {
    return {Traits::prog_id, Traits::Interface::iid};
}

// The line is a parameter because __LINE__ in here would name this helper for every check; the
// file comes from the traits, not from a kSourceFile constant.
template <class Traits>
void Check(bool condition, HRESULT hr, const char* text, LONG line) {
    QuorError::ContractCheck(condition, hr, text, Traits::file, line);
}

}  // namespace

template <class Derived, class Traits>
HRESULT RecordCollection<Derived, Traits>::InterfaceSupportsErrorInfo(REFIID riid) {
    return riid == Traits::Interface::iid ? S_OK : S_FALSE;
}

template <class Derived, class Traits>
HRESULT RecordCollection<Derived, Traits>::get_Count(LONG* pnCount) {
    if (!pnCount) return E_POINTER;
    Lock lock(m_lock);
    *pnCount = static_cast<LONG>(m_entries.size());
    return S_OK;
}

template <class Derived, class Traits>
HRESULT RecordCollection<Derived, Traits>::Add(Item* item) {
    Lock lock(m_lock);
    return Guarded(SourceOf<Traits>(), [&] {
        Check<Traits>(item != nullptr, E_INVALIDARG, Traits::item_check, __LINE__);
        // The entry holds its own reference. Duplicates are not looked for, so a record added
        // twice is counted twice.
        m_entries.emplace_back(item);
        return S_OK;
    });
}

template <class Derived, class Traits>
HRESULT RecordCollection<Derived, Traits>::RemoveAll() {
    Lock lock(m_lock);
    try {
        // The swap empties m_entries before any record is released, so a release that calls back
        // on this thread finds the collection already empty. The releases run when dropped leaves
        // scope, still under the lock.
        std::vector<CComPtr<Item>> dropped;
        dropped.swap(m_entries);
        return S_OK;
    } catch (...) {
        return E_UNEXPECTED;
    }
}

template <class Derived, class Traits>
HRESULT RecordCollection<Derived, Traits>::get_Item(LONG nItem, Item** ppItem) {
    if (!ppItem) return E_POINTER;
    *ppItem = nullptr;
    Lock lock(m_lock);
    // Testing nItem < 1 first keeps negative values out of the unsigned cast. With three entries 1
    // to 3 pass, and 3 reads m_entries[2].
    if (nItem < 1 || static_cast<std::size_t>(nItem) > m_entries.size()) return E_INVALIDARG;
    return m_entries[static_cast<std::size_t>(nItem) - 1].CopyTo(ppItem);
}

template <class Derived, class Traits>
HRESULT RecordCollection<Derived, Traits>::get__NewEnum(IUnknown** ppEnum) {
    if (!ppEnum) return E_POINTER;
    *ppEnum = nullptr;
    Lock lock(m_lock);
    try {
        // These raw pointers hold no references; m_entries keeps the records alive, under the
        // lock, while the enumerator is made from them.
        std::vector<IDispatch*> items(m_entries.begin(), m_entries.end());
        CComPtr<IEnumVARIANT> enumerator;
        const HRESULT made = com::CreateEnumerator(items, &enumerator);
        if (FAILED(made)) return made;
        return enumerator.QueryInterface(ppEnum);
    } catch (...) {
        return E_UNEXPECTED;
    }
}

// Existing entries stay, so loading the same node twice doubles them. A check or DOM call that
// fails part way ends the load but keeps the records appended before it.
template <class Derived, class Traits>
HRESULT RecordCollection<Derived, Traits>::Load(IXMLDOMNode* pParentNode) {
    Lock lock(m_lock);
    return Guarded(SourceOf<Traits>(), [&] {
        Check<Traits>(pParentNode != nullptr, E_INVALIDARG, "pParentNode != NULL", __LINE__);
        const CComPtr<IXMLDOMNode> collection = SelectChild(pParentNode, Traits::collection_element);
        Check<Traits>(collection != nullptr, E_POINTER, "pCollNode != NULL", __LINE__);
        CComPtr<IXMLDOMNodeList> nodes;
        ThrowIfFailed(collection->get_childNodes(&nodes));
        Check<Traits>(nodes != nullptr, E_FAIL, "pNodes != NULL", __LINE__);
        ThrowIfFailed(nodes->reset());
        HRESULT result = S_OK;
        for (;;) {
            CComPtr<IXMLDOMNode> node;
            ThrowIfFailed(nodes->nextNode(&node));
            if (!node) return result;
            if (!IsElementNamed(node, Traits::item_element)) continue;
            CComPtr<typename Traits::Record> record;
            const HRESULT made = Traits::Record::CreateInstance(&record);
            // Out of memory without an object becomes bad_alloc, which Guarded turns into
            // E_UNEXPECTED. Other failures go through Check and keep their own code.
            if (made == E_OUTOFMEMORY && !record) throw std::bad_alloc();
            Check<Traits>(SUCCEEDED(made), made, "pComp->FinalConstruct()", __LINE__);
            // Each item overwrites result: if the first fails and the second loads, the outcome is
            // the second's code and one new entry.
            result = record->Load(node);
            if (SUCCEEDED(result)) m_entries.emplace_back(static_cast<Item*>(record.p));
        }
    });
}

template <class Derived, class Traits>
HRESULT RecordCollection<Derived, Traits>::Save(IXMLDOMDocument* pDoc, IXMLDOMNode* pParentNode) {
    Lock lock(m_lock);
    return Guarded(SourceOf<Traits>(), [&] {
        Check<Traits>(pDoc != nullptr, E_INVALIDARG, "pDoc != NULL", __LINE__);
        Check<Traits>(pParentNode != nullptr, E_INVALIDARG, "pParentNode != NULL", __LINE__);
        CComPtr<IXMLDOMNode> collection;
        ThrowIfFailed(pDoc->createNode(CComVariant(static_cast<SHORT>(NODE_ELEMENT)),
                                       CComBSTR(Traits::collection_element), CComBSTR(u""), &collection));
        if (!collection) _com_issue_error(E_UNEXPECTED);
        // The element is attached before its records are saved, so a record that fails stops the
        // loop and leaves the element in the parent with what was written so far.
        AppendChild(pParentNode, collection);
        for (const CComPtr<Item>& entry : m_entries) {
            Check<Traits>(entry != nullptr, E_POINTER, Traits::item_check, __LINE__);
            CComPtr<LINDRELLib::IKvPersistObject> persist;
            // The returned code is not read; a refused interface shows as a null persist, reported
            // below as E_POINTER for recipients and E_NOINTERFACE for macros.
            entry.QueryInterface(&persist);
            Check<Traits>(persist != nullptr, Traits::no_persistence, "pPersist != NULL", __LINE__);
            QuorError::ContractCheckHResult(persist->Save(pDoc, collection), "pPersist->Save( pDoc, pCollNode )",
                                            Traits::file, __LINE__);
        }
        return S_OK;
    });
}

// The header declares these instantiations extern and the member bodies exist only here, so
// another collection type needs its own line or it will not link.
template class RecordCollection<KvRecipientConfigCollection, RecipientCollectionTraits>;
template class RecordCollection<KvMacroCollection, MacroCollectionTraits>;

HRESULT KvRecipientConfigCollection::Create(KvRecipientConfigCollection** out) { return CreateInstance(out); }

HRESULT KvRecipientConfigCollection::FindBySuffix(LONG nSuffix, LINDRELLib::IKvRecipientConfig** ppRecip) {
    Lock lock(m_lock);
    return Guarded(SourceOf<RecipientCollectionTraits>(), [&] {
        // Checked inside the frame, so a null ppRecip gives E_POINTER with error information,
        // unlike get_Item.
        Check<RecipientCollectionTraits>(ppRecip != nullptr, E_POINTER, "ppRecip != NULL", __LINE__);
        *ppRecip = nullptr;
        for (const CComPtr<Item>& ptrRecip : m_entries) {
            LONG nItemSuffix = -1;
            QuorError::ContractCheckHResult(ptrRecip->get_Suffix(&nItemSuffix), "ptrRecip->get_Suffix( &nItemSuffix )",
                                            RecipientCollectionTraits::file, __LINE__);
            // Suffixes may repeat: with entries 1, 2, 2 a search for 2 returns the second entry.
            if (nItemSuffix == nSuffix) return ptrRecip.CopyTo(ppRecip);
        }
        return S_FALSE;
    });
}

HRESULT KvMacroCollection::Create(KvMacroCollection** out) { return CreateInstance(out); }

}  // namespace quor::lindrel
