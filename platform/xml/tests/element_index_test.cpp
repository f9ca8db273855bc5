/*
 * Builds an ElementIndex from a pugixml document and holds it against that document. A recursive
 * helper walks both together from the top, comparing node, name, text and parent links and
 * counting the entries it reaches. The caller then compares that count with the index's size, so
 * an entry that no link leads to is noticed too. A second test pins down at which depth the build
 * gives up.
 */
#include "platform/xml/element_index.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/xml/parse.h"

namespace quor::xml {
namespace {

pugi::xml_node first_element(pugi::xml_node parent) {
    pugi::xml_node node = parent.first_child();
    while (node && node.type() != pugi::node_element) node = node.next_sibling();
    return node;
}

pugi::xml_node next_element(pugi::xml_node node) {
    // Steps before testing, so the node passed in is never returned; a null node ends the loop.
    do node = node.next_sibling();
    while (node && node.type() != pugi::node_element);
    return node;
}

// Each entry of the index against pugixml's own view of the same element,
// reached by walking both together from the top.
void ExpectSameAsTheDocument(const ElementIndex& index, ElementIndex::At at, pugi::xml_node node,
                             ElementIndex::At& seen, const std::string& text) {
    ++seen;
    const ElementIndex::Element& element = index[at];
    EXPECT_EQ(element.Node(), node) << text;
    EXPECT_STREQ(element.name, node.name()) << text;
    EXPECT_EQ(element.length, std::strlen(node.name())) << text;
    EXPECT_STREQ(element.Text(), node.child_value()) << text << ": " << node.name();
    pugi::xml_node child = first_element(node);
    for (ElementIndex::At entry = element.first; entry != ElementIndex::kNone; entry = index[entry].next) {
        // ASSERT returns from this call alone: the callers up the recursion go on with their own
        // siblings, and the count in seen then comes out short.
        ASSERT_TRUE(child) << text << ": more children than " << node.name() << " has";
        EXPECT_EQ(index[entry].parent, at) << text;
        ExpectSameAsTheDocument(index, entry, child, seen, text);
        child = next_element(child);
    }
    // A child left over here means that the index ended its list too early.
    EXPECT_FALSE(child) << text << ": " << node.name() << " has more children";
}

TEST(ElementIndex, StepsAsTheDocumentDoes) {
    const std::string texts[] = {
        "",
        "<a/>",
        "<a>text</a>",
        "<a><!-- before --><b>1</b>tail<c><![CDATA[raw]]>more</c><?pi x?><d/></a>",
        "<a><b/>first text after an element<c>2</c></a><e>3</e><!-- last -->",
        "<a>first<b>1</b>second</a><c><![CDATA[data first]]>text</c>",
        "<?xml version='1.0'?><r><s><t><u>deep</u></t></s><s>4</s></r>",
        "<r>" + std::string(100, ' ') + "<x a='1'>&lt;&amp;</x><y></y><x>5</x></r>",
    };
    // With the first character data kept as its element's value or as a node.
    for (const unsigned options : {pugi::parse_default, pugi::parse_default | pugi::parse_embed_pcdata}) {
        for (const std::string& text : texts) {
            pugi::xml_document document;
            // The fragment shape is needed because some texts are empty or have several top
            // elements.
            ASSERT_TRUE(parse_document(document, text, options, pugi::encoding_utf8, Shape::fragment).ok) << text;
            // No room foreseen for some, too little for the others: it grows.
            ElementIndex index;
            ASSERT_TRUE(index.Build(document, 64, text.size() % 3));
            ElementIndex::At seen = 0;
            ExpectSameAsTheDocument(index, 0, document, seen, text);
            // The document node takes entry 0 and is counted as well: "<a/>" gives a size of 2.
            EXPECT_EQ(seen, index.size()) << text;
            EXPECT_EQ(index[0].parent, ElementIndex::kNone);
        }
    }
}

TEST(ElementIndex, AnElementBelowTheDeepestAllowedStopsTheWalk) {
    std::string text;
    for (int level = 0; level < 5000; ++level) text += "<e>";
    for (int level = 0; level < 5000; ++level) text += "</e>";
    pugi::xml_document document;
    ASSERT_TRUE(parse_document(document, text, pugi::parse_default).ok);
    ElementIndex index;
    EXPECT_TRUE(index.Build(document));
    // 5000 nested elements and the document's own entry.
    EXPECT_EQ(index.size(), 5001);
    EXPECT_TRUE(index.Build(document, 5000));
    // The innermost element is 5000 levels below the document, so a limit of 5000 admits it and
    // 4999 does not. From the first element it is 4999 levels down, which moves the boundary by
    // one.
    EXPECT_FALSE(index.Build(document, 4999));
    EXPECT_FALSE(index.Build(document.first_child(), 4998)) << "levels count from the node walked";
    EXPECT_TRUE(index.Build(document.first_child(), 4999));
}

}  // namespace
}  // namespace quor::xml
