/*
 * Checks the parser of the firmware list, an XML document of modules, their files and the board
 * revisions each file fits. The fixture's helpers nest text from boards to modules to a whole
 * document, and Parse writes that text to a file and hands it to the parser. Tests then look up
 * modules by identifier and ask which files suit a set of installed boards. Broken, missing,
 * deeply nested and random lists must give no modules or parse without harm.
 */
#include "instruments/transport/link/firmware/firmware_init_parser.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "instruments/transport/link/firmware/tests/image_fixture.h"
#include "platform/win/debug_output.h"
#include "platform/win/tests/fifo_in_place.h"

namespace {

using Files = std::vector<std::string>;
using Boards = std::vector<FirmwareInitParser::InstalledBoard>;

class ListFile : public ::testing::Test {
protected:
    ModuleType* Parse(const std::string& text) {
        // The stream is a temporary that closes at the end of this statement, so the whole text is
        // on disk before the parser opens the file.
        std::ofstream(folder / "FirmwareZq9x.xml") << text;
        return parser.Parse((folder / "FirmwareZq9x.xml").string());
    }
    // A module of `id` with one file per (name, boards) pair.
    static std::string Module(const std::string& id, const std::vector<std::pair<std::string, std::string>>& files) {
        // The identifier goes in as given, without a check, so that tests can pass malformed ones.
        std::string text = "<Module><Id>" + id + "</Id><Name>M</Name><FileList>";
        for (const auto& [name, boards] : files)
            text += "<File><BoardList>" + boards + "</BoardList><FileName>" + name + "</FileName></File>";
        return text + "</FileList></Module>";
    }
    static std::string Board(const std::string& name, const std::string& revisions) {
        return "<Board><BoardRev>" + revisions + "</BoardRev><BoardName>" + name + "</BoardName></Board>";
    }
    static std::string Document(const std::string& modules) {
        // FilePath stands after ModuleList, so a parser that stopped at the end of the modules
        // would miss it.
        return "<?xml version=\"1.0\"?><Document><Title>T</Title><ModuleList>" + modules +
               "</ModuleList><FilePath>D:\\Images\\</FilePath></Document>";
    }

    image_testing::TempFolder folder;
    FirmwareInitParser parser;
};

TEST_F(ListFile, ReadsModulesInAnyChildOrder) {
    ModuleType* first = Parse(Document(Module("0x1A", {{"a.elf", ""}}) + Module("26", {{"b.elf", ""}}) +
                                       "<Module><Name>NoId</Name><FileList/></Module>"));
    ASSERT_NE(first, nullptr);
    // "0x1A" is 1 * 16 + 10 = 26, so the first two modules share one identifier in two notations,
    // and the lookups below must settle on the first.
    EXPECT_EQ(first->GetId(), 26);
    EXPECT_EQ(first->Name(), "M") << "the Id before the Name is read";
    ASSERT_NE(first->GetNext(), nullptr);
    EXPECT_EQ(static_cast<ModuleType*>(first->GetNext())->GetId(), 26);
    EXPECT_EQ(parser.FindModule(26), first) << "the first of a type listed twice";
    EXPECT_EQ(parser.GetFilePath(), "D:\\Images\\") << "read after the module list";
    EXPECT_EQ(parser.SelectFiles(26, {}), Files{"a.elf"});
    EXPECT_EQ(parser.SelectFiles(27, {}), Files{});
    // 0xFFFF is -1 cut to 16 bits, and -1 is what an unreadable identifier gives.
    EXPECT_EQ(parser.FindModule(0xFFFF), nullptr) << "a module without Id is never found";
}

TEST_F(ListFile, IdentifierTexts) {
    struct Case {
        std::string text;
        std::int32_t id;
    };
    // Decimal digits count up to the first other character, so "12ab" is 12, but an "x" after
    // anything except a leading 0 spoils the text. "0x10000" keeps its full value of 65536, while
    // a number too large for 32 bits gives -1.
    const Case cases[] = {{"0x1A", 26}, {"26", 26},   {"x", -1},          {"0x", -1}, {"99999999999", -1},
                          {"1x5", -1},  {"12ab", 12}, {"0x10000", 65536}, {"", -1}};
    for (const Case& c : cases) {
        ModuleType* module = Parse(Document(Module(c.text, {})));
        ASSERT_NE(module, nullptr) << c.text;
        EXPECT_EQ(module->GetId(), c.id) << c.text;
    }
}

TEST_F(ListFile, FilesFitTheCarriedBoardRevisions) {
    // A file is picked when each board it lists either is not installed or has a revision within
    // the range, both ends included. "open.elf" names only a lower end, so its upper end is 0.0
    // and 1.2 or 1.9 falls outside.
    Parse(Document(Module("1", {{"range.elf", Board("DunLark", "1.0,1.9")},
                                {"open.elf", Board("DunLark", "1.0")},
                                {"empty.elf", Board("DunLark", "")},
                                {"twice.elf", Board("DunLark", "1.0,1.9") + Board("DunLark", "1.5,2.0")},
                                {"other.elf", Board("FenMarl", "3.0,3.0")},
                                {"free.elf", ""}})));
    struct Case {
        Boards boards;
        Files files;
    };
    // For "twice.elf" both ranges must hold: 2.0 fits 1.5 to 2.0 but not 1.0 to 1.9, and 1.2 fails
    // the other way round, while 1.5 and 1.9 pass both. An installed revision of 0.0 or an empty
    // one rules nothing out. Names compare by case, so "dunlark" is a different board and its 9.9
    // excludes no file.
    const Case cases[] = {
        {{{"DunLark", "1.9"}}, {"range.elf", "twice.elf", "other.elf", "free.elf"}},
        {{{"DunLark", "2.0"}}, {"other.elf", "free.elf"}},
        {{{"DunLark", "1.2"}}, {"range.elf", "other.elf", "free.elf"}},
        {{{"DunLark", "0.0"}}, {"range.elf", "open.elf", "empty.elf", "twice.elf", "other.elf", "free.elf"}},
        {{{"DunLark", ""}, {"", "1.0"}}, {"range.elf", "open.elf", "empty.elf", "twice.elf", "other.elf", "free.elf"}},
        {{{"FenMarl", "3.1"}, {"DunLark", "1.5"}}, {"range.elf", "twice.elf", "free.elf"}},
        {{{"dunlark", "9.9"}}, {"range.elf", "open.elf", "empty.elf", "twice.elf", "other.elf", "free.elf"}},
    };
    // The failure message uses the first board, so each case needs at least one.
    for (const Case& c : cases) EXPECT_EQ(parser.SelectFiles(1, c.boards), c.files) << c.boards.front().second;
}

TEST(BoardType, RevisionTexts) {
    struct Case {
        std::string text;
        bool taken;
        BoardRevision lowest, highest;
    };
    // Numbers are read leniently: letters count as 0, a leading space is skipped, a minus sign is
    // taken and reading ends at the first odd character, so "3.4x" is 3.4. A text is turned down
    // only when it holds no revision at all, as with "" or ",".
    const Case cases[] = {{"1.0,1.9", true, {1, 0}, {1, 9}}, {"1.0", true, {1, 0}, {0, 0}},
                          {"", false, {0, 0}, {0, 0}},      {",", false, {0, 0}, {0, 0}},
                          {"1.0,", true, {1, 0}, {0, 0}},   {"a.b,c.d", true, {0, 0}, {0, 0}},
                          {" 2.-1,3.4x", true, {2, -1}, {3, 4}}};
    for (const Case& c : cases) {
        // A new board for each case, so a text that is turned down shows the initial range of 0.0
        // to 0.0 and not the previous one.
        BoardType board;
        EXPECT_EQ(board.SetRevisions(c.text), c.taken) << c.text;
        BoardRevision lowest, highest;
        board.GetRevisionRange(lowest, highest);
        EXPECT_EQ(lowest.Ordinal(), c.lowest.Ordinal()) << c.text;
        EXPECT_EQ(highest.Ordinal(), c.highest.Ordinal()) << c.text;
    }
}

TEST_F(ListFile, BadFilesGiveNoModules) {
    // Lines traced by earlier tests must not satisfy the search below.
    quor::win::clear_trace();
    EXPECT_EQ(parser.Parse((folder / "missing.xml").string()), nullptr);
    std::string traced;
    // The lines are joined, so the message is found even if it was traced in pieces.
    for (const std::string& line : quor::win::trace_lines()) traced += line;
    EXPECT_NE(traced.find("ERROR: Failed to read " + (folder / "missing.xml").string()), std::string::npos);
    // A FIFO that nobody writes, in the list's place, is no list (and no wait).
    {
        quor::win::testing::FifoInPlace fifo(folder / "fifo.xml");
        EXPECT_EQ(parser.Parse(fifo.path().string()), nullptr);
        EXPECT_FALSE(fifo.WaitedOn()) << "the list's reader waited for a writer";
    }
    const std::string cases[] = {"", "<Document>", "<Other/>", "<Document><Title/></Document>",
                                 "<Document><ModuleList/></Document>", "not xml <<<"};
    for (const std::string& text : cases) EXPECT_EQ(Parse(text), nullptr) << text;
    std::string deep = "<Document><ModuleList>";
    // 5000 rounds of three tags leave 15000 elements open inside each other, which a parser must
    // survive before it reports the missing ends.
    for (int i = 0; i < 5000; ++i) deep += "<Module><FileList><File>";
    EXPECT_EQ(Parse(deep), nullptr) << "unclosed";
    EXPECT_NE(Parse(Document("<Module><Id>1</Id></Module>")), nullptr) << "a module without files";
    EXPECT_EQ(parser.SelectFiles(1, {}), Files{});
}

TEST_F(ListFile, RandomTextsParseWithinBounds) {
    std::mt19937 random(122);
    const std::string base = Document(Module("0x5", {{"a.elf", Board("DunLark", "1.0,2.0")}}));
    std::uniform_int_distribution<std::size_t> where(0, base.size() - 1);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int round = 0; round < 200; ++round) {
        std::string text = base;
        // Each round starts again from the good text, so at most three characters differ and many
        // lists stay readable enough to reach SelectFiles.
        for (int flips = 0; flips < 3; ++flips) text[where(random)] = static_cast<char>(byte(random));
        if (Parse(text)) parser.SelectFiles(5, {{"DunLark", "1.5"}});
    }
}

}  // namespace
