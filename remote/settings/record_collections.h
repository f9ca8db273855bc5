#pragma once
// The recipient and macro collections: ordered lists of records that an
// owner inside the settings server makes (Create), fills, and loads from or
// saves to a "Recipients" or "Macros" element under a node it gives. COM
// activation refuses both classes.
//
// One lock per collection is held by every operation from start to end,
// also while it calls into records and into the XML DOM.
#include <mutex>
#include <vector>

#include "platform/com/object.h"
#include "platform/xml/dom.h"
#include "remote/settings/record_interfaces.h"

namespace quor::lindrel {

class KvRecipientConfig;
class KvMacro;

struct RecipientCollectionTraits {
    using Interface = LINDRELLib::IKvRecipientConfigCollection;
    using Item = LINDRELLib::IKvRecipientConfig;
    using Record = KvRecipientConfig;
    static constexpr const OLECHAR* prog_id = u"QUOR.Lindrel.KvRecipientConfigCollection.1";
    static constexpr const char* file = "Lindrel\\Src\\KvRecipientConfigCollection";
    static constexpr const OLECHAR* collection_element = u"Recipients";
    static constexpr const OLECHAR* item_element = u"Recipient";
    static constexpr const char* item_check = "pRecip != NULL";
    static constexpr HRESULT no_persistence = E_POINTER;
};

struct MacroCollectionTraits {
    using Interface = LINDRELLib::IKvMacroCollection;
    using Item = LINDRELLib::IKvMacro;
    using Record = KvMacro;
    static constexpr const OLECHAR* prog_id = u"QUOR.Lindrel.KvMacroCollection.1";
    static constexpr const char* file = "Lindrel\\Src\\KvMacroCollection";
    static constexpr const OLECHAR* collection_element = u"Macros";
    static constexpr const OLECHAR* item_element = u"Macro";
    static constexpr const char* item_check = "pMacro != NULL";
    static constexpr HRESULT no_persistence = E_NOINTERFACE;
};

template <class Derived, class Traits>
class RecordCollection : public com::ComObject<Derived, typename Traits::Interface, ISupportErrorInfo> {
public:
    using Item = typename Traits::Item;

    HRESULT InterfaceSupportsErrorInfo(REFIID riid) override;

    HRESULT get_Count(LONG* pnCount) override;
    HRESULT Add(Item* item) override;
    HRESULT RemoveAll() override;
    // 1-based: E_INVALIDARG outside 1..Count.
    HRESULT get_Item(LONG nItem, Item** ppItem) override;
    // An IEnumVARIANT over the entries (VT_DISPATCH) as they are now.
    HRESULT get__NewEnum(IUnknown** ppEnum) override;

    // Appends a record for each item element under the parent's collection
    // element; S_OK without items, else the last record's own result (a
    // record that fails is dropped).
    HRESULT Load(IXMLDOMNode* pParentNode);
    // Appends a new collection element with every record's element to the parent.
    HRESULT Save(IXMLDOMDocument* pDoc, IXMLDOMNode* pParentNode);

protected:
    using Lock = std::lock_guard<std::recursive_mutex>;

    std::recursive_mutex m_lock;
    std::vector<CComPtr<Item>> m_entries;
};

class KvRecipientConfigCollection
    : public RecordCollection<KvRecipientConfigCollection, RecipientCollectionTraits> {
public:
    static constexpr CLSID clsid = LINDRELLib::KvRecipientConfigCollection::clsid;

    // A new, empty collection for an owner inside the server.
    static HRESULT Create(KvRecipientConfigCollection** out);

    // The first entry whose suffix is nSuffix; S_FALSE and null when none.
    HRESULT FindBySuffix(LONG nSuffix, LINDRELLib::IKvRecipientConfig** ppRecip) override;
};

class KvMacroCollection : public RecordCollection<KvMacroCollection, MacroCollectionTraits> {
public:
    static constexpr CLSID clsid = LINDRELLib::KvMacroCollection::clsid;

    static HRESULT Create(KvMacroCollection** out);
};

extern template class RecordCollection<KvRecipientConfigCollection, RecipientCollectionTraits>;
extern template class RecordCollection<KvMacroCollection, MacroCollectionTraits>;

}  // namespace quor::lindrel
