/*
 * Installs the command tree files and checks them end to end with the classes that use them at run
 * time. After an install, CTokensTable finds its file through the registry, a CKvCommandMap reads
 * a tree, and each sample header goes through lexing, ResolveHeader, FindCommand and
 * ParseParameters. The order matters: the install must come before the token table's Initialize,
 * and the parser must own the table before it parses parameters. The last test runs the install
 * tool as a separate process and tries installs that must fail.
 */
#include "remote/parser/command_tree_setup.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>

#include "platform/com/com_error.h"
#include "remote/executive/parser.h"
#include "remote/parser/command_map.h"
#include "remote/parser/executive_messages.h"
#include "remote/parser/tests/parser_test_support.h"
#include "remote/parser/tokens_table.h"

namespace quor::remote {
namespace {

const quor::com::ModuleResources kSetupMessages = ExecutiveMessageResources();

// Paths on drive C land below the temporary root, as the last test shows by looking for the files
// under root_ / "C". Installs therefore stay apart from each other and from the real system.
class CommandTreeSetupTest : public testing::TempRootTest {};

// The installed files are those the executive reads: the token table finds
// its file through the registry, and the common commands resolve.
TEST_F(CommandTreeSetupTest, InstalledFilesServeTheExecutive) {
    ASSERT_EQ(InstallCommandTreeFiles(QUOR_DATA_DIR, "C:\\Trees"), S_OK);
    // The directory was passed without a closing backslash and comes back with one, so a file name
    // can be appended directly.
    EXPECT_EQ(CTokensTable::TokenDirectory(), "C:\\Trees\\");
    auto tokens = std::make_unique<CTokensTable>();
    ASSERT_EQ(tokens->Initialize(), S_OK);
    EXPECT_EQ(tokens->FindSFToken("K"), 1000.0f);
    // Starts at a value other than the expected 0, so the check below proves that FindVToken wrote
    // it.
    WORD value = 9;
    EXPECT_EQ(tokens->FindVToken("off", value), 1);
    EXPECT_EQ(value, 0);

    CKvCommandMap common;
    ASSERT_EQ(common.ReadFile(CComBSTR("C:\\Trees\\KvCommonCmdTree.xml")), S_OK);
    CKvParser parser(nullptr);
    // The parser takes over the table here and tokens is null afterwards, so direct lookups in the
    // table have to come before this line.
    parser.AdoptTokensTable(std::move(tokens));
    struct Case {
        const char* text;
        DISPID dispid;
        ULONG form;  // what the file allows
    };
    // The form column is what the definition permits, not what the sample text uses: "*OPC?" is a
    // query, yet its command allows both forms.
    const Case cases[] = {{"*CLS", 100, KV_FORM_COMMAND_ONLY}, {"*ESE 32", 101, KV_FORM_BOTH},
                          {"*ESE?", 101, KV_FORM_BOTH},        {"*ESR?", 102, KV_FORM_QUERY_ONLY},
                          {"*idn?", 103, KV_FORM_QUERY_ONLY},  {"*OPC?", 104, KV_FORM_BOTH},
                          {"*RST", 105, KV_FORM_COMMAND_ONLY}, {"*SRE 4", 106, KV_FORM_BOTH},
                          {"*STB?", 107, KV_FORM_QUERY_ONLY},  {"*WAI", 108, KV_FORM_COMMAND_ONLY},
                          {"*TST?", 109, KV_FORM_QUERY_ONLY},  {"*TRG", 110, KV_FORM_COMMAND_ONLY},
                          {"*RMC", 111, KV_FORM_COMMAND_ONLY}};
    for (const Case& c : cases) {
        auto unit = testing::LexUnit(std::string(c.text) + "\n");
        CKvMnemonicNode* position = nullptr;
        LONG suffixes[kSuffixSlots] = {};
        ULONG number = 0;
        ASSERT_EQ(common.GetRoot()->ResolveHeader(*unit, position, suffixes, number), S_OK) << c.text;
        CKvCommandDef* definition = common.FindCommand(static_cast<WORD>(number));
        ASSERT_NE(definition, nullptr) << c.text;
        EXPECT_EQ(definition->type, KV_CMD_COMMON);
        EXPECT_EQ(definition->form_query, c.form) << c.text;
        const bool query = (unit->GetFlags() & MU_QUERY) != 0;
        // The form of the text selects the identifier to compare: "*ESE 32" is checked against
        // disp_cmd and "*ESE?" against disp_query, and both are 101.
        EXPECT_EQ(query ? definition->disp_query : definition->disp_cmd, c.dispid) << c.text;
        // A new command for each case, so arguments parsed for one header cannot show up in the
        // next.
        CKvParsedCommand command;
        command.SetCommand(KV_CMD_COMMON, definition->type_disp, c.dispid, query, &common,
                           definition);
        EXPECT_NO_THROW(parser.ParseParameters(*unit, &common, definition, command, -1))
            << c.text;
    }
}

// Each platform header resolves to the platform command its dispatch
// identifier names, and its parameters parse as the executive reads them.
TEST_F(CommandTreeSetupTest, PlatformCommandsResolveToTheirNumbers) {
    ASSERT_EQ(InstallCommandTreeFiles(QUOR_DATA_DIR, "C:\\Trees"), S_OK);
    auto tokens = std::make_unique<CTokensTable>();
    ASSERT_EQ(tokens->Initialize(), S_OK);
    CKvCommandMap platform;
    ASSERT_EQ(platform.ReadFile(CComBSTR("C:\\Trees\\KvPlatformCmdTree.xml")), S_OK);
    CKvParser parser(nullptr);
    parser.AdoptTokensTable(std::move(tokens));
    struct Case {
        const char* text;
        DISPID dispid;
        std::vector<LONG> values;  // the parameters as integers
    };
    // The two error queries share 114, since the header works with and without NEXT and in short
    // or long form. ON is expected as -1, the integer value of VARIANT_TRUE. "FORM:DATA ASC" gives
    // one parameter in the text but two arguments, the omitted length arriving as -1.
    const Case cases[] = {{"INST:CAT?", 101, {}},
                          {"INSTRUMENT:CATALOG:FULL?", 102, {}},
                          {"SYST:DATE 2004,2,29", 111, {2004, 2, 29}},
                          {"SYST:DATE?", 111, {}},
                          {"SYST:TIME 23,59,59", 112, {23, 59, 59}},
                          {"SYST:OPT ON", 113, {-1}},
                          {"SYST:ERR?", 114, {}},
                          {"SYSTEM:ERROR:NEXT?", 114, {}},
                          {"SYST:KLOC OFF", 127, {0}},
                          {"FORM REAL,32", 126, {6, 32}},
                          {"FORM:DATA ASC", 126, {0, -1}},
                          {"FORM:SREG OCT", 125, {3}}};
    for (const Case& c : cases) {
        auto unit = testing::LexUnit(std::string(c.text) + "\n");
        CKvMnemonicNode* position = nullptr;
        LONG suffixes[kSuffixSlots] = {};
        ULONG number = 0;
        ASSERT_EQ(platform.GetRoot()->ResolveHeader(*unit, position, suffixes, number), S_OK) << c.text;
        CKvCommandDef* definition = platform.FindCommand(static_cast<WORD>(number));
        ASSERT_NE(definition, nullptr) << c.text;
        // The dispatch identifiers overlap with those of the common commands, 101 for one, so the
        // type is checked as well as the number.
        EXPECT_EQ(definition->type, KV_CMD_PLATFORM) << c.text;
        const bool query = (unit->GetFlags() & MU_QUERY) != 0;
        EXPECT_EQ(query ? definition->disp_query : definition->disp_cmd, c.dispid) << c.text;
        CKvParsedCommand command;
        command.SetCommand(KV_CMD_PLATFORM, definition->type_disp, c.dispid, query, &platform, definition);
        ASSERT_NO_THROW(parser.ParseParameters(*unit, &platform, definition, command, -1)) << c.text;
        std::vector<LONG> values;
        const DISPPARAMS& arguments = *command.GetDispParams();
        // Testing before decrementing keeps the unsigned index from wrapping when there are no
        // arguments. With three, it visits 2, 1 and 0, which restores the written order 2004, 2,
        // 29.
        for (UINT i = arguments.cArgs; i-- > 0;) {  // the first parameter is the last argument
            CComVariant value;
            // Converting to VT_I4 lets one table of integers cover arguments of different variant
            // types.
            ASSERT_EQ(VariantChangeType(&value, &arguments.rgvarg[i], 0, VT_I4), S_OK) << c.text;
            values.push_back(value.lVal);
        }
        EXPECT_EQ(values, c.values) << c.text;
    }
}

TEST_F(CommandTreeSetupTest, TheToolInstallsAndAMissingFileChangesNothing) {
    // Only the source directory is passed, so the tool has to use the default target, which the
    // registry check below confirms.
    const std::string command = std::string(QUOR_INSTALL_TOOL) + " " + QUOR_DATA_DIR;
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_EQ(CTokensTable::TokenDirectory(), kDefaultCommandTreeDirectory);
    for (const char* name : {"KvTokens.xml", "KvCommonCmdTree.xml", "KvPlatformCmdTree.xml", "KvErrorDesc.xml",
                             "ErrorFiles.xml", "KvTelemandErrors.xml"}) {
        EXPECT_TRUE(std::filesystem::exists(root_ / "C/Quor/Telemand/CmdTree" / name)) << name;
    }

    // An existing directory without files, so the install fails on a missing file and not on a
    // missing directory.
    const std::filesystem::path empty = root_ / "empty";
    std::filesystem::create_directories(empty);
    EXPECT_EQ(InstallCommandTreeFiles(empty, "C:\\Other\\"), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
    // The entry still names the directory from the tool's run, so a failed install does not point
    // the executive at a place without files.
    EXPECT_EQ(CTokensTable::TokenDirectory(), kDefaultCommandTreeDirectory) << "the registry is left as it was";
    // The source directory is complete here; the empty target alone causes the refusal.
    EXPECT_EQ(InstallCommandTreeFiles(QUOR_DATA_DIR, ""), E_INVALIDARG);
}

}  // namespace
}  // namespace quor::remote
