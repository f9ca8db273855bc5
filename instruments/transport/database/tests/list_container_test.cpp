/*
 * Checks that ListContainer writes its count and then its elements in binary and text form, and
 * that reading resizes the list to match. Much of it concerns counts that the input cannot back
 * up: the binary form throws, the text form leaves a trace, and both keep the old contents. Order,
 * removal of one element and a list held as a DbData member are covered as well.
 */
#include "instruments/transport/database/list_container.h"

#include <gtest/gtest.h>

#include "instruments/transport/database/db_data.h"
#include "instruments/transport/database/tests/stream_buffers.h"
#include "instruments/transport/runtime/exceptions.h"
#include "platform/win/debug_output.h"

namespace {

using db_testing::Written;

TEST(ListContainer, EmptyListIsItsCount) {
    Written<DbBinaryStream> binary;
    ListContainer<std::uint16_t>().Serialize(binary.writer);
    // The binary count takes four bytes, unlike the two-byte count of DbTestStructureContainer.
    EXPECT_EQ(db_testing::Hex(binary.writer), "00 00 00 00");
    Written<DbTextStream> text;
    ListContainer<std::string>().Serialize(text.writer);
    EXPECT_EQ(db_testing::Text(text.writer), "<List><Size>0</Size></List>");
}

TEST(ListContainer, ElementsInBothForms) {
    const ListContainer<std::uint16_t> list{7, 9};
    Written<DbBinaryStream> binary;
    list.Serialize(binary.writer);
    EXPECT_EQ(db_testing::Hex(binary.writer), "00 00 00 02 00 07 00 09");
    Written<DbTextStream> text;
    list.Serialize(text.writer);
    // Index counts from 1, and each value sits in a Value element inside its Item.
    EXPECT_EQ(db_testing::Text(text.writer),
              "<List><Size>2</Size><Item Index=\"1\"><Value>7</Value></Item>"
              "<Item Index=\"2\"><Value>9</Value></Item></List>");
    // The size is 0 even with two elements, so it cannot be used to work out how many bytes the
    // list writes.
    EXPECT_EQ(list.GetBinarySize(), 0u);
}

TEST(ListContainer, ReadingResizesAndOverwritesInPlace) {
    Written<DbTextStream> text;
    ListContainer<std::uint32_t>{42}.Serialize(text.writer);
    // Three elements shrink to one here, and below one string grows to three, with an empty one in
    // the middle that must keep its place.
    ListContainer<std::uint32_t> list{1, 2, 3};
    DbTextStream reader = text.Reader();
    list.Deserialize(reader);
    EXPECT_EQ(list.GetList(), std::vector<std::uint32_t>{42});

    Written<DbBinaryStream> binary;
    ListContainer<std::string>{"a", "", "c"}.Serialize(binary.writer);
    ListContainer<std::string> texts{"x"};
    DbBinaryStream binary_reader = binary.Reader();
    texts.Deserialize(binary_reader);
    EXPECT_TRUE(texts == (ListContainer<std::string>{"a", "", "c"}));
}

TEST(ListContainer, OrderMatters) {
    EXPECT_FALSE((ListContainer<std::uint16_t>{1, 2}) == (ListContainer<std::uint16_t>{2, 1}));
    EXPECT_FALSE((ListContainer<std::uint16_t>{1}) == (ListContainer<std::uint16_t>{1, 1}));
    ListContainer<std::uint16_t> list{4, 5, 4};
    // Only the first 4 goes; the one after 5 stays, and a value that is not in the list gives
    // false.
    EXPECT_TRUE(list.RemoveFirst(4));
    EXPECT_EQ(list.GetList(), (std::vector<std::uint16_t>{5, 4}));
    EXPECT_FALSE(list.RemoveFirst(9));
}

// A count the rest of the message cannot hold is refused before the list
// grows, and the list keeps what it had.
TEST(ListContainer, CountBeyondThePayloadIsRefusedBeforeResizing) {
    struct Case {
        std::vector<char> bytes;
        bool accepted;
    };
    // The second case claims two elements, four bytes, where three are left. The third has exactly
    // four and shows that the limit itself is accepted.
    const Case cases[] = {
        {db_testing::Bytes({0xFF, 0xFF, 0xFF, 0xFF}), false},
        {db_testing::Bytes({0x00, 0x00, 0x00, 0x02, 0x00, 0x01, 0x00}), false},
        {db_testing::Bytes({0x00, 0x00, 0x00, 0x02, 0x00, 0x01, 0x00, 0x02}), true},
    };
    for (const Case& c : cases) {
        // The case is const, so the stream gets a copy that it can point into.
        std::vector<char> bytes = c.bytes;
        DbBinaryStream reader(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
        ListContainer<std::uint16_t> list{8};
        if (c.accepted) {
            list.Deserialize(reader);
            EXPECT_EQ(list.GetList(), (std::vector<std::uint16_t>{1, 2}));
        } else {
            EXPECT_THROW(list.Deserialize(reader), ExceptionUnexpectedFailure);
            EXPECT_EQ(list.GetList(), std::vector<std::uint16_t>{8});
        }
    }
}

// A text list holds at most the Item elements it gives, whatever room its
// buffer has; a count it cannot use leaves the list as it was.
TEST(ListContainer, ATextCountIsBoundByTheItemsGiven) {
    const std::string two = R"(<Item Index="1"><Value>1</Value></Item><Item Index="2"><Value>2</Value></Item>)";
    struct Case {
        std::string text;
        std::vector<std::uint16_t> expected;
        const char* trace;
    };
    // The count 4999000 is below the buffer's size in bytes, so a limit based on room would let it
    // pass. A smaller count is obeyed: 1 keeps only the first Item and 0 empties the list. A Size
    // that is absent or not a number, or another root element, leaves the 8 in place.
    const Case cases[] = {
        {"<List><Size>4999000</Size></List>", {8}, "a count of 4999000 above the 0 Item elements given"},
        {"<List><Size>4000000000</Size>" + two + "</List>", {8}, "a count of 4000000000 above the 2 Item elements"},
        {"<List><Size>3</Size>" + two + "</List>", {8}, "a count of 3 above the 2 Item elements given"},
        {"<List><Size>2</Size>" + two + "</List>", {1, 2}, nullptr},
        {"<List><Size>1</Size>" + two + "</List>", {1}, nullptr},
        {"<List><Size>0</Size>" + two + "</List>", {}, nullptr},
        {"<List><Size>two</Size>" + two + "</List>", {8}, nullptr},
        {"<List>" + two + "</List>", {8}, nullptr},
        {"<Other>" + two + "</Other>", {8}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        quor::win::clear_trace();
        // As large as the test model's buffer: the room left says nothing of a text.
        std::vector<char> buffer(4999999, 0);
        std::copy(c.text.begin(), c.text.end(), buffer.begin());
        DbTextStream reader(buffer.data(), static_cast<std::uint32_t>(buffer.size()));
        ListContainer<std::uint16_t> list{8};
        // Unlike the binary form, a count that is too large does not throw here; it shows only in
        // the trace and in the unchanged list.
        list.Deserialize(reader);
        EXPECT_EQ(list.GetList(), c.expected);
        if (c.trace) {
            EXPECT_TRUE(quor::win::wait_for_trace(c.trace, 0));
        }
    }
}

TEST(ListContainer, MemberUnderAnotherName) {
    DbData<ListContainer<std::uint16_t>> member(DbDataIdentifier("Layers"));
    // The element is added through the modifiable value, and the state written below is still 0.
    member.GetModifiableValue().GetList().push_back(3);
    Written<DbTextStream> text;
    // SerializeAs puts the given name in place of "Layers" for this call, and the list's own List
    // element stands where a plain member has Value.
    member.SerializeAs(text.writer, "Selection");
    EXPECT_EQ(db_testing::Text(text.writer),
              "<Selection><State>0</State><List><Size>1</Size><Item Index=\"1\"><Value>3</Value></Item></List>"
              "</Selection>");
}

}  // namespace
