/*
 * Checks how command headers are resolved against a tree of CKvMnemonicNode objects read from XML.
 * A header is lexed into a unit and ResolveHeader walks down from a node, yielding the command
 * number, one suffix per level and the position from which the next header of the same message
 * continues. Nodes also carry marks set by lookups, and FindChild uses an index that must follow
 * later changes to the tree. The remaining tests cover malformed files, attribute conversion and
 * the comparison of mnemonics.
 */
#include "remote/parser/command_tree.h"

#include <gtest/gtest.h>

#include <string>

#include "remote/parser/executive_messages.h"
#include "remote/parser/tests/parser_test_support.h"

namespace quor::remote {
namespace {

using testing::LexUnit;
using testing::LexUnits;

// Each group serves one rule. SENS and B are optional and may be left out of a header; X, OUTP and
// ANY carry the different suffix kinds; DUP appears twice to test file order; INNER exists both
// inside the optional WRAP and as a later sibling of it. The lower-case "sens" tests the
// upper-casing of forms, and the last element is there to be ignored.
constexpr const char* kTree = R"(<?xml version="1.0"?>
<commands>
  <cmdtree>
    <header short="sens" long="sense" opt="1" level="0">
      <header short="FREQ" long="FREQUENCY" level="1" id="10"/>
    </header>
    <header short="A" long="ALPHA" level="0">
      <header short="B" long="BETA" opt="1" level="1">
        <header short="C" level="2" id="21"/>
        <header short="D" level="2" id="22"/>
      </header>
    </header>
    <header short="E" level="0" id="30"/>
    <header short="F" level="0" id="31"/>
    <header short="X" long="XRAY" level="0">
      <header short="Y" level="1">
        <header short="CHAN" long="CHANNEL" suffix="1" level="2" id="50"/>
        <header short="NOS" suffix="0" level="2" id="51"/>
      </header>
    </header>
    <header short="OUTP" long="OUTPUT" suffix="2" level="0" id="40"/>
    <header short="ANY" suffix="7" level="0" id="41"/>
    <header short="DUP" level="0" id="60"/>
    <header short="DUP" level="0" id="61"/>
    <header short="WRAP" opt="1" level="0">
      <header short="INNER" level="1" id="70"/>
    </header>
    <header short="INNER" level="0" id="71"/>
    <header short="*IDN" long="*IDN" level="0" id="100"/>
    <!-- comments and other elements are not nodes -->
    <other short="NOT"/>
  </cmdtree>
</commands>
)";

// Loads kTree below root_node_ for every test. The root is named and marked as matched by hand,
// because ReadTree only supplies the nodes beneath it.
class CommandTreeTest : public testing::TempRootTest {
protected:
    void SetUp() override {
        // The base class has to run first: WriteFile below needs the temporary root.
        TempRootTest::SetUp();
        root_node_.SetShortForm("ROOT");
        root_node_.SetMatched(true);
        ASSERT_EQ(root_node_.ReadTree(WriteFile("tree.xml", kTree)), S_OK);
    }
    // Resolves `header` from the root; gives the HRESULT, with the number,
    // suffixes and position of a success.
    HRESULT Resolve(const std::string& header) {
        // -7 is a value no header here produces, so a slot that still holds it was not written.
        std::fill(std::begin(suffixes_), std::end(suffixes_), -7);
        // Cleared so that a position left by an earlier call cannot pass for the result of this
        // one.
        position_ = nullptr;
        auto unit = LexUnit(header);
        return root_node_.ResolveHeader(*unit, position_, suffixes_, number_);
    }

    CKvMnemonicNode root_node_;
    CKvMnemonicNode* position_ = nullptr;
    LONG suffixes_[kSuffixSlots] = {};
    ULONG number_ = 0;
};

TEST_F(CommandTreeTest, ReadsTheNodesInFileOrder) {
    // Twelve header elements stand directly under cmdtree, the two DUPs counted separately; the
    // comment and the other element add nothing.
    ASSERT_EQ(root_node_.GetChildCount(), 12u);
    const CKvMnemonic& sense = root_node_.GetChild(0)->GetDefinition();
    EXPECT_EQ(sense.short_form, "SENS") << "forms are upper-cased";
    EXPECT_EQ(sense.long_form, "SENSE");
    EXPECT_TRUE(sense.IsOptional());
    const CKvMnemonic& freq = root_node_.GetChild(0)->GetChild(0)->GetDefinition();
    EXPECT_EQ(freq.GetCommandNumber(), 10);
    EXPECT_EQ(freq.GetLevel(), 1);
    EXPECT_EQ(root_node_.GetChild(0)->GetChild(0)->GetParent(), root_node_.GetChild(0));
    EXPECT_EQ(root_node_.GetChild(0)->GetChild(0)->GetTop(), &root_node_);
    // The parent, SENS, is optional and is skipped, so the search for an ancestor ends at the
    // root.
    EXPECT_EQ(root_node_.GetChild(0)->GetChild(0)->GetNonOptionalAncestor(), &root_node_);
    EXPECT_TRUE(root_node_.GetChild(0)->GetChild(0)->IsLeaf());
}

// One header with its expected outcome. The number counts only when the result is S_OK.
struct HeaderCase {
    const char* header;
    HRESULT result;
    ULONG number;
};

// GoogleTest finds this by its name and signature and prints the header for a failing case instead
// of the raw bytes of the struct.
void PrintTo(const HeaderCase& c, std::ostream* os) { *os << c.header; }

class Headers : public CommandTreeTest, public ::testing::WithParamInterface<HeaderCase> {};

TEST_P(Headers, Resolve) {
    const HeaderCase& c = GetParam();
    EXPECT_EQ(Resolve(c.header), c.result) << c.header;
    if (c.result == S_OK) {
        EXPECT_EQ(number_, c.number) << c.header;
    }
}

// Only the exact short or long form matches, so "FREQU" fails. "SENS" succeeds with number 0
// because its node has no id. "A:D" passes through the optional B, while "C" alone fails because A
// above it is not optional. A leading colon changes nothing when the search starts at the root.
INSTANTIATE_TEST_SUITE_P(
    ShortLongCaseOptional, Headers,
    ::testing::Values(HeaderCase{"FREQ", S_OK, 10}, HeaderCase{"SENS:FREQ", S_OK, 10},
                      HeaderCase{"sense:frequency", S_OK, 10}, HeaderCase{"FREQUENCY?", S_OK, 10},
                      HeaderCase{"SeNsE:FrEq", S_OK, 10}, HeaderCase{":FREQ", S_OK, 10},
                      HeaderCase{"FREQU", KV_E_UNDEFINED_HEADER, 0},
                      HeaderCase{"SENSES:FREQ", KV_E_UNDEFINED_HEADER, 0},
                      HeaderCase{"SENS", S_OK, 0}, HeaderCase{"A:B:C", S_OK, 21}, HeaderCase{"A:D", S_OK, 22},
                      HeaderCase{"ALPHA:BETA:D", S_OK, 22}, HeaderCase{"C", KV_E_UNDEFINED_HEADER, 0},
                      HeaderCase{"*IDN?", S_OK, 100}, HeaderCase{"*idn?", S_OK, 100},
                      // The first in file order wins; an optional subtree before the siblings after it.
                      HeaderCase{"DUP", S_OK, 60}, HeaderCase{"INNER", S_OK, 70},
                      HeaderCase{"NOT", KV_E_UNDEFINED_HEADER, 0}));

TEST_F(CommandTreeTest, SuffixKinds) {
    struct Case {
        const char* header;
        HRESULT result;
        int slot;
        LONG value;
    };
    // The slot is the level of the node: CHAN has level 2. Suffix kind 1 gives 1 when no digits
    // are written and limits large numbers to 2147483647. Kind 0, also the result of leaving the
    // attribute out as on X, refuses digits. For kind 2 a suffix of 1 passes and 2 is refused, and
    // for kind 7 the digit 5 passes; both store 0. Where a suffix is refused, its slot keeps the
    // -7.
    const Case cases[] = {
        {"X:Y:CHAN", S_OK, 2, 1},
        {"X:Y:CHAN3", S_OK, 2, 3},
        {"X:Y:CHANNEL12", S_OK, 2, 12},
        {"X:Y:CHAN99999999999", S_OK, 2, 2147483647},
        {"X:Y:NOS", S_OK, 2, 0},
        {"X:Y:NOS3", KV_E_HEADER_SUFFIX_NOT_ALLOWED, 2, -7},
        {"X2:Y:CHAN", KV_E_HEADER_SUFFIX_NOT_ALLOWED, 0, -7},
        {"OUTP", S_OK, 0, 0},
        {"OUTP1", S_OK, 0, 0},
        {"OUTP2", KV_E_HEADER_SUFFIX_NOT_ALLOWED, 0, -7},
        {"ANY5", S_OK, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Resolve(c.header), c.result) << c.header;
        EXPECT_EQ(suffixes_[c.slot], c.value) << c.header;
    }
    ASSERT_EQ(Resolve("X:Y:CHAN4"), S_OK);
    // X and Y are matched without a suffix and write 0 to slots 0 and 1; nothing was matched at
    // level 3.
    EXPECT_EQ(suffixes_[0], 0) << "every matched node writes its slot";
    EXPECT_EQ(suffixes_[1], 0);
    EXPECT_EQ(suffixes_[3], -7) << "slots of no matched node stay";
}

TEST_F(CommandTreeTest, HeaderLevelAndMarksOfAResolution) {
    auto unit = LexUnit("A:C");
    ASSERT_EQ(root_node_.ResolveHeader(*unit, position_, suffixes_, number_), S_OK);
    // The level comes from the matched node C, not from the number of mnemonics written, which is
    // two.
    EXPECT_EQ(unit->GetHeaderLevel(), 2);
    CKvMnemonicNode* alpha = root_node_.GetChild(1);
    CKvMnemonicNode* beta = alpha->GetChild(0);
    EXPECT_TRUE(alpha->IsMatched());
    EXPECT_FALSE(beta->IsMatched()) << "an optional node passed through is not marked";
    EXPECT_TRUE(beta->GetChild(0)->IsMatched());
    // The next header continues from the nearest ancestor of C that is not optional. B is
    // optional, so that is A.
    EXPECT_EQ(position_, alpha);
}

// In ":A:C 1;D 2" D is found from A, through the optional B; in ":E 1;F 2"
// F is found among the first-level nodes.
TEST_F(CommandTreeTest, LaterHeadersContinueWhereTheFirstLeft) {
    // Lexed as one message to get four units, of which the first and third start with a colon.
    // Each call below starts at the position left by the one before, as it would during execution.
    auto units = LexUnits(":A:C 1;D 2;:E 1;F 2\n");
    ASSERT_EQ(units.size(), 4u);
    ASSERT_EQ(root_node_.ResolveHeader(*units[0], position_, suffixes_, number_), S_OK);
    EXPECT_EQ(number_, 21u);
    EXPECT_EQ(position_, root_node_.GetChild(1));
    // position_ is both the starting node and the output, so it changes during this call.
    ASSERT_EQ(position_->ResolveHeader(*units[1], position_, suffixes_, number_), S_OK);
    EXPECT_EQ(number_, 22u);
    // This call is made on A, yet the leading colon sends the search back to the top of the tree.
    ASSERT_EQ(position_->ResolveHeader(*units[2], position_, suffixes_, number_), S_OK) << "rooted: from the top";
    EXPECT_EQ(number_, 30u);
    // E is a first-level node, so the position becomes the root, and that is why F is found next
    // without a colon.
    EXPECT_EQ(position_, &root_node_);
    EXPECT_FALSE(root_node_.GetChild(1)->IsMatched()) << "a rooted header clears the marks";
    ASSERT_EQ(position_->ResolveHeader(*units[3], position_, suffixes_, number_), S_OK);
    EXPECT_EQ(number_, 31u);
}

TEST_F(CommandTreeTest, FailureLeavesPositionAndNumber) {
    ASSERT_EQ(Resolve("A:C"), S_OK);
    CKvMnemonicNode* const before = position_;
    auto unit = LexUnit("Q");
    // An arbitrary start value that shows whether a failed lookup writes to the number.
    ULONG number = 1234;
    EXPECT_EQ(position_->ResolveHeader(*unit, position_, suffixes_, number), KV_E_UNDEFINED_HEADER);
    EXPECT_EQ(position_, before);
    EXPECT_EQ(number, 1234u);
    // A unit without a mnemonic is reported with its own error, not as an undefined header.
    auto empty = LexUnit(" ");
    EXPECT_EQ(root_node_.ResolveHeader(*empty, position_, suffixes_, number), KV_E_COMMAND_HEADER);
}

// The lookup among many siblings is by index, and keeps the rules: a
// subtree added later, or a changed definition, is seen at once.
TEST(CommandTreeIndex, ManySiblingsAndChangesAfterLookups) {
    CKvMnemonicNode root;
    root.SetShortForm("ROOT");
    root.SetMatched(true);
    auto parent = std::make_unique<CKvMnemonicNode>();
    parent->SetDefinition("P", "PARENT", 0, false, 0, 0);
    // Kept as a raw pointer because AddChild takes ownership; the node stays valid as long as root
    // does.
    CKvMnemonicNode* p = parent.get();
    root.AddChild(std::move(parent));
    for (int i = 0; i < 500; ++i) {
        auto leaf = std::make_unique<CKvMnemonicNode>();
        // Numbers start at 1, so leaf L499 has 500 and L7 has 8, and none has the 0 of a node
        // without a command.
        leaf->SetDefinition("L" + std::to_string(i), "LEAF" + std::to_string(i), static_cast<WORD>(i + 1), false, 0,
                            1);
        p->AddChild(std::move(leaf));
    }
    // These lookups come before the additions and the renaming below, so an index built for them
    // must be brought up to date later.
    EXPECT_EQ(p->FindChild("l499")->GetDefinition().GetCommandNumber(), 500);
    EXPECT_EQ(p->FindChild("LEAF0")->GetDefinition().GetCommandNumber(), 1);
    // A common prefix of all the long forms is not a match.
    EXPECT_EQ(p->FindChild("LEA"), nullptr);

    // An optional subtree added after the leaves loses to them, and adds its own.
    auto optional = std::make_unique<CKvMnemonicNode>();
    optional->SetDefinition("OPT", "", 0, true, 0, 1);
    // L7 clashes with an existing leaf and NEW does not, so one entry tests precedence and the
    // other tests that the optional subtree is searched at all.
    for (const auto& [form, number] : {std::pair{"L7", 999}, std::pair{"NEW", 998}}) {
        auto inner = std::make_unique<CKvMnemonicNode>();
        inner->SetDefinition(form, "", static_cast<WORD>(number), false, 0, 2);
        optional->AddChild(std::move(inner));
    }
    p->AddChild(std::move(optional));
    EXPECT_EQ(p->FindChild("L7")->GetDefinition().GetCommandNumber(), 8) << "the earlier sibling still wins";
    EXPECT_EQ(p->FindChild("NEW")->GetDefinition().GetCommandNumber(), 998) << "found through the new optional node";
    // The definition is changed on the child, without a call on the parent, yet the parent's next
    // lookup must drop the old long form and know the new one.
    p->GetChild(0)->SetDefinition("L0", "RENAMED", 1, false, 0, 1);
    EXPECT_EQ(p->FindChild("LEAF0"), nullptr);
    EXPECT_NE(p->FindChild("RENAMED"), nullptr);
}

// Resetting the marks from the top clears every mark below it: those the
// lookups set, those set by hand, and those of a subtree added since.
TEST(CommandTreeMarks, ResetFromTheTopClearsEveryMark) {
    CKvMnemonicNode root;
    root.SetMatched(true);
    auto a = std::make_unique<CKvMnemonicNode>();
    a->SetDefinition("A", "", 0, false, 0, 0);
    CKvMnemonicNode* node_a = a.get();
    root.AddChild(std::move(a));
    auto b = std::make_unique<CKvMnemonicNode>();
    b->SetDefinition("B", "", 1, false, 0, 1);
    CKvMnemonicNode* node_b = b.get();
    node_a->AddChild(std::move(b));
    // The two lookups are needed for their side effect: each marks the node it finds.
    ASSERT_EQ(root.FindChild("A"), node_a);
    ASSERT_EQ(node_a->FindChild("B"), node_b);
    root.ResetMatched();
    EXPECT_FALSE(node_a->IsMatched());
    EXPECT_FALSE(node_b->IsMatched());
    EXPECT_TRUE(root.IsMatched()) << "the node itself keeps its mark";

    // B is marked directly while A gets its mark from a lookup, so the reset has to clear marks of
    // both origins on one path.
    node_b->SetMatched(true);
    root.FindChild("A");
    root.ResetMatched();
    EXPECT_FALSE(node_a->IsMatched());
    EXPECT_FALSE(node_b->IsMatched());

    auto marked = std::make_unique<CKvMnemonicNode>();
    marked->SetDefinition("C", "", 2, false, 0, 1);
    // Marked before it joins the tree, so no parent could take note of it at that moment. A was
    // cleared by the last reset, which means the next one must reach C below an unmarked node.
    marked->SetMatched(true);
    CKvMnemonicNode* node_c = marked.get();
    node_a->AddChild(std::move(marked));
    root.ResetMatched();
    EXPECT_FALSE(node_c->IsMatched());
}

TEST(CommandTreeIndex, EmptyFormsMatchOnlyAnEmptyMnemonic) {
    CKvMnemonicNode root;
    // A default node has empty short and long forms, which must not act as a match for every name.
    root.AddChild(std::make_unique<CKvMnemonicNode>());
    EXPECT_EQ(root.FindChild(""), root.GetChild(0));
    EXPECT_EQ(root.FindChild("A"), nullptr);
}

TEST(CommandTreeMnemonic, MatchingAndEquality) {
    CKvMnemonic m;
    m.short_form = "FREQ";
    m.long_form = "FREQUENCY";
    EXPECT_TRUE(m.MatchesShort("freq"));
    EXPECT_FALSE(m.MatchesShort("FREQU"));
    EXPECT_TRUE(m.MatchesLong("Frequency"));
    CKvMnemonic same = m;
    // Equality ignores the case of the forms, while a difference in level alone makes two
    // mnemonics unequal.
    same.short_form = "freq";
    EXPECT_TRUE(m == same);
    same.level = 1;
    EXPECT_FALSE(m == same);
}

// Starts from an empty tree, unlike the fixture above, so that each test supplies its own file
// text.
class CommandTreeFiles : public testing::TempRootTest {
protected:
    HRESULT Read(const std::string& text) {
        // Without this child, a count of 0 after a failed read would prove nothing, since the tree
        // would have been empty anyway.
        root_node_.AddChild(std::make_unique<CKvMnemonicNode>());  // replaced by every read
        return root_node_.ReadTree(WriteFile("t.xml", text));
    }
    CKvMnemonicNode root_node_;
};

TEST_F(CommandTreeFiles, BadFilesGiveEFailAndAnEmptyTree) {
    const std::string deep_open = [] {
        std::string s = "<r><cmdtree>";
        // Every header says level 0, which is valid, so the failure can only come from the nesting
        // of eleven elements.
        for (int i = 0; i < 11; ++i) s += "<header short=\"H\" level=\"0\">";
        for (int i = 0; i < 11; ++i) s += "</header>";
        return s + "</cmdtree></r>";
    }();
    const std::string cases[] = {
        "<r><cmds/></r>",                                             // no cmdtree
        "<r><cmdtree><header short=\"A\"></cmdtree></r>",             // not well-formed
        "<r><cmdtree><header short=\"A\" level=\"10\"/></cmdtree></r>",  // level beyond the slots
        "<r><cmdtree><header short=\"A\" level=\"-1\"/></cmdtree></r>",
        deep_open,                                                    // deeper than the slots
    };
    for (const std::string& text : cases) {
        EXPECT_EQ(Read(text), E_FAIL) << text;
        EXPECT_EQ(root_node_.GetChildCount(), 0u) << text;
    }
    // The child is added by hand because this read bypasses the helper: a missing file must empty
    // the tree just as a malformed one does.
    root_node_.AddChild(std::make_unique<CKvMnemonicNode>());
    EXPECT_EQ(root_node_.ReadTree(CComBSTR("C:\\missing.xml")), E_FAIL);
    EXPECT_EQ(root_node_.GetChildCount(), 0u);
}

TEST_F(CommandTreeFiles, AttributeConversions) {
    // Here cmdtree sits inside another element and is still found. The number " +1x" reads as 1,
    // since the leading space and sign are accepted and conversion stops at the x, while opt is
    // compared as text and " 1" fails.
    ASSERT_EQ(Read("<r><x><cmdtree><header short=\"a\" opt=\" 1\" suffix=\" +1x\" level=\"65537\" id=\"65636\"/>"
                   "<header long=\"IGNORED\" id=\"5\" opt=\"1\"/></cmdtree></x></r>"),
              S_OK);
    ASSERT_EQ(root_node_.GetChildCount(), 2u);
    const CKvMnemonic& a = root_node_.GetChild(0)->GetDefinition();
    EXPECT_EQ(a.short_form, "A");
    EXPECT_FALSE(a.IsOptional()) << "optional only for exactly \"1\"";
    EXPECT_EQ(a.GetSuffixKind(), 1);
    EXPECT_EQ(a.GetLevel(), 1) << "truncated to 16 bits";
    // 65636 less 65536 leaves 100.
    EXPECT_EQ(a.GetCommandNumber(), 100);
    const CKvMnemonic& none = root_node_.GetChild(1)->GetDefinition();
    // The second header still becomes a node, so it counts as a child, but its long form, id and
    // opt are dropped.
    EXPECT_TRUE(none == CKvMnemonic{}) << "without a short form every attribute is ignored";
}

}  // namespace
}  // namespace quor::remote
