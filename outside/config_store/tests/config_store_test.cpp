/*
 * Exercises the configuration store through COM, from activating the factory to reading single
 * values. The fixture registers the server, which also writes the demonstration store, so a test
 * that needs other content overwrites the file with write_store before it calls open. Since a node
 * is read from the file when it is opened, the order of write_store and open decides what a test
 * sees. Failures are compared as exact HRESULTs, because the code tells which check refused.
 */
#include "outside/config_store/config_store.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/com/activation.h"
#include "platform/com/ccombstr.h"
#include "platform/com/ccomvariant.h"
#include "platform/win/damaged_files.h"
#include "platform/win/machine_root.h"
#include "platform/win/tests/not_a_file.h"
#include "platform/win/tests/temp_root.h"

// Declared by hand, as config_store.h doesn't declare it; the server's definition has to be linked
// into the test.
extern "C" HRESULT DllRegisterServer();

using namespace QuorConfigLib;

namespace {

class ConfigStore : public quor::win::testing::TempRootTest {
protected:
    // The order matters: the base class comes first, then COM, and registration must precede
    // CoCreateInstance, which looks the class up.
    void SetUp() override {
        TempRootTest::SetUp();
        // Demands S_OK, so a thread on which COM was still initialised, which answers S_FALSE,
        // fails here.
        ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
        ASSERT_EQ(DllRegisterServer(), S_OK);
        ASSERT_EQ(factory_.CoCreateInstance(NodeFactory::clsid, nullptr, CLSCTX_ALL), S_OK);
    }
    void TearDown() override {
        // Released by hand because the member's own destructor would run only after
        // CoUninitialize.
        factory_.Release();
        CoUninitialize();
        TempRootTest::TearDown();
    }
    static void write_store(const std::string& text) {
        // Binary mode keeps line ends as given. The temporary stream closes at the end of the
        // statement, so the file is complete on return.
        std::ofstream(quor::outside::config_store_path(), std::ios::binary | std::ios::trunc) << text;
    }
    HRESULT open(const char* id, CComPtr<INodeValues>& values, EAccessRights access = arRead) {
        CComPtr<INode> node;
        const HRESULT opened = factory_->NodeFromID(CComBSTR(id), access, &node);
        if (FAILED(opened)) return opened;
        // The node is released on return, so the tests go on using a collection whose node they no
        // longer hold.
        return node->get_Values(&values);
    }
    // The value's text, or "<absent>".
    static std::string text_of(INodeValues* values, const char* name) {
        VARIANT_BOOL present = VARIANT_FALSE;
        EXPECT_EQ(values->Exists(CComVariant(name), &present), S_OK);
        // Keeps an absent value apart from an empty one, which comes back as "".
        if (!present) return "<absent>";
        CComVariant value;
        EXPECT_EQ(values->get_Item(CComVariant(name), &value), S_OK);
        EXPECT_EQ(value.vt, VT_BSTR);
        return quor::com::to_utf8(quor::com::bstr_view(value.bstrVal));
    }

    CComPtr<INodeFactory> factory_;
};

TEST_F(ConfigStore, RegistrationWritesTheDemonstrationNode) {
    CComPtr<INodeValues> values;
    ASSERT_EQ(open(quor::outside::kRemoteControlNode, values), S_OK);
    EXPECT_EQ(text_of(values, "ConfigFilePath"), "C:\\Quor\\Remote\\RemoteSettings.xml");
    EXPECT_EQ(text_of(values, "CmdTreeDir"), "C:\\Quor\\Telemand\\CmdTree\\") << "where set-up installs the trees";
    EXPECT_EQ(text_of(values, "commoncommandfile"), "KvCommonCmdTree.xml") << "names without case";
    EXPECT_EQ(text_of(values, "PlatformCommandFile"), "KvPlatformCmdTree.xml");
    EXPECT_EQ(text_of(values, "HelpFilePath"), "C:\\Quor\\Remote\\Help\\RemoteControl.chm");
    EXPECT_EQ(text_of(values, "Language"), "<absent>");
    EXPECT_TRUE(std::filesystem::is_directory(*quor::win::map_path("C:\\Quor\\Remote")));

    // A store that differs from the demonstration one shows that registering again succeeds and
    // that the write is skipped.
    write_store("[X]\nA=1\n");
    EXPECT_EQ(DllRegisterServer(), S_OK);
    ASSERT_EQ(quor::outside::write_demonstration_config_store(), S_FALSE) << "an existing store is kept";
}

TEST_F(ConfigStore, EveryOpenReadsTheFileAfresh) {
    write_store("; store\r\n[{6ab47229-9fc8-4A5B-b283-e8e8bae21679}]\r\n  CmdTreeDir = C:\\Trees\\ \r\nEmpty=\r\n"
                "CmdTreeDir=second\r\n[Other]\r\nHelpFilePath=x\r\n");
    CComPtr<INodeValues> first;
    ASSERT_EQ(open(quor::outside::kRemoteControlNode, first), S_OK) << "identifiers without case";
    EXPECT_EQ(text_of(first, "CmdTreeDir"), "C:\\Trees\\") << "the first of two names counts";
    EXPECT_EQ(text_of(first, "Empty"), "");
    EXPECT_EQ(text_of(first, "HelpFilePath"), "<absent>") << "a value of another node";

    // Written while `first` is still held, so the last two checks can compare the old snapshot
    // with the new one.
    write_store("[{6AB47229-9FC8-4a5b-B283-E8E8BAE21679}]\nCmdTreeDir=D:\\New\\\n");
    CComPtr<INodeValues> second;
    ASSERT_EQ(open(quor::outside::kRemoteControlNode, second), S_OK);
    EXPECT_EQ(text_of(second, "CmdTreeDir"), "D:\\New\\");
    EXPECT_EQ(text_of(first, "CmdTreeDir"), "C:\\Trees\\") << "an open node keeps what it read";
}

TEST_F(ConfigStore, RefusalsAndBadFiles) {
    CComPtr<INodeValues> values;
    EXPECT_EQ(open("{00000000-0000-0000-0000-000000000000}", values), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(open(quor::outside::kRemoteControlNode, values, arWrite), E_ACCESSDENIED);
    EXPECT_EQ(open("", values), E_INVALIDARG);
    // Goes to the factory directly, because open has no way to pass a null out pointer.
    EXPECT_EQ(factory_->NodeFromID(CComBSTR("x"), arRead, nullptr), E_POINTER);

    write_store("[{6AB47229-9FC8-4a5b-B283-E8E8BAE21679}]\nno equals sign\n");
    EXPECT_EQ(open(quor::outside::kRemoteControlNode, values), HRESULT_FROM_WIN32(ERROR_INVALID_DATA));
    // 2 << 20 is 2,097,152 bytes, twice the limit. Parsed, the text would be a single comment line
    // and the answer ERROR_FILE_NOT_FOUND, so only the size check can give this code.
    write_store(std::string(2u << 20, ';'));
    EXPECT_EQ(open(quor::outside::kRemoteControlNode, values), HRESULT_FROM_WIN32(ERROR_INVALID_DATA));
    std::filesystem::remove(quor::outside::config_store_path());
    EXPECT_EQ(open(quor::outside::kRemoteControlNode, values), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));

    write_store("[{6AB47229-9FC8-4a5b-B283-E8E8BAE21679}]\nA=1\n");
    ASSERT_EQ(open(quor::outside::kRemoteControlNode, values), S_OK);
    CComVariant value;
    EXPECT_EQ(values->get_Item(CComVariant("B"), &value), E_INVALIDARG);
    // A failed get_Item leaves the VARIANT empty.
    EXPECT_EQ(value.vt, VT_EMPTY);
    SAFEARRAY* array = SafeArrayCreateVector(VT_I4, 0, 1);
    // A plain VARIANT has no destructor, so the array stays the test's own to destroy.
    VARIANT not_a_name;
    not_a_name.vt = VT_ARRAY | VT_I4;
    not_a_name.parray = array;
    VARIANT_BOOL present;
    EXPECT_EQ(values->Exists(not_a_name, &present), E_INVALIDARG);
    SafeArrayDestroy(array);
    EXPECT_EQ(values->Exists(CComVariant("A"), nullptr), E_POINTER);
}

}  // namespace

namespace {

// A store that is no regular file is refused at once, never waited on nor
// read without end; a refused or damaged store is named with why.
TEST_F(ConfigStore, AStoreThatIsNoRegularFileOrDoesNotParseIsRefusedAndNamed) {
    using namespace quor::win::testing;
    const std::string store = quor::outside::config_store_path().string();
    quor::win::report_damage_on_standard_error("store-test");
    ::testing::internal::CaptureStderr();
    for (const NotAFileKind kind : kNotAFileKinds) {
        // Scoped to one pass of the loop, so it ends before the next kind is put at the same path.
        NotAFile in_place(quor::outside::config_store_path(), kind);
        CComPtr<INodeValues> values;
        EXPECT_EQ(open(quor::outside::kRemoteControlNode, values), HRESULT_FROM_WIN32(ERROR_INVALID_PARAMETER))
            << KindName(kind);
        EXPECT_FALSE(in_place.WaitedOn()) << KindName(kind);
    }
    write_store("; store\n[{6AB47229-9FC8-4a5b-B283-E8E8BAE21679}\nA=1\n");
    CComPtr<INodeValues> values;
    EXPECT_EQ(open(quor::outside::kRemoteControlNode, values), HRESULT_FROM_WIN32(ERROR_INVALID_DATA));
    // Fetched before the checks below, so that their own messages aren't captured along with it.
    const std::string error = ::testing::internal::GetCapturedStderr();
    quor::win::report_damage_on_standard_error(nullptr);
    // Searched for, not compared whole, as several refusals write to the same captured text.
    for (const std::string& line : {"store-test: " + store + ": cannot be read: it is not a regular file\n",
                                   "store-test: " + store + ": line 2 opens a node without closing it\n"})
        EXPECT_NE(error.find(line), std::string::npos) << line << "in\n" << error;
}

}  // namespace
