/*
 * Saves layered test trees as XML text, clears them and restores them, from intact and from
 * damaged text. The usual path is build, take a snapshot, save in state 3, clear through
 * SetMountState(1), return to state 0 and restore. A good restore must reproduce the snapshot; a
 * refused one must leave the keys, structure entries and application records as they were before
 * it. Several refusal tests end by restoring the undamaged text, which shows that the failures
 * left nothing behind that blocks a later restore.
 */
#include <gtest/gtest.h>

#include <map>
#include <random>

#include "instruments/transport/database/db_text_stream.h"
#include "instruments/transport/runtime/exceptions.h"
#include "instruments/transport/layers/gfp_vcat/db_vcg_app_param.h"
#include "instruments/transport/test_model/layers/tests/layers_fixture.h"
#include "instruments/transport/test_model/layers/tm_rs_ms.h"
#include "instruments/transport/test_model/tests/saved_variants.h"
#include "instruments/transport/test_model/tm_saved_test.h"

namespace saved_layers_test {

using layers_testing::Levels;
using layers_testing::TmLayersTest;
using Strings = std::vector<std::string>;

constexpr char kFile[] = "C:\\Quor\\Config\\Layers.xml";

// Changes the first occurrence only, and returns the text as it was when the pattern is absent.
// Callers therefore have to check that the pattern exists or that the text did change, or a test
// would restore valid text by mistake.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// Takes an application's saved records as one string for comparison before and after a restore.
// The string is built from the stream's size, not up to a terminator, so zero bytes inside the
// records are compared too.
std::string RecordsOf(ApfSubApplication& app) {
    std::vector<char> buffer(1024 * 1024, 0);
    DbTextStream stream(buffer.data(), static_cast<std::uint32_t>(buffer.size() - 1));
    app.SaveDbObjects(stream);
    return {buffer.data(), stream.GetSize()};
}

class TmSavedLayersTest : public TmLayersTest {
protected:
    // STM-16, AU-4, TU-12, E1 and its pattern.
    void BuildDeepest() {
        TmComponent* au4 = Add(OpticalLine(7), 16, {0, 0});
        TmComponent* tu12 = Add(*au4, 22, {2, 6, 2});
        // A failed assertion here returns from this helper only; the calling test carries on with
        // an incomplete tree.
        ASSERT_NE(Add(*tu12, 28), nullptr);
        Test().CompleteTree();
    }
    // STM-16 whose group holds 21 AU-3v members and a pattern.
    void BuildWidest() {
        TmComponent& line = OpticalLine(7);
        ASSERT_NE(Add(line, 48, {0}), nullptr);
        // Spreads n over three levels of 4, 4 and 3 places, the last one running fastest. The
        // final member, n = 20, lands on {1, 2, 2}, which the saved text writes one-based as c="2"
        // b="3" a="3".
        for (int n = 0; n < 21; ++n) ASSERT_NE(Add(line, 50, {n / 12, n / 3 % 4, n % 3}), nullptr) << n;
        Test().CompleteTree();
    }
    // What a tree placed: its keys, its entries' applications and the
    // placement of every application in them.
    Strings Placement() const {
        Strings out = Keys();
        // Links are written as application ids instead of entry numbers, so two trees match when
        // their applications are linked alike, even if the entries were numbered differently.
        for (const auto& entry : Structure().GetElements()) {
            const std::uint8_t app = entry.AppId;
            out.push_back("entry " + std::to_string(app) + " parent " +
                          std::to_string(Structure().GetAppId(entry.ParentId)) + " couple " +
                          std::to_string(Structure().GetAppId(entry.CoupleId)));
        }
        // One list serves both trees, so some names are not placed in a given build. Their line
        // still records whether an owner is set, which exposes an application claimed by mistake.
        for (const char* name : {"SdhHpRx", "SdhLpRx", "SdhLpBGTx", "E1OhRx", "PtrnDs1E1Rx_1", "VcgMemberRx_21",
                                 "SdhHpRx_21", "VcgTx", "PtrnVcatTx_1"}) {
            DbAppParamBase& param = Param(name);
            out.push_back(std::string(name) + " " + std::to_string(param.GetMapping()) + " " +
                          std::to_string(param.GetPosition()[0]) + " " + param.GetDataPath() + " " +
                          std::to_string(param.GetOwner() != nullptr));
        }
        return out;
    }
    // Saved while stopped, then the tree cleared.
    std::string SaveAndClear() {
        // The order matters: the text must be taken before SetMountState(1) empties the tree, and
        // the state goes back to 0 so that a restore can follow.
        SetState(3);
        std::string text = TmSavedTest(Test()).Save();
        EXPECT_EQ(SetMountState(1), 0);
        SetState(0);
        return text;
    }
    // Turns the outcome into a string that tests can compare: the exception's text, or "restored"
    // when nothing was thrown. Only ExceptionBase is caught; any other exception fails the test.
    std::string RestoreFailure(const std::string& text) {
        try {
            TmSavedTest(Test()).Restore(text);
        } catch (const ExceptionBase& error) {
            return error.what();
        }
        return "restored";
    }
};

TEST_F(TmSavedLayersTest, TheDeepestTreeRoundTripsThroughAFile) {
    BuildDeepest();
    const Strings before = Placement();
    SetState(3);
    TmSavedTest(Test()).SaveFile(kFile);
    ASSERT_EQ(SetMountState(1), 0);
    SetState(0);
    // Two keys are what an empty tree keeps. Checking this first proves that the restore rebuilt
    // the layers and did not merely find them still there.
    EXPECT_EQ(Keys().size(), 2u);
    TmSavedTest(Test()).RestoreFile(kFile);
    EXPECT_EQ(Placement(), before);
}

TEST_F(TmSavedLayersTest, TheWidestTreeRoundTripsWithItsMembersBeforeTheGroup) {
    BuildWidest();
    const Strings before = Placement();
    const std::string text = SaveAndClear();
    const std::size_t group = text.find("<HoVcg ");
    ASSERT_NE(group, std::string::npos);
    int members = 0;
    // When no further member is found, find returns npos, which is not below group, so the loop
    // ends. Only members ahead of the first group element are counted.
    for (std::size_t at = text.find("<Au3v "); at < group; at = text.find("<Au3v ", at + 1)) ++members;
    EXPECT_EQ(members, 21) << "the members before the group";
    EXPECT_EQ(RestoreFailure(text), "restored");
    EXPECT_EQ(Placement(), before);
}

// A restore reads the tree in state 8 (loading from file), where a member
// may come before its group: a saved test whose group element is gone gets
// its group made again at (0) by the first member, and completes as before.
TEST_F(TmSavedLayersTest, ASavedMemberWhoseGroupIsGoneMakesItAgainWhileLoading) {
    BuildWidest();
    const Strings keys = Keys();
    std::string text = SaveAndClear();
    // Each direction has its own copy of the tree in the text, so the group is cut out of both.
    for (const char* dir : {"Rx", "Tx"}) {
        const std::size_t line = text.find(std::string("dir=\"") + dir + "\"");
        const std::size_t group = text.find("<HoVcg ", line);
        const std::size_t end = text.find("</HoVcg>", group);
        ASSERT_NE(end, std::string::npos) << dir;
        text.erase(group, end + std::string("</HoVcg>").size() - group);
        // The nearest count before the cut belongs to the group's parent: 21 members and the group
        // make 22. It has to drop to 21, because a count that disagrees with the children is
        // refused. The 33 replaced characters are the length of the whole element.
        const std::size_t count = text.rfind("<NumberOfChild>22</NumberOfChild>", group);
        ASSERT_NE(count, std::string::npos) << dir;
        text.replace(count, 33, "<NumberOfChild>21</NumberOfChild>");
    }
    ASSERT_EQ(text.find("<HoVcg "), std::string::npos);
    EXPECT_EQ(RestoreFailure(text), "restored");
    EXPECT_EQ(Keys(), keys);
    EXPECT_EQ(dynamic_cast<DbVcgAppParam&>(Param("VcgRx")).GetMemberCount(), 21u);
}

TEST_F(TmSavedLayersTest, ABrokenLayerIsRefusedWithTreeAndRecordsAsBefore) {
    BuildDeepest();
    const std::string text = SaveAndClear();
    // The replacements below depend on these exact attributes, the one-based form of position {2,
    // 6, 2}; the start of the text is printed if they differ.
    ASSERT_NE(text.find("<Tu12 k=\"3\" l=\"7\" m=\"3\">"), std::string::npos) << text.substr(0, 2000);
    const std::string handler_before = RecordsOf(*handler);
    const std::string ms_before = RecordsOf(App("SdhMsTx"));
    const Strings keys = Keys();
    // Each variant stays well-formed XML, with opening and closing tags renamed together, so the
    // refusal comes from the layers and not from the parser. For the AU-4, c="5" is index 4, which
    // would start at timeslot 4 * 12 = 48 on a line whose last timeslot is 47.
    const std::pair<const char*, std::string> broken[] = {
        {"a layer its parent does not make", Replaced(Replaced(text, "<Tu12 k=\"3\" l=\"7\" m=\"3\">", "<Tu3 k=\"3\">"),
                                                      "</Tu12>", "</Tu3>")},
        {"a TU-12 beyond the AU-4's maximum", Replaced(text, "<Tu12 k=\"3\" l=\"7\"", "<Tu12 k=\"4\" l=\"7\"")},
        {"an AU-4 beyond the line", Replaced(text, "<Au4 c=\"1\" b=\"1\"", "<Au4 c=\"5\" b=\"1\"")},
        {"a wrong number of children", Replaced(text, "<NumberOfChild>1</NumberOfChild><Tu12",
                                                "<NumberOfChild>2</NumberOfChild><Tu12")},
    };
    for (const auto& [what, bytes] : broken) {
        // Catches a pattern that no longer occurs in the saved text, in which case the variant
        // would equal the valid document.
        ASSERT_NE(bytes, text) << what;
        EXPECT_NE(RestoreFailure(bytes), "restored") << what;
        EXPECT_EQ(Keys(), keys) << what;
        EXPECT_EQ(Structure().GetElements().size(), 0u) << what;
        EXPECT_EQ(RecordsOf(*handler), handler_before) << what;
        EXPECT_EQ(RecordsOf(App("SdhMsTx")), ms_before) << what;
        EXPECT_EQ(Param("SdhLpRx").GetOwner(), nullptr) << what;
        EXPECT_EQ(State(), 0) << what;
    }
    EXPECT_EQ(RestoreFailure(text), "restored");
}

// A restore failing at the transmit group's last member, after every
// other layer, the group's members among them, was restored: each
// application the tree placed has its records back as they were.
TEST_F(TmSavedLayersTest, AWidestRestoreFailingAtItsLastMemberPutsEveryRecordBack) {
    BuildWidest();
    Strings placed;
    // The names are collected while the tree stands, since clearing it empties the structure and
    // the list could not be made afterwards.
    for (const auto& entry : Structure().GetElements())
        placed.push_back(host->GetSubAppFactory()->GetIdentifierList()->GetIdentifier(entry.AppId).GetName());
    // Keeps the comparison meaningful: with only a few names, most of the records a restore
    // touches would go unchecked.
    ASSERT_GT(placed.size(), 40u);
    const std::string text = SaveAndClear();
    const auto records = [&] {
        std::map<std::string, std::string> all{{"TestCaseHandler", RecordsOf(*handler)}};
        for (const std::string& name : placed) all[name] = RecordsOf(App(name));
        return all;
    };
    const std::map<std::string, std::string> before = records();
    // Searching from the end finds the last member of the second direction, so everything ahead of
    // it has been restored by the time the failure comes. The comparison below confirms that it is
    // member 20.
    const std::size_t last = text.rfind("<Au3v ");
    ASSERT_NE(last, std::string::npos);
    const std::string member = "<Au3v c=\"2\" b=\"3\" a=\"3\">";
    ASSERT_EQ(text.compare(last, member.size(), member), 0) << text.substr(last, 100);
    std::string broken = text;
    broken.replace(last, member.size(), "<Au3v c=\"2\" b=\"3\" a=\"9\">");
    // A result of 0 from rfind with start 0 means the message begins with this text; what follows
    // it is left open.
    EXPECT_EQ(RestoreFailure(broken).rfind("Cannot create required child", 0), 0u);
    EXPECT_EQ(Keys().size(), 2u);
    EXPECT_EQ(records(), before);
    EXPECT_EQ(RestoreFailure(text), "restored");
}

TEST_F(TmSavedLayersTest, AGfpChannelWithoutItsInnerElementsIsRefused) {
    Add(*Add(OpticalLine(9), 16, {0}), 49);
    Test().CompleteTree();
    const std::string text = SaveAndClear();
    ASSERT_NE(text.find("<GfpChannel>"), std::string::npos);
    ASSERT_NE(text.find("<GfpFAdapter>"), std::string::npos);
    // Both tags of an element are renamed so that the document still parses and the layer finds
    // its inner element absent. The first member of each pair is the element name the error must
    // mention.
    const std::pair<const char*, std::string> broken[] = {
        {"GfpChannel", Replaced(Replaced(text, "<GfpChannel>", "<GfpChanel>"), "</GfpChannel>", "</GfpChanel>")},
        {"GfpFAdapter", Replaced(Replaced(text, "<GfpFAdapter>", "<Adapter>"), "</GfpFAdapter>", "</Adapter>")},
    };
    for (const auto& [what, bytes] : broken) {
        EXPECT_EQ(RestoreFailure(bytes), std::string("Cannot create required child ") + what);
        EXPECT_EQ(Keys().size(), 2u) << what;
        EXPECT_EQ(Param("GfpRx").GetOwner(), nullptr) << what;
    }
    EXPECT_EQ(RestoreFailure(text), "restored");
    EXPECT_NE(Entry("GfpFAdapterTx"), nullptr);
}

// The restore fuzzer over a tree of these layers: each document near a
// valid one is refused with the tree as it was, or restored whole.
TEST_F(TmSavedLayersTest, RandomDocumentsNearALayeredTestAreRefusedUntouchedOrRestoredWhole) {
    BuildDeepest();
    const std::size_t keys_whole = Keys().size();
    const std::string valid = SaveAndClear();
    // A constant seed gives the generator the same sequence in each run, so a failing round can be
    // repeated.
    std::mt19937 random(20261217);
    int refused = 0, restored = 0;
    for (int round = 0; round < 30; ++round) {
        // The remainder selects one of three kinds of variant, ten rounds of each.
        const std::string text = tree_testing::Variant(valid, random, round % 3);
        if (RestoreFailure(text) != "restored") {
            ++refused;
            EXPECT_EQ(Keys().size(), 2u) << text;
            EXPECT_EQ(Structure().GetElements().size(), 0u) << text;
            EXPECT_EQ(Param("SdhHpRx").GetOwner(), nullptr) << text;
            EXPECT_EQ(State(), 0) << text;
            continue;
        }
        ++restored;
        // A change may leave a valid document that describes an empty tree (2 keys) or nearly the
        // full one, at most two keys short. A count in between would mean a partly restored tree.
        EXPECT_TRUE(Keys().size() == 2u || Keys().size() >= keys_whole - 2) << text;
        // A restored tree must be cleared before the next round; a refused one has just been
        // checked to be empty.
        SetMountState(1);
        SetState(0);
    }
    // Both outcomes have to occur, or one half of the loop would never have been exercised.
    EXPECT_GT(refused, 0);
    EXPECT_GT(restored, 0);
}

}  // namespace saved_layers_test
