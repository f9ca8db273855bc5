// Bounded random input through the lexer and the executive's parser, the
// recipient choice, the execution and the error queue: nothing may crash,
// hang or raise out of the parser, and valid messages still execute.
#include <gtest/gtest.h>

#include <iterator>
#include <random>

#include "remote/executive/tests/executive_fixture.h"
#include "remote/executive/tests/parser_harness.h"
#include "remote/parser/executive_messages.h"

namespace quor::remote::testing {
namespace {

const quor::com::ModuleResources kMessages = ExecutiveMessageResources();

class ParserRandomTest : public ExecutiveTest {};

// Run seeds its chunk sizes and END flags from the first byte, so the same text is always cut the
// same way.
ParserHarness::Outcome Feed(ParserHarness& harness, const std::string& text) {
    return harness.Run(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

TEST_F(ParserRandomTest, ValidMessagesExecute) {
    ParserHarness harness(root_);
    // Seven units: BOOL and CHAR carry no leading colon and are looked up beside INT, under CHAN2.
    ParserHarness::Outcome outcome =
        harness.Ask("*ESE 4;*ESE?;:CHAN2:INT 5;BOOL ON;CHAR HEX;:CHAN2:INT? 3;:SYST:ERR?");
    EXPECT_EQ(outcome.units, 7u);
    EXPECT_EQ(outcome.failed, 0u) << ::testing::PrintToString(outcome.errors);
    // The instrument answers every query with 1.5, and INT's response format is an integer, hence
    // the 2 in the middle.
    EXPECT_EQ(outcome.output, "4;2;0,\"No error\"") << "1.5 answered as an integer";
    // In #15 the 1 announces one length digit and the 5 five bytes, so the newline between ab and
    // cd is block data and does not end the message.
    outcome = harness.Ask(":CHAN2:MANY 1,2E3,7;:CHAN2:BLOC #15ab\ncd;:CHAN2:EXPR (1+(2));:CHAN2:LOC");
    EXPECT_EQ(outcome.units, 4u);
    EXPECT_EQ(outcome.failed, 1u) << "an invoke local property command is not implemented";
    // 4294967298 is 2^32 + 2, which would wrap to 2, the instrument's own index.
    EXPECT_EQ(harness.Ask("CHAN4294967298:INT 1").errors.at(0).rfind("-114,", 0), 0u) << "beyond 32 bits";
    outcome = harness.Ask("CHAN2:STAN 3;*ESE 8");
    // A skipped unit still passes through HandleUnit and is counted, but queues no error.
    EXPECT_EQ(outcome.units, 2u);
    EXPECT_EQ(outcome.failed, 1u) << "a standard command the server lacks, and the rest is skipped";
    // Still the 4 set by the first message, which proves that *ESE 8 was not executed.
    EXPECT_EQ(harness.Ask("*ESE?").output, "4");
}

// Words of the language mixed with arbitrary bytes.
TEST_F(ParserRandomTest, ArbitraryBytesOnlyBecomeErrorEntries) {
    ParserHarness harness(root_);
    static const char* const kWords[] = {
        "*IDN?", "*ESE ", "*RST", "*TST?", "*CLS", ":", ";", "\n", ",", " ", "CHAN", "2", "0", "4294967298",
        ":INT ", ":BOOL ", ":SHOR ", ":CHAR ", ":NOND ", ":BLOC ", ":TEXT ", ":EXPR ", ":STR ", ":MANY ", ":NONE ",
        ":STAN ", ":LOC", "SENS", ":FREQ", ":POW", ":UNIT ", "OUTP2", "SYST", ":ERR", ":DATE ", ":TIME ", "FORM",
        ":SREG ", "INST:CAT", "?", "ON", "HEX", "REAL", "DEF", "#H", "#Q", "#B", "#0", "#15", "#9", "'", "\"", "(",
        ")", "1E40000", "-2147483648", "5 MHZ", "K", "us", "0000000000000000000000000001", "1.5.", "E", "+",
        "\x00", "\xb5", "\xff"};
    // The fixed seed repeats the same 10000 inputs on every run.
    std::mt19937 random(4711);
    std::size_t units = 0;
    std::size_t failed = 0;
    for (int round = 0; round < 10000; ++round) {
        // A random first byte varies the chunking from round to round.
        std::string text(1, static_cast<char>(random()));
        const int pieces = static_cast<int>(random() % 40);
        for (int i = 0; i < pieces; ++i) {
            if (random() % 5 == 0) {
                text.push_back(static_cast<char>(random()));
            } else {
                const char* word = kWords[random() % std::size(kWords)];
                // The NUL entry reads as an empty C string and would add nothing, so its one byte
                // is appended explicitly.
                text += word[0] == '\0' ? std::string(1, '\0') : std::string(word);
            }
        }
        const ParserHarness::Outcome outcome = Feed(harness, text);
        units += outcome.units;
        failed += outcome.failed;
    }
    EXPECT_GT(failed, 0u);
    // A unit adds at most one to failed, however many entries it queues.
    EXPECT_GT(units, failed) << "some of the random units are valid";
    EXPECT_EQ(harness.Ask("*OPC?").output, "1") << "the parser still serves a plain message";
}

}  // namespace
}  // namespace quor::remote::testing
