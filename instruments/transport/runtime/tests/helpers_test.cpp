/*
 * Checks three small helpers: a CRC-32 run in steps, an in-place XOR scrambler and a console's
 * formatted print. The CRC is started, updated over one or more parts and then finalised once. The
 * console test puts a recording subclass behind Printf to see the text and flags that reach Write.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "instruments/transport/runtime/console.h"
#include "instruments/transport/runtime/crc32.h"
#include "instruments/transport/runtime/scramble.h"

namespace {

TEST(Crc32, CheckValueInOnePassAndChainedOverParts) {
    const char text[] = "123456789";
    EXPECT_EQ(Crc32Final(Crc32Update(Crc32Init(), text, 9)), 0xCBF43926u);
    DWORD crc = Crc32Init();
    crc = Crc32Update(crc, text, 4);
    // Carries on from the unfinished value; finalising between the parts would break the chain.
    crc = Crc32Update(crc, text + 4, 5);
    EXPECT_EQ(Crc32Final(crc), 0xCBF43926u);
    EXPECT_EQ(Crc32Final(Crc32Update(Crc32Init(), text, 0)), 0u);
}

std::string scrambled(std::string text) {
    ScrambleByLength(text.data());
    return text;
}

TEST(ScrambleByLength, XorsEveryByteWithTheLowByteOfTheLength) {
    EXPECT_EQ(scrambled(""), "");
    const std::string five = "login";
    std::string expected;
    for (char c : five) expected += static_cast<char>(c ^ 0x05);
    EXPECT_EQ(scrambled(five), expected);
    EXPECT_EQ(scrambled(scrambled(five)), five);
    // The low byte of 256 is 0, so nothing changes; 257 gives 1.
    const std::string text256(256, 'q');
    EXPECT_EQ(scrambled(text256), text256);
    EXPECT_EQ(scrambled(std::string(257, 'q')), std::string(257, static_cast<char>('q' ^ 0x01)));
}

TEST(ScrambleByLength, StopsAtTheOldTerminatorWhenAByteBecomesZero) {
    // The length is 3, so the first byte turns into 0. The work must still go on to the old end,
    // and the z behind it stays as it is.
    char text[] = {0x03, 'a', 'b', '\0', 'z', '\0'};
    ScrambleByLength(text);
    EXPECT_EQ(text[0], 0x00);
    EXPECT_EQ(text[1], 'a' ^ 0x03);
    EXPECT_EQ(text[2], 'b' ^ 0x03);
    EXPECT_EQ(text[3], '\0');
    EXPECT_EQ(text[4], 'z');
}

}  // namespace

namespace {

class LastWrite : public CConsole {
public:
    void Write(const char* text, BYTE line_end, BYTE flush) override {
        // Copies the characters, so the checks don't depend on how long the caller's buffer lives.
        this->text = text;
        this->line_end = line_end;
        this->flush = flush;
    }
    void Flush() override {}
    std::string text;
    BYTE line_end = 0;
    BYTE flush = 0;
};

TEST(CConsole, PrintfWritesOneWholeLineCutAt1999Characters) {
    LastWrite console;
    console.Printf(1, "%s=%d", "count", 5);
    EXPECT_EQ(console.text, "count=5");
    EXPECT_EQ(console.line_end, 1);
    EXPECT_EQ(console.flush, 1);
    const std::string long_text(3000, 'x');
    console.Printf(0, "%s", long_text.c_str());
    EXPECT_EQ(console.text, std::string(1999, 'x'));
    EXPECT_EQ(console.flush, 0);
    EXPECT_STREQ(console.GetLineEnd(), "\r\n");
}

}  // namespace
