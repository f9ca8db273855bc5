// The node objects: what every node does (NodeBase), and elements, text and
// attributes.
#include <algorithm>

#include "platform/com/variant.h"
#include "platform/xml/dom_internal.h"
#include "platform/xml/parse.h"

namespace quor::xml::dom {
namespace {

// One row of the mapping from pugixml's node types to the DOM's. A null fixed_name makes
// node_name() read the name from the node itself, while a text node, for example, reports "#text".
struct Kind {
    DOMNodeType type;
    const char* fixed_name;   // null: the node's own name
    const char* type_string;  // nodeTypeString
};

// In pugixml an attribute is not a node and has no xml_node_type, so its row stands outside the
// table in kind_of().
constexpr Kind kAttributeKind{NODE_ATTRIBUTE, nullptr, "attribute"};

// The type's numeric value is the index into the table, so the rows must stay in the order of
// pugi::xml_node_type. A null node has type node_null, which is 0, and gets the NODE_INVALID row
// with empty names, as does a value beyond the table.
const Kind& kind_of(pugi::xml_node_type type) {
    static constexpr Kind kinds[] = {
        {NODE_INVALID, "", ""},                                        // node_null
        {NODE_DOCUMENT, "#document", "document"},                      // node_document
        {NODE_ELEMENT, nullptr, "element"},                            // node_element
        {NODE_TEXT, "#text", "text"},                                  // node_pcdata
        {NODE_CDATA_SECTION, "#cdata-section", "cdatasection"},        // node_cdata
        {NODE_COMMENT, "#comment", "comment"},                         // node_comment
        {NODE_PROCESSING_INSTRUCTION, nullptr, "processinginstruction"},  // node_pi
        {NODE_PROCESSING_INSTRUCTION, nullptr, "processinginstruction"},  // node_declaration
        {NODE_DOCUMENT_TYPE, nullptr, "documenttype"},                 // node_doctype
    };
    const auto index = static_cast<std::size_t>(type);
    return index < std::size(kinds) ? kinds[index] : kinds[0];
}

// The attribute is tested first because an attribute's anchor also holds its element in `node`; by
// the node alone it would be taken for an element.
const Kind& kind_of(const Anchor& anchor) { return anchor.attribute ? kAttributeKind : kind_of(anchor.node.type()); }

// A declaration keeps its pseudo-attributes; the DOM shows them as the
// processing instruction's text.
std::string declaration_text(pugi::xml_node declaration) {
    std::string text;
    for (pugi::xml_attribute a : declaration.attributes()) {
        // The separator goes in front of every pair but the first, so <?xml version="1.0"
        // encoding="utf-8"?> gives version="1.0" encoding="utf-8" with no space at either end.
        if (!text.empty()) text += ' ';
        text += std::string(a.name()) + "=\"" + a.value() + '"';
    }
    return text;
}

// The value that nodeValue and text share for nodes that are not containers.
std::string own_value(const Anchor& anchor) {
    if (anchor.attribute) return anchor.attribute.value();
    if (anchor.node.type() == pugi::node_declaration) return declaration_text(anchor.node);
    return anchor.node.value();
}

// The two types that report a null nodeValue and whose text is gathered from the nodes below them.
bool is_container(pugi::xml_node node) {
    return node.type() == pugi::node_element || node.type() == pugi::node_document;
}

// The text of every text and CDATA node below `root`, in document order.
std::string inner_text(pugi::xml_node root) {
    std::string text;
    // Passing `root` as the bound keeps the walk from running on into root's siblings.
    // <a>x<b>y</b><![CDATA[z]]></a> gives "xyz"; comments and processing instructions add nothing.
    for (pugi::xml_node n = next_in_subtree(root, root); n; n = next_in_subtree(n, root))
        if (n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata) text += n.value();
    return text;
}

// Escapes for a value that will stand between double quotes, which is why an apostrophe and '>'
// pass through unchanged.
std::string escaped_attribute_value(std::string_view value) {
    std::string out;
    for (char c : value) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '"': out += "&quot;"; break;
            default:
                // Control characters become numeric references, so a tab is written as &#9; and is
                // not normalized to a space when the text is parsed again. The cast matters where
                // char is signed: the bytes of a multibyte UTF-8 character would be negative
                // there, and so pass as below 0x20.
                if (static_cast<unsigned char>(c) < 0x20)
                    out += "&#" + std::to_string(static_cast<unsigned char>(c)) + ';';
                else
                    out += c;
        }
    }
    return out;
}

// Splits at the first colon: "x:item" gives "x" and "item", and "item" gives an empty prefix and
// "item". Both parts are views into `name`, which must outlive them.
std::pair<std::string_view, std::string_view> split_name(std::string_view name) {
    const std::size_t colon = name.find(':');
    if (colon == std::string_view::npos) return {{}, name};
    return {name.substr(0, colon), name.substr(colon + 1)};
}

// The view points into pugixml's own storage, so it may be used only while the document's lock is
// held. Nodes other than elements and attributes give an empty name, and so an empty prefix and
// base name.
std::string_view qualified_name(const Anchor& anchor) {
    if (anchor.attribute) return anchor.attribute.name();
    return anchor.node.type() == pugi::node_element ? anchor.node.name() : "";
}

}  // namespace

// ---- helpers ----------------------------------------------------------------------

HRESULT fail(HRESULT result, std::string_view message) {
    return quor::com::set_error_info(IXMLDOMNode::iid, u"XML DOM", quor::com::to_utf16(message), result);
}

// A null BSTR counts as a failed allocation, so on success *out is never null. The caller owns the
// string.
HRESULT give_text(std::string_view utf8, BSTR* out) {
    if (!out) return E_POINTER;
    *out = quor::com::bstr_from_utf8(utf8);
    return *out ? S_OK : E_OUTOFMEMORY;
}

// `out` is treated as uninitialized memory: whatever it held is overwritten and not released.
// S_FALSE is still a success code, so a caller has to look at the code itself or at VT_NULL to see
// that there is no value.
HRESULT give_null(VARIANT* out) {
    if (!out) return E_POINTER;
    VariantInit(out);
    out->vt = VT_NULL;
    return S_FALSE;
}

HRESULT give_text(std::string_view utf8, VARIANT* out) {
    if (!out) return E_POINTER;
    VariantInit(out);
    const HRESULT made = give_text(utf8, &out->bstrVal);
    // The type is set only once the string exists. After a failure the VARIANT stays VT_EMPTY, and
    // clearing it does not touch bstrVal.
    if (SUCCEEDED(made)) out->vt = VT_BSTR;
    return made;
}

HRESULT variant_text(const VARIANT& value, std::string& text) {
    VARIANT converted;
    // VariantChangeType releases what its destination held, so the destination must be a valid
    // empty VARIANT first.
    VariantInit(&converted);
    const HRESULT result = VariantChangeType(&converted, &value, 0, VT_BSTR);
    if (FAILED(result)) return fail(result, "The value cannot be given as text");
    text = quor::com::to_utf8(quor::com::bstr_view(converted.bstrVal));
    // The text has been copied to UTF-8 by now, so the temporary BSTR is released here.
    VariantClear(&converted);
    return S_OK;
}

std::string utf8(BSTR text) { return quor::com::to_utf8(quor::com::bstr_view(text)); }

std::string serialize(pugi::xml_node node, pugi::xml_encoding encoding) {
    // pugixml hands its output over in pieces, so each write must append to what came before.
    struct StringWriter : pugi::xml_writer {
        std::string text;
        void write(const void* data, size_t size) override { text.append(static_cast<const char*>(data), size); }
    } writer;
    // print() is used because xml_document::save() would put a declaration in front of a document
    // that has none.
    node.print(writer, "", pugi::format_raw, encoding);
    // A member of a local object is not moved implicitly on return; without std::move the whole
    // text would be copied.
    return std::move(writer.text);
}

// Goes down to the first child, else across to the next sibling, else up until an ancestor has
// one. For <r><a><b/></a><c/></r> the walk from r gives a, b, c and then null. `node` must be
// `root` or lie below it, since reaching `root` is what ends a climb that finds no sibling.
pugi::xml_node next_in_subtree(pugi::xml_node node, pugi::xml_node root) {
    if (node.first_child()) return node.first_child();
    while (node != root && !node.next_sibling()) node = node.parent();
    return node == root ? pugi::xml_node() : node.next_sibling();
}

// ---- binding ------------------------------------------------------------------------

void NodeBase::bind(Document* document, const Anchor& anchor) {
    // The reference keeps the document, and with it the pugixml memory that the anchor points
    // into, alive as long as this object. The address of anchor_ itself is registered, so the
    // object must stay where it is in memory; copying is deleted for that reason too.
    document_ = document;
    document_->AddRef();
    owns_reference_ = true;
    anchor_ = anchor;
    document_->add_anchor(&anchor_);
}

// A counted reference to itself would keep the document's count from ever reaching zero.
// owns_reference_ therefore stays false, and the destructor has nothing to undo.
void NodeBase::bind_self(Document* self, pugi::xml_node tree) {
    document_ = self;
    anchor_.node = tree;
}

NodeBase::~NodeBase() {
    // For the document itself this must return at once: a base destructor runs after the derived
    // class's members are gone, so the mutex and the anchor map no longer exist.
    if (!owns_reference_) return;
    // Other threads may be changing the anchor map, so the anchor is taken out under the lock.
    document_->run([&] {
        document_->remove_anchor(&anchor_);
        return S_OK;
    });
    // This may be the last reference, so it is dropped only after run() has released the lock;
    // otherwise the mutex could be destroyed while still held.
    document_->Release();
}

// Asks for IXMLDOMNode first and then casts across to NodeBase, which gives null for an object of
// another implementation. The result carries no reference: it is valid only while the caller keeps
// `unknown` alive.
NodeBase* NodeBase::from(IUnknown* unknown) {
    if (!unknown) return nullptr;
    CComPtr<IXMLDOMNode> node;
    if (FAILED(unknown->QueryInterface(IXMLDOMNode::iid, reinterpret_cast<void**>(&node)))) return nullptr;
    return dynamic_cast<NodeBase*>(node.get());
}

// ---- names, types, values ---------------------------------------------------------------

HRESULT NodeBase::node_name(BSTR* name) {
    if (!name) return E_POINTER;
    *name = nullptr;
    return run([&] {
        const Kind& kind = kind_of(anchor_);
        // Elements, attributes and processing instructions have no fixed name and report their
        // own, so an XML declaration is named "xml".
        if (kind.fixed_name) return give_text(kind.fixed_name, name);
        return give_text(anchor_.attribute ? anchor_.attribute.name() : node().name(), name);
    });
}

HRESULT NodeBase::node_type(DOMNodeType* type) {
    if (!type) return E_POINTER;
    return run([&] {
        *type = kind_of(anchor_).type;
        return S_OK;
    });
}

HRESULT NodeBase::node_type_string(BSTR* type) {
    if (!type) return E_POINTER;
    *type = nullptr;
    return run([&] { return give_text(kind_of(anchor_).type_string, type); });
}

HRESULT NodeBase::node_value(VARIANT* value) {
    if (!value) return E_POINTER;
    VariantInit(value);
    return run([&] {
        // An element or a document has no value of its own: the caller gets VT_NULL and S_FALSE,
        // not an empty string.
        if (!anchor_.attribute && is_container(node())) return give_null(value);
        return give_text(own_value(anchor_), value);
    });
}

HRESULT NodeBase::set_node_value(const VARIANT& value) {
    std::string text;
    // Converted before the lock is taken, so a value that has no text form fails without touching
    // the node.
    if (const HRESULT converted = variant_text(value, text); FAILED(converted)) return converted;
    return run([&] {
        if (anchor_.attribute) return anchor_.attribute.set_value(text.c_str()) ? S_OK : E_OUTOFMEMORY;
        // Refused up front because pugixml's set_value() returns false for these types, which the
        // last line would report as E_OUTOFMEMORY.
        if (is_container(node()) || node().type() == pugi::node_declaration)
            return fail(E_FAIL, std::string("The value of a node of type ") + kind_of(anchor_).type_string +
                                    " cannot be set");
        return node().set_value(text.c_str()) ? S_OK : E_OUTOFMEMORY;
    });
}

// Differs from node_value() only for containers, where it joins the text below the node instead of
// giving null.
HRESULT NodeBase::text(BSTR* text) {
    if (!text) return E_POINTER;
    *text = nullptr;
    return run([&] {
        if (!anchor_.attribute && is_container(node())) return give_text(inner_text(node()), text);
        return give_text(own_value(anchor_), text);
    });
}

// On an element this replaces all of its content: with "y", <a><b/>x</a> becomes <a>y</a>. On an
// attribute, text, CDATA, comment or processing instruction it sets the value in place.
HRESULT NodeBase::set_text(BSTR text) {
    const std::string value = utf8(text);
    return run([&] {
        if (anchor_.attribute) return anchor_.attribute.set_value(value.c_str()) ? S_OK : E_OUTOFMEMORY;
        switch (node().type()) {
            // Each discard() takes the first child out, so the loop ends when none is left. Going
            // through the document rather than remove_child() of pugixml keeps children that an
            // object or list still points at usable.
            case pugi::node_element:
                while (pugi::xml_node child = node().first_child()) document().discard(child);
                // Empty text leaves the element without children instead of giving it an empty
                // text node.
                if (value.empty()) return S_OK;
                // If the append fails it returns a null node, on which set_value() returns false,
                // so one test covers both allocations.
                return node().append_child(pugi::node_pcdata).set_value(value.c_str()) ? S_OK : E_OUTOFMEMORY;
            case pugi::node_document:
            case pugi::node_declaration:
                return fail(E_FAIL, std::string("The text of a node of type ") + kind_of(anchor_).type_string +
                                        " cannot be set");
            default:
                return node().set_value(value.c_str()) ? S_OK : E_OUTOFMEMORY;
        }
    });
}

// An element gives the text below it, where node_value() would give null; everything else, the
// document included, gets the result of node_value(). That call takes the lock a second time on
// this thread, which works because the mutex is recursive.
HRESULT NodeBase::node_typed_value(VARIANT* value) {
    if (!value) return E_POINTER;
    VariantInit(value);
    return run([&] {
        if (!anchor_.attribute && node().type() == pugi::node_element) return give_text(inner_text(node()), value);
        return node_value(value);
    });
}

HRESULT NodeBase::xml(BSTR* xml) {
    if (!xml) return E_POINTER;
    *xml = nullptr;
    return run([&] {
        // pugixml prints nodes but not single attributes, so name="value" is put together here and
        // the value has to be escaped by hand.
        if (anchor_.attribute)
            return give_text(std::string(anchor_.attribute.name()) + "=\"" +
                                 escaped_attribute_value(anchor_.attribute.value()) + '"',
                             xml);
        return give_text(serialize(node(), pugi::encoding_utf8), xml);
    });
}

HRESULT NodeBase::prefix(BSTR* prefix) {
    if (!prefix) return E_POINTER;
    *prefix = nullptr;
    return run([&] { return give_text(split_name(qualified_name(anchor_)).first, prefix); });
}

HRESULT NodeBase::base_name(BSTR* name) {
    if (!name) return E_POINTER;
    *name = nullptr;
    return run([&] { return give_text(split_name(qualified_name(anchor_)).second, name); });
}

// ---- navigation ---------------------------------------------------------------------------

HRESULT NodeBase::parent_node(IXMLDOMNode** parent) {
    if (!parent) return E_POINTER;
    *parent = nullptr;
    return run([&] {
        // An attribute has no parent in the DOM, although its anchor knows the element it sits on.
        if (anchor_.attribute) return S_FALSE;
        // A detached node's pugixml parent is the store, which callers must not see. dom_parent()
        // gives a null node for it, and wrap() turns that into S_FALSE and a null pointer.
        return document().wrap(Anchor{document().dom_parent(node())}, parent);
    });
}

HRESULT NodeBase::child_nodes(IXMLDOMNodeList** children) {
    if (!children) return E_POINTER;
    *children = nullptr;
    return run([&] {
        // For an attribute node() is its element, so without this the list would show the
        // element's children as the attribute's.
        const pugi::xml_node parent = anchor_.attribute ? pugi::xml_node() : node();
        return NodeList::CreateInstance(IXMLDOMNodeList::iid, reinterpret_cast<void**>(children), &document(), parent);
    });
}

HRESULT NodeBase::first_child(IXMLDOMNode** child) {
    if (!child) return E_POINTER;
    *child = nullptr;
    return run([&] { return anchor_.attribute ? S_FALSE : document().wrap(Anchor{node().first_child()}, child); });
}

HRESULT NodeBase::last_child(IXMLDOMNode** child) {
    if (!child) return E_POINTER;
    *child = nullptr;
    return run([&] { return anchor_.attribute ? S_FALSE : document().wrap(Anchor{node().last_child()}, child); });
}

HRESULT NodeBase::previous_sibling(IXMLDOMNode** sibling) {
    if (!sibling) return E_POINTER;
    *sibling = nullptr;
    return run([&] {
        // Unrelated detached nodes lie side by side in the store and are siblings to pugixml.
        // Asking for a DOM parent first keeps them from being reported as neighbours;
        // next_sibling() does the same.
        if (anchor_.attribute || !document().dom_parent(node())) return S_FALSE;
        return document().wrap(Anchor{node().previous_sibling()}, sibling);
    });
}

HRESULT NodeBase::next_sibling(IXMLDOMNode** sibling) {
    if (!sibling) return E_POINTER;
    *sibling = nullptr;
    return run([&] {
        if (anchor_.attribute || !document().dom_parent(node())) return S_FALSE;
        return document().wrap(Anchor{node().next_sibling()}, sibling);
    });
}

HRESULT NodeBase::attributes(IXMLDOMNamedNodeMap** map) {
    if (!map) return E_POINTER;
    *map = nullptr;
    return run([&] {
        // A declaration also has attributes in pugixml, but the DOM shows those as its text, so
        // only elements get a map.
        if (anchor_.attribute || node().type() != pugi::node_element) return S_FALSE;
        return NamedNodeMap::CreateInstance(IXMLDOMNamedNodeMap::iid, reinterpret_cast<void**>(map), &document(),
                                            node());
    });
}

HRESULT NodeBase::has_child_nodes(VARIANT_BOOL* has_children) {
    if (!has_children) return E_POINTER;
    return run([&] {
        const bool has = !anchor_.attribute && node().first_child();
        *has_children = has ? VARIANT_TRUE : VARIANT_FALSE;
        return has ? S_OK : S_FALSE;
    });
}

HRESULT NodeBase::owner_document(IXMLDOMDocument** owner) {
    if (!owner) return E_POINTER;
    *owner = nullptr;
    return run([&] {
        // Only the document itself has no owner. A detached node still has one, because the answer
        // comes from the object's document and not from the node's place.
        if (!anchor_.attribute && node() == document().tree()) return S_FALSE;
        return document().QueryInterface(IXMLDOMDocument::iid, reinterpret_cast<void**>(owner));
    });
}

// ---- changing the tree ------------------------------------------------------------------------

HRESULT NodeBase::receive(IXMLDOMNode* new_child, Incoming& incoming) {
    incoming.node = from(new_child);
    // A null argument gives the bare code; an object that is not one of these nodes also leaves a
    // message.
    if (!incoming.node) return new_child ? fail(E_INVALIDARG, "The node is not a node of this DOM") : E_INVALIDARG;
    incoming.foreign = &incoming.node->document() != &document();
    if (!incoming.foreign) return S_OK;
    // Another document's node is copied under that document's lock, taken
    // while this one's is not held, so two documents never wait on each other.
    // An attribute or a document is not copied: insert_node refuses it.
    return incoming.node->run([&] {
        const Anchor& source = incoming.node->anchor();
        if (source.attribute || source.node.type() == pugi::node_document) return S_OK;
        return incoming.copy.append_copy(source.node) ? S_OK : E_OUTOFMEMORY;
    });
}

// All checks come before the first change, so a refused insertion leaves the tree as it was. The
// lock must be held, because the checks are only good for as long as the tree stands still.
HRESULT NodeBase::insert_node(const Incoming& incoming, pugi::xml_node before, pugi::xml_node replacing,
                              pugi::xml_node& placed) {
    // receive() leaves the private copy empty for a foreign attribute or document, so `child` is
    // null for those and the next test refuses them together with the local ones.
    pugi::xml_node child = incoming.foreign ? incoming.copy.first_child() : incoming.node->node();
    if (!child || (!incoming.foreign && incoming.node->anchor().attribute) || child.type() == pugi::node_document)
        return fail(E_FAIL, "An attribute or a document cannot be inserted as a child");
    if (anchor_.attribute || !is_container(node()))
        return fail(E_FAIL, std::string("A node of type ") + kind_of(anchor_).type_string + " cannot have children");
    // Climbs from this node to the top. Meeting `child` on the way, this node included, means the
    // insertion would make a subtree its own ancestor.
    for (pugi::xml_node up = node(); up; up = up.parent())
        if (up == child) return fail(E_FAIL, "A node cannot be inserted below itself");
    // The references are compared with their current parents, since another thread may have moved
    // them before the lock was taken.
    if ((before && before.parent() != node()) || (replacing && replacing.parent() != node()))
        return fail(E_INVALIDARG, "The reference node is not a child of this node");
    if (node() == document().tree()) {
        if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata)
            return fail(E_FAIL, "Text cannot be inserted at the top level of a document");
        if (child.type() == pugi::node_element) {
            // The moved element and the one being replaced do not count. With <a/> as the top
            // element, appending <b/> is refused, while replacing <a/> by <b/> or moving <a/>
            // itself is allowed.
            for (pugi::xml_node other : node().children())
                if (other.type() == pugi::node_element && other != child && other != replacing)
                    return fail(E_FAIL, "Only one top level element is allowed in an XML document");
        }
    }
    // The node is already where it should go. Returning here also skips the discard below, which
    // matters when two node objects stand for the same node and one is to replace the other: it
    // would otherwise be taken out.
    if (child == before) {
        placed = child;
        return S_OK;
    }
    // The node may be copied on the way, so from here on `placed` is the one to use and not
    // `child`.
    placed = document().place(child, node(), before);
    if (!placed) return E_OUTOFMEMORY;
    // Comes last for two reasons: the old node marks the position for the new one, and it must
    // stay in the tree if placing fails.
    if (replacing) document().discard(replacing);
    return S_OK;
}

HRESULT NodeBase::insert(IXMLDOMNode* new_child, NodeBase* before, IXMLDOMNode** out) {
    if (out) *out = nullptr;
    // Declared outside the lambda because it owns the private copy, which must live until
    // insert_node() has placed it.
    Incoming incoming;
    if (const HRESULT received = receive(new_child, incoming); FAILED(received)) return received;
    return run([&]() -> HRESULT {
        // An attribute's node() is its element, which could well be a child of this node and would
        // then pass the parent check in insert_node().
        if (before && before->anchor().attribute)
            return fail(E_INVALIDARG, "The reference node is not a child of this node");
        pugi::xml_node placed;
        const pugi::xml_node reference = before ? before->node() : pugi::xml_node();
        if (const HRESULT inserted = insert_node(incoming, reference, pugi::xml_node(), placed); FAILED(inserted))
            return inserted;
        // The result is wrapped from the new place, and no object is made when the caller did not
        // ask for one.
        return out ? document().wrap(Anchor{placed}, out) : S_OK;
    });
}

HRESULT NodeBase::insert_before(IXMLDOMNode* new_child, const VARIANT& ref_child, IXMLDOMNode** inserted) {
    // A caller may pass a reference to a VARIANT instead of the VARIANT itself; one such level is
    // followed.
    const VARIANT* ref = ref_child.vt == (VT_BYREF | VT_VARIANT) && ref_child.pvarVal ? ref_child.pvarVal : &ref_child;
    IUnknown* ref_object = nullptr;
    switch (ref->vt) {
        case VT_EMPTY:
        case VT_NULL:
        // Automation passes an omitted optional argument as VT_ERROR. Like empty and null it means
        // "no reference node", so the new child goes to the end.
        case VT_ERROR: break;
        case VT_UNKNOWN:
        // punkVal and pdispVal share storage in the VARIANT and IDispatch derives from IUnknown,
        // so one read serves both types. A null pointer here also means the end.
        case VT_DISPATCH: ref_object = ref->punkVal; break;
        default: return fail(E_INVALIDARG, "The reference node must be a node or null");
    }
    NodeBase* before = from(ref_object);
    // An object that was given but is not a node of this document is an error and must not fall
    // through as "at the end", although `before` may be null in both cases.
    if (ref_object && (!before || &before->document() != &document()))
        return fail(E_INVALIDARG, "The reference node is not a child of this node");
    return insert(new_child, before, inserted);
}

HRESULT NodeBase::replace_child(IXMLDOMNode* new_child, IXMLDOMNode* old_child, IXMLDOMNode** replaced) {
    if (replaced) *replaced = nullptr;
    NodeBase* old_node = from(old_child);
    if (!old_node || &old_node->document() != &document())
        return fail(E_INVALIDARG, "The node to replace is not a child of this node");
    Incoming incoming;
    if (const HRESULT received = receive(new_child, incoming); FAILED(received)) return received;
    return run([&]() -> HRESULT {
        // Read under the lock, because the old node may have been moved or taken out since the
        // call began.
        const pugi::xml_node old = old_node->node();
        if (old_node->anchor().attribute || old.parent() != node())
            return fail(E_INVALIDARG, "The node to replace is not a child of this node");
        pugi::xml_node placed;
        // Replacing a node by itself changes nothing, but the call still succeeds and hands the
        // node back.
        if (incoming.node != old_node) {
            // The old node serves as both the position and the node to discard: the new one goes
            // in front of it, then the old one is taken out.
            if (const HRESULT inserted = insert_node(incoming, old, old, placed); FAILED(inserted)) return inserted;
        }
        // The caller's own object is handed back with a further reference; it now stands for the
        // detached node.
        if (replaced) {
            *replaced = old_node->node_interface();
            (*replaced)->AddRef();
        }
        return S_OK;
    });
}

HRESULT NodeBase::remove_child(IXMLDOMNode* child, IXMLDOMNode** removed) {
    if (removed) *removed = nullptr;
    NodeBase* target = from(child);
    if (!target || &target->document() != &document())
        return fail(E_INVALIDARG, "The node to remove is not a child of this node");
    return run([&]() -> HRESULT {
        // The attribute test is needed because the target's node() would be the attribute's
        // element, which might be a child of this node and be removed in its place.
        if (target->anchor().attribute || target->node().parent() != node())
            return fail(E_INVALIDARG, "The node to remove is not a child of this node");
        // The caller holds `child`, so it stays usable, detached.
        document().discard(target->node());
        if (removed) {
            *removed = target->node_interface();
            (*removed)->AddRef();
        }
        return S_OK;
    });
}

// Apart from a cloned document, which is a new object of its own, the copy goes into this
// document's detached store, so it has no parent until it is inserted.
HRESULT NodeBase::clone_node(VARIANT_BOOL deep, IXMLDOMNode** clone) {
    if (!clone) return E_POINTER;
    *clone = nullptr;
    return run([&]() -> HRESULT {
        Document& document = this->document();
        if (anchor_.attribute) {
            Anchor copy = document.create_attribute(anchor_.attribute.name());
            if (!copy.attribute || !copy.attribute.set_value(anchor_.attribute.value())) return E_OUTOFMEMORY;
            return document.wrap(copy, clone);
        }
        if (node() == document.tree()) return document.clone_document(deep != VARIANT_FALSE, clone);
        pugi::xml_node copy;
        // Only for elements does a shallow clone differ from a deep one here, so the other types
        // take the full copy either way.
        if (deep || node().type() != pugi::node_element) {
            copy = document.place_copy(node());
        } else {
            copy = document.create(pugi::node_element);
            copy.set_name(node().name());
            // A shallow clone leaves out the children but keeps the attributes: <a x="1"><b/></a>
            // gives <a x="1"/>. If create() failed, `copy` is null and these calls do nothing
            // until the test below reports it.
            for (pugi::xml_attribute a : node().attributes()) copy.append_copy(a);
        }
        if (!copy) return E_OUTOFMEMORY;
        return document.wrap(Anchor{copy}, clone);
    });
}

// ---- XPath ----------------------------------------------------------------------------------------

HRESULT select(Document& document, const Anchor& context, const std::string& query, bool first_only,
               std::vector<Anchor>& found) {
    try {
        // Throws for an expression that does not parse. One that parses but does not yield nodes,
        // such as count(a), throws at evaluation, and both end in the handler below.
        const pugi::xpath_query compiled(query.c_str());
        // XPath needs the parent of an attribute to step from it to its element, so an attribute
        // context is given with both.
        const pugi::xpath_node start =
            context.attribute ? pugi::xpath_node(context.attribute, context.node) : pugi::xpath_node(context.node);
        pugi::xpath_node_set nodes;
        if (first_only) {
            // evaluate_node() picks the first node in document order. The set copies it, so it may
            // outlive `first`.
            if (const pugi::xpath_node first = compiled.evaluate_node(start)) nodes = pugi::xpath_node_set(&first, &first + 1);
        } else {
            nodes = compiled.evaluate_node_set(start);
            // pugixml does not promise document order for a result; a reverse axis such as
            // preceding-sibling can come out backwards.
            nodes.sort();
        }
        for (const pugi::xpath_node& n : nodes) {
            const Anchor anchor = n.attribute() ? Anchor{n.parent(), n.attribute()} : Anchor{n.node()};
            // The store of detached nodes is no node of the DOM.
            if (!anchor.attribute && anchor.node.type() == pugi::node_document && anchor.node != document.tree())
                continue;
            found.push_back(anchor);
        }
        return S_OK;
    } catch (const pugi::xpath_exception& error) {
        return fail(E_FAIL, "XPath expression \"" + query + "\": " + error.result().description() + " at offset " +
                                std::to_string(error.result().offset));
    }
}

HRESULT NodeBase::select_nodes(BSTR query, IXMLDOMNodeList** result) {
    if (!result) return E_POINTER;
    *result = nullptr;
    const std::string expression = utf8(query);
    return run([&] {
        std::vector<Anchor> found;
        if (const HRESULT selected = select(document(), anchor_, expression, false, found); FAILED(selected))
            return selected;
        // The list is a snapshot: later changes to the tree do not add or drop entries. No match
        // gives an empty list and success, whereas select_single_node() answers S_FALSE and null.
        return NodeList::CreateInstance(IXMLDOMNodeList::iid, reinterpret_cast<void**>(result), &document(),
                                        std::move(found));
    });
}

HRESULT NodeBase::select_single_node(BSTR query, IXMLDOMNode** result) {
    if (!result) return E_POINTER;
    *result = nullptr;
    const std::string expression = utf8(query);
    return run([&] {
        std::vector<Anchor> found;
        if (const HRESULT selected = select(document(), anchor_, expression, true, found); FAILED(selected))
            return selected;
        // An empty result is no error, so a caller has to test for S_FALSE or a null pointer.
        return found.empty() ? S_FALSE : document().wrap(found.front(), result);
    });
}

HRESULT elements_by_tag_name(Document& document, const Anchor& root, BSTR name, IXMLDOMNodeList** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    const std::string tag = utf8(name);
    return document.run([&] {
        std::vector<Anchor> found;
        // The name becomes part of an XPath expression, so only "*" or a valid name goes in:
        // "book" is searched as descendant::book. Anything else cannot name an element and gives
        // an empty list rather than a syntax error.
        if (tag == "*" || valid_name(tag)) {
            if (const HRESULT selected = select(document, root, "descendant::" + tag, false, found); FAILED(selected))
                return selected;
        }
        return NodeList::CreateInstance(IXMLDOMNodeList::iid, reinterpret_cast<void**>(out), &document,
                                        std::move(found));
    });
}

// ---- elements ----------------------------------------------------------------------------------------

HRESULT Element::getAttribute(BSTR name, VARIANT* value) {
    if (!value) return E_POINTER;
    VariantInit(value);
    const std::string key = utf8(name);
    return run([&] {
        const pugi::xml_attribute attribute = node().attribute(key.c_str());
        // A missing attribute gives VT_NULL and S_FALSE, while one with an empty value gives an
        // empty string, so the two can be told apart.
        return attribute ? give_text(attribute.value(), value) : give_null(value);
    });
}

HRESULT Element::setAttribute(BSTR name, VARIANT value) {
    const std::string key = utf8(name);
    // Both the name and the value are checked before the lock is taken, so a failure here leaves
    // the element unchanged.
    if (!valid_name(key)) return fail(E_FAIL, "\"" + key + "\" is not a valid attribute name");
    std::string text;
    if (const HRESULT converted = variant_text(value, text); FAILED(converted)) return converted;
    return run([&] {
        // An existing attribute only gets a new value: it keeps its position, and attribute
        // objects that point at it show the change.
        pugi::xml_attribute attribute = node().attribute(key.c_str());
        if (!attribute) attribute = node().append_attribute(key.c_str());
        return attribute && attribute.set_value(text.c_str()) ? S_OK : E_OUTOFMEMORY;
    });
}

HRESULT Element::removeAttribute(BSTR name) {
    const std::string key = utf8(name);
    return run([&] {
        // A name the element does not have is no error. An attribute that some object still points
        // at is kept detached instead of being freed.
        if (const pugi::xml_attribute attribute = node().attribute(key.c_str()))
            document().discard_attribute(node(), attribute);
        return S_OK;
    });
}

HRESULT Element::getAttributeNode(BSTR name, IXMLDOMAttribute** attribute) {
    if (!attribute) return E_POINTER;
    *attribute = nullptr;
    const std::string key = utf8(name);
    return run([&] {
        const pugi::xml_attribute found = node().attribute(key.c_str());
        // The anchor needs the element as well as the attribute, because pugixml cannot get from
        // an attribute to its element.
        return found ? document().wrap(Anchor{node(), found}, attribute) : S_FALSE;
    });
}

HRESULT Element::setAttributeNode(IXMLDOMAttribute* attribute, IXMLDOMAttribute** replaced) {
    return put_attribute_node(document(), anchor_, attribute, IXMLDOMAttribute::iid, nullptr,
                              reinterpret_cast<void**>(replaced));
}

HRESULT Element::removeAttributeNode(IXMLDOMAttribute* attribute, IXMLDOMAttribute** removed) {
    if (removed) *removed = nullptr;
    NodeBase* target = from(attribute);
    if (!target || &target->document() != &document())
        return fail(E_INVALIDARG, "The attribute is not an attribute of this element");
    return run([&] {
        const Anchor& anchor = target->anchor();
        // The element is compared, not the name, so an attribute of the same name on another
        // element is refused, as is a detached one.
        if (!anchor.attribute || anchor.node != node())
            return fail(E_INVALIDARG, "The attribute is not an attribute of this element");
        document().discard_attribute(node(), anchor.attribute);
        // The caller's own object is returned with a further reference and now stands for the
        // detached attribute.
        if (removed) {
            *removed = attribute;
            attribute->AddRef();
        }
        return S_OK;
    });
}

HRESULT Element::getElementsByTagName(BSTR tag_name, IXMLDOMNodeList** elements) {
    return elements_by_tag_name(document(), anchor_, tag_name, elements);
}

// ---- text ------------------------------------------------------------------------------------------------

HRESULT Text::get_length(LONG* length) {
    if (!length) return E_POINTER;
    return run([&] {
        *length = static_cast<LONG>(quor::com::to_utf16(node().value()).size());
        return S_OK;
    });
}

HRESULT Text::substringData(LONG offset, LONG count, BSTR* data) {
    if (!data) return E_POINTER;
    *data = nullptr;
    return run([&] {
        const std::u16string text = quor::com::to_utf16(node().value());
        // An offset equal to the length is allowed and gives an empty string; only one beyond it
        // is an error.
        if (offset < 0 || count < 0 || static_cast<std::size_t>(offset) > text.size()) return E_INVALIDARG;
        // substr() stops at the end of the text, so a count that is too large is no error: "hello"
        // with offset 3 and count 10 gives "lo".
        const std::u16string part = text.substr(static_cast<std::size_t>(offset), static_cast<std::size_t>(count));
        *data = quor::com::bstr_from_utf16(part);
        return *data ? S_OK : E_OUTOFMEMORY;
    });
}

// All the changing methods come through here: a count of 0 inserts, null data deletes, and kAppend
// puts the data at the current end, which is only known once the lock is held.
HRESULT Text::edit(LONG offset, LONG count, BSTR data) {
    const std::u16string_view inserted = quor::com::bstr_view(data);
    return run([&] {
        std::u16string text = quor::com::to_utf16(node().value());
        const std::size_t at = offset == kAppend ? text.size() : static_cast<std::size_t>(offset);
        // A negative offset has already turned into a huge `at`, so it is refused here before `at`
        // is used.
        if (offset < 0 && offset != kAppend) return E_INVALIDARG;
        if (count < 0 || at > text.size()) return E_INVALIDARG;
        // The count is cut to what follows `at`. For "hello" with offset 1, count 2 and "XY!",
        // `at` is 1 and min(2, 4) is 2, so "el" is replaced and the text becomes "hXY!lo".
        text.replace(at, std::min<std::size_t>(static_cast<std::size_t>(count), text.size() - at), inserted);
        return node().set_value(quor::com::to_utf8(text).c_str()) ? S_OK : E_OUTOFMEMORY;
    });
}

}  // namespace quor::xml::dom
