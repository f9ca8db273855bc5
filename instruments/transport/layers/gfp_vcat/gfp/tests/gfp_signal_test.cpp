/*
 * Exercises the receive side of a GFP channel placed below a global receiver: when its identifier
 * may be edited, which defaults mounting leaves, how values are copied from a twin configuration,
 * and which alarms count in the summary. Tests write mostly through the COM interfaces, then
 * compare what those report with the state held in the database objects. The parent's extension
 * mode decides whether the channel identifier applies, so a change made on the parent must show on
 * the channel. Each test calls JoinAndMount itself, which leaves room to detach the parent
 * beforehand.
 */
#include <gtest/gtest.h>

#include <string>

#include "instruments/transport/test_case/state/tests/state_codes.h"
#include "instruments/transport/database/tests/refusal.h"
#include "instruments/transport/layers/gfp_vcat/gfp/test_app_gfp_global_rx_host.h"
#include "instruments/transport/layers/gfp_vcat/gfp/test_app_gfp_signal_rx_host.h"
#include "instruments/transport/layers/gfp_vcat/gfp/tests/gfp_fixture.h"

namespace {

using namespace state_codes;
using db_testing::kInvalidArgument;
using db_testing::kReadOnly;

// The channel receiver below a GFP global receiver, both joined and mounted.
class GfpSignalRxTest : public GfpChildTest<TestAppGfpSignalRxHost, TestAppGfpGlobalRxHost> {
protected:
    // The mode lives in the parent's record, not the channel's; callers expect the channel's
    // member states to have followed by the time this returns.
    void SetExtensionMode(std::uint8_t mode) {
        parent.GetConfiguration().ExtensionMode().Set(mode);
        parent.GetConfiguration().Update();
    }
    CComPtr<IGfpChannelConfigurationRx> Configuration() { return Find<IGfpChannelConfigurationRx>("Configuration"); }
    CComPtr<IGfpChannelStatisticRx> Statistic() { return Find<IGfpChannelStatisticRx>("Statistic"); }
    // Writes the alarm straight into the statistic record. The name must be that of an alarm
    // member, since the result of the lookup is dereferenced and cast without a check.
    void Present(const char* alarm) {
        auto& data = static_cast<DbData<AlarmContainer>&>(*host.GetStatistic().FindMember(DbDataIdentifier(alarm)));
        AlarmContainer present;
        present.Set(AlarmStatePresent, AlarmStatePresent, 1);
        data.SetValue(present);
    }
    // Recomputes before reading, so the answer covers alarms set just before the call.
    bool Summary() {
        host.UpdateAlarmSummary();
        return host.GetStatistic().GetSummaryAlarm();
    }

};

TEST_F(GfpSignalRxTest, TheChannelIdentifierFollowsTheParentsExtensionModeInEveryEditableState) {
    JoinAndMount();
    EXPECT_EQ(State(host.GetConfiguration(), "Cid"), NA);
    EXPECT_EQ(Configuration()->put_Cid(7), kReadOnly);
    // Another member of the same record accepts a write here, so the refusal above belongs to Cid
    // alone.
    EXPECT_EQ(Configuration()->put_ClientMgtPfiGenerationStatus(VARIANT_TRUE), S_OK);
    SetExtensionMode(1);
    EXPECT_EQ(State(host.GetConfiguration(), "Cid"), ED) << "at once";
    ASSERT_EQ(Configuration()->put_Cid(255), S_OK);
    LONG cid = 0;
    ASSERT_EQ(Configuration()->get_Cid(&cid), S_OK);
    EXPECT_EQ(cid, 255);
    // 256 is one past the accepted 255 and -1 is just below zero.
    for (LONG bad : {256L, -1L}) {
        EXPECT_EQ(Configuration()->put_Cid(bad), kInvalidArgument) << bad;
        EXPECT_NE(ErrorText().find("Value outside limits"), std::string::npos) << bad;
    }
    CComVariant bound;
    ASSERT_EQ(Configuration()->GetMemberMaxValue(CComBSTR(u"Cid"), &bound), S_OK);
    EXPECT_EQ(bound.vt, VT_I4);
    EXPECT_EQ(bound.lVal, 255);

    TestInjection().RunningStatus().Set(true);
    TestInjection().Update();
    ASSERT_EQ(host.GetConfiguration().GetState(), RO);
    EXPECT_EQ(State(host.GetConfiguration(), "ClientDataPfiGenerationStatus"), RO);
    EXPECT_EQ(Configuration()->put_ClientDataPfiGenerationStatus(VARIANT_FALSE), kReadOnly);
    EXPECT_EQ(Configuration()->put_Cid(3), S_OK) << "the identifier stays editable while the test runs";
    // The running status is still set here, so NA from the extension mode outranks the editing
    // allowed during a run.
    SetExtensionMode(0);
    EXPECT_EQ(State(host.GetConfiguration(), "Cid"), NA);
}

TEST_F(GfpSignalRxTest, MountResetsTheDefaultsAndOnlyTrueIsTrue) {
    JoinAndMount();
    VARIANT_BOOL data = VARIANT_FALSE, mgt = VARIANT_TRUE;
    ASSERT_EQ(Configuration()->get_ClientDataPfiGenerationStatus(&data), S_OK);
    ASSERT_EQ(Configuration()->get_ClientMgtPfiGenerationStatus(&mgt), S_OK);
    EXPECT_EQ(data, VARIANT_TRUE);
    EXPECT_EQ(mgt, VARIANT_FALSE);
    // VARIANT_TRUE is -1. A put of 1 succeeds but stores false, visible because the value was true
    // before.
    ASSERT_EQ(Configuration()->put_ClientDataPfiGenerationStatus(1), S_OK);
    ASSERT_EQ(Configuration()->get_ClientDataPfiGenerationStatus(&data), S_OK);
    EXPECT_EQ(data, VARIANT_FALSE);
}

TEST_F(GfpSignalRxTest, WithoutAGfpGlobalParentTheConfigurationWaitsAndSaysWhy) {
    // Must come before the join, where the channel is bound to its parent's records.
    host.SetParentApplication(nullptr);
    JoinAndMount();
    EXPECT_TRUE(quor::win::wait_for_trace("GfpSignalRx: no GFP global parent of its direction", 0));
    EXPECT_EQ(Configuration()->put_ClientMgtPfiGenerationStatus(VARIANT_TRUE), kReadOnly);
}

TEST_F(GfpSignalRxTest, TheCoupledCopyTakesTheTwinsValuesUncheckedAndSendsOnce) {
    JoinAndMount();
    DbGfpSignalConfigurationRx twin(DbObjectIdentifier("GfpSignalTx", "Configuration"));
    // The extension mode is untouched, so a put of Cid through COM would be refused as read-only;
    // the copy from the twin must store 9 regardless.
    twin.Get(DbGfpSignalConfigurationCoupled::kCid).Set(9);
    // Discards what mounting sent, so the count below covers the copy alone.
    application.platform.Take();
    host.GetConfiguration().SyncFromCoupled(twin);
    EXPECT_EQ(host.GetConfiguration().Get(DbGfpSignalConfigurationCoupled::kCid).GetValue(), 9) << "while unapplicable";
    EXPECT_EQ(application.platform.Take().size(), 1u);
    host.GetConfiguration().SyncFromCoupled(twin);
    EXPECT_TRUE(application.platform.Take().empty()) << "nothing changed";
}

TEST_F(GfpSignalRxTest, TheUntrackedFcsErrorAndReservedCmfRaiseNoSummaryAndLogNothing) {
    JoinAndMount();
    EXPECT_EQ(host.GetStatistic().GetErrors().count(GfpChannelErrorTypeRxFcs), 0u) << "not walked";
    EXPECT_EQ(host.GetStatistic().GetErrors().size(), 2u);
    Present("AlarmReservedCmf");
    EXPECT_FALSE(Summary());
    EXPECT_TRUE(handler.events.empty());
    CComPtr<IAlarm> cmf;
    ASSERT_EQ(Statistic()->GetAlarm(GfpChannelAlarmTypeRxReservedCmf, &cmf.p), S_OK);
    // Starts as absent, so a present state afterwards must come from the call.
    EAlarmState current = EAlarmState::AlarmStateAbsent;
    cmf->get_CurrentState(&current);
    EXPECT_EQ(current, EAlarmState::AlarmStatePresent) << "reported all the same";
    Present("AlarmLocs");
    EXPECT_TRUE(Summary());
    EXPECT_EQ(handler.events.size(), 1u);

    host.GetStatistic().SetDefaults();
    CComPtr<IAlarm> reset;
    ASSERT_EQ(Statistic()->GetAlarm(GfpChannelAlarmTypeRxReservedCmf, &reset.p), S_OK);
    reset->get_CurrentState(&current);
    EXPECT_EQ(current, EAlarmState::AlarmStateInactive) << "the defaults reach the untracked ones";
    IAlarm* none = nullptr;
    EXPECT_EQ(Statistic()->GetAlarm(static_cast<EGfpChannelAlarmTypeRx>(2), &none), E_INVALIDARG);
}

}  // namespace
