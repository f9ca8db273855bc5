/*
 * Checks how CKvCommandMap turns a command file into a header tree, command definitions and local
 * properties. Each test writes XML below a temporary root, reads it through ReadFile and inspects
 * the result with FindCommand, GetRoot or GetLocalProperties. A header resolved in the tree gives
 * a number, and that number is the key to the definition, so the ids in the two sections of a file
 * must agree. The later tests cover missing sections, odd values and the resetting of changed
 * properties.
 */
#include "remote/parser/command_map.h"

#include <gtest/gtest.h>

#include "platform/com/com_error.h"
#include "remote/parser/executive_messages.h"
#include "remote/parser/parsed_command.h"
#include "remote/parser/tests/parser_test_support.h"

namespace quor::remote {
namespace {

const quor::com::ModuleResources kMessages = ExecutiveMessageResources();

// The example of a system-error query and a measured power property.
constexpr const char* kExample = R"(<file>
<cmdtree>
  <header short="SYST" long="SYSTEM" level="0">
    <header short="ERR" long="ERROR" level="1" id="410"/>
  </header>
  <header short="MEAS" long="MEASURE" suffix="1" level="0">
    <header short="POW" long="POWER" level="1" id="20"/>
  </header>
</cmdtree>
<cmds>
  <cmd><data><id>410</id><form_query>1</form_query><type>4</type><disp_query>114</disp_query></data></cmd>
  <cmd>
    <data><id>20</id><type>0</type><type_disp>2</type_disp><disp_cmd>5</disp_cmd><disp_query>5</disp_query></data>
    <param>
      <data><type4882>5</type4882><variant_type>5</variant_type><opt>1</opt><unit_invoke>140000</unit_invoke></data>
      <units><unit>140000</unit><unit>120003</unit></units>
    </param>
    <response_format><type4882>5</type4882><variant_type>5</variant_type></response_format>
  </cmd>
</cmds>
</file>)";

class CommandMapTest : public testing::TempRootTest {
protected:
    HRESULT Read(const std::string& text) { return map_.ReadFile(WriteFile("cmds.xml", text)); }
    CKvCommandMap map_;
};

TEST_F(CommandMapTest, ReadsTheExample) {
    ASSERT_EQ(Read(kExample), S_OK);
    EXPECT_EQ(map_.GetRoot()->GetDefinition().short_form, "ROOT");
    EXPECT_TRUE(map_.GetRoot()->IsMatched());
    ASSERT_EQ(map_.GetCommandCount(), 2u);

    const CKvCommandDef* error = map_.FindCommand(410);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->form_query, KV_FORM_QUERY_ONLY);
    EXPECT_EQ(error->type, KV_CMD_PLATFORM);
    EXPECT_EQ(error->disp_query, 114);
    EXPECT_EQ(error->type_disp, 1u) << "default";
    // Command 410 has no response_format element, which shows as a null pointer rather than as a
    // format with default values.
    EXPECT_EQ(error->GetResponseFormat(), nullptr);

    const CKvCommandDef* power = map_.FindCommand(20);
    ASSERT_NE(power, nullptr);
    EXPECT_EQ(power->type_disp, KV_DISP_PROPERTY);
    ASSERT_EQ(power->GetParams().size(), 1u);
    const CKvParamDef& param = *power->GetLastParam();
    EXPECT_TRUE(param.opt);
    // The file does not mention present_on_query for this parameter, so it stays false.
    EXPECT_FALSE(param.present_on_query);
    EXPECT_EQ(param.type4882, 5);
    // The 5 in the file is the numeric value of VT_R8 and is used as the variant type directly.
    EXPECT_EQ(param.variant_type, VT_R8);
    EXPECT_EQ(param.unit_invoke, 140000);
    EXPECT_EQ(param.units, (std::vector<LONG>{140000, 120000})) << "units are kept as their families";
    ASSERT_NE(power->GetResponseFormat(), nullptr);
    EXPECT_EQ(power->GetResponseFormat()->type4882, 5);
    EXPECT_EQ(power->GetResponseFormat()->unit_invoke_out, kNoUnit);
    EXPECT_EQ(map_.FindCommand(21), nullptr);

    // MEAS2:POW resolves to command 20 with 2 in slot 0 and 0 in slot 1.
    auto unit = testing::LexUnit("MEAS2:POW 3");
    CKvMnemonicNode* position = nullptr;
    LONG suffixes[kSuffixSlots] = {};
    ULONG number = 0;
    // MEAS has suffix="1", so its digit is accepted and stored under its level, 0. POW has no
    // suffix attribute and writes 0 to the slot of level 1.
    ASSERT_EQ(map_.GetRoot()->ResolveHeader(*unit, position, suffixes, number), S_OK);
    EXPECT_EQ(number, 20u);
    EXPECT_EQ(suffixes[0], 2);
    EXPECT_EQ(suffixes[1], 0);
}

TEST_F(CommandMapTest, MissingSectionsAndFiles) {
    // The header tree is read before the lack of a cmds section is noticed, so a failed read can
    // still have replaced the tree.
    EXPECT_EQ(Read("<f><cmdtree><header short=\"A\" id=\"1\"/></cmdtree></f>"), E_FAIL) << "no cmds";
    EXPECT_EQ(map_.GetRoot()->GetChildCount(), 1u) << "the tree read before stays";
    CKvCommandMap other;
    EXPECT_EQ(other.ReadFile(CComBSTR("C:\\none.xml")), E_FAIL);
    // The outer element is never closed, so the text is not well-formed even though it contains a
    // cmds element.
    EXPECT_EQ(other.ReadFile(WriteFile("bad.xml", "<f><cmds/>")), E_FAIL);
    CKvCommandMap empty;
    // Sections that are present but empty count as a valid file without commands.
    EXPECT_EQ(empty.ReadFile(WriteFile("empty.xml", "<f><cmdtree/><cmds/></f>")), S_OK);
    EXPECT_EQ(empty.GetCommandCount(), 0u);
}

TEST_F(CommandMapTest, DefinitionRules) {
    // One file holds all the rule cases: a repeated number, a command without data, values out of
    // range or with stray characters, and units given outside a parameter's own data. Most values
    // are chosen so that a different conversion would give a different result.
    ASSERT_EQ(Read(R"(<f><cmdtree/><cmds>
      <cmd><data><id>7</id><type>4</type></data></cmd>
      <cmd><data><id>7</id><type>5</type></data></cmd>
      <cmd><param><data><type4882>1</type4882></data></param></cmd>
      <cmd><data><id>8</id><form_query>-1</form_query><type>3</type><prop_local>11</prop_local>
                 <prop_local_parent>1</prop_local_parent><value_reset>140000</value_reset></data>
        <param><units><unit>5</unit></units></param>
        <param><data><opt> 1</opt><present_on_query>yes</present_on_query><unit_invoke></unit_invoke>
                     <def_value>2.5e1x</def_value></data></param>
        <param><units><unit>20003</unit><unit>20001</unit></units><value_tokens><tok>3</tok><tok>4</tok></value_tokens></param>
        <suffix_prop_ids><suffix>65537</suffix></suffix_prop_ids>
        <response_format/>
      </cmd>
      <cmd><data><id>9</id><type>4</type><prop_local>12</prop_local><value_reset>1</value_reset></data></cmd>
      <cmd><data><id>10</id><type>3</type><value_reset>1</value_reset></data></cmd>
    </cmds></f>)"),
              S_OK);
    EXPECT_EQ(map_.FindCommand(7)->type, KV_CMD_PLATFORM) << "the first definition of a number is used";
    const CKvCommandDef* bare = map_.FindCommand(0);
    ASSERT_NE(bare, nullptr) << "a cmd without data is number 0";
    EXPECT_EQ(bare->form_query, KV_FORM_BOTH);
    EXPECT_EQ(bare->type, 0u);
    EXPECT_EQ(bare->type_disp, 1u);

    const CKvCommandDef* local = map_.FindCommand(8);
    // The file says -1, which becomes 65535 when only the low 16 bits are kept.
    EXPECT_EQ(local->form_query, 65535u) << "truncated to 16 bits";
    // Three param elements are in the file, but the first and third have no data. The first comes
    // before there is a parameter to extend, so its unit 5 shows up nowhere in the list checked
    // below.
    ASSERT_EQ(local->GetParams().size(), 1u) << "a param without data adds none";
    const CKvParamDef& param = *local->GetLastParam();
    // Neither " 1" with its leading space nor "yes" sets a flag.
    EXPECT_FALSE(param.opt);
    EXPECT_FALSE(param.present_on_query);
    // An empty unit_invoke element counts like an absent one.
    EXPECT_EQ(param.unit_invoke, kNoUnit);
    // Conversion stops at the x, so "2.5e1x" gives 2.5 times 10.
    EXPECT_EQ(param.def_value, 25.0);
    // 20003 and 20001 both become 20000, and the duplicate is kept, so the list has as many
    // entries as the file.
    EXPECT_EQ(param.units, (std::vector<LONG>{20000, 20000})) << "to the previous parameter";
    EXPECT_EQ(param.value_tokens, (std::vector<LONG>{3, 4}));
    // 65537 less 65536 leaves 1 in a WORD.
    EXPECT_EQ(local->GetSuffixPropIds(), (std::vector<WORD>{1}));
    ASSERT_NE(local->GetResponseFormat(), nullptr) << "an empty response_format still sets one";
    EXPECT_EQ(local->GetResponseFormat()->unit_invoke_out, kNoUnit);

    // Command 8 meets both conditions. Command 9 has a prop_local but type 4, and command 10 has
    // type 3 but no prop_local.
    EXPECT_EQ(map_.GetLocalProperties().GetCount(), 1u) << "only type 3 with a prop_local defines one";
    CComVariant value;
    map_.GetLocalProperties().GetValue(&value, 11);
    EXPECT_EQ(value.vt, VT_I4);
    EXPECT_EQ(value.lVal, 140000);
    // Counted again after GetValue, to show that reading a property does not add one.
    EXPECT_EQ(map_.GetLocalProperties().GetCount(), 1u);
    // The file was accepted although parent 1 is undefined; the gap is only noticed when the chain
    // of parents is followed.
    EXPECT_THROW(map_.GetLocalProperties().GetRootId(11), _com_error) << "its parent 1 is not defined";
}

TEST_F(CommandMapTest, ResetLocalProperties) {
    ASSERT_EQ(Read(R"(<f><cmdtree/><cmds><cmd><data><id>1</id><type>3</type><prop_local>1</prop_local>
      <value_reset>120000</value_reset></data></cmd></cmds></f>)"),
              S_OK);
    // A value different from the file's 120000, so that the last check passes only if the reset
    // has put the old value back.
    const CComVariant changed(LONG{140000});
    map_.GetLocalProperties().SetValue(1, &changed);
    map_.ResetLocalProperties();
    CComVariant value;
    map_.GetLocalProperties().GetValue(&value, 1);
    EXPECT_EQ(value.lVal, 120000);
}

}  // namespace
}  // namespace quor::remote
