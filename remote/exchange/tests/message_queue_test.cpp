#include "remote/exchange/message_queue.h"

#include <gtest/gtest.h>

#include <random>
#include <thread>
#include <string>
#include <vector>

#include "platform/win/system_info.h"
#include "platform/win/tests/temp_root.h"
#include "remote/parser/executive_messages.h"

namespace quor::remote {
namespace {

std::string Text(const std::vector<BYTE>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// One unit written out, so that two lexings can be compared as text.
std::string Describe(const CKvQueuedMessage& unit) {
    char head[64];
    std::snprintf(head, sizeof head, "flags=%02X error=%08X", unit.GetFlags(),
                  static_cast<unsigned>(unit.GetErrorCode()));
    std::string out = head;
    for (const CKvHeaderElement& h : unit.HeaderElements()) out += " H[" + h.mnemonic + "|" + h.suffix + "]";
    for (const CKvDataElement& d : unit.DataElements()) {
        out += " D" + std::to_string(d.type) + "[" + Text(d.bytes) + "]";
    }
    out += " raw[" + Text(unit.GetRawBytes()) + "]";
    return out;
}

class MessageQueueTest : public ::testing::Test {
protected:
    void Feed(const std::string& bytes, bool end = false) {
        queue_.Append(static_cast<DWORD>(bytes.size()), reinterpret_cast<const BYTE*>(bytes.data()), end);
    }
    void FeedByBytes(const std::string& bytes, bool end = false) {
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            queue_.Append(1, reinterpret_cast<const BYTE*>(&bytes[i]), end && i + 1 == bytes.size());
        }
    }
    std::vector<std::unique_ptr<CKvQueuedMessage>> PopAll() {
        std::vector<std::unique_ptr<CKvQueuedMessage>> units;
        std::unique_ptr<CKvQueuedMessage> unit;
        while (queue_.Pop(unit)) units.push_back(std::move(unit));
        return units;
    }
    std::vector<std::string> PopDescribed() {
        std::vector<std::string> out;
        for (const auto& unit : PopAll()) out.push_back(Describe(*unit));
        return out;
    }
    // The units of `bytes`, delivered whole and one byte at a time: both
    // must give the same.
    std::vector<std::string> Lex(const std::string& bytes, bool end = false) {
        Feed(bytes, end);
        std::vector<std::string> whole = PopDescribed();
        queue_.Clear();
        FeedByBytes(bytes, end);
        EXPECT_EQ(PopDescribed(), whole) << "chunking changed the units of " << bytes;
        queue_.Clear();
        return whole;
    }

    CKvMessageQueue queue_;
};

TEST_F(MessageQueueTest, CommonQueryIsOneUnit) {
    Feed("*IDN?\n");
    auto units = PopAll();
    ASSERT_EQ(units.size(), 1u);
    const CKvQueuedMessage& unit = *units[0];
    EXPECT_EQ(unit.GetFlags(), MU_COMMON | MU_END | MU_COMPLETE | MU_QUERY);
    EXPECT_TRUE(unit.IsEndOfMessage());
    ASSERT_EQ(unit.GetHeaderCount(), 1);
    EXPECT_EQ(unit.HeaderElements()[0].mnemonic, "*IDN");
    EXPECT_EQ(unit.HeaderElements()[0].suffix, "");
    EXPECT_EQ(unit.GetDataElementCount(), 0);
    EXPECT_EQ(Text(unit.GetRawBytes()), "*IDN?\n");
}

struct LexCase {
    const char* bytes;
    bool end;
    std::vector<std::string> units;
};

// The bytes with control characters written as escapes, for test names.
void PrintTo(const LexCase& c, std::ostream* os) {
    for (const char* p = c.bytes; *p != '\0'; ++p) {
        if (*p == '\n') {
            *os << "\\n";
        } else {
            *os << *p;
        }
    }
    if (c.end) *os << "<END>";
}

class LexTable : public MessageQueueTest, public ::testing::WithParamInterface<LexCase> {};

TEST_P(LexTable, GivesTheseUnitsWholeOrByteByByte) {
    const LexCase& c = GetParam();
    EXPECT_EQ(Lex(c.bytes, c.end), c.units);
}

INSTANTIATE_TEST_SUITE_P(
    Units, LexTable,
    ::testing::Values(
        LexCase{"A;B\n", false,
                {"flags=04 error=00000000 H[A|] raw[A;]", "flags=06 error=00000000 H[B|] raw[B\n]"}},
        LexCase{":SENS:FREQ2?\n", false,
                {"flags=1E error=00000000 H[SENS|] H[FREQ|2] raw[:SENS:FREQ2?\n]"}},
        // Runs of letters, digits and plain data.
        LexCase{"SOURce12:FREQ 1.5E+3 MHZ\n", false,
                {"flags=06 error=00000000 H[SOURce|12] H[FREQ|] D0[1.5E+3MHZ] raw[SOURce12:FREQ 1.5E+3 MHZ\n]"}},
        // The unit before a final ";" ends the program message at END.
        LexCase{"*CLS;", true, {"flags=07 error=00000000 H[*CLS|] raw[*CLS;]"}},
        // A line feed alone, and one after a ";".
        LexCase{"\n", false, {"flags=86 error=C004006E raw[\n]"}},
        LexCase{"*RST;\n", false,
                {"flags=05 error=00000000 H[*RST|] raw[*RST;]", "flags=86 error=C004006E raw[\n]"}},
        // Whitespace before a header is not kept; inside data it leaves the element.
        LexCase{"  VOLT 1 V\n", false, {"flags=06 error=00000000 H[VOLT|] D0[1V] raw[VOLT 1 V\n]"}},
        LexCase{"A 1,,2\n", false, {"flags=06 error=00000000 H[A|] D0[1] D0[] D0[2] raw[A 1,,2\n]"}},
        // Plain units, several in one chunk: empty levels, white space around
        // commas and inside an element, an element before the first comma.
        LexCase{"A::B2:?\n", false, {"flags=0E error=00000000 H[A|] H[|] H[B|2] H[|] raw[A::B2:?\n]"}},
        LexCase{"X ,5 , 6 ;Y 7 8\n*IDN?;*OPC\n", false,
                {"flags=04 error=00000000 H[X|] D0[] D0[5] D0[6] raw[X ,5 , 6 ;]",
                 "flags=06 error=00000000 H[Y|] D0[78] raw[Y 7 8\n]", "flags=0D error=00000000 H[*IDN|] raw[*IDN?;]",
                 "flags=07 error=00000000 H[*OPC|] raw[*OPC\n]"}},
        // END ends a plain unit wherever it stands.
        LexCase{"*IDN?", true, {"flags=0F error=00000000 H[*IDN|] raw[*IDN?]"}},
        LexCase{"A:B 1, 2 ", true, {"flags=06 error=00000000 H[A|] H[B|] D0[1] D0[2] raw[A:B 1, 2 ]"}},
        LexCase{"A;B:", true,
                {"flags=04 error=00000000 H[A|] raw[A;]", "flags=06 error=00000000 H[B|] H[|] raw[B:]"}},
        // More levels and elements than a unit usually has.
        LexCase{"L:L:L:L:L:L:L:L:L9 1,2,3,4,5,6,7,8,9\n", false,
                {"flags=06 error=00000000 H[L|] H[L|] H[L|] H[L|] H[L|] H[L|] H[L|] H[L|] H[L|9] D0[1] D0[2] D0[3] "
                 "D0[4] D0[5] D0[6] D0[7] D0[8] D0[9] raw[L:L:L:L:L:L:L:L:L9 1,2,3,4,5,6,7,8,9\n]"}},
        // Strings: doubled quotes reduced to one, in either kind of quote.
        LexCase{"T 'it''s',\"a\"\"b\"\n", false,
                {"flags=06 error=00000000 H[T|] D8[it's] D8[a\"b] raw[T 'it's',\"a\"b\"\n]"}},
        LexCase{"T 'x'", true, {"flags=06 error=00000000 H[T|] D8[x] raw[T 'x']"}},
        LexCase{"T 'x'y\n", false, {"flags=86 error=C0040067 H[T|] D8[x] raw[T 'x'y\n]"}},
        // Definite blocks carry their data bytes only, line feeds included.
        LexCase{"B #15abcde\n", false, {"flags=06 error=00000000 H[B|] D7[abcde] raw[B #15abcde\n]"}},
        LexCase{"B #15ab\ncd\n", false, {"flags=06 error=00000000 H[B|] D7[ab\ncd] raw[B #15ab\ncd\n]"}},
        LexCase{"B #10x\n", false, {"flags=86 error=C00400A1 H[B|] D7[x] raw[B #10x\n]"}},
        LexCase{"B #1x\n*CLS\n", false,
                {"flags=86 error=C00400A1 H[B|] D7[] raw[B #1x\n]", "flags=07 error=00000000 H[*CLS|] raw[*CLS\n]"}},
        LexCase{"B #1\n*CLS\n", false,
                {"flags=86 error=C00400A1 H[B|] D7[] raw[B #1\n]", "flags=07 error=00000000 H[*CLS|] raw[*CLS\n]"}},
        LexCase{"B #15ab", true, {"flags=86 error=C00400A9 H[B|] D7[ab] raw[B #15ab]"}},
        LexCase{"B #1", true, {"flags=86 error=C00400A9 H[B|] D7[] raw[B #1]"}},
        LexCase{"B #10", true, {"flags=06 error=00000000 H[B|] D7[] raw[B #10]"}},
        LexCase{"B #X1\n", false, {"flags=86 error=C00400A1 H[B|] D0[] raw[B #X1\n]"}},
        // An indefinite block runs to END; its line feeds are data.
        LexCase{"B #0a\nb", true, {"flags=06 error=00000000 H[B|] D6[a\nb] raw[B #0a\nb]"}},
        // Non-decimal numbers keep their digits only; a wrong digit is noted and lexing goes on.
        LexCase{"N #H1F,#b101,#q17\n", false,
                {"flags=06 error=00000000 H[N|] D2[1F] D4[101] D3[17] raw[N #H1F,#b101,#q17\n]"}},
        LexCase{"N #H1G2\n", false, {"flags=86 error=C0040079 H[N|] D2[1G2] raw[N #H1G2\n]"}},
        // Expressions keep their parentheses, nested ones included.
        LexCase{"E (1,(2)),3\n", false,
                {"flags=06 error=00000000 H[E|] D9[(1,(2))] D0[3] raw[E (1,(2)),3\n]"}},
        // Header errors.
        LexCase{"*A:B\n", false, {"flags=87 error=C0040067 H[*A|] raw[*A:B\n]"}},
        LexCase{"A1B\n", false, {"flags=86 error=C0040067 H[A|1] raw[A1B\n]"}},
        LexCase{"A? 1\n", false, {"flags=0E error=00000000 H[A|] D0[1] raw[A? 1\n]"}},
        LexCase{"A?x\n*CLS\n", false,
                {"flags=8E error=C0040067 H[A|] raw[A?x\n]", "flags=07 error=00000000 H[*CLS|] raw[*CLS\n]"}},
        LexCase{"!x\nA\n", false,
                {"flags=86 error=C004006E raw[!x\n]", "flags=06 error=00000000 H[A|] raw[A\n]"}},
        // A colon with no mnemonic: noted, lexing goes on, yet the line feed ends the message.
        LexCase{":\nA\n", false,
                {"flags=96 error=C004006E H[|] raw[:\n]", "flags=06 error=00000000 H[A|] raw[A\n]"}},
        LexCase{":*A\n", false, {"flags=96 error=C004006E H[A|] raw[:*A\n]"}},
        // After an error the rest of the program message belongs to the unit.
        LexCase{"A?x;B\nC\n", false,
                {"flags=8E error=C0040067 H[A|] raw[A?x;B\n]", "flags=06 error=00000000 H[C|] raw[C\n]"}}));

TEST_F(MessageQueueTest, FirstUnitLeavesBeforeTheSecondArrives) {
    Feed("*CLS;*E");
    std::unique_ptr<CKvQueuedMessage> unit;
    ASSERT_TRUE(queue_.Pop(unit));
    EXPECT_EQ(unit->GetFlags(), MU_COMMON | MU_COMPLETE);
    EXPECT_FALSE(queue_.Pop(unit));
    EXPECT_EQ(unit->HeaderElements()[0].mnemonic, "*CLS") << "an incomplete front unit is not handed out";
    Feed("SE 1\n");
    ASSERT_TRUE(queue_.Pop(unit));
    EXPECT_EQ(Describe(*unit), "flags=07 error=00000000 H[*ESE|] D0[1] raw[*ESE 1\n]");
}

TEST_F(MessageQueueTest, EventIsSignalledWhileUnitsAreQueued) {
    EXPECT_EQ(WaitForSingleObject(queue_.GetEvent(), 0), WAIT_TIMEOUT);
    Feed("*CL");
    EXPECT_EQ(WaitForSingleObject(queue_.GetEvent(), 0), WAIT_OBJECT_0) << "signalled after every append";
    std::unique_ptr<CKvQueuedMessage> unit;
    EXPECT_FALSE(queue_.Pop(unit));
    EXPECT_EQ(WaitForSingleObject(queue_.GetEvent(), 0), WAIT_OBJECT_0);
    Feed("S\n");
    EXPECT_TRUE(queue_.Pop(unit));
    EXPECT_EQ(WaitForSingleObject(queue_.GetEvent(), 0), WAIT_TIMEOUT);
}

TEST_F(MessageQueueTest, EndWithoutBytesChangesNothing) {
    queue_.Append(0, nullptr, true);
    std::unique_ptr<CKvQueuedMessage> unit;
    EXPECT_FALSE(queue_.Pop(unit));
    EXPECT_EQ(unit, nullptr);
    Feed("*IDN?\n");
    EXPECT_EQ(PopDescribed(), std::vector<std::string>{"flags=0F error=00000000 H[*IDN|] raw[*IDN?\n]"});
}

TEST_F(MessageQueueTest, EndWithoutBytesEndsAHalfReceivedUnit) {
    Feed("*OPC");
    queue_.Append(0, nullptr, true);
    EXPECT_EQ(PopDescribed(), std::vector<std::string>{"flags=07 error=00000000 H[*OPC|] raw[*OPC]"});
}

TEST_F(MessageQueueTest, ClearAbandonsAHalfReceivedUnit) {
    Feed("A 'half");
    queue_.Clear();
    std::unique_ptr<CKvQueuedMessage> unit;
    EXPECT_FALSE(queue_.Pop(unit));
    EXPECT_EQ(WaitForSingleObject(queue_.GetEvent(), 0), WAIT_TIMEOUT);
    Feed("B 'x'\n");
    EXPECT_EQ(PopDescribed(), std::vector<std::string>{"flags=06 error=00000000 H[B|] D8[x] raw[B 'x'\n]"});
}

TEST_F(MessageQueueTest, ReadPositionsWalkTheElements) {
    Feed("A:B 1,2\n");
    std::unique_ptr<CKvQueuedMessage> unit;
    ASSERT_TRUE(queue_.Pop(unit));
    EXPECT_EQ(unit->NextHeaderElement()->mnemonic, "A");
    EXPECT_EQ(unit->NextHeaderElement()->mnemonic, "B");
    EXPECT_EQ(unit->NextHeaderElement(), nullptr);
    unit->ResetHeaderPosition();
    EXPECT_EQ(unit->NextHeaderElement()->mnemonic, "A");
    EXPECT_EQ(Text(unit->NextDataElement()->bytes), "1");
    EXPECT_EQ(Text(unit->NextDataElement()->bytes), "2");
    EXPECT_EQ(unit->NextDataElement(), nullptr);
    unit->ResetDataPosition();
    EXPECT_EQ(Text(unit->NextDataElement()->bytes), "1");
    unit->SetHeaderLevel(3);
    EXPECT_EQ(unit->GetHeaderLevel(), 3);
}

// A program message larger than the bound is refused as a whole; the next
// one is served as usual.
TEST_F(MessageQueueTest, OversizedMessageIsOverrunAndTheNextIsServed) {
    const std::string big(kMaxQueuedBytes, 'x');
    Feed("DATA '");
    for (int i = 0; i < 3; ++i) Feed(big);
    Feed("'\n*IDN?\n");
    auto units = PopAll();
    ASSERT_EQ(units.size(), 2u);
    EXPECT_EQ(units[0]->GetFlags() & (MU_ERROR | MU_COMPLETE | MU_END), MU_ERROR | MU_COMPLETE | MU_END);
    EXPECT_EQ(units[0]->GetErrorCode(), KV_E_INPUT_BUFFER_OVERRUN);
    EXPECT_TRUE(units[0]->GetRawBytes().empty()) << "an overrun unit keeps nothing but its error";
    EXPECT_EQ(units[0]->GetDataElementCount(), 0);
    EXPECT_EQ(Describe(*units[1]), "flags=0F error=00000000 H[*IDN|] raw[*IDN?\n]");
}

// The discard of an overrun message reads the dropped bytes as the lexer
// would: a line feed inside a block, a string or an expression is data, so
// the "*RST" there never runs; the message after the real line feed does.
TEST_F(MessageQueueTest, OverrunDiscardSkipsLineFeedsInsideBlocksStringsAndExpressions) {
    const std::string filler(kMaxQueuedBytes, 'x');
    const std::string inner = "\n*RST\n";
    const std::string block_data = filler + inner;
    // The message, and whether it ends with END (an indefinite block) rather
    // than a line feed.
    const std::pair<std::string, bool> cases[] = {
        {"DATA #7" + std::to_string(block_data.size()) + block_data, false},
        {"DATA '" + filler + inner + "'", false},
        {"DATA (" + filler + "(" + inner + "))", false},
        {"DATA '" + filler + "',#16" + inner + ",#0" + inner, true},
    };
    for (const auto& [message, end] : cases) {
        std::mt19937 random(3);
        for (std::size_t at = 0; at < message.size();) {
            const std::size_t chunk = std::min<std::size_t>(message.size() - at, 1 + random() % 300000);
            Feed(message.substr(at, chunk));
            at += chunk;
        }
        Feed(end ? "" : "\n", end);
        Feed("*IDN?\n");
        auto units = PopAll();
        ASSERT_EQ(units.size(), 2u) << message.substr(0, 8);
        EXPECT_EQ(units[0]->GetErrorCode(), KV_E_INPUT_BUFFER_OVERRUN);
        EXPECT_EQ(Describe(*units[1]), "flags=0F error=00000000 H[*IDN|] raw[*IDN?\n]") << message.substr(0, 8);
        queue_.Clear();
    }
}

// With a stall bound, a unit that stays open past its line feeds ends with
// the error of what stayed open once no byte came for that long; the next
// program message is served. A unit open where a line feed would end it (a
// header, a block's length digits) is left to wait.
TEST_F(MessageQueueTest, UnitOpenPastLineFeedsEndsAfterTheStallBound) {
    const std::pair<std::string, HRESULT> cases[] = {
        {"A (1\n*IDN?\n", KV_E_INVALID_EXPRESSION},
        {"A 'x\n*IDN?\n", KV_E_DATA_TYPE},
        {"A #0ab\n*IDN?\n", KV_E_MISSING_BLOCK_DATA},
    };
    queue_.SetStallBound(50);
    for (const auto& [bytes, error] : cases) {
        Feed(bytes);
        std::unique_ptr<CKvQueuedMessage> unit;
        ASSERT_TRUE(quor::win::testing::wait_until([&] { return queue_.Pop(unit); })) << bytes;
        EXPECT_EQ(unit->GetErrorCode(), error) << bytes;
        EXPECT_TRUE(unit->IsEndOfMessage());
        Feed("*IDN?\n");
        EXPECT_EQ(PopDescribed(), std::vector<std::string>{"flags=0F error=00000000 H[*IDN|] raw[*IDN?\n]"})
            << bytes;
    }
    const std::pair<std::string, std::string> waiting[] = {
        {"*ID", "flags=0F error=00000000 H[*IDN|] raw[*IDN?\n]"},
        {"A #2", "flags=86 error=C00400A1 H[A|] D7[] raw[A #2N?\n]"},
    };
    for (const auto& [bytes, unit_text] : waiting) {
        Feed(bytes);
        const DWORD start = GetTickCount();
        std::unique_ptr<CKvQueuedMessage> unit;
        bool popped = false;
        while (GetTickCount() - start < 120) popped |= queue_.Pop(unit);
        EXPECT_FALSE(popped) << bytes << " waits for its line feed";
        Feed("N?\n");
        EXPECT_EQ(PopDescribed(), std::vector<std::string>{unit_text});
    }
}

// A definite block that pauses past the bound ends there with the block
// error, once; what comes after the pause is a new program message, though
// the block announced more bytes (here a header "c" of its own, then
// "*IDN?").
TEST_F(MessageQueueTest, DefiniteBlockEndsAtAStallAndWhatFollowsIsANewMessage) {
    queue_.SetStallBound(50);
    const std::pair<std::string, std::string> cases[] = {
        {"A #15ab", "flags=86 error=C00400A9 H[A|] D7[ab] raw[A #15ab]"},
        {"A #6100000ab", "flags=86 error=C00400A9 H[A|] D7[ab] raw[A #6100000ab]"},
        {"A #15", "flags=86 error=C00400A9 H[A|] D7[] raw[A #15]"},
    };
    for (const auto& [bytes, stalled] : cases) {
        Feed(bytes);
        std::unique_ptr<CKvQueuedMessage> unit;
        ASSERT_TRUE(quor::win::testing::wait_until([&] { return queue_.Pop(unit); })) << bytes;
        EXPECT_EQ(Describe(*unit), stalled);
        Feed("c\n*IDN?\n");
        EXPECT_EQ(PopDescribed(), (std::vector<std::string>{"flags=06 error=00000000 H[c|] raw[c\n]",
                                                            "flags=0F error=00000000 H[*IDN|] raw[*IDN?\n]"}))
            << bytes;
    }
}

// A block that announces more than the queue could hold is refused at its
// header, before a byte of it is waited for; what it announced is dropped
// (here up to END), and the next program message is served. One that fits
// is kept.
TEST_F(MessageQueueTest, BlockLongerThanTheQueueCanHoldIsRefusedAtItsHeader) {
    const std::pair<std::string, HRESULT> cases[] = {
        {"2000000", S_OK},
        {"2100000", KV_E_INPUT_BUFFER_OVERRUN},
        {"999999999", KV_E_INPUT_BUFFER_OVERRUN},
    };
    for (const auto& [length, error] : cases) {
        const std::string header = "A #" + std::to_string(length.size()) + length;
        Feed(header);
        std::unique_ptr<CKvQueuedMessage> unit;
        if (error == S_OK) {
            EXPECT_FALSE(queue_.Pop(unit)) << length;
            queue_.Clear();
            continue;
        }
        ASSERT_TRUE(queue_.Pop(unit)) << length << " is refused before its data comes";
        EXPECT_EQ(Describe(*unit), "flags=86 error=C004016B H[A|] D7[] raw[" + header + "]");
        Feed("ab\n*RST\n", true);
        Feed("*IDN?\n");
        EXPECT_EQ(PopDescribed(), std::vector<std::string>{"flags=0F error=00000000 H[*IDN|] raw[*IDN?\n]"});
    }
}

// A program message that arrives while the queue is full is dropped under
// the overrun unit at the back, which counts it: each still gets its error.
TEST_F(MessageQueueTest, OverrunUnitCountsTheMessagesDroppedUnderIt) {
    Feed("A " + std::string(2'096'400, 'x') + ";BB\n\"*IDN?\nC\n");
    auto units = PopAll();
    ASSERT_EQ(units.size(), 2u);
    EXPECT_EQ(units[0]->GetMessageCount(), 1u);
    EXPECT_EQ(units[1]->GetErrorCode(), KV_E_INPUT_BUFFER_OVERRUN);
    EXPECT_EQ(units[1]->GetMessageCount(), 3u) << "BB, the quote's line and C";
    Feed("*IDN?\n");
    units = PopAll();
    ASSERT_EQ(units.size(), 1u);
    EXPECT_EQ(units[0]->GetMessageCount(), 1u);
}

// The discard after an overrun lexes as the parser would: where a header
// stands, a quote, a parenthesis or a number sign is a header error that
// ends at the line feed, not the start of a string, expression or block.
TEST_F(MessageQueueTest, OverrunDiscardOpensNothingWhereAHeaderStands) {
    const std::string big(kMaxQueuedBytes, 'x');
    for (const char* tail : {";\"\n", ";'\n", ";(\n", ";#0\n", ";AB\"\n", ";*ESE?(\n"}) {
        Feed("DATA '" + big + "'" + tail);
        Feed("*IDN?\n");
        auto units = PopAll();
        ASSERT_EQ(units.size(), 2u) << tail;
        EXPECT_EQ(units[0]->GetErrorCode(), KV_E_INPUT_BUFFER_OVERRUN) << tail;
        EXPECT_EQ(Describe(*units[1]), "flags=0F error=00000000 H[*IDN|] raw[*IDN?\n]") << tail;
        queue_.Clear();
    }
}

// The stall bound is kept by the queue's clock, also while the queue is
// empty and nobody asks for units: a string opened in a program message
// dropped on a full queue ends after the bound, and the next line is served.
// The consumer only looks when bytes came, as the parser does.
TEST_F(MessageQueueTest, StallOfADiscardEndsWithoutTheConsumer) {
    queue_.SetStallBound(50);
    std::string lines;
    for (int i = 0; i < 1000; ++i) lines += "A\n";
    // Until every new line is dropped, then one that opens a string.
    for (std::size_t fed = 0; fed < 2 * kMaxQueuedBytes; fed += lines.size()) Feed(lines);
    Feed("C \"abc");
    PopAll();
    std::vector<std::string> served;
    for (int round = 0; round < 20 && served.empty(); ++round) {
        Sleep(100);  // the controller's pause, past the bound
        Feed("*IDN?\n");
        served = PopDescribed();
    }
    EXPECT_EQ(served, std::vector<std::string>{"flags=0F error=00000000 H[*IDN|] raw[*IDN?\n]"});
}

TEST_F(MessageQueueTest, LargeBlockBelowTheBoundFits) {
    const std::string data(1u << 20, '\n');
    Feed("B #71048576" + data + "\n");
    auto units = PopAll();
    ASSERT_EQ(units.size(), 1u);
    EXPECT_EQ(units[0]->GetErrorCode(), S_OK);
    ASSERT_EQ(units[0]->GetDataElementCount(), 1);
    EXPECT_EQ(units[0]->DataElements()[0].bytes.size(), data.size());
}

// Units nobody takes fill the queue; then further program messages are
// dropped under overrun units that hold nothing, until the parser makes room.
TEST_F(MessageQueueTest, FullQueueDropsMessagesUnderOneUnit) {
    std::string many;
    for (int i = 0; i < 1000; ++i) many += "A;";
    std::size_t fed = 0;
    for (; fed < 2 * kMaxQueuedBytes; fed += many.size()) Feed(many);
    Feed("\n*IDN?\n*CLS\n");
    auto units = PopAll();
    ASSERT_GE(units.size(), 2u);
    EXPECT_LT(units.size(), kMaxQueuedBytes / 256 + 2) << "the queue kept more units than its bound allows";
    std::size_t overruns = 0;
    for (const auto& unit : units) overruns += unit->GetErrorCode() == KV_E_INPUT_BUFFER_OVERRUN;
    EXPECT_GE(overruns, 1u);
    Feed("*CLS\n");
    EXPECT_EQ(PopDescribed(), std::vector<std::string>{"flags=07 error=00000000 H[*CLS|] raw[*CLS\n]"});
}

TEST_F(MessageQueueTest, TooManyElementsInOneUnitIsOverrun) {
    std::string commas(40000, ',');
    Feed("A 1" + commas + "\n*CLS\n");
    auto units = PopAll();
    ASSERT_EQ(units.size(), 2u);
    EXPECT_EQ(units[0]->GetErrorCode(), KV_E_INPUT_BUFFER_OVERRUN);
    EXPECT_EQ(units[1]->GetErrorCode(), S_OK);
}

// Deleted units are kept and reused: a unit lexed into one that held more
// (elements, an error, moved read positions, a header level) carries
// nothing of it.
TEST_F(MessageQueueTest, AReusedUnitHoldsOnlyItsOwnMessage) {
    for (int round = 0; round < 12; ++round) {
        Feed(":SOUR12:FREQ? 'ab''c',#H1F,(1+2),#15abcde;*ESE #Z\n");
        for (auto& unit : PopAll()) {
            unit->SetHeaderLevel(3);
            unit->NextHeaderElement();
            unit->NextDataElement();
        }
    }
    Feed("*ESE 7\n*IDN?\n");
    const auto units = PopAll();
    ASSERT_EQ(units.size(), 2u);
    EXPECT_EQ(Describe(*units[0]), "flags=07 error=00000000 H[*ESE|] D0[7] raw[*ESE 7\n]");
    EXPECT_EQ(Describe(*units[1]), "flags=0F error=00000000 H[*IDN|] raw[*IDN?\n]");
    for (const auto& unit : units) {
        EXPECT_EQ(unit->GetHeaderLevel(), 0);
        EXPECT_EQ(unit->GetMessageCount(), 1u);
        EXPECT_EQ(unit->NextHeaderElement(), &unit->HeaderElements()[0]);
    }
    EXPECT_EQ(units[0]->NextDataElement(), &units[0]->DataElements()[0]);
}

// A pop hands the unit it replaces back to the queue, which lexes the next
// unit into it: the unit holds only what the new message gave it.
TEST_F(MessageQueueTest, AUnitHandedBackByPopHoldsOnlyItsNextMessage) {
    std::unique_ptr<CKvQueuedMessage> unit;
    Feed(":SOUR12:FREQ? 'ab''c',#H1F,(1+2),#15abcde;*ESE #Z\n");
    ASSERT_TRUE(queue_.Pop(unit));
    unit->SetHeaderLevel(3);
    unit->NextHeaderElement();
    unit->NextDataElement();
    const CKvQueuedMessage* handed_back = unit.get();
    ASSERT_TRUE(queue_.Pop(unit));
    Feed("*IDN?\n");
    ASSERT_TRUE(queue_.Pop(unit));
    EXPECT_EQ(unit.get(), handed_back) << "the queue lexed into the unit handed back";
    EXPECT_EQ(Describe(*unit), "flags=0F error=00000000 H[*IDN|] raw[*IDN?\n]");
    EXPECT_EQ(unit->GetHeaderLevel(), 0);
    EXPECT_EQ(unit->NextHeaderElement(), &unit->HeaderElements()[0]);
    EXPECT_EQ(unit->NextDataElement(), nullptr);
    EXPECT_FALSE(queue_.Pop(unit));
    EXPECT_EQ(Describe(*unit), "flags=0F error=00000000 H[*IDN|] raw[*IDN?\n]") << "a pop that finds nothing keeps the unit";
}

// The channel's thread appends while the parser's thread pops.
TEST_F(MessageQueueTest, UnitsCrossThreadsWhole) {
    constexpr int kMessages = 2000;
    std::thread channel([this] {
        std::mt19937 random(7);
        std::string bytes;
        for (int i = 0; i < kMessages; ++i) bytes += "*ESE " + std::to_string(i) + "\n";
        for (std::size_t at = 0; at < bytes.size();) {
            const std::size_t chunk = std::min<std::size_t>(bytes.size() - at, 1 + random() % 13);
            Feed(bytes.substr(at, chunk));
            at += chunk;
        }
    });
    struct Join {
        std::thread& thread;
        ~Join() { thread.join(); }
    } join{channel};
    int received = 0;
    std::unique_ptr<CKvQueuedMessage> unit;
    while (received < kMessages) {
        ASSERT_EQ(WaitForSingleObject(queue_.GetEvent(), 10000), WAIT_OBJECT_0);
        while (queue_.Pop(unit)) {
            ASSERT_EQ(Describe(*unit), "flags=07 error=00000000 H[*ESE|] D0[" + std::to_string(received) +
                                           "] raw[*ESE " + std::to_string(received) + "\n]");
            ++received;
        }
    }
}

// Arbitrary bytes in arbitrary chunks: the lexer never fails, keeps its
// bound, and a program message after a line feed and END is lexed cleanly.
TEST_F(MessageQueueTest, RandomBytesStayWithinTheBound) {
    std::mt19937 random(20240611);
    using namespace std::string_literals;
    const std::string alphabet = "*:;?#'\"(),01259HhQqBbAZaz_ \t\r\n\x00\xff"s;
    for (int round = 0; round < 300; ++round) {
        const std::size_t length = random() % 4000;
        std::string bytes;
        for (std::size_t i = 0; i < length; ++i) {
            bytes.push_back(random() % 4 == 0 ? static_cast<char>(random() % 256)
                                              : alphabet[random() % alphabet.size()]);
        }
        std::size_t at = 0;
        while (at < bytes.size()) {
            const std::size_t chunk = std::min<std::size_t>(bytes.size() - at, 1 + random() % 64);
            queue_.Append(static_cast<DWORD>(chunk), reinterpret_cast<const BYTE*>(bytes.data() + at),
                          random() % 16 == 0);
            at += chunk;
        }
        for (const auto& unit : PopAll()) {
            EXPECT_NE(unit->GetFlags() & MU_COMPLETE, 0);
            EXPECT_EQ((unit->GetFlags() & MU_ERROR) != 0, unit->GetErrorCode() != S_OK);
        }
        queue_.Append(1, reinterpret_cast<const BYTE*>("\n"), true);
        PopAll();
        Feed("*IDN?\n");
        ASSERT_EQ(PopDescribed(), std::vector<std::string>{"flags=0F error=00000000 H[*IDN|] raw[*IDN?\n]"})
            << "round " << round;
    }
}

}  // namespace
}  // namespace quor::remote
