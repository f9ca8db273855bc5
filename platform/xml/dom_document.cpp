// The document: its tree and detached store, anchors, loading and saving.
#include "platform/com/variant.h"
#include "platform/win/file_io.h"
#include "platform/xml/dom_internal.h"
#include "platform/xml/file_io.h"
#include "platform/xml/parse.h"

namespace quor::xml::dom {
namespace {

// A detached attribute lives on an element of this name, which no element
// name that createElement accepts can take.
constexpr const char* kAttributeHolder = "#attribute";

// Lists the subtree with its root first. An empty root gives an empty list.
std::vector<pugi::xml_node> preorder(pugi::xml_node root) {
    std::vector<pugi::xml_node> nodes;
    for (pugi::xml_node n = root; n; n = next_in_subtree(n, root)) nodes.push_back(n);
    return nodes;
}

// The path of load and save: a BSTR, directly or by reference.
HRESULT path_of(const VARIANT& source, std::string& path) {
    VARIANT value;
    VariantInit(&value);
    // VariantCopyInd follows a by-reference variant, so one type test covers both forms. It clears
    // its destination first, which is why the variant must be initialised.
    HRESULT result = VariantCopyInd(&value, &source);
    if (SUCCEEDED(result) && value.vt != VT_BSTR) result = E_INVALIDARG;
    // The text is copied out before VariantClear releases the BSTR.
    if (SUCCEEDED(result)) path = utf8(value.bstrVal);
    VariantClear(&value);
    return FAILED(result) ? fail(E_INVALIDARG, "Give the file's path as a string") : S_OK;
}

HRESULT hresult_from_errno(int error) {
    // HRESULT_FROM_WIN32 maps zero to S_OK, so a failure that left no errno needs a failing code
    // of its own.
    return error == 0 ? E_FAIL : HRESULT_FROM_WIN32(quor::win::io::error_from_errno(error));
}

// A document is saved in the encoding its own declaration names.
pugi::xml_encoding save_encoding(pugi::xml_node tree) {
    const pugi::xml_node first = tree.first_child();
    // Only the first child counts as the declaration, either as pugixml's own declaration type or
    // as a processing instruction named xml.
    if (first.type() != pugi::node_declaration && !(first.type() == pugi::node_pi && std::string_view(first.name()) == "xml"))
        return pugi::encoding_utf8;
    // Writes out that one node and reads the encoding back from its text, so both forms go through
    // the same parser. The result is either Latin-1 or UTF-8.
    return declared_encoding(serialize(first, pugi::encoding_utf8)) == pugi::encoding_latin1 ? pugi::encoding_latin1
                                                                                           : pugi::encoding_utf8;
}

constexpr LONG kReadyStateComplete = 4;

}  // namespace

Document::Document() { bind_self(this, tree_); }

Document::~Document() = default;

// ---- node objects -------------------------------------------------------------------

HRESULT Document::wrap(const Anchor& anchor, REFIID riid, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    // Lets callers pass on the result of a failed search: an empty anchor becomes S_FALSE with a
    // null object, not an error.
    if (!anchor.node) return S_FALSE;
    // Must come before the node tests, since an attribute's anchor also carries its element and
    // would otherwise be wrapped as that element.
    if (anchor.attribute) return Attribute::CreateInstance(riid, out, this, anchor);
    // The tree's root is the document object itself, so no second object is made for it. The
    // switch below would take it for the detached store, which has the same pugixml type.
    if (anchor.node == tree_) return QueryInterface(riid, out);
    switch (anchor.node.type()) {
        case pugi::node_document: return S_FALSE;  // the detached store
        case pugi::node_element: return Element::CreateInstance(riid, out, this, anchor);
        case pugi::node_pcdata:
        case pugi::node_cdata: return Text::CreateInstance(riid, out, this, anchor);
        default: return OtherNode::CreateInstance(riid, out, this, anchor);
    }
}

// ---- the tree, the detached store and the anchors ---------------------------------------

bool Document::is_detached(pugi::xml_node node) const { return node.root() == detached_; }

// Hides the detached store from callers: a top-level detached node appears to have no parent,
// while a top-level node of the tree has the document.
pugi::xml_node Document::dom_parent(pugi::xml_node node) const {
    const pugi::xml_node parent = node.parent();
    return parent == detached_ ? pugi::xml_node() : parent;
}

void Document::add_anchor(Anchor* anchor) {
    // Several anchors may share a key, one for each object or list that refers to the same node.
    // An empty anchor is not registered, and remove_anchor skips it likewise.
    if (anchor->node) anchors_.emplace(anchor->key(), anchor);
}

void Document::remove_anchor(Anchor* anchor) {
    if (!anchor->node) return;
    // The anchor's current key must be the one it is filed under, which holds because rekey
    // changes both together.
    auto [first, last] = anchors_.equal_range(anchor->key());
    for (auto it = first; it != last; ++it) {
        if (it->second == anchor) {
            anchors_.erase(it);
            break;
        }
    }
    // Runs after the entry is erased, or the anchor would count as its own user and the subtree
    // would never be freed. Nodes in the tree need no such check, as the tree owns them.
    if (is_detached(anchor->node)) free_if_unreachable(anchor->node);
}

// Tells whether some object or list refers to anything in the subtree, attributes included. A
// single anchor deep inside is enough to keep the whole subtree, since a caller can climb from it
// to the top.
bool Document::anchored(pugi::xml_node subtree) const {
    if (anchors_.empty()) return false;
    for (pugi::xml_node n = subtree; n; n = next_in_subtree(n, subtree)) {
        if (anchors_.count(n.internal_object())) return true;
        for (pugi::xml_attribute a : n.attributes())
            if (anchors_.count(a.internal_object())) return true;
    }
    return false;
}

void Document::rekey(const void* old_key, pugi::xml_node node, pugi::xml_attribute attribute) {
    auto [first, last] = anchors_.equal_range(old_key);
    if (first == last) return;
    std::vector<Anchor*> moved;
    // The entries are gathered and erased before any is added back, so the multimap is not changed
    // while its range is being walked. The anchors themselves are updated in place, and their
    // owners see the new handles.
    for (auto it = first; it != last; ++it) moved.push_back(it->second);
    anchors_.erase(first, last);
    for (Anchor* anchor : moved) {
        anchor->node = node;
        anchor->attribute = attribute;
        anchors_.emplace(anchor->key(), anchor);
    }
}

// `to` is a fresh copy of `from`: both walk in the same order.
void Document::relocate(pugi::xml_node from, pugi::xml_node to) {
    // With nothing anchored there is nothing to redirect, which spares both walks.
    if (anchors_.empty()) return;
    const std::vector<pugi::xml_node> old_nodes = preorder(from);
    const std::vector<pugi::xml_node> new_nodes = preorder(to);
    for (std::size_t i = 0; i < old_nodes.size() && i < new_nodes.size(); ++i) {
        auto new_attribute = new_nodes[i].attributes_begin();
        // Pairs attributes by position, then the nodes themselves. An attribute's anchor gets the
        // new attribute and also its new element, while a node's anchor gets an empty attribute.
        for (pugi::xml_attribute old_attribute : old_nodes[i].attributes())
            rekey(old_attribute.internal_object(), new_nodes[i], *new_attribute++);
        rekey(old_nodes[i].internal_object(), new_nodes[i], pugi::xml_attribute());
    }
}

void Document::free_if_unreachable(pugi::xml_node node) {
    // Climbs to the child of the detached store that holds the node, because a detached subtree is
    // freed as a whole. For a detached a with child b, releasing b frees both only if nothing
    // anchors a, b or their other contents. In the tree the climb ends at its root, and nothing is
    // removed.
    pugi::xml_node top = node;
    while (top.parent() && top.parent() != detached_) top = top.parent();
    if (top.parent() == detached_ && !anchored(top)) detached_.remove_child(top);
}

pugi::xml_node Document::create(pugi::xml_node_type type) { return detached_.append_child(type); }

pugi::xml_node Document::place_copy(pugi::xml_node node) { return detached_.append_copy(node); }

Anchor Document::create_attribute(std::string_view name) {
    // pugixml attributes cannot exist without an element, hence the holder. If either allocation
    // fails the returned attribute is empty, which callers must test.
    pugi::xml_node holder = detached_.append_child(kAttributeHolder);
    return Anchor{holder, holder.append_attribute(std::string(name).c_str())};
}

bool Document::is_free_attribute(const Anchor& attribute) const {
    // Both tests are needed: an attribute on an ordinary detached element still belongs to that
    // element.
    return attribute.node.parent() == detached_ && std::string_view(attribute.node.name()) == kAttributeHolder;
}

// Moves a node under parent, ahead of before or at the end when before is empty. The caller must
// go on with the returned handle, since a move between the tree and the detached store makes a new
// node.
pugi::xml_node Document::place(pugi::xml_node node, pugi::xml_node parent, pugi::xml_node before) {
    // pugixml moves nodes only within one document. The node keeps its identity there, so the
    // anchors stay correct as they are.
    if (node.root() == parent.root()) return before ? parent.insert_move_before(node, before) : parent.append_move(node);
    const pugi::xml_node copy = before ? parent.insert_copy_before(node, before) : parent.append_copy(node);
    // On failure the original is left in place with its anchors intact.
    if (!copy) return copy;
    // Anchors must be redirected while the original still exists, since relocate walks both
    // subtrees.
    relocate(node, copy);
    node.parent().remove_child(node);
    return copy;
}

Anchor Document::place_attribute(const Anchor& attribute, pugi::xml_node element) {
    const pugi::xml_attribute existing = element.attribute(attribute.attribute.name());
    // Placing an attribute where it already is must stop here, or the next line would discard the
    // very attribute to be placed.
    if (existing == attribute.attribute) return attribute;
    if (existing) discard_attribute(element, existing);
    const pugi::xml_attribute copy = element.append_copy(attribute.attribute);
    if (!copy) return {};
    // Both handles are saved before rekey, which may rewrite the anchor that the parameter refers
    // to.
    pugi::xml_node holder = attribute.node;
    const pugi::xml_attribute old = attribute.attribute;
    rekey(old.internal_object(), element, copy);
    holder.remove_attribute(old);
    // The emptied holder has no further use once its attribute has moved to the element.
    if (holder.parent() == detached_ && !holder.first_attribute()) detached_.remove_child(holder);
    return Anchor{element, copy};
}

void Document::discard(pugi::xml_node node) {
    // Nodes still in use move to the detached store, where remove_anchor frees them after the last
    // user goes. Others are deleted at once.
    if (anchored(node))
        place(node, detached_, pugi::xml_node());
    else
        node.parent().remove_child(node);
}

void Document::discard_attribute(pugi::xml_node element, pugi::xml_attribute attribute) {
    if (anchors_.count(attribute.internal_object())) {
        pugi::xml_node holder = detached_.append_child(kAttributeHolder);
        // The copy and the rekeying come before the removal below, so objects for this attribute
        // go on working on the holder's copy.
        rekey(attribute.internal_object(), holder, holder.append_copy(attribute));
    }
    element.remove_attribute(attribute);
}

void Document::clear_tree() {
    while (pugi::xml_node child = tree_.first_child()) discard(child);
}

// ---- creating nodes -------------------------------------------------------------------------

template <class Q>
HRESULT Document::create_node(pugi::xml_node_type type, std::string_view name, std::string_view value, Q** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    // Only elements and processing instructions take a name from the caller; the other types
    // arrive here with an empty one.
    if ((type == pugi::node_element || type == pugi::node_pi) && !valid_name(name))
        return fail(E_FAIL, "\"" + std::string(name) + "\" is not a valid name");
    // A node whose object cannot be made is left unreachable in the detached
    // store, which frees it with the document.
    return run([&] {
        pugi::xml_node node = create(type);
        if (!node || (!name.empty() && !node.set_name(std::string(name).c_str())) ||
            (!value.empty() && !node.set_value(std::string(value).c_str())))
            return E_OUTOFMEMORY;
        return wrap(Anchor{node}, out);
    });
}

HRESULT Document::createElement(BSTR tag_name, IXMLDOMElement** element) {
    return create_node(pugi::node_element, utf8(tag_name), "", element);
}

HRESULT Document::createTextNode(BSTR data, IXMLDOMText** text) {
    return create_node(pugi::node_pcdata, "", utf8(data), text);
}

HRESULT Document::createAttribute(BSTR name, IXMLDOMAttribute** attribute) {
    if (!attribute) return E_POINTER;
    *attribute = nullptr;
    const std::string key = utf8(name);
    if (!valid_name(key)) return fail(E_FAIL, "\"" + key + "\" is not a valid attribute name");
    return run([&] {
        const Anchor made = create_attribute(key);
        return made.attribute ? wrap(made, attribute) : E_OUTOFMEMORY;
    });
}

// The type may be a number or a name such as "element". The namespace argument is ignored, and so
// is the name for text, CDATA and comments.
HRESULT Document::createNode(VARIANT type, BSTR name, BSTR, IXMLDOMNode** node) {
    if (!node) return E_POINTER;
    *node = nullptr;
    struct Creatable {
        DOMNodeType type;
        const char* type_name;
        pugi::xml_node_type pugi_type;
    };
    static constexpr Creatable kCreatable[] = {
        {NODE_ELEMENT, "element", pugi::node_element},
        {NODE_ATTRIBUTE, "attribute", pugi::node_null},
        {NODE_TEXT, "text", pugi::node_pcdata},
        {NODE_CDATA_SECTION, "cdatasection", pugi::node_cdata},
        {NODE_PROCESSING_INSTRUCTION, "processinginstruction", pugi::node_pi},
        {NODE_COMMENT, "comment", pugi::node_comment},
    };
    VARIANT number;
    VariantInit(&number);
    // Numeric strings convert too, so "1" selects an element just as the number 1 does. A word
    // such as "comment" fails to convert and is compared by name.
    const bool numeric = SUCCEEDED(VariantChangeType(&number, &type, 0, VT_I4));
    const std::string type_name = !numeric && type.vt == VT_BSTR ? utf8(type.bstrVal) : "";
    for (const Creatable& c : kCreatable) {
        if (numeric ? number.lVal != c.type : type_name != c.type_name) continue;
        // Attributes are not pugixml nodes, so their table entry holds node_null and they leave
        // here before create_node could use it.
        if (c.type == NODE_ATTRIBUTE) {
            CComPtr<IXMLDOMAttribute> attribute;
            const HRESULT made = createAttribute(name, &attribute);
            return SUCCEEDED(made) ? attribute->QueryInterface(IXMLDOMNode::iid, reinterpret_cast<void**>(node)) : made;
        }
        const bool named = c.type == NODE_ELEMENT || c.type == NODE_PROCESSING_INSTRUCTION;
        return create_node(c.pugi_type, named ? utf8(name) : "", "", node);
    }
    return fail(E_INVALIDARG, "Nodes of this type cannot be created");
}

HRESULT Document::clone_document(bool deep, IXMLDOMNode** clone) {
    CComPtr<Document> copy;
    if (const HRESULT made = Document::CreateInstance(&copy); FAILED(made)) return made;
    // The settings are carried over in both cases, the URL and parse error in neither. A shallow
    // clone is an empty document.
    copy->selection_language_ = selection_language_;
    copy->selection_namespaces_ = selection_namespaces_;
    copy->async_ = async_;
    copy->validate_ = validate_;
    copy->resolve_ = resolve_;
    copy->preserve_ = preserve_;
    if (deep) {
        // Copies the top-level nodes one by one, since they go under an existing root. If a copy
        // fails, the smart pointer releases the partial document.
        for (pugi::xml_node child : tree_.children())
            if (!copy->tree_.append_copy(child)) return E_OUTOFMEMORY;
    }
    return copy->QueryInterface(IXMLDOMNode::iid, reinterpret_cast<void**>(clone));
}

// ---- the document element ------------------------------------------------------------------------

HRESULT Document::get_doctype(IXMLDOMDocumentType** doctype) {
    if (!doctype) return E_POINTER;
    *doctype = nullptr;
    // No document type is ever reported, whatever was loaded.
    return S_FALSE;
}

HRESULT Document::get_documentElement(IXMLDOMElement** element) {
    if (!element) return E_POINTER;
    *element = nullptr;
    return run([&] { return wrap(Anchor{tree_.document_element()}, element); });
}

HRESULT Document::putref_documentElement(IXMLDOMElement* element) {
    if (!element) return fail(E_INVALIDARG, "The document element cannot be set to null");
    Incoming incoming;
    if (const HRESULT received = receive(element, incoming); FAILED(received)) return received;
    return run([&] {
        const pugi::xml_node old = tree_.document_element();
        pugi::xml_node placed;
        return insert_node(incoming, old, old, placed);
    });
}

HRESULT Document::getElementsByTagName(BSTR tag_name, IXMLDOMNodeList** elements) {
    return elements_by_tag_name(*this, anchor_, tag_name, elements);
}

// ---- loading ------------------------------------------------------------------------------------------

HRESULT Document::load_failed(LONG code, std::string reason, VARIANT_BOOL* loaded) {
    parse_error_.code = code;
    parse_error_.reason = std::move(reason);
    *loaded = VARIANT_FALSE;
    return S_FALSE;
}

// Expects clear_tree to have run, so that nodes still held by objects have left the tree before it
// is filled again.
HRESULT Document::parse(std::string_view bytes, pugi::xml_encoding encoding, VARIANT_BOOL* loaded) {
    const unsigned options = pugi::parse_default | pugi::parse_comments | pugi::parse_pi |
                             (preserve_ ? pugi::parse_ws_pcdata : 0u);
    const ParseOutcome outcome = parse_document(tree_, bytes, options, encoding);
    if (!outcome.ok) {
        parse_error_.line = outcome.line;
        parse_error_.column = outcome.column;
        // Clamped, not cut off: an offset of 3,000,000,000 is stored as 2,147,483,647 rather than
        // wrapping to a negative number.
        parse_error_.offset = static_cast<LONG>(std::min<std::int64_t>(outcome.offset, std::numeric_limits<LONG>::max()));
        parse_error_.source_text = outcome.source_text;
        return load_failed(E_FAIL, outcome.reason, loaded);
    }
    *loaded = VARIANT_TRUE;
    return S_OK;
}

HRESULT Document::load(VARIANT source, VARIANT_BOOL* loaded) {
    if (!loaded) return E_POINTER;
    *loaded = VARIANT_FALSE;
    std::string path;
    // Checked before anything is cleared, so a bad argument leaves the current document as it was.
    if (const HRESULT given = path_of(source, path); FAILED(given)) return given;
    return run([&] {
        // From here on the old content is gone, and a file that cannot be read leaves an empty
        // document with its URL already set.
        clear_tree();
        parse_error_ = ParseErrorState{};
        parse_error_.url = url_ = path;
        std::string bytes;
        if (const Status read = read_file(path, bytes); !read)
            return load_failed(hresult_from_errno(read.os_error()), read.message(), loaded);
        return parse(bytes, pugi::encoding_auto, loaded);
    });
}

HRESULT Document::loadXML(BSTR xml, VARIANT_BOOL* loaded) {
    if (!loaded) return E_POINTER;
    *loaded = VARIANT_FALSE;
    const std::string text = utf8(xml);
    return run([&] {
        clear_tree();
        parse_error_ = ParseErrorState{};
        // Text has no source, so get_url answers S_FALSE afterwards.
        url_.clear();
        // The text is UTF-8 now, whatever its declaration says.
        return parse(text, pugi::encoding_utf8, loaded);
    });
}

HRESULT Document::get_readyState(LONG* state) {
    if (!state) return E_POINTER;
    *state = kReadyStateComplete;  // loading is synchronous
    return S_OK;
}

HRESULT Document::get_parseError(IXMLDOMParseError** error) {
    if (!error) return E_POINTER;
    *error = nullptr;
    // An object is returned even when the last load succeeded, so callers must look at its
    // contents to learn whether there was an error.
    return run([&] {
        return ParseError::CreateInstance(IXMLDOMParseError::iid, reinterpret_cast<void**>(error), parse_error_);
    });
}

HRESULT Document::get_url(BSTR* url) {
    if (!url) return E_POINTER;
    *url = nullptr;
    return run([&] { return url_.empty() ? S_FALSE : give_text(url_, url); });
}

// ---- saving -------------------------------------------------------------------------------------------

HRESULT Document::save(VARIANT destination) {
    std::string path;
    if (const HRESULT given = path_of(destination, path); FAILED(given)) return given;
    return run([&] {
        // Serialising and writing both happen under the lock, so no other thread can change the
        // tree between them. Detached nodes are not part of the output.
        if (const Status written = write_file(path, serialize(tree_, save_encoding(tree_))); !written)
            return fail(hresult_from_errno(written.os_error()), written.message());
        return S_OK;
    });
}

// ---- settings -----------------------------------------------------------------------------------------

HRESULT Document::get_flag(const bool& flag, VARIANT_BOOL* out) {
    if (!out) return E_POINTER;
    return run([&] {
        *out = flag ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    });
}

HRESULT Document::put_flag(bool& flag, VARIANT_BOOL value) {
    return run([&] {
        // Takes every nonzero value as true, so 1 works as well as VARIANT_TRUE, which is -1.
        flag = value != VARIANT_FALSE;
        return S_OK;
    });
}

HRESULT Document::setProperty(BSTR name, VARIANT value) {
    const std::string key = utf8(name);
    std::string text;
    if (const HRESULT converted = variant_text(value, text); FAILED(converted)) return converted;
    return run([&] {
        if (key == "SelectionLanguage") {
            // Checked before it is stored, so a rejected value leaves the previous language in
            // force.
            if (text != "XPath" && text != "XSLPattern")
                return fail(E_FAIL, "SelectionLanguage is \"XPath\" or \"XSLPattern\"");
            selection_language_ = text;
            return S_OK;
        }
        if (key == "SelectionNamespaces") {
            // Stored as given, without parsing, so a malformed list is not reported here.
            selection_namespaces_ = text;
            return S_OK;
        }
        return fail(E_FAIL, "Unknown property \"" + key + "\"");
    });
}

HRESULT Document::getProperty(BSTR name, VARIANT* value) {
    if (!value) return E_POINTER;
    // Makes the output a valid empty variant for the failing paths. VariantInit releases nothing,
    // so a value the caller left in it is not freed.
    VariantInit(value);
    const std::string key = utf8(name);
    return run([&] {
        if (key == "SelectionLanguage") return give_text(selection_language_, value);
        if (key == "SelectionNamespaces") return give_text(selection_namespaces_, value);
        return fail(E_FAIL, "Unknown property \"" + key + "\"");
    });
}

}  // namespace quor::xml::dom
