/*
 * Opens XML definition files through the DOM, walks their nodes and reads text and numbers from
 * them. A loader starts from the document element, selects nodes by XPath, takes the text of named
 * children and passes it to the two scanners. DOM failures surface as exceptions except in
 * ReadText, which returns its HRESULT, and the scanners turn any text into some number.
 */
#include "remote/error_definitions/definition_xml.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "platform/com/com_error.h"
#include "platform/com/variant.h"
#include "platform/xml/load_report.h"

namespace quor::remote {

namespace {

// A failure of `object`'s method raises its HRESULT with the error object it
// left, when it says it leaves one for `iid`.
void CheckDom(HRESULT result, IUnknown* object, REFIID iid) {
    if (FAILED(result)) _com_issue_errorex(result, object, iid);
}

// The range from tab to carriage return also covers line feed, vertical tab and form feed.
bool IsSpace(char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }

// Skips white space and reads a sign; returns whether it was negative.
bool ScanSign(std::u16string_view& text) {
    // Advances the caller's view past what it read: "  -12" becomes "12" with true returned. Only
    // one sign is taken, so "--5" leaves "-5", which then scans as 0.
    std::size_t i = 0;
    while (i < text.size() && IsSpace(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
    text.remove_prefix(i);
    return negative;
}

int HexDigit(char16_t c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return -1;
}

}  // namespace

CComPtr<IXMLDOMElement> OpenDefinitionFile(BSTR path) {
    CComPtr<IXMLDOMDocument> document;
    CheckDom(quor::xml::CreateDOMDocument(IXMLDOMDocument::iid, reinterpret_cast<void**>(&document)), nullptr,
             IXMLDOMDocument::iid);
    if (!document) _com_issue_error(E_POINTER);
    // Loading must be synchronous, or `loaded` and the document element would be read before
    // parsing had finished.
    CheckDom(document->put_async(VARIANT_FALSE), document, IXMLDOMDocument::iid);
    VARIANT source;
    VariantInit(&source);
    source.vt = VT_BSTR;
    source.bstrVal = path;  // lent for the call
    VARIANT_BOOL loaded = VARIANT_FALSE;
    CheckDom(document->load(source, &loaded), document, IXMLDOMDocument::iid);
    // Reported but not raised: the document then has no root element, and the caller gets null.
    if (loaded != VARIANT_TRUE) quor::xml::report_load_failure(document, path);
    CComPtr<IXMLDOMElement> root;
    CheckDom(document->get_documentElement(&root), document, IXMLDOMDocument::iid);
    return root;
}

void ForEachSelected(IXMLDOMNode* from, std::u16string_view xpath, const std::function<void(IXMLDOMNode*)>& visit) {
    if (!from) _com_issue_error(E_POINTER);
    const CComBSTR query(xpath);
    if (!query) _com_issue_error(E_OUTOFMEMORY);
    CComPtr<IXMLDOMNodeList> nodes;
    CheckDom(from->selectNodes(query, &nodes), from, IXMLDOMNode::iid);
    if (!nodes) _com_issue_error(E_POINTER);
    LONG length = 0;
    CheckDom(nodes->get_length(&length), nodes, IXMLDOMNodeList::iid);
    for (LONG i = 0; i < length; ++i) {
        // Released after each visit, so a visitor that keeps the node must take its own reference.
        CComPtr<IXMLDOMNode> node;
        CheckDom(nodes->nextNode(&node), nodes, IXMLDOMNodeList::iid);
        if (!node) _com_issue_error(E_POINTER);
        visit(node);
    }
}

CComPtr<IXMLDOMNode> ChildElement(IXMLDOMNode* node, std::u16string_view name) {
    if (!node) _com_issue_error(E_POINTER);
    const CComBSTR query(name);
    if (!query) _com_issue_error(E_OUTOFMEMORY);
    CComPtr<IXMLDOMNode> child;
    CheckDom(node->selectSingleNode(query, &child), node, IXMLDOMNode::iid);
    // A query without a match is not a failure to the DOM, so this test is what catches a missing
    // element.
    if (!child) _com_issue_error(E_POINTER);
    return child;
}

HRESULT ReadText(IXMLDOMNode* node, CComBSTR& text) {
    if (!node) return E_POINTER;
    // Frees the old string first, because get_text overwrites the pointer without releasing it.
    text.Empty();
    return node->get_text(&text);
}

CComBSTR NodeText(IXMLDOMNode* node) {
    if (!node) _com_issue_error(E_POINTER);
    CComBSTR text;
    CheckDom(node->get_text(&text), node, IXMLDOMNode::iid);
    return text;
}

LONG ScanDecimal(std::u16string_view text) {
    const bool negative = ScanSign(text);
    // Saturates well before overflow: the result is clamped to 32 bits.
    constexpr std::int64_t kCap = std::int64_t{1} << 40;
    std::int64_t value = 0;
    for (char16_t c : text) {
        if (c < u'0' || c > u'9') break;
        // Capped at 2^40, the value times ten still fits in 64 bits, yet stays far enough outside
        // 32 bits for the clamp to act: "4294967296" gives 2147483647.
        value = std::min(value * 10 + (c - u'0'), kCap);
    }
    if (negative) value = -value;
    constexpr std::int64_t kMin = std::numeric_limits<LONG>::min();
    constexpr std::int64_t kMax = std::numeric_limits<LONG>::max();
    return static_cast<LONG>(std::clamp(value, kMin, kMax));
}

HRESULT ScanHexadecimal(std::u16string_view text) {
    const bool negative = ScanSign(text);
    // The prefix is dropped only when a hex digit follows. "0x1F" gives 31, while "0xg" reads the
    // 0 and stops at the x.
    if (text.size() > 2 && text[0] == u'0' && (text[1] == u'x' || text[1] == u'X') && HexDigit(text[2]) >= 0)
        text.remove_prefix(2);
    std::uint64_t value = 0;
    for (char16_t c : text) {
        const int digit = HexDigit(c);
        if (digit < 0) break;
        // Stopping at 2^32, one past the largest valid value, marks overflow while keeping a true
        // FFFFFFFF distinct.
        value = std::min<std::uint64_t>(value * 16 + static_cast<unsigned>(digit), 0xFFFFFFFFull + 1);
    }
    std::uint32_t bits = value > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<std::uint32_t>(value);
    // Unsigned negation wraps, so "-1" gives FFFFFFFF.
    if (negative) bits = 0u - bits;
    return static_cast<HRESULT>(bits);
}

}  // namespace quor::remote
