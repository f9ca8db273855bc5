// The E2 layer is the E3 family's rows with its own data: what differs is
// checked here (the E1 child, the G.742 spare bit, SDT layer 14), the rest
// once more in short.
#include <gtest/gtest.h>

#include <vector>

#include "instruments/transport/test_case/state/tests/state_codes.h"
#include "instruments/transport/database/tests/refusal.h"
#include "instruments/transport/layers/pdh/common/tests/pdh_com_fixture.h"
#include "instruments/transport/layers/pdh/e2/test_app_e2_rx_host.h"
#include "instruments/transport/layers/pdh/e2/test_app_e2_tx_host.h"

namespace {

using namespace state_codes;
using db_testing::kInvalidArgument;
using V = std::vector<LONG>;

// Mounts the transmitter host and finds its interfaces by name on each call.
class E2TxTest : public PdhComTest<TestAppE2TxHost> {
protected:
    CComPtr<IE2ConfigurationTx> Configuration() { return Lookup<IE2ConfigurationTx>("Configuration"); }
    CComPtr<IE2Injection> Injection() { return Lookup<IE2Injection>("Injection"); }
    // The list is returned into the smart pointer, which releases it once its values are copied
    // out.
    V Framings() {
        CComPtr<IFramingList> list;
        EXPECT_EQ(Configuration()->GetAvailableFramings(&list.p), S_OK);
        return Values(list.p);
    }
};

// Adds and removes one child per pass. Mapping 41 narrows the framings to {1} and sends one
// configuration update, while 42 leaves both framings and sends nothing. After each removal both
// framings must be back.
TEST_F(E2TxTest, AnE1ChildAllowsOnlyFramedAndAnyOtherChildBoth) {
    JoinAndMount();
    ASSERT_EQ(Configuration()->put_Framing(E2FramingUnframed), S_OK);
    application.platform.Take();
    const struct {
        std::uint8_t mapping;
        V framings;
        int sent;
    } children[] = {{41, {1}, 1}, {42, {0, 1}, 0}};
    for (const auto& child : children) {
        // Each pass starts unframed, so that a child allowing only Framed really has something to
        // change.
        ASSERT_EQ(Configuration()->put_Framing(E2FramingUnframed), S_OK);
        // Drops the update of the line above, which would otherwise count towards the child's.
        application.platform.Take();
        PdhChild carried(application, owner, child.mapping);
        host.AddChildApplication(&carried);
        EXPECT_EQ(Framings(), child.framings) << int(child.mapping);
        EXPECT_EQ(Sent("Configuration"), child.sent) << int(child.mapping);
        // The host was given the address of a local object, so the child has to be taken out
        // before the pass ends and destroys it.
        host.RemoveChildApplication(&carried);
        EXPECT_EQ(Framings(), (V{0, 1}));
    }
}

// Unframed leaves only alarm 0 and no error type, so setting FAS is refused as an invalid
// argument. Framed offers alarms 0 to 2, accepts FAS and makes the spare bit editable.
TEST_F(E2TxTest, TheFramingDecidesTheTypesAndTheG742SpareBit) {
    JoinAndMount();
    const struct {
        EE2Framing framing;
        V alarms;
        HRESULT set_error;
        std::uint32_t spare;
    } rows[] = {{E2FramingUnframed, {0}, kInvalidArgument, NA}, {E2FramingFramed, {0, 1, 2}, S_OK, ED}};
    // The framed row must stay last: the checks after the loop rely on the framing it leaves.
    for (const auto& row : rows) {
        ASSERT_EQ(Configuration()->put_Framing(row.framing), S_OK);
        CComPtr<IAlarmTypeList> alarms;
        ASSERT_EQ(Injection()->GetAvailableAlarmTypes(&alarms.p), S_OK);
        EXPECT_EQ(Values(alarms.p), row.alarms);
        EXPECT_EQ(Injection()->SetErrorType(ErrorGenerationModeAutomated, E2ErrorTypeFas), row.set_error);
        EXPECT_EQ(State(host.GetInjection(), "SpareBitG742"), row.spare);
    }
    EXPECT_EQ(Injection()->put_SpareBitG742(2), kInvalidArgument);
    EXPECT_EQ(Error(), "Invalid spare bit");
    // Only the refusal of this rate is checked, not its code.
    EXPECT_NE(Injection()->put_AutomatedErrorRate(1e-10), S_OK);
    EXPECT_EQ(State(host.GetInjection(), "AutomatedErrorContinuousModeStatus"), NA);
    // Nine members come from the base injection; the spare bit and its mask make eleven.
    EXPECT_EQ(MemberNames(Injection()).size(), 11u);
    EXPECT_EQ(MemberNames(Injection()).back(), "SpareBitG742Mask");
}

// The same fixture for the receiver host, with the statistic in place of the injection.
class E2RxTest : public PdhComTest<TestAppE2RxHost> {
protected:
    CComPtr<IE2ConfigurationRx> Configuration() { return Lookup<IE2ConfigurationRx>("Configuration"); }
    CComPtr<IE2StatisticRx> Statistic() { return Lookup<IE2StatisticRx>("Statistic"); }
};

// Shows that a new statistic record holds 0 in its spare bit and mask until SetDefaults raises
// both to 1, whereas a new configuration has framing 1 at once.
TEST_F(E2RxTest, ItsRecordsAreTheOnesTheReceivePartsGive) {
    DbE2StatisticRx fresh(DbObjectIdentifier("E2OhRx", "Statistic"));
    EXPECT_EQ(Member<std::uint8_t>(fresh, "SpareBitG742").GetValue(), 0);
    EXPECT_EQ(Member<std::uint8_t>(fresh, "SpareBitG742Mask").GetValue(), 0);
    fresh.SetDefaults();
    EXPECT_EQ(Member<std::uint8_t>(fresh, "SpareBitG742").GetValue(), 1);
    EXPECT_EQ(Member<std::uint8_t>(fresh, "SpareBitG742Mask").GetValue(), 1);
    std::vector<std::uint32_t> alarms, errors;
    for (const auto& [type, member] : fresh.GetAlarms()) alarms.push_back(type);
    for (const auto& [type, member] : fresh.GetErrors()) errors.push_back(type);
    EXPECT_EQ(alarms, (std::vector<std::uint32_t>{0, 1, 2}));
    EXPECT_EQ(errors, (std::vector<std::uint32_t>{0}));
    // Compares addresses: the map must point to the record's own member and not to a copy.
    EXPECT_EQ(fresh.GetAlarms().at(2), &Member<AlarmContainer>(fresh, "AlarmLof"));
    DbE2ConfigurationRx configuration(DbObjectIdentifier("E2OhRx", "Configuration"));
    EXPECT_EQ(Member<std::uint8_t>(configuration, "Framing").GetValue(), 1);
}

// Triggers are written in hexadecimal: 0xE is layer 14, the next digit is 1 for an alarm or 2 for
// an error, and the rest is the type. So 0xE1002 is alarm 2, LOF, and 0xE2000 is error 0, FAS.
// Unframed leaves only 0xE1000, AIS.
TEST_F(E2RxTest, TheFramingDecidesWhichResultsApplyAndTheirTriggersOnLayer14) {
    JoinAndMount();
    // The lof column also serves for the spare bit, which follows the framing in the same way.
    const struct {
        EE2Framing framing;
        std::uint32_t lof;
        std::vector<unsigned> triggers;
    } rows[] = {{E2FramingFramed, PE, {0xE1000, 0xE1001, 0xE1002, 0xE2000}}, {E2FramingUnframed, NA, {0xE1000}}};
    for (const auto& row : rows) {
        ASSERT_EQ(Configuration()->put_Framing(row.framing), S_OK);
        EXPECT_EQ(State(host.GetStatistic(), "AlarmLof"), row.lof);
        EXPECT_EQ(State(host.GetStatistic(), "SpareBitG742"), row.lof);
        const auto& valid = host.GetSdtTriggers()->TriggerList().GetValidValues();
        EXPECT_EQ(std::vector<unsigned>(valid.begin(), valid.end()), row.triggers);
    }
    // Writes the record directly, as if received: bit 1 under mask 0 reads as 1 & 0 = 0. The last
    // row left the framing unframed, and the getter still answers S_OK.
    Member<std::uint8_t>(host.GetStatistic(), "SpareBitG742").Set(1);
    Member<std::uint8_t>(host.GetStatistic(), "SpareBitG742Mask").Set(0);
    LONG spare = -1;
    ASSERT_EQ(Statistic()->get_SpareBitG742(&spare), S_OK);
    EXPECT_EQ(spare, 0);
    IError* error = nullptr;
    // FAS, type 0, is the only E2 error, so 1 is the first value outside.
    EXPECT_EQ(Statistic()->GetError(static_cast<EE2ErrorType>(1), &error), kInvalidArgument);
}

}  // namespace
