#pragma once
// What the recipient and macro records share of their persistence through
// IKvPersistObject: Load is given the record's own element, Save the
// document and the node under which the record appends a new element of its
// own name before it adds one child per value.
#include <span>

#include "remote/settings/xml_values.h"

namespace quor::lindrel {

template <class Values>
struct RecordLayout {
    const OLECHAR* element;                      // "Recipient", "Macro"
    const char* element_check;                   // the check of its creation
    std::span<const Field<Values>> fields;       // in writing order
    std::span<const unsigned char> reading_order;  // indices into fields
    const char* file;                            // named in the exception records
};

// The element that Load was given (checks "pUnkParent != NULL" and
// "pParentNode != NULL", E_POINTER).
CComPtr<IXMLDOMNode> ElementToLoad(IUnknown* pUnkParent, const char* file);

struct SaveTarget {
    CComPtr<IXMLDOMDocument> document;
    CComPtr<IXMLDOMNode> element;  // the record's new element, appended already
};
// Checks Save's arguments ("pUnkDoc != NULL", "pUnkParent != NULL" with
// E_POINTER; "pDoc != NULL", "pParentNode != NULL" with E_INVALIDARG) and
// appends the record's new, empty element to the parent.
SaveTarget BeginSave(IUnknown* pUnkDoc, IUnknown* pUnkParent, const OLECHAR* element, const char* element_check,
                     const char* file);

template <class Values>
void LoadFields(const RecordLayout<Values>& layout, Values& values, IXMLDOMNode* element) {
    for (const unsigned char index : layout.reading_order) ReadField(layout.fields[index], values, element, layout.file);
}

template <class Values>
void SaveFields(const RecordLayout<Values>& layout, const Values& values, const SaveTarget& target) {
    for (const Field<Values>& field : layout.fields)
        AppendValueElement(target.document, target.element, field.element, WrittenValue(field, values), layout.file);
}

}  // namespace quor::lindrel
