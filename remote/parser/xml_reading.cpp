/*
 * Wraps the calls of the XML DOM so that readers get smart pointers, strings and numbers instead
 * of HRESULTs. DOM calls mostly pass through Check, which throws on failure, while a node that is
 * not found comes back as null or an empty optional. ChildText builds on SelectSingle and
 * NodeText; the two conversions at the end need no DOM.
 */
#include "remote/parser/xml_reading.h"

#include <cstdint>
#include <limits>

#include "platform/com/ccombstr.h"
#include "platform/com/ccomvariant.h"
#include "platform/com/codepage.h"
#include "platform/com/com_error.h"
#include "platform/xml/load_report.h"

namespace quor::remote {

namespace {

// Success codes other than S_OK pass too, so S_FALSE for a selection without a match does not
// throw; the pointer simply stays null.
void Check(HRESULT result) {
    if (FAILED(result)) _com_issue_error(result);
}

bool IsWideSpace(char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }

}  // namespace

CComPtr<IXMLDOMDocument> LoadXmlFile(BSTR path) {
    CComPtr<IXMLDOMDocument> document;
    Check(quor::xml::CreateDOMDocument(IXMLDOMDocument::iid, reinterpret_cast<void**>(&document)));
    if (!LoadXmlInto(document, path)) return nullptr;
    return document;
}

bool LoadXmlInto(IXMLDOMDocument* document, BSTR path) {
    // Must come before load: an asynchronous load may return before the document is parsed.
    Check(document->put_async(VARIANT_FALSE));
    VARIANT_BOOL loaded = VARIANT_FALSE;
    Check(document->load(CComVariant(path), &loaded));
    if (loaded != VARIANT_TRUE) quor::xml::report_load_failure(document, path);
    return loaded == VARIANT_TRUE;
}

CComPtr<IXMLDOMNode> SelectSingle(IXMLDOMNode* node, std::u16string_view xpath) {
    CComPtr<IXMLDOMNode> found;
    Check(node->selectSingleNode(CComBSTR(xpath), &found));
    return found;
}

std::vector<CComPtr<IXMLDOMNode>> SelectAll(IXMLDOMNode* node, std::u16string_view xpath) {
    CComPtr<IXMLDOMNodeList> list;
    Check(node->selectNodes(CComBSTR(xpath), &list));
    LONG length = 0;
    Check(list->get_length(&length));
    std::vector<CComPtr<IXMLDOMNode>> nodes;
    // A negative length cast to size_t would ask for an enormous reservation.
    nodes.reserve(static_cast<std::size_t>(length > 0 ? length : 0));
    for (LONG i = 0; i < length; ++i) {
        CComPtr<IXMLDOMNode> item;
        Check(list->get_item(i, &item));
        if (item) nodes.push_back(item);
    }
    return nodes;
}

std::u16string NodeText(IXMLDOMNode* node) {
    CComBSTR text;
    Check(node->get_text(&text));
    return std::u16string(quor::com::bstr_view(text));
}

std::optional<std::u16string> ChildText(IXMLDOMNode* node, std::u16string_view name) {
    CComPtr<IXMLDOMNode> child = SelectSingle(node, name);
    if (!child) return std::nullopt;
    return NodeText(child);
}

std::u16string AttributeText(IXMLDOMNode* element, std::u16string_view name) {
    CComPtr<IXMLDOMElement> as_element;
    // A node that is not an element, such as a text node, gives empty text rather than an
    // exception.
    if (FAILED(element->QueryInterface(IXMLDOMElement::iid, reinterpret_cast<void**>(&as_element)))) return {};
    CComVariant value;
    Check(as_element->getAttribute(CComBSTR(name), &value));
    // A missing attribute does not come back as a string, so the type is tested before bstrVal is
    // read.
    if (value.vt != VT_BSTR) return {};
    return std::u16string(quor::com::bstr_view(value.bstrVal));
}

std::string ToAnsi(std::u16string_view text) {
    if (text.empty()) return {};
    const int length = static_cast<int>(text.size());
    std::string out(text.size() * 2, '\0');
    const int written =
        WideCharToMultiByte(CP_ACP, 0, text.data(), length, out.data(), static_cast<int>(out.size()), nullptr, nullptr);
    // Cuts the buffer to the bytes written; a failed conversion, also one for lack of room,
    // reports 0 and gives empty text.
    out.resize(written > 0 ? static_cast<std::size_t>(written) : 0);
    return out;
}

LONG WideToLong(std::u16string_view text) {
    std::size_t at = 0;
    while (at < text.size() && IsWideSpace(text[at])) ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == u'+' || text[at] == u'-')) negative = text[at++] == u'-';
    std::int64_t value = 0;
    // One above the largest LONG, 2147483648, so that -2147483648 can still be reached once the
    // sign is applied.
    constexpr std::int64_t kLimit = std::int64_t{std::numeric_limits<LONG>::max()} + 1;
    for (; at < text.size() && text[at] >= u'0' && text[at] <= u'9'; ++at) {
        value = value * 10 + (text[at] - u'0');
        // Clamping at each digit keeps the next product far inside 64 bits, however many digits
        // follow.
        if (value > kLimit) value = kLimit;
    }
    if (negative) value = -value;
    // Only the positive side can still be out of range: "2147483648" ends as 2147483647, while its
    // negative already fits.
    if (value > std::numeric_limits<LONG>::max()) value = std::numeric_limits<LONG>::max();
    return static_cast<LONG>(value);
}

}  // namespace quor::remote
