// Numbers with unit suffixes converted by the unit converter stand-in.
#include <gtest/gtest.h>

#include "platform/com/com_error.h"
#include "remote/executive/parser.h"
#include "remote/parser/executive_messages.h"
#include "remote/parser/tests/parser_test_support.h"

namespace quor::remote {
namespace {

// Runs program text through the lexer and CKvParser and checks that a number's suffix scales it to
// the unit selected by unit_invoke.
const quor::com::ModuleResources kRealUnitsMessages = ExecutiveMessageResources();

double Parsed(CKvParser& parser, CKvParamDef& param, const std::string& text) {
    CKvCommandDef definition;
    // AddParam takes ownership, so it gets a copy and the test can change unit_invoke between
    // calls.
    auto owned = std::make_unique<CKvParamDef>(param);
    definition.AddParam(std::move(owned));
    // X stands as the command header, so the text after it is lexed as a parameter.
    auto unit = testing::LexUnit("X " + text);
    CKvParsedCommand command;
    command.SetCommand(0, 1, 1, false, nullptr, &definition);
    parser.ParseParameters(*unit, nullptr, &definition, command, -1);
    EXPECT_EQ(command.GetDispParams()->cArgs, 1u);
    // Reading dblVal relies on the parameter's variant_type being VT_R8.
    return command.GetDispParams()->rgvarg[0].dblVal;
}

TEST(RealUnits, FrequencyPowerAndTime) {
    CComPtr<IUnitConverter> converter;
    ASSERT_EQ(quor::outside::create_unit_converter(&converter), S_OK);
    CKvParser parser(converter);
    CKvParamDef param;
    param.type4882 = 6;
    param.variant_type = VT_R8;
    param.unit_invoke = 150000;  // hertz
    EXPECT_DOUBLE_EQ(Parsed(parser, param, "5 MHZ"), 5e6);
    EXPECT_DOUBLE_EQ(Parsed(parser, param, "2.5khz"), 2500.0);
    param.unit_invoke = 140000;  // watt
    EXPECT_NEAR(Parsed(parser, param, "3 uW"), 3e-6, 1e-18);
    // Zero dBm is one milliwatt, so the result in watts is 0.001.
    EXPECT_NEAR(Parsed(parser, param, "0 DBM"), 1e-3, 1e-15);
    param.unit_invoke = 20000;  // second
    EXPECT_DOUBLE_EQ(Parsed(parser, param, "2 HOUR"), 7200.0);
    // An unsuitable suffix must throw, not leave 2 unscaled.
    EXPECT_THROW(Parsed(parser, param, "2 parsec"), _com_error);
}

}  // namespace
}  // namespace quor::remote
