#include <gtest/gtest.h>

#include <pugixml.hpp>

#include <random>
#include <sstream>

#include "instruments/transport/database/db_text_stream.h"
#include "instruments/transport/framework/exceptions.h"
#include "instruments/transport/test_model/tm_saved_test.h"
#include "instruments/transport/test_model/tests/saved_variants.h"
#include "instruments/transport/test_model/tests/tree_fixture.h"

namespace {

using tree_testing::TmTreeTest;
using Strings = std::vector<std::string>;
using tree_testing::Variant;

constexpr char kFile[] = "C:\\Quor\\Config\\TestTree.xml";

Strings ChildNames(const pugi::xml_node& node) {
    Strings names;
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling())
        if (child.type() == pugi::node_element) names.push_back(child.name());
    return names;
}

// The application's records as text, to compare.
std::string RecordsOf(ApfSubApplication& app) {
    std::vector<char> buffer(64 * 1024, 0);
    DbTextStream stream(buffer.data(), static_cast<std::uint32_t>(buffer.size() - 1));
    app.SaveDbObjects(stream);
    return {buffer.data(), stream.GetSize()};
}

// What Restore refused with, or "restored".
std::string RestoreFailure(TmTest& test, const std::string& text) {
    try {
        TmSavedTest(test).Restore(text);
    } catch (const ExceptionBase& error) {
        return error.what();
    }
    return "restored";
}

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

class TmSavedTestTest : public TmTreeTest {
protected:
    // A BNC interface in a stopped test, saved.
    std::string SavedBnc() {
        EXPECT_NE(AddInterface(4), nullptr);
        SetState(3);
        std::string text = TmSavedTest(Test()).Save();
        EXPECT_EQ(SetMountState(1), 0);
        SetState(0);
        return text;
    }
};

TEST_F(TmSavedTestTest, TheSavedLayoutOfAnEmptyTest) {
    const std::string text = TmSavedTest(Test()).Save();
    pugi::xml_document document;
    ASSERT_TRUE(document.load_string(text.c_str())) << text;
    const pugi::xml_node root = document.child("Pirrow");
    Strings names = ChildNames(root);
    ASSERT_GE(names.size(), 6u) << text;
    EXPECT_EQ(names.front(), "Version");
    EXPECT_STREQ(root.child_value("Version"), "2.0.0");
    const Strings tail(names.end() - 5, names.end());
    EXPECT_EQ(tail, (Strings{"Synchronization", "NumberOfChild", "Test", "ServiceDisruption", "ServiceDisruption"}));
    EXPECT_EQ(ChildNames(root.child("Synchronization")), (Strings{"ExternalTimingRx", "ExternalTimingTx"}));
    EXPECT_STREQ(root.child_value("NumberOfChild"), "1");
    EXPECT_STREQ(root.child("Test").attribute("id").value(), "1");
    EXPECT_TRUE(ChildNames(root.child("Test")).empty()) << "the test's content only while stopped or running";
    EXPECT_STREQ(root.find_child_by_attribute("ServiceDisruption", "id", "2").name(), "ServiceDisruption");
}

TEST_F(TmSavedTestTest, AStoppedTestSavesTheHandlerAndEachDirectionsPass) {
    ASSERT_NE(AddInterface(4), nullptr);
    SetState(3);
    const std::string text = TmSavedTest(Test()).Save();
    pugi::xml_document document;
    ASSERT_TRUE(document.load_string(text.c_str())) << text;
    const pugi::xml_node test = document.child("Pirrow").child("Test");
    Strings passes;
    for (pugi::xml_node node = test.first_child(); node; node = node.next_sibling())
        if (std::string(node.name()) == "Bnc")
            passes.push_back(std::string(node.attribute("id").value()) + node.attribute("dir").value());
    EXPECT_EQ(passes, (Strings{"1Rx", "1Tx"}));
    EXPECT_GT(ChildNames(test).size(), passes.size() + 2) << "the handler's records come first";
    EXPECT_NE(ChildNames(test).front(), "NumberOfChild");
    EXPECT_EQ(handler->GetStructure()->GetMount(), 6);
}

TEST_F(TmSavedTestTest, ARestoredFileGivesBackTheTree) {
    ASSERT_NE(AddInterface(4), nullptr);
    SetState(3);
    TmSavedTest(Test()).SaveFile(kFile);
    const Strings keys = Keys();
    const std::string rx_param = App("ElecConRxBNC1").GetAppParam()->GetDataPath();
    const std::size_t entries = Structure().GetElements().size();
    ASSERT_EQ(SetMountState(1), 0);
    SetState(0);
    ASSERT_EQ(Keys().size(), 2u);

    TmSavedTest(Test()).RestoreFile(kFile);
    EXPECT_EQ(State(), 8) << "read while loading";
    EXPECT_EQ(Keys(), keys);
    EXPECT_EQ(Structure().GetElements().size(), entries);
    EXPECT_EQ(App("ElecConRxBNC1").GetAppParam()->GetDataPath(), rx_param);
    EXPECT_EQ(App("ElecConTxBNC1").GetAppParam()->GetDirection(), 1);
}

// As the demo instrument does it: a test that was never mounted is saved
// without its content; after the clear, which ends at once since no module
// holds the test, it restores as the empty, unmounted test it was.
TEST_F(TmSavedTestTest, ATestSavedBeforeMountingRestoresEmptyAfterAClear) {
    ASSERT_NE(AddInterface(4), nullptr);
    ASSERT_EQ(State(), 1);
    const std::string text = TmSavedTest(Test()).Save();
    ASSERT_EQ(SetMountState(1), 0);
    EXPECT_EQ(State(), 0) << "cleared";
    EXPECT_EQ(RestoreFailure(Test(), text), "restored");
    EXPECT_EQ(State(), 0);
    EXPECT_EQ(Keys(), (Strings{"/Pirrow/", "/Pirrow/Test[@id='1']/"}));
    EXPECT_EQ(RestoreFailure(Test(), text), "restored") << "and again";
}

TEST_F(TmSavedTestTest, AWrongVersionIsRefusedBeforeAnyApplicationIsAsked) {
    const std::string text = SavedBnc();
    const std::string before = RecordsOf(*handler);
    for (const char* version : {"1.0.0", "2.0.1", "3.0.0"})
        EXPECT_EQ(RestoreFailure(Test(), Replaced(text, "2.0.0", version)), "Unsupported configuration file version")
            << version;
    EXPECT_EQ(RestoreFailure(Test(), Replaced(text, "<Version>2.0.0</Version>", "")),
              "Unsupported configuration file version");
    EXPECT_EQ(RestoreFailure(Test(), std::string("\x01\x00\x02\x07Pirrow", 10)), "Unsupported configuration file version");
    EXPECT_EQ(RecordsOf(*handler), before);
    EXPECT_EQ(State(), 0);
}

TEST_F(TmSavedTestTest, ABrokenTestLeavesTreeAndRecordsAsBefore) {
    const std::string text = SavedBnc();
    const std::string handler_before = RecordsOf(*handler);
    const std::string rx_before = RecordsOf(App("ElecConRxBNC1"));
    const Strings keys = Keys();
    const std::pair<const char*, std::string> broken[] = {
        {"cut", text.substr(0, text.size() / 2)},
        {"an element that is no layer", Replaced(text, "<Bnc ", "<Foo ")},
        {"more children than follow", Replaced(text, "<NumberOfChild>1</NumberOfChild><Bnc",
                                               "<NumberOfChild>3</NumberOfChild><Bnc")},
        {"a position the test refuses", Replaced(text, "<Bnc id=\"1\" dir=\"Rx\"", "<Bnc id=\"1\" dir=\"Rx\" k=\"2\"")},
        {"too large", std::string(TmSavedTest::kMaxBytes + 1, ' ')},
    };
    for (const auto& [what, bytes] : broken) {
        EXPECT_NE(RestoreFailure(Test(), bytes), "restored") << what;
        EXPECT_EQ(Keys(), keys) << what;
        EXPECT_EQ(Structure().GetElements().size(), 0u) << what;
        EXPECT_EQ(RecordsOf(*handler), handler_before) << what;
        EXPECT_EQ(RecordsOf(App("ElecConRxBNC1")), rx_before) << what;
        EXPECT_EQ(State(), 0) << what;
    }
    EXPECT_EQ(RestoreFailure(Test(), text), "restored");
}

// Documents near a valid one: each is refused with the tree and the
// records as they were, or restored whole (the interface with its three
// paths and entries, or the empty test).
TEST_F(TmSavedTestTest, RandomDocumentsAreRefusedUntouchedOrRestoredWhole) {
    const std::string valid = SavedBnc();
    std::mt19937 random(20261216);
    int refused = 0, restored = 0;
    for (int round = 0; round < 45; ++round) {
        const std::string text = Variant(valid, random, round % 3);
        const Strings keys = Keys();
        const std::string handler_before = RecordsOf(*handler);
        const std::string rx_before = RecordsOf(App("ElecConRxBNC1"));
        if (RestoreFailure(Test(), text) != "restored") {
            ++refused;
            EXPECT_EQ(Keys(), keys) << text;
            EXPECT_EQ(RecordsOf(*handler), handler_before) << text;
            EXPECT_EQ(RecordsOf(App("ElecConRxBNC1")), rx_before) << text;
            EXPECT_EQ(State(), 0) << text;
            continue;
        }
        ++restored;
        const std::size_t interfaces = Keys().size() == 5 ? 1 : 0;
        EXPECT_EQ(Keys().size(), 2 + 3 * interfaces) << text;
        EXPECT_EQ(Structure().GetElements().size(), 3 * interfaces) << text;
        SetMountState(1);
        SetState(0);
    }
    EXPECT_GT(refused, 0);
    EXPECT_GT(restored, 0);
}

TEST_F(TmSavedTestTest, ARestoreOutsideStateZeroIsRefused) {
    const std::string text = SavedBnc();
    SetState(1);
    EXPECT_EQ(RestoreFailure(Test(), text), "Cannot restore the test in this test state");
    EXPECT_EQ(Keys().size(), 2u);
}

}  // namespace
