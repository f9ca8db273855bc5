#include "platform/xml/element_scan.h"

#include <gtest/gtest.h>

#include <pugixml.hpp>

#include <string>

namespace quor::xml {
namespace {

void count(pugi::xml_node node, std::size_t depth, std::size_t& elements, std::size_t& deepest) {
    for (pugi::xml_node child : node.children())
        if (child.type() == pugi::node_element) {
            ++elements;
            deepest = std::max(deepest, depth + 1);
            count(child, depth + 1, elements, deepest);
        }
}

// Markup that opens no element, wherever it stands: the look counts what
// pugixml builds of the same text.
TEST(ElementScan, CountsTheElementsAndDepthThatAParseBuilds) {
    const char* const texts[] = {
        "<a/>",
        "<a><b><c/></b><b>text</b></a>",
        "<?xml version=\"1.0\"?><!-- <x><y> --><a><!-- <z/> --></a>",
        "<a><![CDATA[<b><c>]]></a>",
        "<a><?pi <b> ?><c/></a>",
        "<!DOCTYPE a [<!ELEMENT a (b)> <!ATTLIST a x CDATA \"<c>\">]><a><b/></a>",
        "<a x=\"1>2\" y='<b/>'><c z=\"/\"/></a>",
        "<a>&lt;b&gt;<c\n/>\t<d\tx='>'></d></a>",
        "<Pirrow><Version>2.0.0</Version><Test id=\"1\"><Bnc id=\"1\" dir=\"Rx\"/></Test></Pirrow>",
    };
    for (const char* text : texts) {
        pugi::xml_document document;
        ASSERT_TRUE(document.load_string(text, pugi::parse_default | pugi::parse_doctype)) << text;
        std::size_t elements = 0, deepest = 0;
        count(document, 0, elements, deepest);
        const ElementScan scan = scan_elements(text, 100, 100);
        EXPECT_EQ(scan.outcome, ElementScan::within) << text;
        EXPECT_EQ(scan.elements, elements) << text;
        EXPECT_EQ(scan.deepest, deepest) << text;
    }
}

// Markup that opens no element and a tag's quoted '>' are told wherever they
// fall: at every offset from the start, across the runs of bytes the look
// judges at once and at the text's last bytes.
TEST(ElementScan, CountsAsAParseDoesAtEveryOffset) {
    const char* const parts[] = {"<!-- <x><y> -->", "<![CDATA[<x>]]>", "<?pi <x> ?>", "<n v=\"/>\" w='<x>'/>",
                                 "<n>t&gt;</n>"};
    for (const char* part : parts)
        for (std::size_t pad = 0; pad <= 140; ++pad) {
            const std::string name(pad % 40 + 1, 'n');
            const std::string text = "<r>" + std::string(pad, ' ') + part + "<" + name + " v='" +
                                     std::string(pad, 'v') + ">'>" + part + "</" + name + "></r>";
            pugi::xml_document document;
            ASSERT_TRUE(document.load_string(text.c_str())) << text;
            std::size_t elements = 0, deepest = 0;
            count(document, 0, elements, deepest);
            const ElementScan scan = scan_elements(text, 100, 100);
            EXPECT_EQ(scan.elements, elements) << text;
            EXPECT_EQ(scan.deepest, deepest) << text;
            // Cut inside the quoted value: nothing after it is markup.
            const std::string cut = text.substr(0, text.find(">'>"));
            EXPECT_EQ(scan_elements(cut + "<a><b>", 100, 100).deepest, 2u) << cut;
        }
}

// Each bound holds at its value and stops the look at the first element
// past it, whichever comes first in the text; a cut or ill-formed text is
// counted as far as it goes.
TEST(ElementScan, StopsAtTheFirstElementPastABound) {
    const auto repeated = [](const char* part, int times) {
        std::string text;
        for (int n = 0; n < times; ++n) text += part;
        return text;
    };
    const struct {
        std::string text;
        ElementScan::Outcome outcome;
        std::size_t elements;
        std::size_t deepest;
    } cases[] = {
        {repeated("<a>", 8), ElementScan::within, 8, 8},
        {repeated("<a>", 9), ElementScan::too_deep, 9, 9},
        {repeated("<a>", 1'000'000), ElementScan::too_deep, 9, 9},
        {"<r>" + repeated("<a/>", 15) + "</r>", ElementScan::within, 16, 2},
        {"<r>" + repeated("<a/>", 16) + "</r>", ElementScan::too_many, 17, 2},
        {"<r>" + repeated("<a></a>", 100) + repeated("<b>", 9), ElementScan::too_many, 17, 2},
        {repeated("<a>", 9) + repeated("<b/>", 16), ElementScan::too_deep, 9, 9},
        {"</x></x><a><b", ElementScan::within, 2, 2},
        {"<a x=\"<b><c><d>", ElementScan::within, 1, 1},
        {"<!-- <a><a><a>", ElementScan::within, 0, 0},
    };
    for (const auto& c : cases) {
        const ElementScan scan = scan_elements(c.text, 8, 16);
        const std::string shown = c.text.substr(0, 60);
        EXPECT_EQ(scan.outcome, c.outcome) << shown;
        EXPECT_EQ(scan.elements, c.elements) << shown;
        EXPECT_EQ(scan.deepest, c.deepest) << shown;
    }
}

}  // namespace
}  // namespace quor::xml
