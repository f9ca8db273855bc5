/*
 * Turns untyped COM arguments into the DOM nodes that loading and saving work on. Failed checks
 * throw the error library's exception, so callers need a frame such as Guarded around them.
 */
#include "remote/settings/record_persistence.h"

#include "ErrorHandling/Common/contract.h"

namespace quor::lindrel {

CComPtr<IXMLDOMNode> ElementToLoad(IUnknown* pUnkParent, const char* file) {
    QuorError::ContractCheck(pUnkParent != nullptr, E_POINTER, "pUnkParent != NULL", file, __LINE__);
    CComPtr<IXMLDOMNode> node;
    // The result is not read: a refused interface leaves node null, which the next check reports
    // as E_POINTER.
    pUnkParent->QueryInterface(IXMLDOMNode::iid, reinterpret_cast<void**>(&node));
    QuorError::ContractCheck(node != nullptr, E_POINTER, "pParentNode != NULL", file, __LINE__);
    return node;
}

SaveTarget BeginSave(IUnknown* pUnkDoc, IUnknown* pUnkParent, const OLECHAR* element, const char* element_check,
                     const char* file) {
    QuorError::ContractCheck(pUnkDoc != nullptr, E_POINTER, "pUnkDoc != NULL", file, __LINE__);
    QuorError::ContractCheck(pUnkParent != nullptr, E_POINTER, "pUnkParent != NULL", file, __LINE__);
    SaveTarget target;
    pUnkDoc->QueryInterface(IXMLDOMDocument::iid, reinterpret_cast<void**>(&target.document));
    CComPtr<IXMLDOMNode> parent;
    pUnkParent->QueryInterface(IXMLDOMNode::iid, reinterpret_cast<void**>(&parent));
    // An argument of the wrong kind gives E_INVALIDARG here, while a null one already gave
    // E_POINTER above.
    QuorError::ContractCheck(target.document != nullptr, E_INVALIDARG, "pDoc != NULL", file, __LINE__);
    QuorError::ContractCheck(parent != nullptr, E_INVALIDARG, "pParentNode != NULL", file, __LINE__);
    target.element = NewElement(target.document, element);
    QuorError::ContractCheck(target.element != nullptr, E_POINTER, element_check, file, __LINE__);
    // Appending comes last, so a failed check leaves the parent unchanged.
    AppendChild(parent, target.element);
    return target;
}

}  // namespace quor::lindrel
