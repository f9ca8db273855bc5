#include <gtest/gtest.h>

#include <random>

#include "outside/maker_controls/ulvo_multi.h"

namespace {

using quor::outside::maker::ParseDictionary;

TEST(Dictionary, ReadsLanguagesAndRefusesAnyOtherLine) {
    const auto parsed = ParseDictionary("# comment\r\n\n[language 3]\nApply=Appliquer\nA=B=C\n[language 0]\n");
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->at(3).at("Apply"), "Appliquer");
    EXPECT_EQ(parsed->at(3).at("A"), "B=C");
    EXPECT_TRUE(parsed->at(0).empty());
    for (const char* bad : {"Apply=Appliquer\n", "[language 3]\nno equals\n", "[language 3]\n=x\n",
                            "[language x]\n", "[language 1234567890]\n", "[language -1]\n"}) {
        EXPECT_FALSE(ParseDictionary(bad)) << bad;
    }
}

// Bounded random texts of the characters that matter never stop the reader.
TEST(Dictionary, RandomTextsAreHarmless) {
    std::mt19937 random(45);
    static constexpr char kCharacters[] = "[]language 0123456789=#\r\n\xC3\xA9\xFF\0x";
    const std::string alphabet(kCharacters, sizeof kCharacters - 1);
    for (int round = 0; round < 5000; ++round) {
        std::string text(random() % 80, ' ');
        for (char& c : text) c = alphabet[random() % alphabet.size()];
        (void)ParseDictionary(text);
    }
}

}  // namespace
