// Node lists, attribute maps, and the document's creation and class objects.
#include "platform/xml/dom_internal.h"

namespace quor::xml::dom {
namespace {

// The index-th child of `parent`, or none.
pugi::xml_node child_at(pugi::xml_node parent, std::size_t index) {
    // Steps forward while counting down, so index 2 takes two steps and lands on the third child.
    // Running out of siblings yields an empty handle, which wrap answers with S_FALSE.
    pugi::xml_node child = parent.first_child();
    for (; child && index > 0; --index) child = child.next_sibling();
    return child;
}

pugi::xml_attribute attribute_at(pugi::xml_node element, LONG index) {
    // The countdown would not run for a negative index and would hand back the first attribute, so
    // it is refused first.
    if (index < 0) return {};
    pugi::xml_attribute attribute = element.first_attribute();
    for (; attribute && index > 0; --index) attribute = attribute.next_attribute();
    return attribute;
}

template <class Range>
std::size_t count(const Range& range) {
    return static_cast<std::size_t>(std::distance(range.begin(), range.end()));
}

// The document's lock must be held for anchors; a list is made under it and
// destroyed, from any thread, by taking it.
void forget_all(Document& document, std::vector<Anchor>& anchors) {
    document.run([&] {
        // Each anchor is registered on its own. Those still registered keep a shared detached
        // subtree alive until the last one goes, so no later anchor in the loop refers to a freed
        // node.
        for (Anchor& anchor : anchors) document.remove_anchor(&anchor);
        return S_OK;
    });
}

}  // namespace

// ---- node lists -------------------------------------------------------------------------

NodeList::NodeList(Document* document, pugi::xml_node parent)
    : document_(document), live_(true), anchors_{Anchor{parent}} {
    // The document stores this anchor's address, so anchors_ must not grow or be reassigned
    // afterwards. When the parent is copied between the trees, rekey rewrites the anchor in place
    // and the live list follows it.
    document_->add_anchor(&anchors_.front());
}

NodeList::NodeList(Document* document, std::vector<Anchor> nodes)
    : document_(document), live_(false), anchors_(std::move(nodes)) {
    // Addresses are taken only after the vector has been moved into the member. Such a list is a
    // snapshot: later edits to the tree change neither its length nor its order.
    for (Anchor& anchor : anchors_) document_->add_anchor(&anchor);
}

NodeList::~NodeList() { forget_all(*document_, anchors_); }

// A live list has just its parent as an anchor and recounts the children on every call. The
// callers hold the document's lock.
std::size_t NodeList::size() const {
    if (!live_) return anchors_.size();
    return anchors_.front().node ? count(anchors_.front().node.children()) : 0;
}

Anchor NodeList::at(std::size_t index) const {
    if (!live_) return index < anchors_.size() ? anchors_[index] : Anchor{};
    return anchors_.front().node ? Anchor{child_at(anchors_.front().node, index)} : Anchor{};
}

HRESULT NodeList::get_item(LONG index, IXMLDOMNode** item) {
    if (!item) return E_POINTER;
    *item = nullptr;
    return document_->run([&] {
        // Tested before the cast, which would turn -1 into a huge index and walk every child of a
        // live list for nothing.
        if (index < 0) return S_FALSE;
        return document_->wrap(at(static_cast<std::size_t>(index)), item);
    });
}

HRESULT NodeList::get_length(LONG* length) {
    if (!length) return E_POINTER;
    return document_->run([&] {
        *length = static_cast<LONG>(size());
        return S_OK;
    });
}

HRESULT NodeList::nextNode(IXMLDOMNode** next) {
    if (!next) return E_POINTER;
    *next = nullptr;
    return document_->run([&] {
        // The position is an index, not a node. In a live list of a, b, c, removing a after it was
        // returned moves b to index 0, and the next call, at index 1, returns c.
        if (next_ >= size()) return S_FALSE;
        return document_->wrap(at(next_++), next);
    });
}

HRESULT NodeList::reset() {
    return document_->run([&] {
        next_ = 0;
        return S_OK;
    });
}

// ---- attribute maps ----------------------------------------------------------------------------

NamedNodeMap::NamedNodeMap(Document* document, pugi::xml_node element) : document_(document), element_{element} {
    // Registration keeps a detached element from being freed while the map exists, and lets rekey
    // redirect the map when the element is copied.
    document_->add_anchor(&element_);
}

NamedNodeMap::~NamedNodeMap() {
    document_->run([&] {
        document_->remove_anchor(&element_);
        return S_OK;
    });
}

HRESULT NamedNodeMap::getNamedItem(BSTR name, IXMLDOMNode** item) {
    if (!item) return E_POINTER;
    *item = nullptr;
    const std::string key = utf8(name);
    return document_->run([&] {
        const pugi::xml_attribute found = element_.node.attribute(key.c_str());
        return found ? document_->wrap(Anchor{element_.node, found}, item) : S_FALSE;
    });
}

HRESULT NamedNodeMap::setNamedItem(IXMLDOMNode* item, IXMLDOMNode** set) {
    // Passing no replaced pointer means an overwritten attribute is not handed back. It survives
    // only if some object already anchors it.
    return put_attribute_node(*document_, element_, item, IXMLDOMNode::iid, reinterpret_cast<void**>(set), nullptr);
}

HRESULT NamedNodeMap::removeNamedItem(BSTR name, IXMLDOMNode** removed) {
    if (removed) *removed = nullptr;
    const std::string key = utf8(name);
    return document_->run([&]() -> HRESULT {
        const pugi::xml_attribute found = element_.node.attribute(key.c_str());
        if (!found) return S_FALSE;
        // A node object made first anchors the attribute, which then stays
        // usable, detached.
        if (removed) {
            if (const HRESULT wrapped = document_->wrap(Anchor{element_.node, found}, removed); FAILED(wrapped))
                return wrapped;
        }
        // With no object asked for, the attribute is deleted outright unless another one anchors
        // it.
        document_->discard_attribute(element_.node, found);
        return S_OK;
    });
}

// Shared by get_item and nextNode, which take the lock and clear the output pointer first.
HRESULT NamedNodeMap::item(LONG index, IXMLDOMNode** item) {
    const pugi::xml_attribute found = attribute_at(element_.node, index);
    return found ? document_->wrap(Anchor{element_.node, found}, item) : S_FALSE;
}

HRESULT NamedNodeMap::get_item(LONG index, IXMLDOMNode** found) {
    if (!found) return E_POINTER;
    *found = nullptr;
    return document_->run([&] { return item(index, found); });
}

HRESULT NamedNodeMap::get_length(LONG* length) {
    if (!length) return E_POINTER;
    return document_->run([&] {
        *length = static_cast<LONG>(count(element_.node.attributes()));
        return S_OK;
    });
}

// Without namespaces, a qualified item is a named one in no namespace.
HRESULT NamedNodeMap::getQualifiedItem(BSTR base_name, BSTR namespace_uri, IXMLDOMNode** found) {
    // SysStringLen is 0 for a null BSTR as well as an empty one, so both mean no namespace.
    if (SysStringLen(namespace_uri) != 0) {
        if (found) *found = nullptr;
        return found ? S_FALSE : E_POINTER;
    }
    return getNamedItem(base_name, found);
}

HRESULT NamedNodeMap::removeQualifiedItem(BSTR base_name, BSTR namespace_uri, IXMLDOMNode** removed) {
    if (SysStringLen(namespace_uri) != 0) {
        if (removed) *removed = nullptr;
        return S_FALSE;
    }
    return removeNamedItem(base_name, removed);
}

HRESULT NamedNodeMap::nextNode(IXMLDOMNode** next) {
    if (!next) return E_POINTER;
    *next = nullptr;
    return document_->run([&] {
        const HRESULT found = item(next_, next);
        // Advances only on success, so after two attributes the position stays at 2, and a third
        // one appended later is still returned.
        if (found == S_OK) ++next_;
        return found;
    });
}

HRESULT NamedNodeMap::reset() {
    return document_->run([&] {
        next_ = 0;
        return S_OK;
    });
}

HRESULT put_attribute_node(Document& document, const Anchor& element, IXMLDOMNode* attribute, REFIID riid,
                           void** placed, void** replaced) {
    if (placed) *placed = nullptr;
    if (replaced) *replaced = nullptr;
    NodeBase* given = NodeBase::from(attribute);
    if (!given || &given->document() != &document)
        return fail(E_INVALIDARG, "The attribute must be an attribute node of this document");
    return document.run([&]() -> HRESULT {
        // Copied by value, because placing the attribute rekeys the anchors registered for it,
        // while the old handles are still needed.
        const Anchor source = given->anchor();
        if (!source.attribute) return fail(E_INVALIDARG, "The node is not an attribute");
        // Accepts an attribute already on this element or one that no element owns; moving it away
        // from another element is refused.
        if (source.node != element.node && !document.is_free_attribute(source))
            return fail(E_FAIL, "The attribute belongs to another element; remove or clone it first");
        const pugi::xml_attribute existing = element.node.attribute(source.attribute.name());
        if (replaced && existing && existing != source.attribute) {
            // Wrapping the old attribute anchors it, so place_attribute then moves it to the
            // detached store instead of destroying it. Afterwards it would be too late.
            if (const HRESULT wrapped = document.wrap(Anchor{element.node, existing}, riid, replaced); FAILED(wrapped))
                return wrapped;
        }
        const Anchor result = document.place_attribute(source, element.node);
        if (!result.attribute) return E_OUTOFMEMORY;
        return placed ? document.wrap(result, riid, placed) : S_OK;
    });
}

// ---- creation and class objects -----------------------------------------------------------------

namespace {

// The class objects of the two document classes make the same object.
template <const CLSID& Id>
struct DocumentClass {
    static constexpr const CLSID& clsid = Id;
    static HRESULT CreateInstance(REFIID riid, void** object) { return Document::CreateInstance(riid, object); }
};

}  // namespace
}  // namespace quor::xml::dom

namespace quor::xml {

HRESULT CreateDOMDocument(REFIID riid, void** object) { return dom::Document::CreateInstance(riid, object); }

HRESULT GetDOMClassObject(REFCLSID clsid, REFIID riid, void** object) {
    // Both CLSIDs are served, each through its own DocumentClass, and lead to
    // Document::CreateInstance.
    return quor::com::GetClassObjectOf<dom::DocumentClass<CLSID_DOMDocument>,
                                       dom::DocumentClass<CLSID_DOMDocumentVersionIndependent>>(clsid, riid, object);
}

}  // namespace quor::xml
