// Bounded random input through the lexer and the parser: nothing may crash,
// hang or raise anything but a COM error, and valid messages still parse.
#include <gtest/gtest.h>

#include <random>

#include "remote/parser/tests/message_harness.h"
// After the harness, which brings the HRESULT declarations it needs.
#include "remote/parser/executive_messages.h"
#include "remote/parser/tests/parser_test_support.h"

namespace quor::remote {
namespace {

const quor::com::ModuleResources kMessages = ExecutiveMessageResources();

class MessageRandomTest : public testing::TempRootTest {};

std::size_t Parsed(testing::MessageHarness& harness, const std::string& text) {
    return harness.Run(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

TEST_F(MessageRandomTest, ValidMessagesParse) {
    testing::MessageHarness harness(root_);
    EXPECT_EQ(Parsed(harness, "\x01*IDN?;:CHAN2:INT 5;BOOL ON;:FREQ 5 MHZ;:POW3 1.5K\n"), 5u);
    EXPECT_EQ(Parsed(harness, "\x02:CHAN:MANY 1,2E3,7;:CHAN:BLOC #15ab\ncd;:CHAN:EXPR (1+(2));:SENS:POW:UNIT W\n"), 4u);
}

// Words of the language mixed with arbitrary bytes.
TEST_F(MessageRandomTest, ArbitraryBytesOnlyFailAsComErrors) {
    testing::MessageHarness harness(root_);
    static const char* const kWords[] = {
        "*IDN?", "*ESE ", ":", ";", "\n", ",", " ", "CHAN", "2", ":INT ", ":BOOL ", ":SHOR ", ":CHAR ", ":NOND ",
        ":BLOC ", ":TEXT ", ":EXPR ", ":STR ", ":MANY ", ":NONE ", "SENS", ":FREQ", ":POW", ":UNIT ", "OUTP2", "?", "ON",
        "DEF", "#H", "#Q", "#B", "#0", "#15", "#9", "'", "\"", "(", ")", "1E40000", "-2147483648", "5 MHZ",
        "HUGE", "K", "us", "0000000000000000000000000001", "1.5.", "E", "+", "\x00", "\xb5", "\xff"};
    std::mt19937 random(4711);
    std::size_t parsed = 0;
    for (int round = 0; round < 20000; ++round) {
        std::string text(1, static_cast<char>(random()));
        const int pieces = static_cast<int>(random() % 40);
        for (int i = 0; i < pieces; ++i) {
            if (random() % 5 == 0) {
                text.push_back(static_cast<char>(random()));
            } else {
                const char* word = kWords[random() % std::size(kWords)];
                text += word[0] == '\0' ? std::string(1, '\0') : std::string(word);
            }
        }
        parsed += Parsed(harness, text);
    }
    EXPECT_GT(parsed, 0u) << "some of the random messages are valid";
    EXPECT_EQ(Parsed(harness, "\x01*IDN?\n"), 1u) << "the harness still serves a plain message";
}

}  // namespace
}  // namespace quor::remote
