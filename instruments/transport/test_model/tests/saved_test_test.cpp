#include <gtest/gtest.h>

#include <pugixml.hpp>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <sstream>

#include "instruments/transport/database/db_text_stream.h"
#include "instruments/transport/runtime/exceptions.h"
#include "instruments/transport/test_model/tm_node_types.h"
#include "instruments/transport/test_model/tm_saved_test.h"
#include "instruments/transport/test_model/tests/every_node_kind.h"
#include "instruments/transport/test_model/tests/saved_variants.h"
#include "instruments/transport/test_model/tests/tree_fixture.h"
#include "platform/win/machine_root.h"
#include "platform/xml/file_io.h"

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
    for (std::size_t size = 64 * 1024;; size *= 8) {
        std::vector<char> buffer(size, 0);
        DbTextStream stream(buffer.data(), static_cast<std::uint32_t>(buffer.size() - 1));
        try {
            app.SaveDbObjects(stream);
        } catch (const ExceptionUnexpectedFailure&) {
            if (size > TmSavedTest::kMaxBytes) throw;
            continue;
        }
        return {buffer.data(), stream.GetSize()};
    }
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

// The same for the text as a file.
std::string RestoreFileFailure(TmTest& test, const std::string& text) {
    std::filesystem::create_directories(quor::win::map_path(kFile).value().parent_path());
    EXPECT_TRUE(quor::xml::write_file(kFile, text));
    try {
        TmSavedTest(test).RestoreFile(kFile);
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

// How many element levels lie below the document, the top one counted.
std::size_t DepthOf(const pugi::xml_node& node) {
    std::size_t deepest = 0;
    for (pugi::xml_node child : node.children())
        if (child.type() == pugi::node_element) deepest = std::max(deepest, 1 + DepthOf(child));
    return deepest;
}

class TmSavedTestTest : public TmTreeTest {
protected:
    // A child of `type` at that zero-based position below `parent`.
    static TmComponent* Add(TmComponent& parent, int type, const TmPosition& position) {
        TmLayerInfo info(type);
        info.SetPosition(position);
        TmComponent* made = nullptr;
        EXPECT_EQ(parent.AddChild(info, &made), 0) << type;
        return made;
    }
    // An STM-16 with an AU-4, a TU-12, an E1 and its pattern.
    void AddDeepestTree() {
        TmComponent* node = Add(*Add(Test(), 6, TmPosition(0, -1, -1, -1, -1)), 7, TmPosition(0, -1, -1, -1, -1));
        node = Add(*Add(*node, 16, TmPosition(0, 0, -1, -1, -1)), 22, TmPosition(2, 6, 2, -1, -1));
        ASSERT_NE(node, nullptr);
        Add(*Add(*node, 28, TmPosition(0, -1, -1, -1, -1)), 46, TmPosition(0, -1, -1, -1, -1));
    }
    // The applications the tree entered in the structure.
    std::vector<std::string> PlacedNames() const {
        std::vector<std::string> names;
        for (const auto& element : Structure().GetElements())
            names.push_back(host->GetSubAppFactory()->GetIdentifierList()->GetIdentifier(element.AppId).GetName());
        return names;
    }
    std::map<std::string, std::string> RecordsByName(const std::vector<std::string>& names) const {
        std::map<std::string, std::string> records;
        for (const std::string& name : names) records[name] = RecordsOf(*Find(name));
        records["TestCaseHandler"] = RecordsOf(*handler);
        return records;
    }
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

// The external timing directions, receive first, each with the members of
// its configuration as its own record holds them.
TEST_F(TmSavedTestTest, SynchronizationHoldsEachTimingDirectionsConfiguration) {
    pugi::xml_document document;
    const std::string text = TmSavedTest(Test()).Save();
    ASSERT_TRUE(document.load_string(text.c_str())) << text;
    const pugi::xml_node synchronization = document.child("Pirrow").child("Synchronization");
    EXPECT_EQ(ChildNames(synchronization), (Strings{"ExternalTimingRx", "ExternalTimingTx"}));
    const struct {
        const char* element;
        const char* application;
        Strings members;
    } directions[] = {
        {"ExternalTimingRx", "ExtTimingRx", {"InterfaceType", "Framing", "LineCoding", "TerminationMode"}},
        {"ExternalTimingTx", "ExtTimingTx", {"InterfaceType", "Framing", "LineCoding", "ClockMode", "Lbo"}},
    };
    for (const auto& direction : directions) {
        const pugi::xml_node saved = synchronization.child(direction.element);
        std::ostringstream held;
        for (pugi::xml_node child : saved.children()) child.print(held, "", pugi::format_raw);
        pugi::xml_document own;
        ASSERT_TRUE(own.load_string(RecordsOf(*Find(direction.application)).c_str())) << direction.element;
        std::ostringstream expected;
        for (pugi::xml_node child : own.children()) child.print(expected, "", pugi::format_raw);
        EXPECT_EQ(held.str(), expected.str()) << direction.element;
        for (const std::string& member : direction.members)
            EXPECT_TRUE(saved.find_node([&](const pugi::xml_node& node) { return member == node.name(); }))
                << direction.element << " " << member << "\n" << held.str();
    }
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
        {"a position that does not read",
         Replaced(text, "<Bnc id=\"1\" dir=\"Rx\"", "<Bnc id=\"1\" dir=\"Rx\" k=\"1\" l=\"1\" m=\"1\" a=\"1\" b=\"1\" c=\"1\"")},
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
    // That position is refused by the check itself, before anything changes.
    EXPECT_THROW(TmSavedTest::Check(broken[4].second), ExceptionUnexpectedFailure);
    EXPECT_EQ(RestoreFailure(Test(), text), "restored");
}

// A file is parsed where it was read; whatever that parse leaves of a
// text that is no whole document, the file is refused as its text is.
TEST_F(TmSavedTestTest, AFileIsRefusedOrRestoredAsItsText) {
    const std::string text = SavedBnc();
    const std::string rx_before = RecordsOf(App("ElecConRxBNC1"));
    const std::string texts[] = {
        text.substr(0, text.size() / 2),
        Replaced(text, "2.0.0", "1.0.0"),
        Replaced(text, "<Bnc ", "<Foo "),
        Replaced(text, "<NumberOfChild>1</NumberOfChild><Bnc", "<NumberOfChild>3</NumberOfChild><Bnc"),
        Replaced(text, "<Version>", "<Version a=\"&lt;&amp;\">") + "<Extra/>",
        Replaced(text, "<Version>", "\xFF<Version>"),
        "",
    };
    for (const std::string& bytes : texts) {
        const std::string failure = RestoreFailure(Test(), bytes);
        EXPECT_NE(failure, "restored") << bytes;
        EXPECT_EQ(RestoreFileFailure(Test(), bytes), failure) << bytes;
        EXPECT_EQ(RecordsOf(App("ElecConRxBNC1")), rx_before) << bytes;
        EXPECT_EQ(State(), 0) << bytes;
    }
    EXPECT_EQ(RestoreFileFailure(Test(), text), "restored");
    EXPECT_FALSE(Structure().GetElements().empty()) << "the interface's paths are placed";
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

// A hostile text nests 10,000 elements in 70 KB: it is refused before
// anything walks it, while the deepest tree saves well within the bound.
TEST_F(TmSavedTestTest, ATextNestedDeeperThanATreeCanBeIsRefusedBeforeItIsWalked) {
    const auto nested = [](std::size_t levels) {
        std::string text = "<Pirrow><Version>2.0.0</Version>";
        for (std::size_t level = 0; level < levels; ++level) text += "<a>";
        for (std::size_t level = 0; level < levels; ++level) text += "</a>";
        return text + "</Pirrow>";
    };
    const std::string handler_before = RecordsOf(*handler);
    constexpr char kRefusal[] = "The saved test is nested deeper than a test tree can be";
    EXPECT_EQ(RestoreFailure(Test(), nested(10'000)), kRefusal);
    EXPECT_EQ(RestoreFailure(Test(), nested(TmSavedTest::kMaxDepth)), kRefusal) << "one level past the bound";
    EXPECT_NE(RestoreFailure(Test(), nested(TmSavedTest::kMaxDepth - 1)), kRefusal) << "the bound itself";
    EXPECT_EQ(RestoreFailure(Test(), Replaced(nested(TmSavedTest::kMaxDepth), "</Version>",
                                              "</Version><NumberOfChild>3</NumberOfChild>")),
              kRefusal)
        << "the depth told before a wrong count that comes first";
    EXPECT_THROW(TmSavedTest::CheckDepth(nested(10'000)), ExceptionUnexpectedFailure);
    EXPECT_NO_THROW(TmSavedTest::CheckDepth(nested(TmSavedTest::kMaxDepth - 1)));
    EXPECT_EQ(RecordsOf(*handler), handler_before);

    AddDeepestTree();
    SetState(3);
    const std::string text = TmSavedTest(Test()).Save();
    pugi::xml_document document;
    ASSERT_TRUE(document.load_string(text.c_str()));
    EXPECT_LE(DepthOf(document) * 2, TmSavedTest::kMaxDepth) << text;
    const std::vector<std::string> keys = Keys();
    ASSERT_EQ(Test().SetMountState(1), 0);
    SetState(0);
    EXPECT_EQ(RestoreFailure(Test(), text), "restored");
    EXPECT_EQ(Keys(), keys);
}

// Hostile texts of a few MB that a parse would build into a tree forty
// times their size: each is refused by its depth or its element count
// before it is parsed, by every reader of a saved test, while a text of as
// many elements as the bound allows goes on to the parse.
TEST_F(TmSavedTestTest, AHugeOrDeepTextIsRefusedBeforeItIsParsed) {
    const auto hostile = [](const char* part, std::size_t times, const char* end) {
        std::string text = "<Pirrow><Version>2.0.0</Version>";
        text.reserve(text.size() + times * std::strlen(part) + std::strlen(end));
        for (std::size_t n = 0; n < times; ++n) text += part;
        return text + end;
    };
    constexpr char kDeep[] = "The saved test is nested deeper than a test tree can be";
    constexpr char kMany[] = "The saved test holds more elements than a test tree can";
    // Pirrow and Version are two of the elements.
    const std::size_t most = TmSavedTest::kMaxElements - 2;
    const struct {
        const char* what;
        std::string text;
        const char* refusal;
    } cases[] = {
        {"1.2 M unclosed elements", hostile("<a>", 1'200'000, ""), kDeep},
        {"1.2 M empty siblings", hostile("<a/>", 1'200'000, "</Pirrow>"), kMany},
        {"one element past the bound", hostile("<a/>", most + 1, "</Pirrow>"), kMany},
        {"the bound itself", hostile("<a/>", most, "</Pirrow>"), nullptr},
    };
    const std::string handler_before = RecordsOf(*handler);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string failure = RestoreFailure(Test(), c.text);
        EXPECT_EQ(RestoreFileFailure(Test(), c.text), failure);
        std::string checked = "passed";
        try {
            TmSavedTest::CheckDepth(c.text);
        } catch (const ExceptionUnexpectedFailure& error) {
            checked = error.what();
        }
        if (c.refusal) {
            EXPECT_EQ(failure, c.refusal);
            EXPECT_EQ(checked, c.refusal) << "the power restoration's check";
        } else {
            EXPECT_NE(failure, kMany);
            EXPECT_EQ(checked, "passed");
        }
        EXPECT_EQ(RecordsOf(*handler), handler_before);
        EXPECT_EQ(State(), 0);
    }
}

// A text that begins as a saved test of this version and breaks after is
// told as broken, not as of another version; the file says the same without
// being parsed again.
TEST_F(TmSavedTestTest, ABrokenTextOfThisVersionIsToldAsBroken) {
    const std::string text = SavedBnc();
    const struct {
        std::string text;
        const char* refusal;
    } cases[] = {
        {text.substr(0, text.size() / 2), "The saved test is not one whole document"},
        {"<?xml version=\"1.0\"?>\n<!-- saved -->\n<Pirrow>\n  <Version>2.0.0</Version><Test>",
         "The saved test is not one whole document"},
        {text + "<Pirrow/>", "The saved test is not one whole document"},
        {Replaced(text, "2.0.0", "2.0.1").substr(0, text.size() / 2), "Unsupported configuration file version"},
        {"<Pirrow/><Version>2.0.0</Version>", "Unsupported configuration file version"},
        {"<Pirrow><Test/><Version>2.0.0</Version>", "Unsupported configuration file version"},
        {"<PirrowX><Version>2.0.0</Version>", "Unsupported configuration file version"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RestoreFailure(Test(), c.text), c.refusal) << c.text;
        EXPECT_EQ(RestoreFileFailure(Test(), c.text), c.refusal) << c.text;
    }
}

// The snapshot follows the restore: a failure below the nodes it made and
// whose records it read puts back what each of their applications held.
TEST_F(TmSavedTestTest, ARestoreFailingBelowTheNodesItMadePutsTheirRecordsBack) {
    AddDeepestTree();
    const std::vector<std::string> placed = PlacedNames();
    ASSERT_GT(placed.size(), 8u);
    SetState(3);
    const std::string text = TmSavedTest(Test()).Save();
    ASSERT_EQ(Test().SetMountState(1), 0);
    SetState(0);
    const std::map<std::string, std::string> before = RecordsByName(placed);
    // A layer name, but no child the TU-12 takes.
    const std::string broken = Replaced(Replaced(text, "<E1>", "<Stm1e>"), "</E1>", "</Stm1e>");
    ASSERT_NE(broken, text);
    const std::string failure = RestoreFailure(Test(), broken);
    EXPECT_EQ(failure.rfind("Cannot create required child", 0), 0u) << failure;
    EXPECT_EQ(Keys().size(), 2u);
    EXPECT_EQ(Structure().GetElements().size(), 0u);
    EXPECT_EQ(RecordsByName(placed), before);
    EXPECT_EQ(RestoreFailure(Test(), text), "restored");
    EXPECT_EQ(PlacedNames(), placed);
}

// The tree's shape and the timing receiver's records, with its termination
// mode changed: every other element but the layers, their child counts and
// the version dropped, so that no other application's records are read.
std::string ShapeAndTiming(const std::string& text) {
    pugi::xml_document document;
    EXPECT_TRUE(document.load_string(text.c_str()));
    const std::set<std::string> kept{"Pirrow", "Version", "Test", "NumberOfChild"};
    const std::function<void(pugi::xml_node)> strip = [&](pugi::xml_node node) {
        for (pugi::xml_node child = node.first_child(); child;) {
            const pugi::xml_node next = child.next_sibling();
            const bool layer = std::any_of(TmNodeTypes().begin(), TmNodeTypes().end(),
                                           [&](const TmNodeTypeRow& row) { return row.layer == child.name(); });
            if (child.type() == pugi::node_element && !layer && !kept.count(child.name()) &&
                std::string(child.name()) != "Synchronization")
                node.remove_child(child);
            else if (layer || kept.count(child.name()))
                strip(child);
            child = next;
        }
    };
    strip(document);
    const auto named_mode = [](const pugi::xml_node& node) { return std::string(node.name()) == "TerminationMode"; };
    pugi::xml_text mode = document.child("Pirrow")
                              .child("Synchronization")
                              .child("ExternalTimingRx")
                              .find_node(named_mode)
                              .child("Value")
                              .text();
    EXPECT_FALSE(mode.empty()) << text.substr(0, 2000);
    mode.set(mode.as_int() == 0 ? 1 : 0);
    std::ostringstream shape;
    document.save(shape, "", pugi::format_raw | pugi::format_no_declaration);
    return shape.str();
}

// A short text may name applications whose records before it are many
// times its length: a failure puts back every record it changed, those
// met first (the timing receiver's) and those met after the large ones.
TEST_F(TmSavedTestTest, AShortTextNamingLargeRecordsPutsThemAllBackOnFailure) {
    AddDeepestTree();
    const std::vector<std::string> placed = PlacedNames();
    SetState(3);
    const std::string text = TmSavedTest(Test()).Save();
    ASSERT_EQ(Test().SetMountState(1), 0);
    SetState(0);
    std::map<std::string, std::string> before = RecordsByName(placed);
    std::size_t records = 0;
    for (const auto& [name, held] : before) records += held.size();
    before["ExtTimingRx"] = RecordsOf(*Find("ExtTimingRx"));
    const std::string shape = ShapeAndTiming(text);
    ASSERT_GT(records, 64 * 1024 + 2 * shape.size()) << "records larger than the text and the first buffer";
    const std::string broken = Replaced(Replaced(shape, "<E1>", "<Stm1e>"), "</E1>", "</Stm1e>");
    ASSERT_NE(broken, shape) << shape;
    EXPECT_EQ(RestoreFailure(Test(), broken).rfind("Cannot create required child", 0), 0u);
    EXPECT_EQ(Keys().size(), 2u);
    std::map<std::string, std::string> after = RecordsByName(placed);
    after["ExtTimingRx"] = RecordsOf(*Find("ExtTimingRx"));
    EXPECT_EQ(after, before);
    EXPECT_EQ(RestoreFailure(Test(), shape), "restored") << "the shape alone builds the tree";
    EXPECT_EQ(PlacedNames(), placed);
    EXPECT_NE(RecordsOf(*Find("ExtTimingRx")), before["ExtTimingRx"]) << "the text changes the timing receiver";
}

// The restore fuzzer's seeds: each node kind's branch, saved, restores
// into the cleared test as the tree it was.
TEST_F(TmSavedTestTest, EveryNodeKindsBranchRestoresAsItWasSaved) {
    const std::vector<tree_testing::KindSave> saves =
        tree_testing::SaveEachKind(Test(), [this](unsigned char state) { SetState(state); });
    std::set<int> kinds;
    for (const tree_testing::KindSave& save : saves) kinds.insert(save.node_type);
    EXPECT_EQ(kinds.size(), saves.size());
    EXPECT_GE(kinds.size(), 40u);
    ASSERT_EQ(Test().SetMountState(1), 0);
    SetState(0);
    for (std::size_t at = 0; at < saves.size(); ++at) {
        const tree_testing::KindSave& save = saves[at];
        // A branch that the next one holds is restored with it.
        const std::vector<std::string>* next = at + 1 < saves.size() ? &saves[at + 1].keys : nullptr;
        if (next && std::includes(next->begin(), next->end(), save.keys.begin(), save.keys.end())) continue;
        SCOPED_TRACE(save.node_type);
        EXPECT_EQ(RestoreFailure(Test(), save.text), "restored");
        // A layer that must carry a payload is given one as the tree is completed.
        const Strings keys = Keys();
        EXPECT_TRUE(std::includes(keys.begin(), keys.end(), save.keys.begin(), save.keys.end()));
        Test().SetMountState(1);
        SetState(0);
    }
}

TEST_F(TmSavedTestTest, ARestoreOutsideStateZeroIsRefused) {
    const std::string text = SavedBnc();
    SetState(1);
    EXPECT_EQ(RestoreFailure(Test(), text), "Cannot restore the test in this test state");
    EXPECT_EQ(Keys().size(), 2u);
}

}  // namespace
