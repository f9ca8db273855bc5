#include "platform/xml/parse.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quor::xml {
namespace {

std::vector<std::string> top_names(const pugi::xml_document& doc) {
    std::vector<std::string> names;
    for (pugi::xml_node child : doc.children())
        if (child.type() == pugi::node_element) names.emplace_back(child.name());
    return names;
}

ParseOutcome parse_fragment(pugi::xml_document& doc, std::string_view text) {
    return parse_document(doc, text, pugi::parse_default, pugi::encoding_utf8, Shape::fragment);
}

TEST(ParseFragment, HoldsAnyNumberOfTopElements) {
    pugi::xml_document doc;
    EXPECT_TRUE(parse_fragment(doc, "<a x='1'/>\n<b><c>2</c></b><!-- note --><d/>").ok);
    EXPECT_EQ(top_names(doc), (std::vector<std::string>{"a", "b", "d"}));
    EXPECT_TRUE(parse_fragment(doc, "").ok);
    EXPECT_TRUE(top_names(doc).empty());
    EXPECT_TRUE(parse_fragment(doc, "<?xml version='1.0'?><a/><b/>").ok);
    EXPECT_EQ(top_names(doc).size(), 2u);

    // The document shape still asks for exactly one.
    EXPECT_FALSE(parse_document(doc, "<a/><b/>", pugi::parse_default).ok);
    EXPECT_TRUE(doc.children().begin() == doc.children().end());
}

// A cut or damaged fragment keeps the records that were whole before the
// fault; the outcome says what and where.
TEST(ParseFragment, KeepsTheTopElementsCompleteBeforeTheFault) {
    struct Case {
        std::string_view text;
        std::vector<std::string> kept;
        std::int64_t offset;
    } cases[] = {
        {"<a x='1'/><b><c>1</c></b><d><e>", {"a", "b"}, 30},   // cut inside the third
        {"<a/><b>x</c></b>", {"a"}, 10},                        // mismatched end tag
        {"<a/><b/>  <", {"a", "b"}, 10},                         // a stray '<' after two
        {"<a/>text<b/>", {"a"}, 4},                              // text beside the records
        {"<a/><b>\xC3</b><c/>", {"a"}, 7},                       // invalid UTF-8 inside b
        {"<a/><b/>\x01<c/>", {"a", "b"}, 8},                     // a control character between
        {"<a><b>", {}, 5},                                       // nothing whole
        {"<a/><?xml version='1.0'?><b/>", {"a"}, 4},            // a late declaration
    };
    for (const Case& c : cases) {
        pugi::xml_document doc;
        const ParseOutcome outcome = parse_fragment(doc, c.text);
        EXPECT_FALSE(outcome.ok) << c.text;
        EXPECT_FALSE(outcome.reason.empty()) << c.text;
        EXPECT_EQ(outcome.offset, c.offset) << c.text;
        EXPECT_EQ(top_names(doc), c.kept) << c.text;
    }
}

TEST(ParseFragment, KeptRecordsAreWhole) {
    pugi::xml_document doc;
    parse_fragment(doc, "<r><v>1</v><w a='2'>3</w></r><r><v>4</v><w a='");
    ASSERT_EQ(top_names(doc).size(), 1u);
    const pugi::xml_node record = doc.child("r");
    EXPECT_STREQ(record.child_value("v"), "1");
    EXPECT_STREQ(record.child("w").attribute("a").value(), "2");
    EXPECT_STREQ(record.child_value("w"), "3");
}

TEST(ParseFragment, DeepNestingNeitherCrashesNorKeepsTheCutRecord) {
    std::string text = "<a/>";
    for (int i = 0; i < 100000; ++i) text += "<n>";
    pugi::xml_document doc;
    EXPECT_FALSE(parse_fragment(doc, text).ok);
    EXPECT_EQ(top_names(doc), (std::vector<std::string>{"a"}));
    for (int i = 0; i < 100000; ++i) text += "</n>";
    EXPECT_TRUE(parse_fragment(doc, text).ok);
    EXPECT_EQ(top_names(doc).size(), 2u);
}

}  // namespace
// The scan judges long printable runs a block at a time: a fault is found
// wherever it falls in a block, and a clean text of any length passes.
TEST(FirstBadCharacter, FindsAFaultAtEveryOffsetOfALongText) {
    const std::string faults[] = {"\x01", "\x1F", "\x80", "\xC3", "\xFF"};
    for (std::size_t length = 0; length <= 70; ++length) {
        const std::string clean(length, 'x');
        EXPECT_EQ(first_bad_character(clean), std::string_view::npos) << length;
        for (std::size_t at = 0; at < length; ++at)
            for (const std::string& fault : faults) {
                std::string text = clean;
                text.replace(at, 1, fault);
                EXPECT_EQ(first_bad_character(text), at) << length << " at " << at;
            }
    }
    EXPECT_EQ(first_bad_character(std::string(40, 'x') + "\xC3\xA9\t\r\n" + std::string(40, 'y')),
              std::string_view::npos);
}

}  // namespace quor::xml
