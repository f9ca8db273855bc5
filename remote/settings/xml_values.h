#pragma once
// Values persisted as XML elements, described as data.
//
// Every value is one element holding one text node. It is written by
// setting the node value of an empty text node to a VARIANT of the value's
// writing type, which the DOM stores as decimal text (a string as itself);
// it is read from the node value of the element's first child, converted by
// VariantChangeType (no flags) to the value's reading type and stored in its
// member, a narrower reading type widened with or without its sign as the
// type has one.
//
// The DOM steps raise the platform's COM error when the DOM fails; the
// checks of a missing element or child raise the error library's exception
// with E_POINTER.
#include <type_traits>
#include <variant>

#include "platform/com/ccombstr.h"
#include "platform/com/ccomvariant.h"
#include "platform/com/com_error.h"
#include "platform/com/com_ptr.h"
#include "platform/xml/dom.h"

namespace quor::lindrel {

// The first child element of `parent` named `name` (with case), or null.
CComPtr<IXMLDOMNode> SelectChild(IXMLDOMNode* parent, const OLECHAR* name);
CComPtr<IXMLDOMNode> FirstChild(IXMLDOMNode* node);
// Whether `node` is an element named `name` (with case).
bool IsElementNamed(IXMLDOMNode* node, const OLECHAR* name);
// The node's value converted to `vt`.
CComVariant NodeValueAs(IXMLDOMNode* node, VARTYPE vt);
void AppendChild(IXMLDOMNode* parent, IXMLDOMNode* child);
// A new element of `document` (null when the document makes none).
CComPtr<IXMLDOMNode> NewElement(IXMLDOMDocument* document, const OLECHAR* name);

// Appends <name>value</name> to `parent`: the element and an empty text
// node are made (checks "pNode != NULL" and "pTextNode != NULL", E_POINTER,
// logged as in `file`), the text node takes `value`, the element is
// appended, then the text node to it.
void AppendValueElement(IXMLDOMDocument* document, IXMLDOMNode* parent, const OLECHAR* name, const VARIANT& value,
                        const char* file);

// Reads the text or number of child element `name` of `parent`: checks
// "pNode != NULL" and "pChNode != NULL" (E_POINTER, logged as in `file`),
// then the first child's value as `vt`.
CComVariant ReadValueElement(IXMLDOMNode* parent, const OLECHAR* name, VARTYPE vt, const char* file);

// One persisted member of a `Values` structure.
template <class Values>
struct Field {
    const OLECHAR* element;
    VARTYPE read_as;   // VT_I2, VT_I4, VT_UI1 or VT_BSTR
    VARTYPE write_as;  // VT_I2 (the low 16 bits), VT_I4 or VT_BSTR
    std::variant<SHORT Values::*, LONG Values::*, BYTE Values::*, CComBSTR Values::*> member;
    // A string set to none before its conversion, so that a failed one leaves it unset.
    bool unset_before_read = false;
    // The text of the check that a writer makes of its value's write.
    const char* write_check = nullptr;
};

namespace detail {
inline LONG NumberOf(const VARIANT& value) {
    switch (value.vt) {
        case VT_I2: return value.iVal;
        case VT_UI1: return value.bVal;
        default: return value.lVal;
    }
}
}  // namespace detail

// Reads `field` from its element under `parent` into `values`; throws as
// ReadValueElement does, the member then unchanged (or unset, see above).
template <class Values>
void ReadField(const Field<Values>& field, Values& values, IXMLDOMNode* parent, const char* file) {
    if (field.unset_before_read) {
        if (auto* text = std::get_if<CComBSTR Values::*>(&field.member)) (values.*(*text)).Empty();
    }
    const CComVariant value = ReadValueElement(parent, field.element, field.read_as, file);
    std::visit(
        [&](auto member) {
            auto& target = values.*member;
            using T = std::remove_reference_t<decltype(target)>;
            if constexpr (std::is_same_v<T, CComBSTR>) {
                // The text up to its first zero character.
                CComBSTR copy(static_cast<LPCOLESTR>(value.bstrVal ? value.bstrVal : u""));
                if (!copy) _com_issue_error(E_OUTOFMEMORY);
                target = std::move(copy);
            } else {
                target = static_cast<T>(detail::NumberOf(value));
            }
        },
        field.member);
}

// The VARIANT that writes `field`.
template <class Values>
CComVariant WrittenValue(const Field<Values>& field, const Values& values) {
    return std::visit(
        [&](auto member) -> CComVariant {
            const auto& source = values.*member;
            using T = std::remove_cvref_t<decltype(source)>;
            if constexpr (std::is_same_v<T, CComBSTR>) {
                return CComVariant(source);
            } else {
                const LONG number = static_cast<LONG>(source);
                if (field.write_as == VT_I2) return CComVariant(static_cast<SHORT>(static_cast<USHORT>(number)));
                return CComVariant(number);
            }
        },
        field.member);
}

}  // namespace quor::lindrel
