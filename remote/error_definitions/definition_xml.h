#pragma once
// How the error-definition loaders read XML: a failing DOM call raises
// _com_error with its HRESULT (and the DOM's error object when it gives
// one); a node that is missing where it is used raises _com_error(E_POINTER).
#include <functional>
#include <string_view>

#include "platform/com/ccombstr.h"
#include "platform/com/com_ptr.h"
#include "platform/xml/dom.h"

namespace quor::remote {

// The document element of the file at `path`; null when the file is missing
// or not well-formed (the load itself does not fail then), which is told
// with the file and why.
CComPtr<IXMLDOMElement> OpenDefinitionFile(BSTR path);

// Calls `visit` with each node that `xpath` selects from `from`, in
// document order. A null `from` raises E_POINTER.
void ForEachSelected(IXMLDOMNode* from, std::u16string_view xpath, const std::function<void(IXMLDOMNode*)>& visit);

// The first child element `name` of `node`.
CComPtr<IXMLDOMNode> ChildElement(IXMLDOMNode* node, std::u16string_view name);

// The node's whole text content; its HRESULT when the DOM fails, so that the
// caller chooses how to raise it.
HRESULT ReadText(IXMLDOMNode* node, CComBSTR& text);
// The same, raising the DOM's failure.
CComBSTR NodeText(IXMLDOMNode* node);

// Numbers as C's formatted input reads them: leading white space, a sign,
// digits up to the first that cannot continue ("%d"; "%X" also takes a
// leading "0x"). No digits give 0; a value beyond 32 bits gives the nearest
// one ("%d") or all ones ("%X").
LONG ScanDecimal(std::u16string_view text);
HRESULT ScanHexadecimal(std::u16string_view text);

}  // namespace quor::remote
