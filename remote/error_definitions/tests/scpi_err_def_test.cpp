// Translations and the reading of the error-definition files, through the
// class as the executive's broker creates it.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "platform/win/damaged_files.h"
#include "platform/win/tests/not_a_file.h"
#include "remote/error_definitions/tests/namorel_fixture.h"

namespace quor::remote::testing {
namespace {

// COM errors carry the class's ProgID as their source; this is the versioned one that the server
// registers.
constexpr char16_t kProgId[] = u"Quor.Namorel.KvScpiErrDef.1";

class ScpiErrDefTest : public DefinitionsTest {
protected:
    // Descriptions, an index of one file and that file.
    void WriteDefinitions(const std::string& components) const {
        WriteStandardDescriptions();
        // The index entry and the file written next must share this name, or the server skips the
        // component file as missing.
        WriteIndex({"Components.xml"});
        Write("Components.xml", components);
    }
    CComPtr<IKvScpiErrDef> Activated() {
        CComPtr<IKvScpiErrDef> object;
        // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value. Callers therefore test the pointer themselves.
        EXPECT_EQ(Create(object), S_OK);
        return object;
    }
    // A failed activation has to leave three things: the code, a null object, and an error object
    // on this thread with the class as source and the system's text for the code.
    static void ExpectActivationFails(HRESULT expected, const std::u16string& description) {
        CComPtr<IKvScpiErrDef> object;
        EXPECT_EQ(Create(object), expected);
        EXPECT_EQ(object, nullptr);
        // Taking the error also clears it, so a later call in the same test cannot pass on an old
        // one.
        const PostedError posted = TakeError();
        ASSERT_TRUE(posted.present);
        EXPECT_EQ(posted.source, kProgId);
        EXPECT_EQ(posted.guid, IKvScpiErrDef::iid);
        EXPECT_EQ(posted.description, description);
    }
};

TEST_F(ScpiErrDefTest, TranslatesBySourceAndHresult) {
    // One code is written with "0x" and one without; both forms must be read as hexadecimal.
    WriteDefinitions(Components(Component("Pirrow", {"Quor.Pirrow.ComPirrow.1", "abc.def.1"},
                                          {{"0xC0040402", "-222"}, {"C0041010", "-113"}})));
    const CComPtr<IKvScpiErrDef> object = Activated();
    ASSERT_NE(object, nullptr);
    struct Case {
        HRESULT hr;
        const char16_t* source;
        LONG found, code;
        const char16_t *text, *short_name;
    };
    // The rows cover an exact source, other spellings of its case, a listed source with an
    // unlisted code, and unknown, empty and null sources. The last four rows fall back to -300,
    // and found tells a known component from an unknown one.
    const Case cases[] = {
        {hr(0xC0040402), u"Quor.Pirrow.ComPirrow.1", 1, -222, u"Data out of range", u"Pirrow"},
        {hr(0xC0041010), u"QUOR.PIRROW.COMPIRROW.1", 1, -113, u"Undefined header", u"Pirrow"},
        {hr(0xC0041010), u"abc.def.1", 1, -113, u"Undefined header", u"Pirrow"},
        {hr(0xC0041010), u"ABC.Def.1", 1, -113, u"Undefined header", u"Pirrow"},
        {E_FAIL, u"Quor.Pirrow.ComPirrow.1", 1, -300, u"Device-specific error", u"Pirrow"},
        {hr(0xC0041010), u"abc.x", 0, -300, u"Device-specific error", u"compo:ABC.X"},
        {hr(0xC0041010), u"", 0, -300, u"Device-specific error", u"compo:"},
        {hr(0xC0041010), nullptr, 0, -300, u"Device-specific error", u"compo:"},
    };
    for (const Case& c : cases) {
        // A null source cannot be converted to text, so the trace names it by hand.
        SCOPED_TRACE(c.source ? quor::com::to_utf8(c.source) : "(null)");
        const Translation t = Translate(object, c.hr, c.source);
        EXPECT_EQ(t.result, S_OK);
        EXPECT_EQ(t.found, c.found);
        EXPECT_EQ(t.code, c.code);
        EXPECT_EQ(t.text, c.text);
        EXPECT_EQ(t.short_name, c.short_name);
    }
}

TEST_F(ScpiErrDefTest, NumbersAreReadAsFormattedInputReadsThem) {
    // Leading blanks are skipped and reading stops at the first character that is not part of the
    // number, so "-222 (range)" is stored as -222.
    Write("KvErrorDesc.xml",
          "<D><ErrorDesc><Id>  -300</Id><Description>Device-specific error</Description></ErrorDesc>"
          "<ErrorDesc><Id>-222 (range)</Id><Description>Data out of range</Description></ErrorDesc></D>");
    WriteIndex({"Components.xml"});
    // Three spellings of E_UNEXPECTED, 0x8000FFFF: with prefix, bare, and in lower case. The last
    // also has a blank before its SCPI number.
    Write("Components.xml", Components(Component("Low", {"Low.1"}, {{"0x8000FFFF", "-222"}}) +
                                       Component("Bare", {"Bare.1"}, {{"8000FFFF", "-222"}}) +
                                       Component("Small", {"Small.1"}, {{"8000ffff", " -222"}})));
    const CComPtr<IKvScpiErrDef> object = Activated();
    ASSERT_NE(object, nullptr);
    for (const char16_t* source : {u"Low.1", u"Bare.1", u"Small.1"}) {
        const Translation t = Translate(object, E_UNEXPECTED, source);
        EXPECT_EQ(t.code, -222);
        EXPECT_EQ(t.text, u"Data out of range");
    }
    // E_FAIL is not listed for this component, so the answer is -300, whose Id was written with
    // leading blanks.
    EXPECT_EQ(Translate(object, E_FAIL, u"Low.1").text, u"Device-specific error");
}

TEST_F(ScpiErrDefTest, TheFirstEntryInReadingOrderStays) {
    Write("KvErrorDesc.xml",
          "<D><ErrorDesc><Id>-300</Id><Description>Device-specific error</Description></ErrorDesc>"
          "<ErrorDesc><Id>-300</Id><Description>Second text</Description></ErrorDesc>"
          "<ErrorDesc><Id>-113</Id><Description>Undefined header</Description></ErrorDesc>"
          "<ErrorDesc><Id>-222</Id><Description>Data out of range</Description></ErrorDesc></D>");
    // One.xml is named twice; Shared.1 is listed by two components.
    WriteIndex({"One.xml", "Two.xml", "One.xml"});
    // "First" lists E_FAIL twice, and "Second" claims a source that "First" already holds.
    Write("One.xml", Components(Component("First", {"Shared.1"}, {{"80004005", "-113"}, {"80004005", "-222"}}) +
                                Component("Second", {"Shared.1", "Second.1"}, {{"80004005", "-222"}})));
    // "shared.1" differs from the earlier source only in case, so it meets the same upper-cased
    // key and loses as well.
    Write("Two.xml", Components(Component("Third", {"shared.1", "Third.1"}, {{"80004005", "-222"}})));
    const CComPtr<IKvScpiErrDef> object = Activated();
    ASSERT_NE(object, nullptr);

    Translation t = Translate(object, E_FAIL, u"Shared.1");
    EXPECT_EQ(t.short_name, u"First");
    // The first pair for 80004005 gives -113; the later -222 is dropped.
    EXPECT_EQ(t.code, -113);
    // Losing one source does not remove a component: it stays reachable through its other one.
    EXPECT_EQ(Translate(object, E_FAIL, u"Second.1").short_name, u"Second");
    EXPECT_EQ(Translate(object, E_FAIL, u"Third.1").short_name, u"Third");
    // A code that the winning component lacks goes straight to -300; the other components that
    // name the source are not searched.
    t = Translate(object, E_NOTIMPL, u"Shared.1");
    EXPECT_EQ(t.code, -300);
    EXPECT_EQ(t.text, u"Device-specific error");
}

TEST_F(ScpiErrDefTest, ComponentsWithoutSourcesOrCodes) {
    // "Hidden" has a code but no source, "Silent" a source but no codes. Neither is an error in
    // the file.
    WriteDefinitions(Components(Component("Hidden", {}, {{"80004005", "-113"}}) +
                                Component("Silent", {"Silent.1"}, {})));
    const CComPtr<IKvScpiErrDef> object = Activated();
    ASSERT_NE(object, nullptr);
    const Translation t = Translate(object, E_FAIL, u"Silent.1");
    EXPECT_EQ(t.found, 1);
    EXPECT_EQ(t.code, -300);
    EXPECT_EQ(t.short_name, u"Silent");
    // Lookup goes by source ProgID alone, so a component's short name does not find it.
    EXPECT_EQ(Translate(object, E_FAIL, u"Hidden").found, 0);
}

TEST_F(ScpiErrDefTest, MissingIndexOrComponentFileIsSkipped) {
    WriteStandardDescriptions();
    {
        const CComPtr<IKvScpiErrDef> object = Activated();
        ASSERT_NE(object, nullptr);
        // With descriptions but no index the object still works; it just knows no source.
        EXPECT_EQ(Translate(object, E_FAIL, u"Quor.Pirrow.ComPirrow.1").found, 0);
    }
    // The missing file is named first, to show that loading goes on to the next entry.
    WriteIndex({"Missing.xml", "Present.xml"});
    Write("Present.xml", Components(Component("Pirrow", {"Quor.Pirrow.ComPirrow.1"}, {{"80004005", "-222"}})));
    const CComPtr<IKvScpiErrDef> object = Activated();
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(Translate(object, E_FAIL, u"Quor.Pirrow.ComPirrow.1").code, -222);
}

TEST_F(ScpiErrDefTest, FilesAreReadByEachNewObjectOnly) {
    WriteDefinitions(Components(Component("Old", {"Thing.1"}, {})));
    const CComPtr<IKvScpiErrDef> before = Activated();
    ASSERT_NE(before, nullptr);
    // Replaced while the first object is alive, which must keep answering from the maps it filled
    // at activation.
    Write("Components.xml", Components(Component("New", {"Thing.1"}, {})));
    EXPECT_EQ(Translate(before, E_FAIL, u"Thing.1").short_name, u"Old");
    // Files are read per object and not per module, so a new object sees the change without the
    // server being reloaded.
    const CComPtr<IKvScpiErrDef> after = Activated();
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(Translate(after, E_FAIL, u"Thing.1").short_name, u"New");
}

// Each row spoils one part of the definitions, and each must end in the same E_POINTER, whether a
// file is absent, malformed or lacks an element.
TEST_F(ScpiErrDefTest, BrokenOrMissingFilesFailActivationWithInvalidPointer) {
    const std::string good_component = Components(Component("Pirrow", {"P.1"}, {{"80004005", "-222"}}));
    struct Case {
        const char* what;
        const char* descriptions;  // null: the standard ones; "": no file
        const char* index;         // null: none
        const char* component;     // Components.xml; null: none
    };
    const Case cases[] = {
        {"no description file", "", "<F><File>Components.xml</File></F>", nullptr},
        {"description file not well-formed", "<D><ErrorDesc><Id>-300</Id>", nullptr, nullptr},
        {"description without Id", "<D><ErrorDesc><Description>x</Description></ErrorDesc></D>", nullptr, nullptr},
        {"description without Description", "<D><ErrorDesc><Id>-300</Id></ErrorDesc></D>", nullptr, nullptr},
        {"index not well-formed", nullptr, "<F><File>Components.xml</File>", nullptr},
        {"component file not well-formed", nullptr, "<F><File>Components.xml</File></F>", "<Components><Component>"},
        {"component without short name", nullptr, "<F><File>Components.xml</File></F>",
         "<C><Component><ErrorSources><SourceProgId>P.1</SourceProgId></ErrorSources></Component></C>"},
        {"code without SCPIErrorCode", nullptr, "<F><File>Components.xml</File></F>",
         "<C><Component><CompShortString>P</CompShortString><ErrorCodes><ErrorCode><HRESULT>1</HRESULT>"
         "</ErrorCode></ErrorCodes></Component></C>"},
        {"code without HRESULT", nullptr, "<F><File>Components.xml</File></F>",
         "<C><Component><CompShortString>P</CompShortString><ErrorCodes><ErrorCode><SCPIErrorCode>-1"
         "</SCPIErrorCode></ErrorCode></ErrorCodes></Component></C>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The folder is emptied so that files from the row before cannot repair or spoil this one.
        std::filesystem::remove_all(Folder());
        std::filesystem::create_directories(Folder());
        // A null pointer selects the standard descriptions, while an empty string writes no file,
        // so the two must be told apart before the first character is read.
        if (!c.descriptions) WriteStandardDescriptions();
        else if (*c.descriptions) Write("KvErrorDesc.xml", c.descriptions);
        if (c.index) Write("ErrorFiles.xml", c.index);
        // A row without its own component text gets the well-formed file, so the component file is
        // not what makes it fail.
        Write("Components.xml", c.component ? c.component : good_component.c_str());
        ExpectActivationFails(E_POINTER, u"Invalid pointer");
    }
}

// A description file that is no regular file is refused at once, never
// waited on nor read without end, and one that does not load is named with
// why: the activation's own failure says neither.
TEST_F(ScpiErrDefTest, ADescriptionFileThatDoesNotLoadIsNamedWithWhy) {
    using namespace quor::win::testing;
    const std::string file = (Folder() / "KvErrorDesc.xml").string();
    // Must be on before the first activation below, because the stderr text is what this test
    // examines.
    quor::win::report_damage_on_standard_error("definitions-test");
    ::testing::internal::CaptureStderr();
    for (const NotAFileKind kind : kNotAFileKinds) {
        SCOPED_TRACE(KindName(kind));
        NotAFile in_place(file, kind);
        ExpectActivationFails(E_POINTER, u"Invalid pointer");
        // Opening something like a pipe could block for good, so the refusal has to come without
        // waiting on it.
        EXPECT_FALSE(in_place.WaitedOn());
    }
    Write("KvErrorDesc.xml", "<ErrorDescriptions>\n<ErrorDesc><Id>-300</Id>");
    ExpectActivationFails(E_POINTER, u"Invalid pointer");
    const std::string said = ::testing::internal::GetCapturedStderr();
    quor::win::report_damage_on_standard_error(nullptr);
    const std::string line = "definitions-test: " + file + ": it does not load: ";
    EXPECT_NE(said.find(line + "it is not a regular file\n"), std::string::npos) << said;
    // Different first and last positions prove that the message appears more than once.
    EXPECT_NE(said.find(line), said.rfind(line)) << "the cut file too\n" << said;
    // Only a parse error has a position, so this part must come from the cut file.
    EXPECT_NE(said.find("(line 2, column"), std::string::npos) << said;
}

TEST_F(ScpiErrDefTest, NumberWithoutTextFailsTheCallWithUnspecifiedError) {
    // -300 is left out on purpose: the fallback number then has no text, and GetDescription raises
    // E_FAIL.
    Write("KvErrorDesc.xml", "<D><ErrorDesc><Id>-113</Id><Description>Undefined header</Description></ErrorDesc></D>");
    WriteIndex({"Components.xml"});
    Write("Components.xml", Components(Component("Pirrow", {"P.1"}, {{"80004005", "-113"}})));
    const CComPtr<IKvScpiErrDef> object = Activated();
    ASSERT_NE(object, nullptr);
    // The gap affects only calls that need -300; a listed code with a text still translates.
    EXPECT_EQ(Translate(object, E_FAIL, u"P.1").text, u"Undefined header");

    for (const char16_t* source : {u"P.1", u"Unknown.1"}) {
        // Values that the method does not use itself, so the checks can tell whether it wrote the
        // outputs.
        LONG code = 7, found = 7;
        BSTR text = nullptr, short_name = nullptr;
        const CComBSTR prog_id(source);
        EXPECT_EQ(object->GetScpiErrInfo(E_NOTIMPL, prog_id, &code, &text, &found, &short_name), E_FAIL);
        // The code is set before the text is looked up, so it is written even though the call
        // fails. The strings are handed over only after that lookup, so they stay null.
        EXPECT_EQ(code, -300);
        EXPECT_EQ(text, nullptr);
        EXPECT_EQ(short_name, nullptr);
        const PostedError posted = TakeError();
        EXPECT_EQ(posted.source, kProgId);
        EXPECT_EQ(posted.guid, IKvScpiErrDef::iid);
        EXPECT_EQ(posted.description, u"Unspecified error");
    }
}

TEST_F(ScpiErrDefTest, NullOutPointersAreRefused) {
    WriteStandardDescriptions();
    const CComPtr<IKvScpiErrDef> object = Activated();
    ASSERT_NE(object, nullptr);
    LONG code = 0;
    BSTR text = nullptr;
    // Two of the four outputs are null, and one would be enough. The check comes before the first
    // write, so text is untouched.
    EXPECT_EQ(object->GetScpiErrInfo(E_FAIL, nullptr, &code, &text, nullptr, nullptr), E_POINTER);
    EXPECT_EQ(text, nullptr);
    EXPECT_EQ(TakeError().description, u"Invalid pointer");
}

TEST_F(ScpiErrDefTest, DirectoryFromTheRegistry) {
    WriteStandardDescriptions();
    // Without the trailing backslash every name misses the folder.
    SetDirectoryValue(Directory().substr(0, Directory().size() - 1));
    // The name is appended without a separator, so the server looks for a file called after the
    // folder and "KvErrorDesc.xml" run together, directly in "C:\Defs".
    ExpectActivationFails(E_POINTER, u"Invalid pointer");

    // A value that does not fit the 260-byte buffer, and no value at all.
    SetDirectoryValue(Directory() + std::string(300, 'x') + "\\");
    // The 300 added characters alone exceed the 260 bytes, so the registry query fails and no
    // shortened path is tried.
    ExpectActivationFails(E_FAIL, u"Unspecified error");
    RemoveDirectoryValue();
    // The key still exists but has no value. That is an error, whereas the missing key tested next
    // is not.
    ExpectActivationFails(E_FAIL, u"Unspecified error");

    // Without the key the files are found under their bare names, in the
    // current directory (C:\).
    RemoveConfigKey();
    // Drive C: lives in this directory of the machine root, so a file placed here is found under
    // its bare name.
    const std::filesystem::path drive = MachineRoot() / "C";
    std::filesystem::copy_file(Folder() / "KvErrorDesc.xml", drive / "KvErrorDesc.xml");
    CComPtr<IKvScpiErrDef> object;
    EXPECT_EQ(Create(object), S_OK);
    // The drive directory is shared by the whole program, so the copy must not stay for later
    // tests. The removed key needs no repair, since the next SetUp creates it again.
    std::filesystem::remove(drive / "KvErrorDesc.xml");
}

TEST_F(ScpiErrDefTest, FailedRegistryCheckIsWrittenToTheExceptionLog) {
    // Leaves the key without its value, which makes the check in ReadDefinitionsDirectory fail.
    RemoveDirectoryValue();
    CComPtr<IKvScpiErrDef> object;
    EXPECT_EQ(Create(object), E_FAIL);
    // The record went line by line to the viewer, which wrote it before answering.
    std::ifstream log(MachineRoot() / "logs" / "Felmark.log");
    std::stringstream text;
    text << log.rdbuf();
    EXPECT_NE(text.str().find(" EXCEPTION LOG (CBaseException-derived):"), std::string::npos) << text.str();
    // 0x80004005 is E_FAIL, the code which that check passes.
    EXPECT_NE(text.str().find("\tError Code = 0x80004005"), std::string::npos);
    // The record quotes the source text of the failed condition, so renaming the variable read in
    // ReadDefinitionsDirectory breaks this line.
    EXPECT_NE(text.str().find("\tDevelopper's comment = 'read == ERROR_SUCCESS'"), std::string::npos);
}

TEST_F(ScpiErrDefTest, ConcurrentTranslationsNeedNoLock) {
    WriteDefinitions(Components(Component("Pirrow", {"P.1"}, {{"80004005", "-222"}})));
    // One object serves all four threads; what is tested is concurrent reading of its maps.
    const CComPtr<IKvScpiErrDef> object = Activated();
    ASSERT_NE(object, nullptr);
    std::vector<std::thread> threads;
    // One counter per thread: separate elements may be written at the same time without a lock.
    std::vector<int> good(4, 0);
    for (int i = 0; i < 4; ++i) {
        // The index is captured by value because the loop changes it while the threads run.
        threads.emplace_back([&, i] {
            for (int n = 0; n < 200; ++n) {
                // Odd rounds ask for the known source and expect -222, even rounds ask for an
                // unknown one and expect -300, so found and fallback lookups overlap across
                // threads.
                const Translation t = Translate(object, E_FAIL, n % 2 ? u"p.1" : u"q.1");
                good[i] += t.result == S_OK && t.code == (n % 2 ? -222 : -300);
            }
        });
    }
    // Joining comes first, so that the counts are final when they are read.
    for (std::thread& thread : threads) thread.join();
    for (int count : good) EXPECT_EQ(count, 200);
}

}  // namespace
}  // namespace quor::remote::testing
