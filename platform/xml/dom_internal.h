#pragma once
// The DOM's objects over pugixml, shared by dom_*.cpp.
//
// A document owns two pugixml documents: the tree, and a store of detached
// nodes (made by create* or cloneNode, or taken out of the tree) that stay
// usable until they are inserted again or forgotten. pugixml cannot move a
// node between documents, so such a move copies the subtree and points every
// anchor at the copy: an anchor is where a node object or a node list entry
// points, and the document keeps all of them in one map. Nothing an anchor
// points at is ever freed; a detached subtree that no anchor reaches is.
//
// Every method takes the document's lock (run()), so a document and all its
// nodes and lists may be used from any thread.
#include <limits>
#include <mutex>
#include <new>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <pugixml.hpp>

#include "platform/com/bstr.h"
#include "platform/com/dispatch.h"
#include "platform/com/object.h"
#include "platform/xml/dom.h"

// Every dual interface of the DOM. They are called through their vtables
// here; their dispatch tables are empty for now (dom_dispatch.cpp).
#define QUOR_XML_DOM_INTERFACES(X)                                                                 \
    X(IXMLDOMNode) X(IXMLDOMDocument) X(IXMLDOMDocument2) X(IXMLDOMElement) X(IXMLDOMAttribute) \
    X(IXMLDOMCharacterData) X(IXMLDOMText) X(IXMLDOMNodeList) X(IXMLDOMNamedNodeMap) X(IXMLDOMParseError)

#define QUOR_XML_DECLARE_TABLE(I) \
    template <>                   \
    const quor::com::DispatchTable& quor::com::dispatch_table<I>();
QUOR_XML_DOM_INTERFACES(QUOR_XML_DECLARE_TABLE)
#undef QUOR_XML_DECLARE_TABLE

namespace quor::xml::dom {

class Document;

struct Anchor {
    Anchor() = default;
    explicit Anchor(pugi::xml_node node, pugi::xml_attribute attribute = {}) : node(node), attribute(attribute) {}

    pugi::xml_node node;            // the node, or an attribute's element
    pugi::xml_attribute attribute;  // set for an attribute
    const void* key() const {
        return attribute ? static_cast<const void*>(attribute.internal_object())
                         : static_cast<const void*>(node.internal_object());
    }
};

// ---- small helpers (dom_node.cpp) ------------------------------------------

// Leaves error information on the thread and returns `result`.
HRESULT fail(HRESULT result, std::string_view message);
HRESULT give_text(std::string_view utf8, BSTR* out);
HRESULT give_null(VARIANT* out);
HRESULT give_text(std::string_view utf8, VARIANT* out);
// The text form of a VARIANT, as VariantChangeType gives it.
HRESULT variant_text(const VARIANT& value, std::string& text);
std::string utf8(BSTR text);
// The node as XML text: no declaration added, no whitespace between elements.
std::string serialize(pugi::xml_node node, pugi::xml_encoding encoding);
// The next node after `node` in document order within `root`'s subtree.
pugi::xml_node next_in_subtree(pugi::xml_node node, pugi::xml_node root);

// ---- the part every node object shares -------------------------------------

class NodeBase {
public:
    NodeBase(const NodeBase&) = delete;
    NodeBase& operator=(const NodeBase&) = delete;

    Document& document() const { return *document_; }
    const Anchor& anchor() const { return anchor_; }
    pugi::xml_node node() const { return anchor_.node; }
    // This object as IXMLDOMNode, without a reference.
    virtual IXMLDOMNode* node_interface() = 0;

    // A node object of this process, or null for anything else.
    static NodeBase* from(IUnknown* unknown);

    // IXMLDOMNode, slot by slot.
    HRESULT node_name(BSTR* name);
    HRESULT node_value(VARIANT* value);
    HRESULT set_node_value(const VARIANT& value);
    HRESULT node_type(DOMNodeType* type);
    HRESULT parent_node(IXMLDOMNode** parent);
    HRESULT child_nodes(IXMLDOMNodeList** children);
    HRESULT first_child(IXMLDOMNode** child);
    HRESULT last_child(IXMLDOMNode** child);
    HRESULT previous_sibling(IXMLDOMNode** sibling);
    HRESULT next_sibling(IXMLDOMNode** sibling);
    HRESULT attributes(IXMLDOMNamedNodeMap** map);
    HRESULT insert_before(IXMLDOMNode* new_child, const VARIANT& ref_child, IXMLDOMNode** inserted);
    HRESULT replace_child(IXMLDOMNode* new_child, IXMLDOMNode* old_child, IXMLDOMNode** replaced);
    HRESULT remove_child(IXMLDOMNode* child, IXMLDOMNode** removed);
    HRESULT has_child_nodes(VARIANT_BOOL* has_children);
    HRESULT owner_document(IXMLDOMDocument** owner);
    HRESULT clone_node(VARIANT_BOOL deep, IXMLDOMNode** clone);
    HRESULT node_type_string(BSTR* type);
    HRESULT text(BSTR* text);
    HRESULT set_text(BSTR text);
    HRESULT node_typed_value(VARIANT* value);
    HRESULT xml(BSTR* xml);
    HRESULT select_nodes(BSTR query, IXMLDOMNodeList** result);
    HRESULT select_single_node(BSTR query, IXMLDOMNode** result);
    HRESULT prefix(BSTR* prefix);
    HRESULT base_name(BSTR* name);

protected:
    NodeBase() = default;
    virtual ~NodeBase();
    // Makes this object a node of `document`, which it keeps alive; the
    // document's lock is held.
    void bind(Document* document, const Anchor& anchor);
    // For the document itself: no reference to itself, its anchor its tree.
    void bind_self(Document* self, pugi::xml_node tree);

    template <class F>
    HRESULT run(F&& body);

    // A node on its way into this one.
    struct Incoming {
        NodeBase* node = nullptr;
        bool foreign = false;       // of another document:
        pugi::xml_document copy;    // then a private copy of it
    };
    // Takes `new_child` in, before the lock is taken.
    HRESULT receive(IXMLDOMNode* new_child, Incoming& incoming);
    // Under the lock: checks and inserts it before `before` (null: at the
    // end), in place of `replacing` when given.
    HRESULT insert_node(const Incoming& incoming, pugi::xml_node before, pugi::xml_node replacing,
                        pugi::xml_node& placed);
    HRESULT insert(IXMLDOMNode* new_child, NodeBase* before, IXMLDOMNode** out);

    Anchor anchor_;

private:
    Document* document_ = nullptr;
    bool owns_reference_ = false;
};

// I and the interfaces it derives from, down to IXMLDOMNode: listed one by
// one, so that ISupportErrorInfo answers for each of them.
template <class I, class List>
struct prepend;
template <class I, class... Is>
struct prepend<I, quor::com::interfaces<Is...>> {
    using type = quor::com::interfaces<I, Is...>;
};
template <class I>
struct interface_chain {
    using type = quor::com::interfaces<I>;
};
template <class I>
    requires requires { typename I::base; }
struct interface_chain<I> {
    using type = typename prepend<I, typename interface_chain<typename I::base>::type>::type;
};

// The IXMLDOMNode slots of interface I, forwarded to NodeBase. The IDispatch
// slots come from ComObject.
template <class I>
class NodeImpl : public I, public NodeBase {
public:
    using com_interfaces = typename interface_chain<I>::type;

    IXMLDOMNode* node_interface() override { return static_cast<I*>(this); }

    HRESULT get_nodeName(BSTR* name) override { return node_name(name); }
    HRESULT get_nodeValue(VARIANT* value) override { return node_value(value); }
    HRESULT put_nodeValue(VARIANT value) override { return set_node_value(value); }
    HRESULT get_nodeType(DOMNodeType* type) override { return node_type(type); }
    HRESULT get_parentNode(IXMLDOMNode** parent) override { return parent_node(parent); }
    HRESULT get_childNodes(IXMLDOMNodeList** children) override { return child_nodes(children); }
    HRESULT get_firstChild(IXMLDOMNode** child) override { return first_child(child); }
    HRESULT get_lastChild(IXMLDOMNode** child) override { return last_child(child); }
    HRESULT get_previousSibling(IXMLDOMNode** sibling) override { return previous_sibling(sibling); }
    HRESULT get_nextSibling(IXMLDOMNode** sibling) override { return next_sibling(sibling); }
    HRESULT get_attributes(IXMLDOMNamedNodeMap** map) override { return attributes(map); }
    HRESULT insertBefore(IXMLDOMNode* new_child, VARIANT ref_child, IXMLDOMNode** inserted) override {
        return insert_before(new_child, ref_child, inserted);
    }
    HRESULT replaceChild(IXMLDOMNode* new_child, IXMLDOMNode* old_child, IXMLDOMNode** replaced) override {
        return replace_child(new_child, old_child, replaced);
    }
    HRESULT removeChild(IXMLDOMNode* child, IXMLDOMNode** removed) override { return remove_child(child, removed); }
    HRESULT appendChild(IXMLDOMNode* new_child, IXMLDOMNode** appended) override {
        return insert(new_child, nullptr, appended);
    }
    HRESULT hasChildNodes(VARIANT_BOOL* has_children) override { return has_child_nodes(has_children); }
    HRESULT get_ownerDocument(IXMLDOMDocument** owner) override { return owner_document(owner); }
    HRESULT cloneNode(VARIANT_BOOL deep, IXMLDOMNode** clone) override { return clone_node(deep, clone); }
    HRESULT get_nodeTypeString(BSTR* type) override { return node_type_string(type); }
    HRESULT get_text(BSTR* value) override { return text(value); }
    HRESULT put_text(BSTR value) override { return set_text(value); }
    HRESULT get_specified(VARIANT_BOOL* specified) override {
        if (!specified) return E_POINTER;
        *specified = VARIANT_TRUE;
        return S_OK;
    }
    HRESULT get_definition(IXMLDOMNode** definition) override {
        if (!definition) return E_POINTER;
        *definition = nullptr;
        return S_FALSE;
    }
    HRESULT get_nodeTypedValue(VARIANT* value) override { return node_typed_value(value); }
    HRESULT put_nodeTypedValue(VARIANT) override { return E_NOTIMPL; }
    HRESULT get_dataType(VARIANT* type) override { return give_null(type); }
    HRESULT put_dataType(BSTR) override { return E_NOTIMPL; }
    HRESULT get_xml(BSTR* value) override { return xml(value); }
    HRESULT transformNode(IXMLDOMNode*, BSTR*) override { return E_NOTIMPL; }
    HRESULT selectNodes(BSTR query, IXMLDOMNodeList** result) override { return select_nodes(query, result); }
    HRESULT selectSingleNode(BSTR query, IXMLDOMNode** result) override { return select_single_node(query, result); }
    HRESULT get_parsed(VARIANT_BOOL* parsed) override { return get_specified(parsed); }
    HRESULT get_namespaceURI(BSTR* uri) override { return give_text("", uri); }
    HRESULT get_prefix(BSTR* value) override { return prefix(value); }
    HRESULT get_baseName(BSTR* name) override { return base_name(name); }
    HRESULT transformNodeToObject(IXMLDOMNode*, VARIANT) override { return E_NOTIMPL; }

protected:
    ~NodeImpl() override = default;
};

// ---- node objects by kind ------------------------------------------------------

// Comments and processing instructions: IXMLDOMNode only.
class OtherNode : public quor::com::ComObject<OtherNode, NodeImpl<IXMLDOMNode>, ISupportErrorInfo> {
public:
    OtherNode(Document* document, const Anchor& anchor) { bind(document, anchor); }
};

class Element : public quor::com::ComObject<Element, NodeImpl<IXMLDOMElement>, ISupportErrorInfo> {
public:
    Element(Document* document, const Anchor& anchor) { bind(document, anchor); }

    HRESULT get_tagName(BSTR* name) override { return node_name(name); }
    HRESULT getAttribute(BSTR name, VARIANT* value) override;
    HRESULT setAttribute(BSTR name, VARIANT value) override;
    HRESULT removeAttribute(BSTR name) override;
    HRESULT getAttributeNode(BSTR name, IXMLDOMAttribute** attribute) override;
    HRESULT setAttributeNode(IXMLDOMAttribute* attribute, IXMLDOMAttribute** replaced) override;
    HRESULT removeAttributeNode(IXMLDOMAttribute* attribute, IXMLDOMAttribute** removed) override;
    HRESULT getElementsByTagName(BSTR tag_name, IXMLDOMNodeList** elements) override;
    HRESULT normalize() override { return E_NOTIMPL; }
};

// Text and CDATA sections.
class Text : public quor::com::ComObject<Text, NodeImpl<IXMLDOMText>, ISupportErrorInfo> {
public:
    Text(Document* document, const Anchor& anchor) { bind(document, anchor); }

    HRESULT get_data(BSTR* data) override { return text(data); }
    HRESULT put_data(BSTR data) override { return set_text(data); }
    HRESULT get_length(LONG* length) override;
    HRESULT substringData(LONG offset, LONG count, BSTR* data) override;
    HRESULT appendData(BSTR data) override { return edit(kAppend, 0, data); }
    HRESULT insertData(LONG offset, BSTR data) override { return edit(offset, 0, data); }
    HRESULT deleteData(LONG offset, LONG count) override { return edit(offset, count, nullptr); }
    HRESULT replaceData(LONG offset, LONG count, BSTR data) override { return edit(offset, count, data); }
    HRESULT splitText(LONG, IXMLDOMText**) override { return E_NOTIMPL; }

    static constexpr LONG kAppend = std::numeric_limits<LONG>::min();

private:
    // Replaces `count` units at `offset` (kAppend: the end) with `data`.
    HRESULT edit(LONG offset, LONG count, BSTR data);
};

class Attribute : public quor::com::ComObject<Attribute, NodeImpl<IXMLDOMAttribute>, ISupportErrorInfo> {
public:
    Attribute(Document* document, const Anchor& anchor) { bind(document, anchor); }

    HRESULT get_name(BSTR* name) override { return node_name(name); }
    HRESULT get_value(VARIANT* value) override { return node_value(value); }
    HRESULT put_value(VARIANT value) override { return set_node_value(value); }
};

// ---- the document ----------------------------------------------------------------

struct ParseErrorState {
    LONG code = 0;
    std::string reason;
    std::string source_text;
    std::string url;
    LONG line = 0;
    LONG column = 0;
    LONG offset = 0;
};

class Document : public quor::com::ComObject<Document, NodeImpl<IXMLDOMDocument2>, ISupportErrorInfo> {
public:
    Document();
    ~Document() override;

    // Runs `body` under the document's lock; exceptions become HRESULTs.
    template <class F>
    HRESULT run(F&& body) noexcept {
        try {
            std::lock_guard guard(mutex_);
            return body();
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        } catch (const std::exception& error) {
            return fail(E_FAIL, error.what());
        }
    }

    // A node object for `anchor`, asked for `riid`: the document itself for
    // its tree's root; S_FALSE and null for no node (or the detached store).
    HRESULT wrap(const Anchor& anchor, REFIID riid, void** out);
    template <class Q>
    HRESULT wrap(const Anchor& anchor, Q** out) {
        return wrap(anchor, Q::iid, reinterpret_cast<void**>(out));
    }

    // ---- the tree and its anchors (under the lock) ----
    pugi::xml_node tree() { return tree_; }
    bool is_detached(pugi::xml_node node) const;
    // The parent as the DOM sees it: none for a detached node.
    pugi::xml_node dom_parent(pugi::xml_node node) const;
    void add_anchor(Anchor* anchor);
    void remove_anchor(Anchor* anchor);
    // A new node of `type` in the detached store.
    pugi::xml_node create(pugi::xml_node_type type);
    // A deep copy of `node` in the detached store.
    pugi::xml_node place_copy(pugi::xml_node node);
    // A new document with this one's settings, and with its content when `deep`.
    HRESULT clone_document(bool deep, IXMLDOMNode** clone);
    // A new attribute in the detached store.
    Anchor create_attribute(std::string_view name);
    // Moves `node` of this document (or of a private copy) to `parent`
    // before `before` (null: at the end); the node at its new place.
    pugi::xml_node place(pugi::xml_node node, pugi::xml_node parent, pugi::xml_node before);
    // Puts an attribute onto `element`, replacing one of the same name.
    Anchor place_attribute(const Anchor& attribute, pugi::xml_node element);
    // Takes a node or attribute out of its parent; anchored ones are kept
    // detached, others freed.
    void discard(pugi::xml_node node);
    void discard_attribute(pugi::xml_node element, pugi::xml_attribute attribute);
    // Whether an attribute is free to be put onto an element.
    bool is_free_attribute(const Anchor& attribute) const;

    // IXMLDOMDocument
    HRESULT get_doctype(IXMLDOMDocumentType** doctype) override;
    HRESULT get_implementation(IXMLDOMImplementation**) override { return E_NOTIMPL; }
    HRESULT get_documentElement(IXMLDOMElement** element) override;
    HRESULT putref_documentElement(IXMLDOMElement* element) override;
    HRESULT createElement(BSTR tag_name, IXMLDOMElement** element) override;
    HRESULT createDocumentFragment(IXMLDOMDocumentFragment**) override { return E_NOTIMPL; }
    HRESULT createTextNode(BSTR data, IXMLDOMText** text) override;
    HRESULT createComment(BSTR, IXMLDOMComment**) override { return E_NOTIMPL; }
    HRESULT createCDATASection(BSTR, IXMLDOMCDATASection**) override { return E_NOTIMPL; }
    HRESULT createProcessingInstruction(BSTR, BSTR, IXMLDOMProcessingInstruction**) override { return E_NOTIMPL; }
    HRESULT createAttribute(BSTR name, IXMLDOMAttribute** attribute) override;
    HRESULT createEntityReference(BSTR, IXMLDOMEntityReference**) override { return E_NOTIMPL; }
    HRESULT getElementsByTagName(BSTR tag_name, IXMLDOMNodeList** elements) override;
    HRESULT createNode(VARIANT type, BSTR name, BSTR namespace_uri, IXMLDOMNode** node) override;
    HRESULT nodeFromID(BSTR, IXMLDOMNode**) override { return E_NOTIMPL; }
    HRESULT load(VARIANT source, VARIANT_BOOL* loaded) override;
    HRESULT get_readyState(LONG* state) override;
    HRESULT get_parseError(IXMLDOMParseError** error) override;
    HRESULT get_url(BSTR* url) override;
    HRESULT get_async(VARIANT_BOOL* async) override { return get_flag(async_, async); }
    HRESULT put_async(VARIANT_BOOL async) override { return put_flag(async_, async); }
    HRESULT abort() override { return S_OK; }
    HRESULT loadXML(BSTR xml, VARIANT_BOOL* loaded) override;
    HRESULT save(VARIANT destination) override;
    HRESULT get_validateOnParse(VARIANT_BOOL* validate) override { return get_flag(validate_, validate); }
    HRESULT put_validateOnParse(VARIANT_BOOL validate) override { return put_flag(validate_, validate); }
    HRESULT get_resolveExternals(VARIANT_BOOL* resolve) override { return get_flag(resolve_, resolve); }
    HRESULT put_resolveExternals(VARIANT_BOOL resolve) override { return put_flag(resolve_, resolve); }
    HRESULT get_preserveWhiteSpace(VARIANT_BOOL* preserve) override { return get_flag(preserve_, preserve); }
    HRESULT put_preserveWhiteSpace(VARIANT_BOOL preserve) override { return put_flag(preserve_, preserve); }
    HRESULT put_onreadystatechange(VARIANT) override { return E_NOTIMPL; }
    HRESULT put_ondataavailable(VARIANT) override { return E_NOTIMPL; }
    HRESULT put_ontransformnode(VARIANT) override { return E_NOTIMPL; }

    // IXMLDOMDocument2
    HRESULT get_namespaces(IXMLDOMSchemaCollection**) override { return E_NOTIMPL; }
    HRESULT get_schemas(VARIANT*) override { return E_NOTIMPL; }
    HRESULT putref_schemas(VARIANT) override { return E_NOTIMPL; }
    HRESULT validate(IXMLDOMParseError**) override { return E_NOTIMPL; }
    HRESULT setProperty(BSTR name, VARIANT value) override;
    HRESULT getProperty(BSTR name, VARIANT* value) override;

private:
    HRESULT get_flag(const bool& flag, VARIANT_BOOL* out);
    HRESULT put_flag(bool& flag, VARIANT_BOOL value);
    // Parses `bytes` into the tree, recording the outcome.
    HRESULT parse(std::string_view bytes, pugi::xml_encoding encoding, VARIANT_BOOL* loaded);
    HRESULT load_failed(LONG code, std::string reason, VARIANT_BOOL* loaded);
    void clear_tree();
    template <class Q>
    HRESULT create_node(pugi::xml_node_type type, std::string_view name, std::string_view value, Q** out);
    bool anchored(pugi::xml_node subtree) const;
    void rekey(const void* old_key, pugi::xml_node node, pugi::xml_attribute attribute);
    void relocate(pugi::xml_node from, pugi::xml_node to);
    void free_if_unreachable(pugi::xml_node node);

    std::recursive_mutex mutex_;
    pugi::xml_document tree_;
    pugi::xml_document detached_;
    std::unordered_multimap<const void*, Anchor*> anchors_;
    ParseErrorState parse_error_;
    std::string url_;
    std::string selection_language_ = "XSLPattern";
    std::string selection_namespaces_;
    bool async_ = true;
    bool validate_ = true;
    bool resolve_ = false;
    bool preserve_ = false;
};

template <class F>
HRESULT NodeBase::run(F&& body) {
    return document_->run(std::forward<F>(body));
}

// ---- collections -------------------------------------------------------------------

// A node list: the live children of a node, or a snapshot of selected nodes.
class NodeList : public quor::com::ComObject<NodeList, IXMLDOMNodeList, ISupportErrorInfo> {
public:
    // The children of `parent`, as they are at each call.
    NodeList(Document* document, pugi::xml_node parent);
    // A fixed list; the document's lock is held.
    NodeList(Document* document, std::vector<Anchor> nodes);
    ~NodeList() override;

    HRESULT get_item(LONG index, IXMLDOMNode** item) override;
    HRESULT get_length(LONG* length) override;
    HRESULT nextNode(IXMLDOMNode** next) override;
    HRESULT reset() override;
    HRESULT get__newEnum(IUnknown**) override { return E_NOTIMPL; }

private:
    std::size_t size() const;
    Anchor at(std::size_t index) const;

    CComPtr<Document> document_;
    bool live_;
    std::vector<Anchor> anchors_;  // live: the parent only
    std::size_t next_ = 0;
};

// The attributes of an element, as they are at each call.
class NamedNodeMap : public quor::com::ComObject<NamedNodeMap, IXMLDOMNamedNodeMap, ISupportErrorInfo> {
public:
    NamedNodeMap(Document* document, pugi::xml_node element);
    ~NamedNodeMap() override;

    HRESULT getNamedItem(BSTR name, IXMLDOMNode** item) override;
    HRESULT setNamedItem(IXMLDOMNode* item, IXMLDOMNode** set) override;
    HRESULT removeNamedItem(BSTR name, IXMLDOMNode** removed) override;
    HRESULT get_item(LONG index, IXMLDOMNode** item) override;
    HRESULT get_length(LONG* length) override;
    HRESULT getQualifiedItem(BSTR base_name, BSTR namespace_uri, IXMLDOMNode** item) override;
    HRESULT removeQualifiedItem(BSTR base_name, BSTR namespace_uri, IXMLDOMNode** removed) override;
    HRESULT nextNode(IXMLDOMNode** next) override;
    HRESULT reset() override;
    HRESULT get__newEnum(IUnknown**) override { return E_NOTIMPL; }

private:
    HRESULT item(LONG index, IXMLDOMNode** item);

    CComPtr<Document> document_;
    Anchor element_;
    LONG next_ = 0;
};

class ParseError : public quor::com::ComObject<ParseError, IXMLDOMParseError, ISupportErrorInfo> {
public:
    explicit ParseError(ParseErrorState state) : state_(std::move(state)) {}

    HRESULT get_errorCode(LONG* code) override { return give(state_.code, code); }
    HRESULT get_url(BSTR* url) override { return give_text(state_.url, url); }
    HRESULT get_reason(BSTR* reason) override { return give_text(state_.reason, reason); }
    HRESULT get_srcText(BSTR* text) override { return give_text(state_.source_text, text); }
    HRESULT get_line(LONG* line) override { return give(state_.line, line); }
    HRESULT get_linepos(LONG* position) override { return give(state_.column, position); }
    HRESULT get_filepos(LONG* position) override { return give(state_.offset, position); }

private:
    static HRESULT give(LONG value, LONG* out) {
        if (!out) return E_POINTER;
        *out = value;
        return S_OK;
    }
    const ParseErrorState state_;
};

// The nodes that XPath `query` selects from `context` (the first only when
// asked), in document order; E_FAIL with error information for a bad query.
HRESULT select(Document& document, const Anchor& context, const std::string& query, bool first_only,
               std::vector<Anchor>& found);

// Elements named `name` ("*": all) below `root`, in document order.
HRESULT elements_by_tag_name(Document& document, const Anchor& root, BSTR name, IXMLDOMNodeList** out);

// Puts the attribute node `attribute` onto the element `element` anchors,
// replacing one of the same name. `placed` gets the attribute at its new
// place and `replaced` the one it replaced (each asked for `riid`; either
// may be null).
HRESULT put_attribute_node(Document& document, const Anchor& element, IXMLDOMNode* attribute, REFIID riid,
                           void** placed, void** replaced);

}  // namespace quor::xml::dom
