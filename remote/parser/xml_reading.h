#pragma once
// What the readers of command-tree and token files need of the XML DOM:
// loading a file, XPath selection, element and attribute texts, and the
// numbers and narrow texts made from them.
//
// A failure of the DOM itself (the document cannot be created, or one of its
// calls fails) throws _com_error; a file that cannot be loaded is not such a
// failure (LoadXmlFile gives null).
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/com/com_ptr.h"
#include "platform/xml/dom.h"

namespace quor::remote {

// The document of `path`, loaded synchronously; null when the file is
// missing, unreadable or not well-formed.
CComPtr<IXMLDOMDocument> LoadXmlFile(BSTR path);
// Loads `path` into `document` synchronously; false when it cannot be loaded,
// which is told with the file and why.
bool LoadXmlInto(IXMLDOMDocument* document, BSTR path);

// The first node that `xpath` selects below `node`, or null.
CComPtr<IXMLDOMNode> SelectSingle(IXMLDOMNode* node, std::u16string_view xpath);
// Every node that `xpath` selects below `node`, in document order.
std::vector<CComPtr<IXMLDOMNode>> SelectAll(IXMLDOMNode* node, std::u16string_view xpath);

// The text of `node` as the DOM's text property gives it.
std::u16string NodeText(IXMLDOMNode* node);
// The text of the first child element `name` of `node`; none when it is missing.
std::optional<std::u16string> ChildText(IXMLDOMNode* node, std::u16string_view name);
// The value of attribute `name` of an element; empty when it is missing.
std::u16string AttributeText(IXMLDOMNode* element, std::u16string_view name);

// Text in the system code page.
std::string ToAnsi(std::u16string_view text);

// As the C library's wide-character integer conversion reads a number:
// leading white space, an optional sign, the leading decimal digits; no
// digits give 0, and a value beyond 32 bits gives the nearest 32-bit one.
LONG WideToLong(std::u16string_view text);

}  // namespace quor::remote
