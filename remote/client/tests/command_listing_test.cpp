// The listing of the command set: the executive page's table is what the client
// program prints for the files that set-up installs from the data folder,
// and the notation of headers and parameters over files of the test's own.
#include "remote/client/app/command_listing.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/win/tests/temp_root.h"
#include "remote/client/tests/platform_process.h"
#include "remote/parser/command_tree_setup.h"

namespace quor::remote::testing {

namespace {

using Lines = std::vector<std::string>;

// The example of the executive page's command-set section: the lines indented
// under the command that prints them.
Lines PageListing() {
    // If the page cannot be opened, getline fails at once and the block stays empty, which the
    // test below reports as a mismatch rather than a missing file.
    std::ifstream readme(QUOR_COMMANDS_PAGE);
    Lines block;
    bool inside = false;
    for (std::string line; std::getline(readme, line);) {
        // The whole line has to match, its four leading spaces included. The command line itself
        // is not part of the block.
        if (line == "    $ build/release/bin/quor-scpi --commands") {
            inside = true;
        } else if (inside && line.rfind("    ", 0) == 0) {
            // Only the page's own indent goes. A command line there starts with six spaces and
            // keeps two, as the program prints it.
            block.push_back(line.substr(4));
        } else if (inside) {
            // Any line without the four spaces ends the block, an empty one too, so the listing
            // has to stand on the page without gaps.
            break;
        }
    }
    return block;
}

class CommandListing : public quor::win::testing::TempRootTest {
protected:
    const std::string directory_ = kDefaultCommandTreeDirectory;

    // Puts a file where directory_ leads inside the temporary root. The stream is a temporary, so
    // the file is closed and complete when the statement ends.
    void Write(const std::string& name, const std::string& text) {
        const auto folder = root_ / "C" / "Quor" / "Telemand" / "CmdTree";
        std::filesystem::create_directories(folder);
        std::ofstream(folder / name) << text;
    }
    // The listing's lines from its third section on (after the common and
    // the platform sets).
    Lines InstrumentLines(const std::vector<client::ListedInstrument>& instruments) {
        std::string listing, fault;
        // EXPECT rather than ASSERT, because a gtest ASSERT can only return from a void function.
        EXPECT_EQ(client::ListCommands(directory_, instruments, listing, fault), S_OK) << fault;
        Lines lines;
        size_t sections = 0;
        for (size_t at = 0, end; (end = listing.find('\n', at)) != std::string::npos; at = end + 1) {
            const std::string line = listing.substr(at, end - at);
            // A line that does not start with two spaces counts as a heading. Three of these are
            // passed over with what follows them, so the first line kept is the fourth heading, in
            // the test below the one for suffix 5.
            if (line.rfind("  ", 0) != 0) ++sections;
            if (sections > 3) lines.push_back(line);
        }
        return lines;
    }
};

TEST_F(CommandListing, TheExecutivePageShowsWhatTheClientPrintsForTheInstalledDataFiles) {
    ASSERT_EQ(InstallCommandTreeFiles(QUOR_DATA_DIR), S_OK);
    Child child({QUOR_SCPI_PROGRAM, "--commands"});
    child.CloseInput();
    // The output is read to its end before the wait. A child blocked on a full pipe would not
    // exit, and Wait would run into its bound.
    Lines printed;
    while (auto line = child.Line()) printed.push_back(*line);
    EXPECT_EQ(child.Wait(), 0);
    // Without this check a silent program and a page without the block would compare equal, as two
    // empty lists.
    ASSERT_FALSE(printed.empty());
    EXPECT_EQ(PageListing(), printed) << "the command set's section of docs/executive.md is out of date: "
                                         "paste the output of quor-scpi --commands there";
}

TEST_F(CommandListing, WritesHeadersInTheirNotationAndParametersByTokensAndTypes) {
    // Both tokens have Id 4, so a parameter that refers to 4 offers both. NORM begins NORMAL and
    // merges into NORMal; FAST does not begin QUICK, so the two are listed as alternatives.
    Write("KvTokens.xml", R"(<KvTokens><VTokens>
        <VToken><Id>4</Id><Value>0</Value><ShortName>NORM</ShortName><FullName>NORMAL</FullName></VToken>
        <VToken><Id>4</Id><Value>1</Value><ShortName>FAST</ShortName><FullName>QUICK</FullName></VToken>
        </VTokens><DTokens/><SFTokens/></KvTokens>)");
    // These two files may be empty but have to exist: the last test shows that the listing fails
    // without the platform's, whereas a missing instrument file costs only a line.
    const char kEmpty[] = "<KvCommandTree><cmdtree/><cmds/></KvCommandTree>";
    Write(kCommonCommandTreeFile, kEmpty);
    Write(kPlatformCommandTreeFile, kEmpty);
    // An optional child of another number is written where it is named; a
    // node without a definition of its number says so.
    Write("Test.Instrument.xml", R"(<KvCommandTree><cmdtree>
        <header short="CHAN" long="CHANNEL" level="0">
          <header short="MODE" long="MODE" level="1" id="10" suffix="1">
            <header short="LEV" long="LEVEL" opt="1" level="2" id="11"/>
          </header>
          <header short="DATA" long="DATA" opt="1" level="1">
            <header short="NAME" long="NAME" level="2" id="12"/>
          </header>
          <header short="GONE" long="GONE" level="1" id="13"/>
        </header></cmdtree><cmds>
        <cmd><data><id>10</id><form_query>2</form_query><type>0</type></data>
          <param><data><type4882>3</type4882></data><value_tokens><tok>4</tok></value_tokens></param>
          <param><data><opt>1</opt><type4882>0</type4882></data></param></cmd>
        <cmd><data><id>11</id><form_query>0</form_query><type>0</type></data>
          <param><data><opt>1</opt><type4882>6</type4882></data></param></cmd>
        <cmd><data><id>12</id><form_query>1</form_query><type>0</type></data>
          <param><data><type4882>14</type4882></data></param></cmd>
        </cmds></KvCommandTree>)");
    // CHANNEL takes the instrument's suffix 5, and the node with suffix="1" shows <n>. DATA is
    // optional and only passed through on the way to NAME, hence [:DATA]. The form_query values 2,
    // 0 and 1 come out as both forms, command and query. An optional second parameter takes its
    // comma into the brackets, as in [,1|0].
    EXPECT_EQ(InstrumentLines({{5, "Test", "Test.Instrument"}, {6, "Other", "Other.Instrument"}}),
              (Lines{"Suffix 5, \"Test\" (Test.Instrument.xml):",
                     "  CHANnel5:MODE<n>        command, query               NORMal|FAST|QUICK[,1|0]",
                     "  CHANnel5:MODE<n>:LEVel  command                      [<number>]",
                     "  CHANnel5[:DATA]:NAME    query                        <string>",
                     "  CHANnel5:GONE           no definition of command 13",
                     "Suffix 6, \"Other\": no command tree (there is no Other.Instrument.xml), so no header "
                     "reaches it"}));
}

TEST_F(CommandListing, NamesTheFileOfTheExecutiveThatCannotBeRead) {
    Write("KvTokens.xml", "<KvTokens><VTokens/></KvTokens>");
    Write(kCommonCommandTreeFile, "<KvCommandTree><cmdtree/><cmds/></KvCommandTree>");
    std::string listing, fault;
    // The platform file is left unwritten on purpose. The fault has to give its full path in the
    // machine's own notation, not the place under the temporary root.
    EXPECT_EQ(client::ListCommands(directory_, {}, listing, fault), E_FAIL);
    EXPECT_EQ(fault, "cannot read the command-tree file C:\\Quor\\Telemand\\CmdTree\\KvPlatformCmdTree.xml");
}

}  // namespace

}  // namespace quor::remote::testing
