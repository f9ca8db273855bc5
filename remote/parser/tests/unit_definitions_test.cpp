/*
 * Checks unit families, unit names and the conversions of parameters and responses against a fake
 * converter. The fake multiplies by its factor and records each call, so a test can tell a value
 * that was never sent to it from one that was converted. The fixture creates the fake for each
 * test and lends it to the calls as a plain pointer.
 */
#include "remote/parser/unit_definitions.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "platform/com/com_error.h"
#include "remote/parser/executive_messages.h"
#include "remote/parser/tests/fake_unit_converter.h"

namespace quor::remote {
namespace {

using testing::FakeUnitConverter;

const quor::com::ModuleResources kUnitMessages = ExecutiveMessageResources();

class UnitDefinitionsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(FakeUnitConverter::CreateInstance(&fake_), S_OK);
        // A factor other than 1 makes each conversion visible in the value.
        fake_->factor = 1000.0;
    }
    // Gives back the reference that CreateInstance handed out.
    void TearDown() override { fake_->Release(); }
    FakeUnitConverter* fake_ = nullptr;
};

TEST(UnitFamily, RoundsDownToTheFamily) {
    // A family is the unit rounded down to a multiple of 10000, so units below 10000 belong to
    // family 0.
    EXPECT_EQ(UnitFamily(20003), 20000);
    EXPECT_EQ(UnitFamily(241024), 240000);
    EXPECT_EQ(UnitFamily(9999), 0);
}

// Written names, from a suffix (ANSI bytes) or a unit command (UTF-16), as
// the converter knows them.
TEST(ConverterUnitName, LowerCaseWithTheMicroSignOutsideHoursAndMinutes) {
    // In UW and US the U stands for the micro sign; the u inside hour and minute must stay a
    // letter.
    const std::pair<const char*, std::u16string> cases[] = {
        {"MW", u"mw"},       {"UW", u"\u00B5w"},  {"\xb5W", u"\u00B5w"},
        {"HOUR", u"hour"},   {"Minute", u"minute"}, {"US", u"\u00B5s"},
    };
    for (const auto& [written, name] : cases) {
        EXPECT_EQ(ConverterUnitName(std::string_view(written)), name) << written;
        std::u16string wide;
        // Where char is signed, 0xB5 widened directly would become 0xFFB5; going through unsigned
        // char gives U+00B5.
        for (char c : std::string_view(written)) wide.push_back(static_cast<unsigned char>(c));
        EXPECT_EQ(ConverterUnitName(wide), name) << written;
    }
}

TEST_F(UnitDefinitionsTest, NoUnitPassesAnyValueUnconverted) {
    CKvParamDef param;
    param.SetUnits({10000});
    double value = 5.0;
    // 20003 is outside the accepted family 10000 and still passes: without a unit of its own the
    // parameter never gets as far as the family check.
    EXPECT_EQ(param.ConvertToDefinedUnit(fake_, 20003, value), S_OK);
    EXPECT_EQ(value, 5.0);
    EXPECT_TRUE(fake_->conversions.empty());
}

TEST_F(UnitDefinitionsTest, WrittenUnitMustBeOfAnAcceptedFamily) {
    CKvParamDef param;
    param.unit_invoke = 10000;
    param.SetUnits({10000});
    double value = 5.0;
    try {
        param.ConvertToDefinedUnit(fake_, 20003, value);
        ADD_FAILURE() << "accepted";
    } catch (const _com_error& error) {
        EXPECT_EQ(error.Error(), KV_E_INVALID_UNIT_SUFFIX);
    }
    EXPECT_EQ(param.ConvertToDefinedUnit(fake_, 10007, value), S_OK);
    // 5 times 1000: the refused call before this one left the value untouched.
    EXPECT_EQ(value, 5000.0);
    ASSERT_EQ(fake_->conversions.size(), 1u);
    EXPECT_EQ(fake_->conversions[0].from, 10007);
    EXPECT_EQ(fake_->conversions[0].to, 10000);
    param.SetUnits({});
    EXPECT_EQ(param.ConvertToDefinedUnit(fake_, 20003, value), S_OK) << "no families: any unit";
}

TEST_F(UnitDefinitionsTest, ConverterFailureCarriesItsErrorInformation) {
    CKvParamDef param;
    // Unit 0 is a unit like others, not the absence of one, so the converter is reached.
    param.unit_invoke = 0;
    fake_->failing_unit = 1;
    double value = 1.0;
    try {
        param.ConvertToDefinedUnit(fake_, 1, value);
        ADD_FAILURE() << "accepted";
    } catch (const _com_error& error) {
        EXPECT_EQ(error.Error(), E_INVALIDARG);
        EXPECT_EQ(quor::com::to_utf8(quor::com::bstr_view(static_cast<BSTR>(error.Description()))), "No such unit");
    }
}

TEST_F(UnitDefinitionsTest, ResponseSideConvertsAlwaysUnlessNoUnit) {
    CKvResponseFormatDef format;
    double value = 2.0;
    EXPECT_EQ(format.ConvertFromDefinedUnit(fake_, 140000, value), S_OK);
    EXPECT_EQ(value, 2.0);
    format.unit_invoke_out = 140000;
    // The converter is called even from 140000 to 140000, so the fake turns 2 into 2000.
    EXPECT_EQ(format.ConvertFromDefinedUnit(fake_, 140000, value), S_OK) << "even to the same unit";
    EXPECT_EQ(value, 2000.0);
    ASSERT_EQ(fake_->conversions.size(), 1u);
    EXPECT_EQ(fake_->conversions[0].from, 140000);
}

}  // namespace
}  // namespace quor::remote
