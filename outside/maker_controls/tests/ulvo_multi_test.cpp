/*
 * Checks the dictionary reader at two levels. The first tests hand texts straight to the parser,
 * both chosen lines and random ones. The fixture then loads real files from a temporary root while
 * standard error is captured, and compares the exact message of each refusal. Reading the captured
 * text also empties it, so each check sees only what came since the one before.
 */
#include <gtest/gtest.h>

#include <random>

#include <fstream>

#include "outside/maker_controls/ulvo_multi.h"
#include "platform/win/damaged_files.h"
#include "platform/win/tests/not_a_file.h"
#include "platform/win/tests/temp_root.h"

namespace {

using quor::outside::maker::ParseDictionary;
using quor::outside::maker::UlvoDictionary;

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
    // The fixed seed gives the same texts in each run, so a failing round can be repeated.
    std::mt19937 random(45);
    static constexpr char kCharacters[] = "[]language 0123456789=#\r\n\xC3\xA9\xFF\0x";
    // The explicit length keeps the zero byte inside the literal and drops only the terminating
    // one.
    const std::string alphabet(kCharacters, sizeof kCharacters - 1);
    for (int round = 0; round < 5000; ++round) {
        std::string text(random() % 80, ' ');
        for (char& c : text) c = alphabet[random() % alphabet.size()];
        (void)ParseDictionary(text);
    }
}

class DictionaryFile : public quor::win::testing::TempRootTest {
protected:
    void SetUp() override {
        TempRootTest::SetUp();
        quor::win::report_damage_on_standard_error("dictionary-test");
        ::testing::internal::CaptureStderr();
    }
    void TearDown() override {
        ::testing::internal::GetCapturedStderr();
        quor::win::report_damage_on_standard_error(nullptr);
        TempRootTest::TearDown();
    }
    // What standard error took since the last call.
    static std::string Said() {
        // Ending the capture is the only way to read it, so a new one starts at once; TearDown
        // also relies on a capture being open.
        std::string said = ::testing::internal::GetCapturedStderr();
        ::testing::internal::CaptureStderr();
        return said;
    }
};

// A dictionary that is no regular file is refused at once, never waited on
// nor read without end, and a refused or damaged one is named with why.
TEST_F(DictionaryFile, NoRegularFileOrADamagedOneIsRefusedAndNamed) {
    using namespace quor::win::testing;
    int case_number = 0;
    for (const NotAFileKind kind : kNotAFileKinds) {
        // A file of its own for each case: each finding is told once.
        const std::filesystem::path file = root_ / ("Bayorin" + std::to_string(++case_number) + ".mld");
        UlvoDictionary dictionary;
        {
            NotAFile in_place(file, kind);
            EXPECT_FALSE(dictionary.setFileName(QString::fromStdString(file.string()))) << KindName(kind);
            EXPECT_FALSE(in_place.WaitedOn()) << KindName(kind);
        }
        const std::string line = "dictionary-test: " + file.string() + ": cannot be read: it is not a regular file\n";
        EXPECT_EQ(Said(), line) << KindName(kind);
    }
    const std::filesystem::path cut = root_ / "Bayorin.mld";
    // The temporary stream closes at the end of the statement, so the file is complete before it
    // is read. Its third line has no "=", which is the line the message must name.
    std::ofstream(cut) << "[language 3]\nApply=Appliquer\nCanc";
    UlvoDictionary dictionary;
    EXPECT_FALSE(dictionary.setFileName(QString::fromStdString(cut.string())));
    EXPECT_EQ(Said(), "dictionary-test: " + cut.string() + ": line 3 is neither a language nor an entry of one\n");
    // Opening truncates the file, so the same path now parses and the same object recovers from
    // its failed load.
    std::ofstream(cut) << "[language 3]\nApply=Appliquer\n";
    EXPECT_TRUE(dictionary.setFileName(QString::fromStdString(cut.string())));
    dictionary.setCurrentLanguage(3);
    EXPECT_EQ(dictionary.Translate("Apply"), "Appliquer");
    EXPECT_FALSE(dictionary.setFileName(QString::fromStdString((root_ / "missing.mld").string())));
    // Nothing was read since the damaged file's message, so this also shows that the good load
    // above was silent.
    EXPECT_EQ(Said(), "") << "a missing dictionary is the caller's to tell";
}

}  // namespace
