// The installation files that the parser reads (command trees, tokens): one
// that is no regular file is refused at once, and one that cannot be loaded
// is told with the file and why.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/win/damaged_files.h"
#include "platform/win/tests/not_a_file.h"
#include "remote/parser/command_map.h"
#include "remote/parser/tests/parser_test_support.h"
#include "remote/parser/tokens_table.h"

namespace quor::remote {
namespace {

using win::testing::KindName;
using win::testing::NotAFile;
using win::testing::NotAFileKind;

// Brings both readers to one shape, a path in and an HRESULT out, so the same cases run over each;
// the text only labels failures.
struct Reader {
    const char* what;
    std::function<HRESULT(BSTR path)> read;
};

// Each call reads into a new object, so nothing carries over from one case to the next. The token
// table takes its path as UTF-8, hence the conversion.
const Reader kReaders[] = {
    {"a command tree", [](BSTR path) { return CKvCommandMap().ReadFile(path); }},
    {"the tokens", [](BSTR path) { return CTokensTable().InitializeFrom(com::to_utf8(com::bstr_view(path))); }},
};

// Keeps one capture of standard error running through the whole test. Google Test allows a single
// capture at a time, so Said ends the current one before starting the next, and TearDown ends the
// last.
class UnloadableFiles : public testing::TempRootTest {
protected:
    void SetUp() override {
        TempRootTest::SetUp();
        win::report_damage_on_standard_error("parser-test");
        ::testing::internal::CaptureStderr();
    }
    void TearDown() override {
        ::testing::internal::GetCapturedStderr();
        win::report_damage_on_standard_error(nullptr);
        TempRootTest::TearDown();
    }
    // What standard error took since the last call.
    static std::string Said() {
        std::string said = ::testing::internal::GetCapturedStderr();
        ::testing::internal::CaptureStderr();
        return said;
    }
    // The reports name the file by its host path, where drive C: is the folder C below the root,
    // while the readers are given the Windows path.
    std::string Native(const std::string& name) const { return (root_ / "C" / name).string(); }
};

TEST_F(UnloadableFiles, NoRegularFileIsWaitedOnAndEachRefusalNamesTheFile) {
    // Counts on across both readers, so no file name comes up twice.
    int case_number = 0;
    for (const Reader& reader : kReaders) {
        for (const NotAFileKind kind : win::testing::kNotAFileKinds) {
            // A file of its own for each case: each finding is told once.
            const std::string name = "Trees/case" + std::to_string(++case_number) + ".xml";
            WriteFile(name, "");
            HRESULT result = S_OK;
            {
                NotAFile in_place(Native(name), kind);
                result = reader.read(CComBSTR(("C:\\" + name).c_str()));
                EXPECT_FALSE(in_place.WaitedOn()) << reader.what << ", " << KindName(kind);
            }
            // Only failure is required, not one code, since the readers may give different ones.
            EXPECT_TRUE(FAILED(result)) << reader.what << ", " << KindName(kind);
            const std::string said = Said();
            const std::string line = "parser-test: " + Native(name) + ": it does not load: ";
            EXPECT_NE(said.find(line + "it is not a regular file\n"), std::string::npos)
                << reader.what << ", " << KindName(kind) << "\n" << said;
        }
    }
}

TEST_F(UnloadableFiles, AFileCutShortIsToldWithWhereItStopped) {
    int case_number = 0;
    for (const Reader& reader : kReaders) {
        const std::string name = "Trees/cut" + std::to_string(++case_number) + ".xml";
        const CComBSTR path = WriteFile(name, "<Tokens>\n<VTokens><VToken><Id>3</Id>\n<Val");
        EXPECT_TRUE(FAILED(reader.read(path))) << reader.what;
        const std::string said = Said();
        const std::string line = "parser-test: " + Native(name) + ": it does not load: ";
        EXPECT_NE(said.find(line), std::string::npos) << reader.what << "\n" << said;
        EXPECT_NE(said.find("(line 3, column"), std::string::npos) << reader.what << "\n" << said;
    }
}

}  // namespace
}  // namespace quor::remote
