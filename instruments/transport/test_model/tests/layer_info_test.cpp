/*
 * Checks how an element's numbered attributes become a tree position, how layer names and node
 * types map to each other, and how positions and data paths behave. The position cases run twice,
 * through a database identifier given to ToLayerInfo and through a parsed XML element given to
 * ReadPosition, and both must yield the same levels. Attribute values count from one and stored
 * levels from zero, with -1 for an unused level. Results land in the layer information passed in,
 * so the tests that expect no change fill it beforehand.
 */
#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "instruments/transport/database/db_identifier.h"
#include "instruments/transport/runtime/exceptions.h"
#include "instruments/transport/test_model/tm_layer_info.h"
#include "instruments/transport/test_model/tm_layer_info_converter.h"
#include "instruments/transport/test_model/tm_node_types.h"

namespace {

using Attributes = std::vector<std::pair<std::string, std::string>>;

DbIdentifier ElementOf(const std::string& name, const Attributes& attributes) {
    DbIdentifier element(name);
    // Repeats go in as listed and in that order, since some cases depend on both.
    for (const auto& [attribute, value] : attributes) element.AddAttribute(attribute, value);
    return element;
}

// The same element as a parsed text holds it.
void ParseElement(pugi::xml_document& document, const Attributes& attributes) {
    pugi::xml_node element = document.append_child("Tu12");
    for (const auto& [attribute, value] : attributes) element.append_attribute(attribute.c_str()) = value.c_str();
    std::ostringstream text;
    document.save(text, "", pugi::format_raw);
    // Loading replaces the element built above with the one parsed from its text. A failed
    // assertion leaves only this function, so the caller still runs on.
    ASSERT_TRUE(document.load_string(text.str().c_str()));
}

// `what` labels a failure; `expected` is zero-based, with -1 for each unused level.
struct PositionCase {
    const char* what;
    Attributes attributes;
    TmPosition expected;
};

TEST(TmLayerInfoConverterTest, ReadsThePositionFromTheNumberedAttributes) {
    // k, l and m fill levels one to three, less one each: 2, 3, 1 become 1, 2, 0. Levels without a
    // usable value close up, so m=4 alone lands in the first level as 3, and an element with none
    // gets 0 there. When k=3 and timeslot=2 claim one level, timeslot sorts after k and sets it,
    // giving 1.
    const PositionCase cases[] = {
        {"three levels", {{"k", "2"}, {"l", "3"}, {"m", "1"}}, TmPosition(1, 2, 0, -1, -1)},
        {"moved down to level 1", {{"m", "4"}}, TmPosition(3, -1, -1, -1, -1)},
        {"no numbered attribute", {{"id", "1"}, {"dir", "Rx"}}, TmPosition(0, -1, -1, -1, -1)},
        {"zero and text are ignored", {{"k", "0"}, {"l", "x"}, {"m", "2"}}, TmPosition(1, -1, -1, -1, -1)},
        {"five levels", {{"timeslot", "2"}, {"c", "3"}, {"b", "4"}, {"a", "5"}}, TmPosition(1, 2, 3, 4, -1)},
        {"a repeated name counts with its first value", {{"k", "2"}, {"k", "5"}, {"l", "0"}, {"l", "4"}},
         TmPosition(1, -1, -1, -1, -1)},
        {"of two for one level the later in text order sets it", {{"timeslot", "2"}, {"k", "3"}},
         TmPosition(1, -1, -1, -1, -1)},
        {"whatever their order in the element", {{"k", "3"}, {"timeslot", "2"}}, TmPosition(1, -1, -1, -1, -1)},
    };
    for (const PositionCase& c : cases) {
        TmLayerInfo info;
        TmLayerInfoConverter::Instance().ToLayerInfo(ElementOf("Tu12", c.attributes), info);
        EXPECT_EQ(info.GetNodeType(), 22) << c.what;
        // Compared by GetLevels because the equality of positions covers three levels only and
        // would miss a wrong fourth.
        EXPECT_EQ(info.GetPosition().GetLevels(), c.expected.GetLevels()) << c.what;
        pugi::xml_document parsed;
        ParseElement(parsed, c.attributes);
        TmLayerInfo from_text;
        TmLayerInfoConverter::Instance().ReadPosition(parsed.first_child(), from_text);
        EXPECT_EQ(from_text.GetPosition().GetLevels(), c.expected.GetLevels()) << c.what << ", parsed";
    }
}

TEST(TmLayerInfoConverterTest, AnUnknownElementLeavesTheInformationAndTooManyAttributesThrow) {
    TmLayerInfo info(4);
    info.SetPosition(TmPosition(3, 2, -1, -1, -1));
    // The k here would give position 0 if it were read, so the old 3, 2 shows that an unknown name
    // stops the attributes too.
    TmLayerInfoConverter::Instance().ToLayerInfo(ElementOf("Foo", {{"k", "1"}}), info);
    EXPECT_EQ(info.GetNodeType(), 4);
    EXPECT_EQ(info.GetPosition().GetLevels(), TmPosition(3, 2, -1, -1, -1).GetLevels());

    const DbIdentifier six = ElementOf("Tu12", {{"k", "1"}, {"l", "1"}, {"m", "1"}, {"a", "1"}, {"b", "1"}, {"c", "1"}});
    try {
        TmLayerInfoConverter::Instance().ToLayerInfo(six, info);
        // Without this a call that does not throw would pass unnoticed.
        ADD_FAILURE() << "six numbered attributes were read";
    } catch (const ExceptionUnexpectedFailure& error) {
        EXPECT_STREQ(error.what(), "More then 3 attributes is not supported");
    }
    pugi::xml_document parsed;
    ParseElement(parsed, {{"k", "1"}, {"l", "1"}, {"m", "1"}, {"a", "1"}, {"b", "1"}, {"c", "1"}});
    EXPECT_THROW(TmLayerInfoConverter::Instance().ReadPosition(parsed.first_child(), info), ExceptionUnexpectedFailure);
}

TEST(TmLayerInfoConverterTest, LayerNamesOfTheNodeTypes) {
    EXPECT_EQ(TmLayerInfoConverter::Instance().GetLayerName(TmLayerInfo(53)), "Sts3cv");
    EXPECT_EQ(TmLayerInfoConverter::Instance().GetLayerName(TmLayerInfo(46)), "Pattern");
    EXPECT_EQ(TmLayerInfoConverter::Instance().GetLayerName(TmLayerInfo(56)), "Sts1e");
    try {
        TmLayerInfoConverter::Instance().GetLayerName(TmLayerInfo(3));
        ADD_FAILURE() << "a type without a layer name was named";
    } catch (const ExceptionUnexpectedFailure& error) {
        EXPECT_STREQ(error.what(), "TmLayerInfo does not containt a valid LayerName");
    }
    int named = 0;
    // Adds one for each row with a layer name; 58 rows with 50 named leave eight types, 3 among
    // them, that GetLayerName cannot name.
    for (const TmNodeTypeRow& row : TmNodeTypes()) named += !row.layer.empty();
    EXPECT_EQ(TmNodeTypes().size(), 58u);
    EXPECT_EQ(named, 50);
}

// Every layer name reads back as the lowest node type that carries it; a
// name spelled otherwise, or only its start, is none.
TEST(TmLayerInfoConverterTest, EveryLayerNameReadsBackAsItsNodeType) {
    for (const TmNodeTypeRow& row : TmNodeTypes()) {
        if (row.layer.empty()) continue;
        // Types may share a layer name, and the name alone cannot tell them apart, so each sharer
        // expects the smallest value.
        int lowest = row.value;
        for (const TmNodeTypeRow& other : TmNodeTypes())
            if (other.layer == row.layer && other.value < lowest) lowest = other.value;
        TmLayerInfo info;
        TmLayerInfoConverter::Instance().ToLayerInfo(ElementOf(std::string(row.layer), {}), info);
        EXPECT_EQ(info.GetNodeType(), lowest) << row.layer;
    }
    for (const char* name : {"tu12", "Tu1", "Tu12 ", ""}) {
        // Starts at 4 so that a wrong match shows: the exact name Tu12 would set 22.
        TmLayerInfo info(4);
        TmLayerInfoConverter::Instance().ToLayerInfo(ElementOf(name, {}), info);
        EXPECT_EQ(info.GetNodeType(), 4) << name;
    }
}

TEST(TmPositionTest, ComparesThreeLevelsAndConvertsFromOneBased) {
    EXPECT_EQ(TmPosition(1, 2, 3, 0, 0), TmPosition(1, 2, 3, 5, 7));
    EXPECT_FALSE(TmPosition(1, 2, 3, 0, 0) == TmPosition(1, 2, 4, 0, 0));
    // Starts with 5 in each level so that one left unwritten would show; -1 must stay -1 rather
    // than drop to -2.
    TmPosition position(5, 5, 5, 5, 5);
    position.SetFromOneBased(1, -1, -1, -1, -1);
    EXPECT_EQ(position.GetLevels(), TmPosition(0, -1, -1, -1, -1).GetLevels());
    position.SetFromOneBased(2, 3, 4, 5, 6);
    EXPECT_EQ(position.GetLevels(), TmPosition(1, 2, 3, 4, 5).GetLevels());
}

TEST(TmLayerInfoTest, TheNthDataPathOfADirection) {
    TmLayerInfo info;
    info.AddDataPath(TmDataPathType("/a/", 0));
    info.AddDataPath(TmDataPathType("/b/", 1));
    info.AddDataPath(TmDataPathType("/c/", 0));
    // The number counts from one within the direction: the second path of direction 0 is "/c/",
    // with "/b/" of direction 1 skipped. Direction 1 has a single path, so its second is null.
    ASSERT_NE(info.GetDataPath(0, 2), nullptr);
    EXPECT_EQ(*info.GetDataPath(0, 2), "/c/");
    EXPECT_EQ(info.GetDataPath(1, 2), nullptr);
    const TmLayerInfo copy = info;
    EXPECT_EQ(copy.GetDataPathCount(), 3);
    // With paths of both 0 and 1 held, the direction reads as 2.
    EXPECT_EQ(copy.GetDirection(), 2);
}

}  // namespace
