#pragma once
// The XML DOM that the system's code uses: the document object and its
// nodes as COM interfaces in their documented slot order, over pugixml.
//
// Behaviour that callers rely on:
//  - load (a file path as VT_BSTR) and loadXML are synchronous. A missing,
//    unreadable or ill-formed source, or a file above 64 MiB, loads
//    unsuccessfully: VARIANT_FALSE with S_FALSE, never a failure HRESULT;
//    parseError then gives errorCode, reason, line and linepos, and
//    documentElement is null. A declared ISO-8859-1 or windows-1252 file is
//    read as Latin-1 and saved back in it.
//  - Whitespace-only text between elements is dropped on parse unless
//    preserveWhiteSpace is set; text nodes made in memory stay, empty ones too.
//  - save writes no XML declaration of its own and no whitespace between
//    elements, to a temporary file that replaces the target; on failure it
//    returns a failure HRESULT and the old file is left whole.
//  - selectNodes/selectSingleNode take XPath 1.0 (also when SelectionLanguage
//    names XSLPattern). A bad expression gives E_FAIL with error information.
//  - Paths are Windows paths mapped into the machine root
//    (quor::win::map_path), or POSIX paths inside it.
//  - The same node asked for twice may come back as two objects; each node
//    keeps its document alive. A node taken out of the tree (removeChild,
//    replaceChild, or created and not yet inserted) stays usable and can be
//    inserted again. Inserting a node of another document inserts a copy.
//  - Every object may be called from any thread; a document and its nodes
//    share one lock.
// Members that the system does not use return E_NOTIMPL. The system's code
// calls these interfaces through their vtables; through IDispatch they have
// no members yet.
#include "platform/com/unknown.h"

enum DOMNodeType : INT {
    NODE_INVALID = 0,
    NODE_ELEMENT = 1,
    NODE_ATTRIBUTE = 2,
    NODE_TEXT = 3,
    NODE_CDATA_SECTION = 4,
    NODE_ENTITY_REFERENCE = 5,
    NODE_ENTITY = 6,
    NODE_PROCESSING_INSTRUCTION = 7,
    NODE_COMMENT = 8,
    NODE_DOCUMENT = 9,
    NODE_DOCUMENT_TYPE = 10,
    NODE_DOCUMENT_FRAGMENT = 11,
    NODE_NOTATION = 12,
};

struct IXMLDOMDocument;
struct IXMLDOMNodeList;
struct IXMLDOMNamedNodeMap;
struct IXMLDOMElement;
struct IXMLDOMAttribute;
struct IXMLDOMText;
struct IXMLDOMParseError;
// Named by members that are not implemented here.
struct IXMLDOMDocumentType;
struct IXMLDOMImplementation;
struct IXMLDOMDocumentFragment;
struct IXMLDOMComment;
struct IXMLDOMCDATASection;
struct IXMLDOMProcessingInstruction;
struct IXMLDOMEntityReference;
struct IXMLDOMSchemaCollection;

struct IXMLDOMNode : IDispatch {
    static constexpr IID iid = "{2933BF80-7B36-11D2-B20E-00C04F983E60}"_guid;
    virtual HRESULT get_nodeName(BSTR* name) = 0;
    virtual HRESULT get_nodeValue(VARIANT* value) = 0;
    virtual HRESULT put_nodeValue(VARIANT value) = 0;
    virtual HRESULT get_nodeType(DOMNodeType* type) = 0;
    virtual HRESULT get_parentNode(IXMLDOMNode** parent) = 0;
    virtual HRESULT get_childNodes(IXMLDOMNodeList** children) = 0;
    virtual HRESULT get_firstChild(IXMLDOMNode** child) = 0;
    virtual HRESULT get_lastChild(IXMLDOMNode** child) = 0;
    virtual HRESULT get_previousSibling(IXMLDOMNode** sibling) = 0;
    virtual HRESULT get_nextSibling(IXMLDOMNode** sibling) = 0;
    virtual HRESULT get_attributes(IXMLDOMNamedNodeMap** attributes) = 0;
    // refChild: VT_DISPATCH/VT_UNKNOWN node, or empty/null to append.
    virtual HRESULT insertBefore(IXMLDOMNode* new_child, VARIANT ref_child, IXMLDOMNode** inserted) = 0;
    virtual HRESULT replaceChild(IXMLDOMNode* new_child, IXMLDOMNode* old_child, IXMLDOMNode** replaced) = 0;
    virtual HRESULT removeChild(IXMLDOMNode* child, IXMLDOMNode** removed) = 0;
    virtual HRESULT appendChild(IXMLDOMNode* new_child, IXMLDOMNode** appended) = 0;
    virtual HRESULT hasChildNodes(VARIANT_BOOL* has_children) = 0;
    virtual HRESULT get_ownerDocument(IXMLDOMDocument** document) = 0;
    virtual HRESULT cloneNode(VARIANT_BOOL deep, IXMLDOMNode** clone) = 0;
    virtual HRESULT get_nodeTypeString(BSTR* type) = 0;
    virtual HRESULT get_text(BSTR* text) = 0;
    virtual HRESULT put_text(BSTR text) = 0;
    virtual HRESULT get_specified(VARIANT_BOOL* specified) = 0;
    virtual HRESULT get_definition(IXMLDOMNode** definition) = 0;
    virtual HRESULT get_nodeTypedValue(VARIANT* value) = 0;
    virtual HRESULT put_nodeTypedValue(VARIANT value) = 0;
    virtual HRESULT get_dataType(VARIANT* type) = 0;
    virtual HRESULT put_dataType(BSTR type) = 0;
    virtual HRESULT get_xml(BSTR* xml) = 0;
    virtual HRESULT transformNode(IXMLDOMNode* stylesheet, BSTR* result) = 0;
    virtual HRESULT selectNodes(BSTR query, IXMLDOMNodeList** result) = 0;
    virtual HRESULT selectSingleNode(BSTR query, IXMLDOMNode** result) = 0;
    virtual HRESULT get_parsed(VARIANT_BOOL* parsed) = 0;
    virtual HRESULT get_namespaceURI(BSTR* uri) = 0;
    virtual HRESULT get_prefix(BSTR* prefix) = 0;
    virtual HRESULT get_baseName(BSTR* name) = 0;
    virtual HRESULT transformNodeToObject(IXMLDOMNode* stylesheet, VARIANT output) = 0;

protected:
    ~IXMLDOMNode() = default;
};

struct IXMLDOMNodeList : IDispatch {
    static constexpr IID iid = "{2933BF82-7B36-11D2-B20E-00C04F983E60}"_guid;
    // An index outside the list gives S_FALSE and null.
    virtual HRESULT get_item(LONG index, IXMLDOMNode** item) = 0;
    virtual HRESULT get_length(LONG* length) = 0;
    virtual HRESULT nextNode(IXMLDOMNode** next) = 0;
    virtual HRESULT reset() = 0;
    virtual HRESULT get__newEnum(IUnknown** enumerator) = 0;

protected:
    ~IXMLDOMNodeList() = default;
};

struct IXMLDOMNamedNodeMap : IDispatch {
    static constexpr IID iid = "{2933BF83-7B36-11D2-B20E-00C04F983E60}"_guid;
    virtual HRESULT getNamedItem(BSTR name, IXMLDOMNode** item) = 0;
    virtual HRESULT setNamedItem(IXMLDOMNode* item, IXMLDOMNode** set) = 0;
    virtual HRESULT removeNamedItem(BSTR name, IXMLDOMNode** removed) = 0;
    virtual HRESULT get_item(LONG index, IXMLDOMNode** item) = 0;
    virtual HRESULT get_length(LONG* length) = 0;
    virtual HRESULT getQualifiedItem(BSTR base_name, BSTR namespace_uri, IXMLDOMNode** item) = 0;
    virtual HRESULT removeQualifiedItem(BSTR base_name, BSTR namespace_uri, IXMLDOMNode** removed) = 0;
    virtual HRESULT nextNode(IXMLDOMNode** next) = 0;
    virtual HRESULT reset() = 0;
    virtual HRESULT get__newEnum(IUnknown** enumerator) = 0;

protected:
    ~IXMLDOMNamedNodeMap() = default;
};

struct IXMLDOMDocument : IXMLDOMNode {
    static constexpr IID iid = "{2933BF81-7B36-11D2-B20E-00C04F983E60}"_guid;
    using base = IXMLDOMNode;
    virtual HRESULT get_doctype(IXMLDOMDocumentType** doctype) = 0;
    virtual HRESULT get_implementation(IXMLDOMImplementation** implementation) = 0;
    virtual HRESULT get_documentElement(IXMLDOMElement** element) = 0;
    virtual HRESULT putref_documentElement(IXMLDOMElement* element) = 0;
    virtual HRESULT createElement(BSTR tag_name, IXMLDOMElement** element) = 0;
    virtual HRESULT createDocumentFragment(IXMLDOMDocumentFragment** fragment) = 0;
    virtual HRESULT createTextNode(BSTR data, IXMLDOMText** text) = 0;
    virtual HRESULT createComment(BSTR data, IXMLDOMComment** comment) = 0;
    virtual HRESULT createCDATASection(BSTR data, IXMLDOMCDATASection** cdata) = 0;
    virtual HRESULT createProcessingInstruction(BSTR target, BSTR data, IXMLDOMProcessingInstruction** pi) = 0;
    virtual HRESULT createAttribute(BSTR name, IXMLDOMAttribute** attribute) = 0;
    virtual HRESULT createEntityReference(BSTR name, IXMLDOMEntityReference** reference) = 0;
    virtual HRESULT getElementsByTagName(BSTR tag_name, IXMLDOMNodeList** elements) = 0;
    // type: a DOMNodeType as a number, or its name ("element", "text", ...).
    virtual HRESULT createNode(VARIANT type, BSTR name, BSTR namespace_uri, IXMLDOMNode** node) = 0;
    virtual HRESULT nodeFromID(BSTR id, IXMLDOMNode** node) = 0;
    virtual HRESULT load(VARIANT source, VARIANT_BOOL* loaded) = 0;
    virtual HRESULT get_readyState(LONG* state) = 0;
    virtual HRESULT get_parseError(IXMLDOMParseError** error) = 0;
    virtual HRESULT get_url(BSTR* url) = 0;
    virtual HRESULT get_async(VARIANT_BOOL* async) = 0;
    virtual HRESULT put_async(VARIANT_BOOL async) = 0;
    virtual HRESULT abort() = 0;
    virtual HRESULT loadXML(BSTR xml, VARIANT_BOOL* loaded) = 0;
    virtual HRESULT save(VARIANT destination) = 0;
    virtual HRESULT get_validateOnParse(VARIANT_BOOL* validate) = 0;
    virtual HRESULT put_validateOnParse(VARIANT_BOOL validate) = 0;
    virtual HRESULT get_resolveExternals(VARIANT_BOOL* resolve) = 0;
    virtual HRESULT put_resolveExternals(VARIANT_BOOL resolve) = 0;
    virtual HRESULT get_preserveWhiteSpace(VARIANT_BOOL* preserve) = 0;
    virtual HRESULT put_preserveWhiteSpace(VARIANT_BOOL preserve) = 0;
    virtual HRESULT put_onreadystatechange(VARIANT handler) = 0;
    virtual HRESULT put_ondataavailable(VARIANT handler) = 0;
    virtual HRESULT put_ontransformnode(VARIANT handler) = 0;

protected:
    ~IXMLDOMDocument() = default;
};

struct IXMLDOMDocument2 : IXMLDOMDocument {
    static constexpr IID iid = "{2933BF95-7B36-11D2-B20E-00C04F983E60}"_guid;
    using base = IXMLDOMDocument;
    virtual HRESULT get_namespaces(IXMLDOMSchemaCollection** namespaces) = 0;
    virtual HRESULT get_schemas(VARIANT* schemas) = 0;
    virtual HRESULT putref_schemas(VARIANT schemas) = 0;
    virtual HRESULT validate(IXMLDOMParseError** error) = 0;
    // "SelectionLanguage" ("XPath" or "XSLPattern") and "SelectionNamespaces".
    virtual HRESULT setProperty(BSTR name, VARIANT value) = 0;
    virtual HRESULT getProperty(BSTR name, VARIANT* value) = 0;

protected:
    ~IXMLDOMDocument2() = default;
};

struct IXMLDOMElement : IXMLDOMNode {
    static constexpr IID iid = "{2933BF86-7B36-11D2-B20E-00C04F983E60}"_guid;
    using base = IXMLDOMNode;
    virtual HRESULT get_tagName(BSTR* name) = 0;
    // A missing attribute gives S_FALSE and VT_NULL.
    virtual HRESULT getAttribute(BSTR name, VARIANT* value) = 0;
    virtual HRESULT setAttribute(BSTR name, VARIANT value) = 0;
    virtual HRESULT removeAttribute(BSTR name) = 0;
    virtual HRESULT getAttributeNode(BSTR name, IXMLDOMAttribute** attribute) = 0;
    virtual HRESULT setAttributeNode(IXMLDOMAttribute* attribute, IXMLDOMAttribute** replaced) = 0;
    virtual HRESULT removeAttributeNode(IXMLDOMAttribute* attribute, IXMLDOMAttribute** removed) = 0;
    virtual HRESULT getElementsByTagName(BSTR tag_name, IXMLDOMNodeList** elements) = 0;
    virtual HRESULT normalize() = 0;

protected:
    ~IXMLDOMElement() = default;
};

struct IXMLDOMAttribute : IXMLDOMNode {
    static constexpr IID iid = "{2933BF85-7B36-11D2-B20E-00C04F983E60}"_guid;
    using base = IXMLDOMNode;
    virtual HRESULT get_name(BSTR* name) = 0;
    virtual HRESULT get_value(VARIANT* value) = 0;
    virtual HRESULT put_value(VARIANT value) = 0;

protected:
    ~IXMLDOMAttribute() = default;
};

// Offsets and counts are in UTF-16 code units.
struct IXMLDOMCharacterData : IXMLDOMNode {
    static constexpr IID iid = "{2933BF84-7B36-11D2-B20E-00C04F983E60}"_guid;
    using base = IXMLDOMNode;
    virtual HRESULT get_data(BSTR* data) = 0;
    virtual HRESULT put_data(BSTR data) = 0;
    virtual HRESULT get_length(LONG* length) = 0;
    virtual HRESULT substringData(LONG offset, LONG count, BSTR* data) = 0;
    virtual HRESULT appendData(BSTR data) = 0;
    virtual HRESULT insertData(LONG offset, BSTR data) = 0;
    virtual HRESULT deleteData(LONG offset, LONG count) = 0;
    virtual HRESULT replaceData(LONG offset, LONG count, BSTR data) = 0;

protected:
    ~IXMLDOMCharacterData() = default;
};

struct IXMLDOMText : IXMLDOMCharacterData {
    static constexpr IID iid = "{2933BF87-7B36-11D2-B20E-00C04F983E60}"_guid;
    using base = IXMLDOMCharacterData;
    virtual HRESULT splitText(LONG offset, IXMLDOMText** rest) = 0;

protected:
    ~IXMLDOMText() = default;
};

struct IXMLDOMParseError : IDispatch {
    static constexpr IID iid = "{3EFAA426-272F-11D2-836F-0000F87A7782}"_guid;
    virtual HRESULT get_errorCode(LONG* code) = 0;
    virtual HRESULT get_url(BSTR* url) = 0;
    virtual HRESULT get_reason(BSTR* reason) = 0;
    virtual HRESULT get_srcText(BSTR* text) = 0;
    virtual HRESULT get_line(LONG* line) = 0;
    virtual HRESULT get_linepos(LONG* position) = 0;
    virtual HRESULT get_filepos(LONG* position) = 0;

protected:
    ~IXMLDOMParseError() = default;
};

// The document classes that the system's code names: DOMDocument and the
// version-independent DOMDocument of the later generation. Both make the
// same object.
inline constexpr CLSID CLSID_DOMDocument = "{2933BF90-7B36-11D2-B20E-00C04F983E60}"_guid;
inline constexpr CLSID CLSID_DOMDocumentVersionIndependent = "{F6D90F11-9C73-11D3-B32E-00C04F990BB4}"_guid;

namespace quor::xml {

// A new, empty document, asked for `riid`.
HRESULT CreateDOMDocument(REFIID riid, void** object);

// The class object of either document class;
// CLASS_E_CLASSNOTAVAILABLE for any other class.
HRESULT GetDOMClassObject(REFCLSID clsid, REFIID riid, void** object);

}  // namespace quor::xml
