/*
 * Exercises the unit converter through its COM interface, on an object made directly by its
 * factory function and not through the registry. The tests cover conversions across each kind of
 * scale, the error code for each kind of refusal, and the round trip between unit identifiers and
 * names.
 */
#include "outside/unit_converter/unit_converter.h"

#include <gtest/gtest.h>

#include "platform/com/ccombstr.h"
#include "platform/com/com_ptr.h"

namespace {

class UnitConverterTest : public ::testing::Test {
protected:
    // A failed assertion in SetUp keeps the test body from running, so the tests use converter_
    // without checking it.
    void SetUp() override { ASSERT_EQ(quor::outside::create_unit_converter(&converter_), S_OK); }
    CComPtr<IUnitConverter> converter_;
};

}  // namespace

TEST_F(UnitConverterTest, Conversions) {
    struct Case {
        double value;
        LONG from;
        LONG to;
        double expected;
    };
    const Case cases[] = {
        {0.0, 120000, 220000, 1.0},         // 0 dBm is 1 mW
        {10.0, 120000, 140000, 0.01},       // 10 dBm is 10 mW
        {1.0, 140000, 120000, 30.0},        // 1 W is 30 dBm
        {25.0, 40000, 100000, 298.15},      // Celsius to kelvin
        {212.0, 110000, 40000, 100.0},      // Fahrenheit to Celsius
        {1.5, 170000, 160000, 90.0},        // hours to minutes
        {1550e-9, 0, 150002, 193.414489},   // a wavelength as a frequency
        {3.0, 210000, 130001, 1.99526231},  // decibels to a ratio
        {3000.0, 210002, 210000, 3.0},      // millidecibels
        {2.0, 240003, 241003, 2e6},         // kilobit to millibit
        {180.0, 250000, 260000, 3.14159265},
    };
    for (const auto& c : cases) {
        double converted = 0;
        ASSERT_EQ(converter_->Convert(c.value, c.from, c.to, &converted), S_OK) << c.from << " -> " << c.to;
        // The tolerance is relative above 1 and absolute below: 2e6 may be off by 2, while 0.01
        // may be off by 1e-6.
        EXPECT_NEAR(converted, c.expected, 1e-6 * std::max(1.0, std::abs(c.expected))) << c.from << " -> " << c.to;
    }
}

TEST_F(UnitConverterTest, RefusedConversions) {
    // A marker value: it must still be there after the refusals below, which shows that a failed
    // conversion leaves the output alone.
    double converted = 7;
    EXPECT_EQ(converter_->Convert(1.0, 140000, 20000, &converted), E_INVALIDARG);  // power to time
    EXPECT_EQ(converter_->Convert(1.0, 140000, 999999, &converted), E_INVALIDARG);
    EXPECT_EQ(converter_->Convert(0.0, 140000, 120000, &converted), DISP_E_OVERFLOW);  // 0 W in dBm
    EXPECT_EQ(converted, 7);
    EXPECT_EQ(converter_->Convert(1.0, 140000, 120000, nullptr), E_POINTER);
}

TEST_F(UnitConverterTest, NamesAndIdentifiers) {
    // Every identifier the executive's unit commands accept has a name.
    const LONG accepted[] = {120000, 140000, 220000, 220003, 30000,  40000,  100000, 110000, 20000,
                             160000, 170000, 0,      150000, 130001, 210000, 210002, 230000, 240000,
                             240001, 240024, 241001, 241024, 250000, 260000};
    // The name found for an identifier must lead back to that same identifier, so two units
    // sharing a name would fail here for the later one.
    for (LONG id : accepted) {
        CComBSTR name;
        ASSERT_EQ(converter_->GetUnitName(id, &name), S_OK) << id;
        LONG back = -1;
        ASSERT_EQ(converter_->GetUnitId(name, &back), S_OK) << id;
        EXPECT_EQ(back, id);
    }
    LONG id = -1;
    EXPECT_EQ(converter_->GetUnitId(CComBSTR(u"\u00B5w"), &id), S_OK);
    EXPECT_EQ(id, 220003);
    EXPECT_EQ(converter_->GetUnitId(CComBSTR(u"furlong"), &id), E_INVALIDARG);
    // A null name counts as an unknown unit, unlike a null output pointer, which gives E_POINTER.
    EXPECT_EQ(converter_->GetUnitId(nullptr, &id), E_INVALIDARG);
    CComBSTR name;
    EXPECT_EQ(converter_->GetUnitName(-1, &name), E_INVALIDARG);
    EXPECT_EQ(name.m_str, nullptr);
}
