/*
 * Runs instrument command text through lexing, header resolution and parameter parsing, then
 * compares the HRESULT, the dispatch arguments and the dispid with expected values. The command
 * tree and the token tables are XML strings built here, written to files and loaded once for each
 * test. Parse ties the steps together: the header text yields a command number, the number yields
 * a definition, and the definition steers how CKvParser reads the parameters. Every Parse call
 * fills a new CKvParsedCommand, but the fake converter stays for the whole test, so its recorded
 * names and conversions pile up until a test clears them.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/com/bstr.h"
#include "platform/com/com_error.h"
#include "platform/com/safearray.h"
#include "remote/executive/parser.h"
#include "remote/parser/executive_messages.h"
#include "remote/parser/tests/fake_unit_converter.h"
#include "remote/parser/tests/parser_test_support.h"

namespace quor::remote {
namespace {

using testing::FakeUnitConverter;

const quor::com::ModuleResources kMessages = ExecutiveMessageResources();

// One command per data type under test; a parameter given as
// type4882/variant_type[/more data elements].
std::string Param(int type4882, int vartype, const std::string& more = "", const std::string& lists = "") {
    // The text in more lands inside the data element, after the variant type, while lists follows
    // it as a sibling; the unit and token lists belong in the second place. The vartype numbers
    // are VARIANT type codes: 2 is VT_I2, 3 VT_I4, 5 VT_R8, 8 VT_BSTR, 11 VT_BOOL and 8192
    // VT_ARRAY.
    return "<param><data><type4882>" + std::to_string(type4882) + "</type4882><variant_type>" +
           std::to_string(vartype) + "</variant_type>" + more + "</data>" + lists + "</param>";
}
std::string Cmd(int id, const std::string& params, const std::string& data = "") {
    // Here data adds elements to the command itself, not to a parameter. Command 16 uses both
    // levels: dispids 7 and 8 on the command, 77 and 78 on its parameter.
    return "<cmd><data><id>" + std::to_string(id) + "</id>" + data + "</data>" + params + "</cmd>";
}

// A header's id must match the id of a command further down, since the number found by resolving
// the header is what looks up the definition. Command 19 has no header, so no text reaches it: it
// defines local property 50 with reset value 20001, which command 18 names as the source of its
// default unit.
const std::string kTree = "<f><cmdtree>"
    "<header short='INT' id='1'/><header short='INTO' id='2'/><header short='DEC' id='3'/>"
    "<header short='DECE' id='4'/><header short='FREQ' id='5'/><header short='BOOL' id='6'/>"
    "<header short='SHOR' id='7'/><header short='CHAR' id='8'/><header short='CHART' id='9'/>"
    "<header short='NOND' id='10'/><header short='BLOC' id='11'/><header short='TEXT' id='12'/>"
    "<header short='EXPR' id='13'/><header short='STR' id='14'/><header short='TWO' id='15'/>"
    "<header short='DTOK' id='16'/><header short='CHAN' suffix='1' level='0'><header short='VOLT' level='1' id='17'/>"
    "</header><header short='UNIT' id='18'/><header short='NOPARSER' id='20'/><header short='OPTS' id='21'/>"
    "</cmdtree><cmds>" +
    Cmd(1, Param(4, 3)) + Cmd(2, Param(4, 3, "<opt>1</opt><def_value>-7.9</def_value>")) + Cmd(3, Param(5, 5)) +
    Cmd(4, Param(6, 5)) +
    Cmd(5, Param(6, 5, "<unit_invoke>150000</unit_invoke>", "<units><unit>150000</unit></units>")) +
    Cmd(6, Param(0, 11, "", "<value_tokens><tok>3</tok></value_tokens>")) +
    Cmd(7, Param(1, 2, "", "<value_tokens><tok>3</tok></value_tokens>")) + Cmd(8, Param(3, 8)) +
    Cmd(9, Param(3, 3, "", "<value_tokens><tok>3</tok></value_tokens>")) + Cmd(10, Param(9, 3)) +
    Cmd(11, Param(10, 8192)) + Cmd(12, Param(12, 8)) + Cmd(13, Param(13, 8)) + Cmd(14, Param(14, 8)) +
    Cmd(15, Param(4, 3) + Param(5, 5)) +
    Cmd(16, Param(5, 5, "<disp_cmd>77</disp_cmd><disp_query>78</disp_query>"), "<disp_cmd>7</disp_cmd><disp_query>8</disp_query>") +
    Cmd(17, Param(5, 5)) +
    Cmd(18, Param(5, 5, "<id_local_prop_def_unit>50</id_local_prop_def_unit><unit_invoke>20000</unit_invoke>")) +
    Cmd(19, "", "<type>3</type><prop_local>50</prop_local><value_reset>20001</value_reset>") +
    Cmd(20, Param(8, 3)) +
    Cmd(21, Param(5, 5, "<opt>1</opt><def_value>2.5</def_value><unit_invoke>20000</unit_invoke>") +
                Param(0, 11, "<opt>1</opt><def_value>1</def_value>") + Param(3, 8, "<opt>1</opt>") +
                Param(10, 8192, "<opt>1</opt>")) +
    "</cmds></f>";

// The Id is not unique: it names a set, and entries that share it are alternatives, as ON and OFF
// do under 3.
std::string Entry(const char* element, int id, const char* value, const char* name) {
    return std::string("<") + element + "><Id>" + std::to_string(id) + "</Id><Value>" + value + "</Value><ShortName>" +
           name + "</ShortName><FullName>" + name + "</FullName></" + element + ">";
}
// A parameter listing token set 3 takes ON as 1 and OFF as 0 but refuses OTHER, which sits in set
// 4. The suffix values are multipliers, so 5 K is 5000 and 5 M is 0.005.
const std::string kTokens = "<T><VTokens>" + Entry("VToken", 3, "1", "ON") + Entry("VToken", 3, "0", "OFF") +
                            Entry("VToken", 4, "9", "OTHER") + "</VTokens><DTokens>" + Entry("DToken", 20, "0", "DEF") +
                            "</DTokens><SFTokens>" + Entry("Suffix", 0, "1000", "K") + Entry("Suffix", 0, "0.001", "M") +
                            "</SFTokens></T>";

// The arguments in the order they were added, as "TYPE:value".
std::string Describe(CKvParsedCommand& command) {
    std::string out;
    DISPPARAMS* params = command.GetDispParams();
    // DISPPARAMS stores arguments last to first, so walking down from cArgs restores the order
    // they were added. For "TWO 1,2" rgvarg[1] holds the integer 1 and rgvarg[0] the double 2,
    // giving "I4:1 R8:2". The test comes before the decrement, so an empty list never enters the
    // loop.
    for (UINT i = params->cArgs; i-- > 0;) {
        const VARIANT& v = params->rgvarg[i];
        if (!out.empty()) out += " ";
        switch (v.vt) {
            case VT_I4: out += "I4:" + std::to_string(v.lVal); break;
            case VT_I2: out += "I2:" + std::to_string(v.iVal); break;
            // Only the exact VARIANT_TRUE counts as true, so the "BOOL 12" row also proves that a
            // nonzero number is normalised and not stored as 12.
            case VT_BOOL: out += std::string("BOOL:") + (v.boolVal == VARIANT_TRUE ? "true" : "false"); break;
            case VT_R8: {
                char text[64];
                // Six significant digits hide the rounding noise of binary fractions, so 5 times
                // 0.001 compares as 0.005.
                std::snprintf(text, sizeof text, "R8:%.6g", v.dblVal);
                out += text;
                break;
            }
            case VT_BSTR: out += "BSTR:" + quor::com::to_utf8(quor::com::bstr_view(v.bstrVal)); break;
            case VT_ARRAY | VT_I1: {
                // Starting at -1 makes a failed bound query read as length 0. Adding 1 to the
                // bound gives the length of an array that starts at 0: the five bytes of
                // "#15abcde" have upper bound 4.
                LONG upper = -1;
                SafeArrayGetUBound(v.parray, 1, &upper);
                out += "BLOCK:" + std::to_string(upper + 1);
                break;
            }
            // An unexpected type prints its number, so a failed comparison shows what arrived.
            default: out += "VT" + std::to_string(v.vt);
        }
    }
    return out;
}

class ParameterParsingTest : public testing::TempRootTest {
protected:
    // The base class is set up first and torn down last, so the objects made here live entirely
    // within its lifetime.
    void SetUp() override {
        TempRootTest::SetUp();
        ASSERT_EQ(FakeUnitConverter::CreateInstance(&fake_), S_OK);
        // These names, codes and the factor are the converter's whole world. The factor of 10 is
        // not a real scale; it makes a conversion visible in the result, as when 5 MHZ becomes 50.
        fake_->units = {{"mhz", 150004}, {"\u00B5s", 20006}, {"hour", 170000}, {"m", 0}};
        fake_->factor = 10.0;
        parser_ = std::make_unique<CKvParser>(fake_);
        auto tokens = std::make_unique<CTokensTable>();
        ASSERT_EQ(tokens->InitializeFrom(quor::com::to_utf8(quor::com::bstr_view(WriteFile("KvTokens.xml", kTokens)))),
                  S_OK);
        // Ownership of the table passes to the parser, so tokens is empty from here on.
        parser_->AdoptTokensTable(std::move(tokens));
        ASSERT_EQ(map_.ReadFile(WriteFile("cmds.xml", kTree)), S_OK);
    }
    void TearDown() override {
        // The parser was built on fake_, so it goes before the fixture gives up its reference.
        parser_.reset();
        fake_->Release();
        TempRootTest::TearDown();
    }

    // Parses one program message unit; gives its HRESULT and, on success,
    // its arguments in `args`.
    HRESULT Parse(const std::string& text, std::string* args = nullptr, DISPID* dispid = nullptr) {
        // E_UNEXPECTED stands for trouble in the test data, either text that does not lex or a
        // number without a definition. No case expects it, so such trouble shows up as a mismatch.
        auto unit = testing::LexUnit(text);
        if (!unit) return E_UNEXPECTED;
        CKvMnemonicNode* position = nullptr;
        LONG suffixes[kSuffixSlots] = {};
        ULONG number = 0;
        // The position starts as null on every call, so each header is resolved from the root and
        // no path carries over from an earlier Parse.
        const HRESULT resolved = map_.GetRoot()->ResolveHeader(*unit, position, suffixes, number);
        if (FAILED(resolved)) return resolved;
        CKvCommandDef* definition = map_.FindCommand(static_cast<WORD>(number));
        if (!definition) return E_UNEXPECTED;
        const bool query = (unit->GetFlags() & MU_QUERY) != 0;
        CKvParsedCommand command;
        // This sets the dispid the command starts with; a dispatch token met during parsing can
        // replace it, as 7 becomes 77 for "DTOK DEF".
        command.SetCommand(definition->type, definition->type_disp,
                           query ? definition->disp_query : definition->disp_cmd, query, &map_, definition);
        command.SetSuffixes(suffixes, kSuffixSlots);
        // ParseParameters reports bad input by throwing, and the catch turns that into the
        // returned HRESULT. On any failure args and dispid keep what the caller had in them, so
        // read them only after S_OK.
        try {
            parser_->ParseParameters(*unit, &map_, definition, command, 1);
        } catch (const _com_error& error) {
            return error.Error();
        }
        if (args) *args = Describe(command);
        if (dispid) *dispid = command.GetDispId();
        return S_OK;
    }

    // Holds the reference obtained from CreateInstance, which TearDown releases.
    FakeUnitConverter* fake_ = nullptr;
    std::unique_ptr<CKvParser> parser_;
    CKvCommandMap map_;
};

// The args text is compared only when result is S_OK; in failing rows it stays empty and is not
// checked.
struct Case {
    std::string text;
    HRESULT result;
    std::string args;
};

TEST_F(ParameterParsingTest, Table) {
    // One run of 256 digits is past the limit for both INT and DEC.
    const std::string many(256, '1');
    // Leading zeros do not count towards that limit in decimal input, so 256 of them before a 1
    // still parse. Binary input differs: 33 zeros after #B are already too many.
    const std::string zeros(256, '0');
    // Typed integers round halves away from zero, 2.5 to 3 and -2.5 to -3, and the range check
    // follows the rounding, so 2147483647.6 is refused. An integer default is truncated instead:
    // -7.9 becomes -7. SHOR keeps the low 16 bits, so 65537 gives 1, and NOND takes 32 bits as a
    // signed pattern, so #HFFFFFFFF gives -1. In OPTS, omitted optional parameters without a
    // default arrive as empty strings, even the one declared as an array.
    const Case cases[] = {
        // Integers.
        {"INT 2147483648", KV_E_PARAMETER_OUT_OF_RANGE, ""},
        {"INT -2147483648", S_OK, "I4:-2147483648"},
        {"INT +0042", S_OK, "I4:42"},
        {"INT 0000", S_OK, "I4:0"},
        {"INT " + many, KV_E_TOO_MANY_DIGITS, ""},
        {"INT " + zeros + "1", S_OK, "I4:1"},
        {"INT 12ab", S_OK, "I4:12"},
        {"INT -", KV_E_INVALID_CHARACTER_FOR_TYPE, ""},
        {"INT ON", KV_E_INVALID_CHARACTER_DATA, ""},
        {"INT !", KV_E_INVALID_CHARACTER_DATA, ""},
        {"INT #H1F", S_OK, "I4:31"},
        {"INT #Q17", S_OK, "I4:15"},
        {"INT #B101", S_OK, "I4:5"},
        {"INT 3.2E+1", S_OK, "I4:32"},
        {"INT 2.5", S_OK, "I4:3"},
        {"INT -2.5", S_OK, "I4:-3"},
        {"INT 12e", S_OK, "I4:12"},
        {"INT 2147483647.6", KV_E_PARAMETER_OUT_OF_RANGE, ""},
        {"INT 1e40000", KV_E_EXPONENT_TOO_LARGE, ""},
        {"INT .", KV_E_INVALID_CHARACTER_FOR_TYPE, ""},
        {"INT 'x'", KV_E_DATA_TYPE, ""},
        {"INT #15abcde", KV_E_DATA_TYPE, ""},
        {"INTO", S_OK, "I4:-7"},
        // Decimals, suffix multipliers and units.
        {"DEC 5 K", S_OK, "R8:5000"},
        {"DEC 1.5k", S_OK, "R8:1500"},
        {"DEC -.25", S_OK, "R8:-0.25"},
        {"DEC 1.2.3", KV_E_INVALID_CHARACTER_FOR_TYPE, ""},
        {"DEC 5K1", KV_E_INVALID_CHARACTER_FOR_TYPE, ""},
        {"DEC K", KV_E_NUMERIC_DATA, ""},
        {"DEC 1E4", KV_E_INVALID_CHARACTER_FOR_TYPE, ""},
        {"DEC " + many, KV_E_TOO_MANY_DIGITS, ""},
        {"DEC " + zeros + "1.5", S_OK, "R8:1.5"},
        {"DECE 1E40000", KV_E_EXPONENT_TOO_LARGE, ""},
        {"DECE 1e-40000", KV_E_EXPONENT_TOO_LARGE, ""},
        {"DECE 2.5E+3", S_OK, "R8:2500"},
        {"DECE 1E308 K", KV_E_NUMERIC_DATA, ""},
        {"DECE #HFF", S_OK, "R8:255"},
        {"DECE #B101", S_OK, "R8:5"},
        {"FREQ 5 MHZ", S_OK, "R8:50"},
        {"FREQ 5 HOURS", E_INVALIDARG, ""},
        {"UNIT 3 US", S_OK, "R8:30"},
        // Booleans, shorts and character data with value tokens.
        {"BOOL ON", S_OK, "BOOL:true"},
        {"BOOL off", S_OK, "BOOL:false"},
        {"BOOL 0", S_OK, "BOOL:false"},
        {"BOOL 12", S_OK, "BOOL:true"},
        {"BOOL 1X", KV_E_INVALID_CHARACTER_FOR_TYPE, ""},
        {"BOOL OTHER", KV_E_INVALID_CHARACTER_DATA, ""},
        {"BOOL O1", KV_E_DATA_TYPE, ""},
        {"BOOL -1", KV_E_INVALID_CHARACTER_FOR_TYPE, ""},
        {"SHOR 65537", S_OK, "I2:1"},
        {"SHOR ON", S_OK, "I2:1"},
        {"CHAR abc_1", S_OK, "BSTR:abc_1"},
        {"CHAR a-b", KV_E_INVALID_CHARACTER_DATA, ""},
        {"CHART on", S_OK, "I4:1"},
        {"CHART NONE", KV_E_INVALID_CHARACTER_DATA, ""},
        // Non-decimal numbers.
        {"NOND #HFFFFFFFF", S_OK, "I4:-1"},
        {"NOND #H100000000", KV_E_PARAMETER_OUT_OF_RANGE, ""},
        {"NOND #Q777", S_OK, "I4:511"},
        {"NOND #B" + std::string(32, '1'), S_OK, "I4:-1"},
        {"NOND #B" + std::string(33, '0'), KV_E_TOO_MANY_DIGITS, ""},
        {"NOND 12", KV_E_INVALID_CHARACTER_FOR_TYPE, ""},
        // Blocks, text, expressions, strings.
        {"BLOC #15abcde", S_OK, "BLOCK:5"},
        {"TEXT 'a b'", S_OK, "BSTR:a b"},
        {"EXPR (1,(2))", S_OK, "BSTR:1,2"},
        {"STR \"x y\"", S_OK, "BSTR:x y"},
        // Counts.
        {"INT 1,2", KV_E_PARAMETER_NOT_ALLOWED, ""},
        {"INT", KV_E_MISSING_PARAMETER, ""},
        {"TWO 1", KV_E_MISSING_PARAMETER, ""},
        {"TWO 1,2", S_OK, "I4:1 R8:2"},
        {"TWO ,2", KV_E_MISSING_PARAMETER, ""},
        {"NOPARSER 1", KV_E_DATA_TYPE, ""},
        {"OPTS", S_OK, "R8:2.5 BOOL:true BSTR: BSTR:"},
        // Header suffixes come first.
        {"CHAN3:VOLT 2", S_OK, "I4:3 R8:2"},
    };
    for (const Case& c : cases) {
        std::string args;
        // A failed expectation does not stop the loop, so one run reports every bad row, each
        // labelled with its input.
        EXPECT_EQ(Parse(c.text, &args), c.result) << c.text;
        if (c.result == S_OK) {
            EXPECT_EQ(args, c.args) << c.text;
        }
    }
}

TEST_F(ParameterParsingTest, UnitNamesReachTheConverter) {
    std::string args;
    ASSERT_EQ(Parse("FREQ 5 MHZ", &args), S_OK);
    // Calling back() on an empty vector is undefined, so the test stops here if nothing was
    // recorded.
    ASSERT_FALSE(fake_->names.empty());
    EXPECT_EQ(fake_->names.back(), "mhz");
    ASSERT_FALSE(fake_->conversions.empty());
    // The source code comes from the fake's entry for "mhz", the target from the parameter's
    // unit_invoke element.
    EXPECT_EQ(fake_->conversions.back().from, 150004);
    EXPECT_EQ(fake_->conversions.back().to, 150000);

    // The converter knows "hour", so the refusal comes from matching it against the parameter's
    // units. "HOURS" in the table is unknown to the converter and gives E_INVALIDARG instead.
    EXPECT_EQ(Parse("FREQ 5 HOUR", &args), KV_E_INVALID_UNIT_SUFFIX) << "an hour is not a frequency";
    EXPECT_EQ(fake_->names.back(), "hour") << "no micro sign in the names of hours";
    EXPECT_EQ(Parse("UNIT 3 us", &args), S_OK);
    EXPECT_EQ(fake_->names.back(), "\u00B5s");

    // A number without a unit is in the unit the local property holds.
    fake_->conversions.clear();
    ASSERT_EQ(Parse("UNIT 3", &args), S_OK);
    ASSERT_EQ(fake_->conversions.size(), 1u);
    // Nothing has set local property 50, so its reset value 20001 is the source unit, and
    // unit_invoke supplies 20000 as the target. The typed 3 is therefore converted although no
    // unit was written.
    EXPECT_EQ(fake_->conversions[0].from, 20001);
    EXPECT_EQ(fake_->conversions[0].to, 20000);
    // "M" is a unit name where the default unit is the metre, else a multiplier.
    EXPECT_EQ(Parse("DEC 5 M", &args), S_OK);
    // The fake also lists "m" as a unit, but DEC declares none, so the multiplier 0.001 applies.
    EXPECT_EQ(args, "R8:0.005");
}

TEST_F(ParameterParsingTest, OmittedOptionalNumberTakesItsDefaultUnconverted) {
    fake_->conversions.clear();
    std::string args;
    ASSERT_EQ(Parse("OPTS", &args), S_OK);
    // OPTS has a unit_invoke, so a typed number could be converted; its default 2.5 is passed on
    // as it stands, where a conversion would have made it 25.
    EXPECT_TRUE(fake_->conversions.empty());
}

TEST_F(ParameterParsingTest, DispatchTokenChangesTheDispid) {
    std::string args;
    DISPID dispid = 0;
    ASSERT_EQ(Parse("DTOK DEF", &args, &dispid), S_OK);
    EXPECT_EQ(dispid, 77);
    // The argument is the token's Id, 20, not its Value of 0, and it arrives as an integer
    // although the parameter is declared as a double.
    EXPECT_EQ(args, "I4:20");
    ASSERT_EQ(Parse("DTOK? DEF", &args, &dispid), S_OK);
    EXPECT_EQ(dispid, 78);
    // The same omission in a command fails with KV_E_MISSING_PARAMETER, as the row for a bare
    // "INT" shows. In a query the command's own disp_query, 8, stays in force and no argument is
    // added.
    ASSERT_EQ(Parse("DTOK?", &args, &dispid), S_OK) << "the definition is skipped in the query";
    EXPECT_EQ(dispid, 8);
    EXPECT_EQ(args, "");
    EXPECT_EQ(Parse("CHAR? abc"), KV_E_PARAMETER_NOT_ALLOWED) << "neither a token nor present on query";
    // A plain number is not a dispatch token, so the query refuses it even on a parameter that
    // does accept tokens.
    EXPECT_EQ(Parse("DTOK? 5"), KV_E_PARAMETER_NOT_ALLOWED);
}

}  // namespace
}  // namespace quor::remote
