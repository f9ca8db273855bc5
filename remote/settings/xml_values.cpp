/*
 * Reads and writes single values as XML elements through the DOM, turning failed calls into
 * exceptions. AppendValueElement builds an element with one text node, and ReadValueElement finds
 * the element again and converts its first child's value. Both rest on the small node helpers
 * above them.
 */
#include "remote/settings/xml_values.h"

#include "remote/settings/method_frame.h"

namespace quor::lindrel {

CComPtr<IXMLDOMNode> SelectChild(IXMLDOMNode* parent, const OLECHAR* name) {
    if (!parent) _com_issue_error(E_POINTER);
    CComBSTR query(name);
    // A CComBSTR is null when its allocation failed, so this stops a null query from reaching the
    // DOM.
    if (!query) _com_issue_error(E_OUTOFMEMORY);
    CComPtr<IXMLDOMNode> found;
    ThrowIfFailed(parent->selectSingleNode(query, &found));
    // Finding no match is not an error here: the result is null, and the caller decides what that
    // means.
    return found;
}

CComPtr<IXMLDOMNode> FirstChild(IXMLDOMNode* node) {
    CComPtr<IXMLDOMNode> child;
    ThrowIfFailed(node->get_firstChild(&child));
    return child;
}

bool IsElementNamed(IXMLDOMNode* node, const OLECHAR* name) {
    DOMNodeType type = NODE_INVALID;
    ThrowIfFailed(node->get_nodeType(&type));
    if (type != NODE_ELEMENT) return false;
    CComBSTR node_name;
    ThrowIfFailed(node->get_nodeName(&node_name));
    return node_name == name;
}

CComVariant NodeValueAs(IXMLDOMNode* node, VARTYPE vt) {
    CComVariant value;
    ThrowIfFailed(node->get_nodeValue(&value));
    // Converts in place. Text that does not fit the type throws: "70000" read as VT_I2 overflows.
    ThrowIfFailed(VariantChangeType(&value, &value, 0, vt));
    return value;
}

void AppendChild(IXMLDOMNode* parent, IXMLDOMNode* child) {
    CComPtr<IXMLDOMNode> appended;
    ThrowIfFailed(parent->appendChild(child, &appended));
}

CComPtr<IXMLDOMNode> NewElement(IXMLDOMDocument* document, const OLECHAR* name) {
    CComBSTR tag(name);
    if (!tag) _com_issue_error(E_OUTOFMEMORY);
    CComPtr<IXMLDOMElement> element;
    ThrowIfFailed(document->createElement(tag, &element));
    return CComPtr<IXMLDOMNode>(element);
}

void AppendValueElement(IXMLDOMDocument* document, IXMLDOMNode* parent, const OLECHAR* name, const VARIANT& value,
                        const char* file) {
    const CComPtr<IXMLDOMNode> element = NewElement(document, name);
    CComPtr<IXMLDOMText> text;
    ThrowIfFailed(document->createTextNode(CComBSTR(u""), &text));
    QuorError::ContractCheck(element != nullptr, E_POINTER, "pNode != NULL", file, __LINE__);
    QuorError::ContractCheck(text != nullptr, E_POINTER, "pTextNode != NULL", file, __LINE__);
    ThrowIfFailed(text->put_nodeValue(value));
    // Attached only once the text node has taken its value, so a value the DOM refuses leaves
    // `parent` unchanged.
    AppendChild(parent, element);
    AppendChild(element, text);
}

CComVariant ReadValueElement(IXMLDOMNode* parent, const OLECHAR* name, VARTYPE vt, const char* file) {
    const CComPtr<IXMLDOMNode> element = SelectChild(parent, name);
    QuorError::ContractCheck(element != nullptr, E_POINTER, "pNode != NULL", file, __LINE__);
    const CComPtr<IXMLDOMNode> child = FirstChild(element);
    // An element without content, such as <Log></Log>, has no child and raises here instead of
    // reading as zero.
    QuorError::ContractCheck(child != nullptr, E_POINTER, "pChNode != NULL", file, __LINE__);
    return NodeValueAs(child, vt);
}

}  // namespace quor::lindrel
